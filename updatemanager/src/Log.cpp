#include "Log.h"

#include "Locations.h"
#include "LogText.h"

#include <boost/core/null_deleter.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/log/core.hpp>
#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/text_file_backend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/log/utility/setup/common_attributes.hpp>
#include <boost/log/utility/setup/formatter_parser.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <iostream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

namespace Tembrix {
namespace UpdateManager {
namespace logging = boost::log;

namespace {
namespace sinks = logging::sinks;
namespace keywords = logging::keywords;

// The message field, which ends the line format.
const char* const kMessageField = "%Message%";
// A folder the updater makes gets every right the process's mask leaves.
constexpr mode_t kFolderMode = 0777;
// A log file the updater makes likewise gets every right but running.
constexpr mode_t kFileMode = 0666;
// The file counter's field in the file name pattern.
const char* const kCounterField = "%N";

// Why a folder or file of the update log cannot take it; empty `why` when it
// can. `what` names the kind of place: "folder" or "file".
struct LogProblem
{
    boost::filesystem::path path;
    std::string what;
    std::string why;
};

// What a file of `mode` is, for a reason: "a link", "a folder", ...
std::string kindOf(mode_t mode)
{
    if (S_ISLNK(mode))
        return "a link";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "no regular file";
}

// Makes `folder` when it is missing. A link in its place is never followed.
LogProblem makeFolder(const boost::filesystem::path& folder)
{
    struct stat found = {};
    if (::lstat(folder.c_str(), &found) != 0)
    {
        if (errno == ENOENT && ::mkdir(folder.c_str(), kFolderMode) == 0)
            return {};
        return {folder, "folder", std::string("cannot be made (") + std::strerror(errno) + ")"};
    }
    if (S_ISLNK(found.st_mode))
        return {folder, "folder", "is a link: remove it"};
    if (!S_ISDIR(found.st_mode))
        return {folder, "folder", "is no folder: remove it"};
    return {};
}

// Makes "~/updatemanager" and its "logs" as needed and checks that this
// process may write in the log folder.
LogProblem checkLogFolder(const boost::filesystem::path& logDir)
{
    for (const boost::filesystem::path& folder : {logDir.parent_path(), logDir})
    {
        LogProblem problem = makeFolder(folder);
        if (!problem.why.empty())
            return problem;
    }
    if (::faccessat(AT_FDCWD, logDir.c_str(), R_OK | W_OK | X_OK, AT_EACCESS) != 0)
        return {logDir, "folder", std::string("cannot be written (") + std::strerror(errno) + ")"};
    return {};
}

// Opens the log file `path` for appending (and reading its last byte), or
// makes it: only as a regular
// file, never through a link (a run with more rights than the home's owner
// would write where it points) and never waiting (a FIFO without reader
// would hold the run for ever). -1 and `why` otherwise.
int openLogFile(const boost::filesystem::path& path, std::string& why)
{
    int fd = -1;
    do
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                    kFileMode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        const int error = errno;
        struct stat found = {};
        if (::lstat(path.c_str(), &found) == 0 && !S_ISREG(found.st_mode))
            why = "is " + kindOf(found.st_mode) + ": remove it";
        else
            why = std::string("cannot be opened (") + std::strerror(error) + ")";
        return -1;
    }
    struct stat opened = {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))
    {
        why = "is " + kindOf(opened.st_mode) + ": remove it";
        ::close(fd);
        return -1;
    }
    // Records are written whole: the file waits for the disk as any file.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    {
        why = std::string("cannot be opened (") + std::strerror(errno) + ")";
        ::close(fd);
        return -1;
    }
    return fd;
}

// A place as the user reads it: "~/..." under the home folder.
std::string shownPath(const boost::filesystem::path& path)
{
    const std::string home = ExpandHome("~/");
    const std::string text = path.string();
    if (home.front() != '~' && text.compare(0, home.size(), home) == 0)
        return "~/" + text.substr(home.size());
    return text;
}

