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
#include <cstring>
#include <ctime>
#include <iostream>
#include <mutex>
#include <sstream>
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

// How long a record waits for another run that holds the log file's lock
// (for one write and its cut-back) before it counts as lost.
constexpr auto kLockWait = std::chrono::seconds(5);
// The pause between two tries of a held lock.
constexpr auto kLockRetry = std::chrono::milliseconds(1);

// The test hook, or null.
std::atomic<Log::TestHook> sTestHook{nullptr};
void tell(Log::Event event)
{
    if (const Log::TestHook hook = sTestHook.load())
        hook(event);
}

// The exclusive advisory lock on an open log file, taken within kLockWait;
// held() is false when another run kept it longer.
class FileLock
{
public:
    explicit FileLock(int fd)
        : mFd(fd)
    {
        const auto end = std::chrono::steady_clock::now() + kLockWait;
        bool busy = false;
        while (::flock(mFd, LOCK_EX | LOCK_NB) != 0)
        {
            if (errno != EWOULDBLOCK && errno != EINTR)
                return;
            if (!busy)
                tell(Log::Event::LockBusy);
            busy = true;
            if (std::chrono::steady_clock::now() >= end)
                return;
            std::this_thread::sleep_for(kLockRetry);
        }
        mHeld = true;
    }
    ~FileLock()
    {
        if (mHeld)
            ::flock(mFd, LOCK_UN);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return mHeld; }

private:
    const int mFd;
    bool mHeld = false;
};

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
// that is refused, a record that cannot be written or whose turn at the lock
// does not come is noted in the failure; the next record tries again (a
// refused name is skipped).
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
    ~LogFileBackend() { Finish(); }
    LogFileBackend(const LogFileBackend&) = delete;
    LogFileBackend& operator=(const LogFileBackend&) = delete;

    void consume(const logging::record_view&, const std::string& line)
    {
        if (mFd >= 0 && (mWritten + line.size() + 1 > Log::kFileRotationSize || std::time(nullptr) >= mRotateAt))
            Finish();
        if (mFd < 0 && !Open())
        {
            tell(Log::Event::RecordLost);
            return;
        }
        const FileLock lock(mFd);
        if (!lock.held())
        {
            mFailure->Note(mPath, "cannot be written (another run holds it)");
            tell(Log::Event::RecordLost);
            return;
        }
        struct stat before = {};
        if (::fstat(mFd, &before) != 0)
        {
            mFailure->Note(mPath, std::string("cannot be written (") + std::strerror(errno) + ")");
            tell(Log::Event::RecordLost);
            return;
        }
        const std::uintmax_t start = static_cast<std::uintmax_t>(before.st_size);
        const std::string text = (EndsLine(start) ? "" : "\n") + line + '\n';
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
            mWritten = start + done;
            return;
        }
        tell(Log::Event::RecordLost);
        if (done > 0)
        {
            // The lock is held: the part is still the file's end.
            tell(Log::Event::CutBack);
            int cut = -1;
            do
                cut = ::ftruncate(mFd, static_cast<off_t>(start));
            while (cut != 0 && errno == EINTR);
            mWritten = cut == 0 ? start : start + done;
        }
    }

private:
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
    unsigned int mCounter = 0;
    boost::filesystem::path mPath;
    int mFd = -1;
    std::uintmax_t mWritten = 0;
    std::time_t mRotateAt = 0;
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