// The first failure of the log files to take a record. Once the set-up has
// found the file working (Watch), a later failure is said at once on
// standard error, and its sentence kept for the window; later ones are
// dropped.
class LogFailure
{
public:
    void Note(const boost::filesystem::path& path, const std::string& why)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mProblem.why.empty())
            return;
        mProblem = {path, "file", why};
        if (!mWatched)
            return;
        mSaid = "Records of the update log are lost: the file " + shownPath(path) + " " + why + ".";
        std::cerr << mSaid << std::endl;
    }
    LogProblem Problem() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mProblem;
    }
    void Watch()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mWatched = true;
    }
    // Records that still waited for the lock of the file `path`, which
    // another run held, at the end (or beyond the queue's room): said once,
    // with their count, on standard error.
    void SayHeld(const boost::filesystem::path& path, std::size_t count)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const std::string said = "Records of the update log are lost: the file " + shownPath(path)
            + " was held by another run; " + std::to_string(count) + (count == 1 ? " record" : " records")
            + " could not be written.";
        if (mSaid.empty())
            mSaid = said;
        std::cerr << said << std::endl;
    }
    std::string Said() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSaid;
    }

private:
    mutable std::mutex mMutex;
    LogProblem mProblem;
    bool mWatched = false;
    std::string mSaid;
};

// The failure of the log files of the last set-up.
std::shared_ptr<LogFailure>& currentFailure()
{
    static std::shared_ptr<LogFailure> failure;
    return failure;
}
std::mutex& currentFailureMutex()
{
    static std::mutex mutex;
    return mutex;
}

// How long the logging thread tries the log file's lock before its record
// waits for it on the writer thread: another run holds the lock for one
// append and its cut-back only, so this is enough unless that run is stopped.
constexpr auto kLockTry = std::chrono::milliseconds(2);
// The pause between two tries of the lock while the logging thread tries it.
constexpr auto kLockSpin = std::chrono::microseconds(100);
// The pause between two tries of the lock for the records that wait for it.
constexpr auto kLockRetry = std::chrono::milliseconds(10);
// How long a record still waiting at the end may have waited for the lock
// in all: the run's end is never held longer by another run, and not at all
// by one that has held the lock that long already.
constexpr auto kLongestWait = std::chrono::seconds(1);
// The most bytes of records that may wait for the lock; a record beyond
// them is lost.
constexpr std::size_t kMostWaitingBytes = 1 << 20;
// What a line of the format starts with before its channel: the time stamp.
const char* const kTimeStampEnd = "]: ";

// The test hook, or null.
std::atomic<Log::TestHook> sTestHook{nullptr};
void tell(Log::Event event, const std::string& record = {})
{
    if (const Log::TestHook hook = sTestHook.load())
        hook(event, record);
}

// What a try of the lock of a log file found.
enum class Lock
{
    Taken,
    Busy,   ///< another run holds it
    Failed  ///< it cannot be taken at all (no lock service...)
};

// Tries the exclusive advisory lock on the open file `fd` until `until`;
// `error` tells why it Failed.
Lock tryLock(int fd, std::chrono::steady_clock::time_point until, int& error)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
        {
            error = errno;
            return Lock::Failed;
        }
        if (std::chrono::steady_clock::now() >= until)
            return Lock::Busy;
        std::this_thread::sleep_for(kLockSpin);
    }
    return Lock::Taken;
}

// A line of the update log's format, with the time stamp of the record
// line `record`, on the app channel at warning severity, saying `text`.
std::string warningLine(const std::string& record, const std::string& text)
{
    const std::string::size_type stampEnd = record.find(kTimeStampEnd);
    const std::string stamp =
        stampEnd == std::string::npos ? "" : record.substr(0, stampEnd + std::strlen(kTimeStampEnd));
    return stamp + Log::kApplicationChannelPrefix + " <warning> " + text;
}

// The update log's files, "updatemanager_N.log" in the log folder, numbered
// on after the highest number there. Each is opened as openLogFile does; a
// new one is started when a record would take the current one past the
// rotation size, and at every midnight; a finished one is handed to the
// folder's collector, which deletes the oldest finished ones beyond the
// limit. Other runs may append to the same file: every record is one line
// written with one append under the file's advisory lock, which each run
// takes for its append and cut-back only. A record the disk takes only in
// part is cut off again under that lock, so no other run's record can come
// after it and be cut with it; when the file does not end a line (a cut that
// failed, a run killed mid-write), the next record starts a new one. A file
// that is refused or a record that cannot be written is noted in the
// failure; the next record tries again (a refused name is skipped).
//
// The logging thread (the message thread among others) never waits for
// another run: a record that does not get the lock within kLockTry waits,
// with every later one, in a queue that a writer thread of the backend
// writes in order as soon as the lock comes; what still waits at the end,
// once the oldest has waited kLongestWait in all, is lost and said once
// with its count. A file whose lock cannot be taken at all (ENOLCK on a
// network home without its lock service...) gets one warning line saying
// why, and its records are then written without the lock, each in one
// append, a part a full disk took cut off only when it is still the file's
// end.
class LogFileBackend : public sinks::basic_formatted_sink_backend<char, sinks::synchronized_feeding>
{
public:
    /// Opens the first file at once: one refused is noted before any record
    /// (whose next one would skip its name). Throws when the folder cannot be
    /// scanned.
    LogFileBackend(const boost::filesystem::path& folder, std::shared_ptr<LogFailure> failure)
        : mFolder(folder)
        , mFailure(std::move(failure))
        , mCollector(
              sinks::file::make_collector(keywords::target = folder.string(), keywords::max_size = Log::kFileMaxSize))
    {
        mCollector->scan_for_files(sinks::file::scan_matching, folder / Log::kFileFomatString, &mCounter);
        Open();
    }
    /// Lets the waiting records wait up to kLongestWait in all, then
    /// closes the file.
    ~LogFileBackend()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStopping = true;
            if (!mWaiting.empty())
                mGiveUpAt = mWaiting.front().since + kLongestWait;
        }
        mWake.notify_all();
        if (mWriter.joinable())
            mWriter.join();
        for (const WaitingRecord& record : mWaiting)
        {
            ++mLostWaiting;
            tell(Log::Event::RecordLost, record.line);
        }
        if (mLostWaiting > 0)
            mFailure->SayHeld(mPath, mLostWaiting);
        Finish();
    }
    LogFileBackend(const LogFileBackend&) = delete;
    LogFileBackend& operator=(const LogFileBackend&) = delete;

    /// The logging thread: writes `line` at once, or queues it behind the
    /// records that wait for the lock.
    void consume(const logging::record_view&, const std::string& line)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mWaiting.empty() && Write(line, kLockTry) != Outcome::Waiting)
            return;
        Wait(line);
    }

private:
    enum class Outcome
    {
        Written,
        Lost,
        Waiting  ///< another run holds the lock
    };

    // Writes `line` as one record, trying the lock for `tryFor`. mMutex held.
    Outcome Write(const std::string& line, std::chrono::steady_clock::duration tryFor)
    {
        if (mFd >= 0 && (mWritten + line.size() + 1 > Log::kFileRotationSize || std::time(nullptr) >= mRotateAt))
            Finish();
        if (mFd < 0 && !Open())
        {
            tell(Log::Event::RecordLost, line);
            return Outcome::Lost;
        }
        bool locked = false;
        if (!mUnlocked)
        {
            int error = 0;
            switch (tryLock(mFd, std::chrono::steady_clock::now() + tryFor, error))
            {
            case Lock::Taken:
                locked = true;
                break;
            case Lock::Busy:
                return Outcome::Waiting;
            case Lock::Failed:
                mUnlocked = true;
                mUnlockedWarning =
                    warningLine(line,
                                "The file " + LogPath(mPath) + " of the update log cannot be locked ("
                                    + std::strerror(error) + "): its records are written without the lock");
                break;
            }
        }
        const Outcome outcome = Append(line, locked);
        if (locked)
            ::flock(mFd, LOCK_UN);
        return outcome;
    }

    // Appends `line` (after the warning not yet written) in one write; a
    // part the disk took is cut off again, without the lock only when it is
    // still the file's end. mMutex held.
    Outcome Append(const std::string& line, bool locked)
    {
        struct stat before = {};
        if (::fstat(mFd, &before) != 0)
        {
            mFailure->Note(mPath, std::string("cannot be written (") + std::strerror(errno) + ")");
            tell(Log::Event::RecordLost, line);
            return Outcome::Lost;
        }
        const std::uintmax_t start = static_cast<std::uintmax_t>(before.st_size);
        const std::string text =
            (EndsLine(start) ? "" : "\n") + (mUnlockedWarning.empty() ? "" : mUnlockedWarning + '\n') + line + '\n';
        std::size_t done = 0;
        while (done < text.size())
        {
            const ssize_t written = ::write(mFd, text.data() + done, text.size() - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
            {
                mFailure->Note(mPath,
                               std::string("cannot be written (") + std::strerror(written < 0 ? errno : ENOSPC) + ")");
                break;
            }
            done += static_cast<std::size_t>(written);
        }
        if (done == text.size())
        {
            mUnlockedWarning.clear();
            mWritten = start + done;
            return Outcome::Written;
        }
        tell(Log::Event::RecordLost, line);
        if (done > 0)
        {
            struct stat now = {};
            // Without the lock another run may have appended after the part.
            const bool atTheEnd =
                locked || (::fstat(mFd, &now) == 0 && static_cast<std::uintmax_t>(now.st_size) == start + done);
            int cut = -1;
            if (atTheEnd)
            {
                tell(Log::Event::CutBack, line);
                do
                    cut = ::ftruncate(mFd, static_cast<off_t>(start));
                while (cut != 0 && errno == EINTR);
            }
            mWritten = cut == 0 ? start : start + done;
        }
        return Outcome::Lost;
    }

    // Queues `line` behind the records that wait for the lock, starting the
    // writer thread on the first. mMutex held.
    void Wait(const std::string& line)
    {
        if (mWaitingBytes + line.size() > kMostWaitingBytes)
        {
            ++mLostWaiting;
            tell(Log::Event::RecordLost, line);
            return;
        }
        if (!mWriter.joinable())
        {
            try
            {
                mWriter = std::thread([this] { WriteWaiting(); });
            }
            catch (const std::system_error&)
            {
                ++mLostWaiting;
                tell(Log::Event::RecordLost, line);
                return;
            }
        }
        tell(Log::Event::LockBusy, line);
        mWaiting.push_back({line, std::chrono::steady_clock::now()});
        mWaitingBytes += line.size();
        if (mWaiting.size() == 1)
            mWake.notify_one();
    }

    // The writer thread: writes the waiting records in order as the lock
    // comes; at the end gives up once the oldest has waited kLongestWait.
    void WriteWaiting()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;)
        {
            if (mWaiting.empty())
            {
                if (mStopping)
                    return;
                mWake.wait(lock);
                continue;
            }
            if (Write(mWaiting.front().line, {}) != Outcome::Waiting)
            {
                mWaitingBytes -= mWaiting.front().line.size();
                mWaiting.pop_front();
                continue;
            }
            if (mStopping && std::chrono::steady_clock::now() >= mGiveUpAt)
                return;
            mWake.wait_for(lock, kLockRetry);
        }
    }

    // Whether the file of `size` bytes is empty or ends with a line feed.
    bool EndsLine(std::uintmax_t size) const
    {
        if (size == 0)
            return true;
        char last = '\n';
        ssize_t got = -1;
        do
            got = ::pread(mFd, &last, 1, static_cast<off_t>(size - 1));
        while (got < 0 && errno == EINTR);
        // A file that cannot be read (opened for writing only) is taken as
        // ending a line.
        return got != 1 || last == '\n';
    }

    bool Open()
    {
        std::string name = Log::kFileFomatString;
        name.replace(name.find(kCounterField), std::strlen(kCounterField), std::to_string(mCounter++));
        mPath = mFolder / name;
        tell(Log::Event::Opening);
        std::string why;
        mFd = openLogFile(mPath, why);
        if (mFd < 0)
        {
            mFailure->Note(mPath, why);
            return false;
        }
        struct stat opened = {};
        mWritten = ::fstat(mFd, &opened) == 0 ? static_cast<std::uintmax_t>(opened.st_size) : 0;
        mRotateAt = nextMidnight();
        return true;
    }

    void Finish()
    {
        if (mFd < 0)
            return;
        ::close(mFd);
        mFd = -1;
        try
        {
            mCollector->store_file(mPath);
        }
        catch (const std::exception&)
        {
            // A file that went meanwhile is not collected.
        }
    }

    static std::time_t nextMidnight()
    {
        const std::time_t now = std::time(nullptr);
        std::tm local = {};
        ::localtime_r(&now, &local);
        local.tm_hour = 0;
        local.tm_min = 0;
        local.tm_sec = 0;
        local.tm_mday += 1;
        local.tm_isdst = -1;
        return std::mktime(&local);
    }

    const boost::filesystem::path mFolder;
    const std::shared_ptr<LogFailure> mFailure;
    const boost::shared_ptr<sinks::file::collector> mCollector;
    // The file's state and the waiting records: the logging thread's and the
    // writer thread's.
    std::mutex mMutex;
    unsigned int mCounter = 0;
    boost::filesystem::path mPath;
    int mFd = -1;
    std::uintmax_t mWritten = 0;
    std::time_t mRotateAt = 0;
    // The lock cannot be taken at all; the line that says why until written.
    bool mUnlocked = false;
    std::string mUnlockedWarning;
    // The records that wait for the lock, oldest first, and their size.
    struct WaitingRecord
    {
        std::string line;
        std::chrono::steady_clock::time_point since;
    };
    std::deque<WaitingRecord> mWaiting;
    std::size_t mWaitingBytes = 0;
    // Records lost waiting: beyond kMostWaitingBytes, or still waiting at the end.
    std::size_t mLostWaiting = 0;
    std::condition_variable mWake;
    bool mStopping = false;
    std::chrono::steady_clock::time_point mGiveUpAt;
    std::thread mWriter;
};

// The line is the format string's head (time stamp, channel, severity)
// followed by the record's text, which passes through the password filter
// first, so no caller can leak a password into the log, and has its control
// characters escaped but for the line feeds and tabs that the record itself
// holds.
template<typename Sink> void setLineFormat(Sink& sink)
{
    const std::string format = Log::kMessageFormatString;
    const std::string::size_type messageAt = format.find(kMessageField);
    const logging::formatter head = logging::parse_formatter(format.substr(0, messageAt));
    sink.set_formatter([head](const logging::record_view& record, logging::formatting_ostream& out) {
        head(record, out);
        if (const auto message = logging::extract<std::string>("Message", record))
            out << stlutils::escape_controls(stlutils::hide_passwords(*message), true);
    });
    sink.set_filter(logging::trivial::severity >= logging::trivial::info);
}

// The file sink in `logDir`; a record it cannot write is noted in `failure`
// instead of ending the program. Throws when the folder cannot be scanned.
boost::shared_ptr<sinks::synchronous_sink<LogFileBackend>> makeFileSink(const boost::filesystem::path& logDir,
                                                                        const std::shared_ptr<LogFailure>& failure)
{
    auto sink = boost::make_shared<sinks::synchronous_sink<LogFileBackend>>(
        boost::make_shared<LogFileBackend>(logDir, failure));
    setLineFormat(*sink);
    sink->set_exception_handler([failure, logDir] {
        try
        {
            throw;
        }
        catch (const std::exception& e)
        {
            failure->Note(logDir, std::string("cannot be written (") + e.what() + ")");
        }
        catch (...)
        {
            failure->Note(logDir, "cannot be written (unknown error)");
        }
    });
    return sink;
}

// The sink that writes every record to standard error.
boost::shared_ptr<sinks::synchronous_sink<sinks::text_ostream_backend>> makeErrorSink()
{
    auto backend = boost::make_shared<sinks::text_ostream_backend>();
    backend->add_stream(boost::shared_ptr<std::ostream>(&std::cerr, boost::null_deleter()));
    backend->auto_flush(true);
    auto sink = boost::make_shared<sinks::synchronous_sink<sinks::text_ostream_backend>>(backend);
    setLineFormat(*sink);
    return sink;
}

void writeOpeningRecords()
{
    boost::system::error_code ec;
    const boost::filesystem::path current = boost::filesystem::current_path(ec);
    BOOST_LOG_SEV(app::get(), logging::trivial::info) << "======================================";
    BOOST_LOG_SEV(app::get(), logging::trivial::info) << "=     UPDATE MANAGER LOG INIT        =";
    BOOST_LOG_SEV(app::get(), logging::trivial::info)
        << "Current directory: " << (ec ? "unknown (" + ec.message() + ")" : LogPath(current));
}
}  // namespace

BOOST_LOG_GLOBAL_LOGGER_INIT(internet, ChannelLogger)
{
    return Log::CreateLoggerWithChannel(Log::kInternetChannelPrefix);
}
BOOST_LOG_GLOBAL_LOGGER_INIT(resources, ChannelLogger)
{
    return Log::CreateLoggerWithChannel(Log::kResourcesChannelPrefix);
}
BOOST_LOG_GLOBAL_LOGGER_INIT(local, ChannelLogger)
{
    return Log::CreateLoggerWithChannel(Log::kLocalChannelPrefix);
}
BOOST_LOG_GLOBAL_LOGGER_INIT(app, ChannelLogger)
{
    return Log::CreateLoggerWithChannel(Log::kApplicationChannelPrefix);
}
BOOST_LOG_GLOBAL_LOGGER_INIT(user, ChannelLogger)
{
    return Log::CreateLoggerWithChannel(Log::kUserChannelPrefix);
}
BOOST_LOG_GLOBAL_LOGGER_INIT(download, ChannelLogger)
{
    return Log::CreateLoggerWithChannel(Log::kDownloadChannelPrefix);
}
BOOST_LOG_GLOBAL_LOGGER_INIT(install, ChannelLogger)
{
    return Log::CreateLoggerWithChannel(Log::kInstallChannelPrefix);
}

ChannelLogger Log::CreateLoggerWithChannel(const char* channel)
{
    return ChannelLogger(logging::keywords::channel = std::string(channel));
}

boost::filesystem::path Log::GetLogDir()
{
    return boost::filesystem::path(ExpandHome("~/")) / "updatemanager" / "logs";
}

std::string Log::InitLog()
{
    logging::register_simple_formatter_factory<logging::trivial::severity_level, char>("Severity");
    logging::add_common_attributes();
    const auto core = logging::core::get();

    const boost::filesystem::path logDir = GetLogDir();
    LogProblem problem = checkLogFolder(logDir);
    if (problem.why.empty())
    {
        const auto failure = std::make_shared<LogFailure>();
        boost::shared_ptr<sinks::synchronous_sink<LogFileBackend>> sink;
        try
        {
            sink = makeFileSink(logDir, failure);
        }
        catch (const std::exception& e)
        {
            failure->Note(logDir, std::string("cannot be read (") + e.what() + ")");
        }
        if (sink && failure->Problem().why.empty())
        {
            core->add_sink(sink);
            writeOpeningRecords();
        }
        // The first records show whether the file takes them.
        problem = failure->Problem();
        if (problem.why.empty())
        {
            failure->Watch();
            std::lock_guard<std::mutex> lock(currentFailureMutex());
            currentFailure() = failure;
            return {};
        }
        if (sink)
            core->remove_sink(sink);
        if (problem.path == logDir)
            problem.what = "folder";
    }
    core->add_sink(makeErrorSink());
    writeOpeningRecords();
    BOOST_LOG_SEV(app::get(), logging::trivial::error)
        << "The " << problem.what << " " << LogPath(problem.path) << " of the update log " << LogField(problem.why)
        << ": the records go to standard error";
    return "The update log cannot be written: the " + problem.what + " " + shownPath(problem.path) + " " + problem.why
        + ".";
}

void Log::SetTestHook(TestHook hook)
{
    sTestHook.store(hook);
}

std::string Log::GetWriteProblem()
{
    std::lock_guard<std::mutex> lock(currentFailureMutex());
    return currentFailure() ? currentFailure()->Said() : std::string();
}

void Log::Shutdown()
{
    const auto core = logging::core::get();
    core->flush();
    core->set_logging_enabled(false);
    core->remove_all_sinks();
}

std::string LogField(const std::string& text)
{
    // Secrets go first, while the text's own lines still start its lines:
    // once escaped, a line break no longer starts the next line for the
    // filter the whole record passes through.
    return stlutils::escape_controls(stlutils::hide_passwords(text));
}

std::string LogAddress(const std::string& address)
{
    return stlutils::escape_controls(stlutils::hide_url_credentials(address));
}

std::string LogPath(const boost::filesystem::path& path)
{
    std::ostringstream text;
    text << path;
    return stlutils::escape_controls(text.str());
}
}  // namespace UpdateManager
}  // namespace Tembrix
