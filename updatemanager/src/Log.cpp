#include "Log.h"

#include "Locations.h"
#include "LogText.h"

#include <boost/core/null_deleter.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/log/core.hpp>
#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_file_backend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/log/utility/setup/common_attributes.hpp>
#include <boost/log/utility/setup/formatter_parser.hpp>
#include <boost/system/system_error.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <ios>
#include <mutex>
#include <sstream>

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

// Why a folder of the update log cannot take it; empty `why` when it can.
struct FolderProblem
{
    boost::filesystem::path folder;
    std::string why;
};

// Makes `folder` when it is missing. A link in its place is never followed.
FolderProblem makeFolder(const boost::filesystem::path& folder)
{
    struct stat found = {};
    if (::lstat(folder.c_str(), &found) != 0)
    {
        if (errno == ENOENT && ::mkdir(folder.c_str(), kFolderMode) == 0)
            return {};
        return {folder, std::string("cannot be made (") + std::strerror(errno) + ")"};
    }
    if (S_ISLNK(found.st_mode))
        return {folder, "is a link: remove it"};
    if (!S_ISDIR(found.st_mode))
        return {folder, "is no folder: remove it"};
    return {};
}

// Makes "~/updatemanager" and its "logs" as needed and checks that this
// process may write in the log folder.
FolderProblem checkLogFolder(const boost::filesystem::path& logDir)
{
    for (const boost::filesystem::path& folder : {logDir.parent_path(), logDir})
    {
        FolderProblem problem = makeFolder(folder);
        if (!problem.why.empty())
            return problem;
    }
    if (::faccessat(AT_FDCWD, logDir.c_str(), R_OK | W_OK | X_OK, AT_EACCESS) != 0)
        return {logDir, std::string("cannot be written (") + std::strerror(errno) + ")"};
    return {};
}

// A folder as the user reads it: "~/..." under the home folder.
std::string shownFolder(const boost::filesystem::path& folder)
{
    const std::string home = ExpandHome("~/");
    const std::string text = folder.string();
    if (home.front() != '~' && text.compare(0, home.size(), home) == 0)
        return "~/" + text.substr(home.size());
    return text;
}

// The first failure of a file sink to write a record; later ones are dropped.
class SinkFailure
{
public:
    void Note(const std::string& why)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mWhy.empty())
            mWhy = why;
    }
    std::string Why() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mWhy;
    }

private:
    mutable std::mutex mMutex;
    std::string mWhy;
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

// The rotating file sink in `logDir`; a record it cannot write is noted in
// `failure` instead of ending the program. Throws when the folder cannot be
// scanned.
boost::shared_ptr<sinks::synchronous_sink<sinks::text_file_backend>>
makeFileSink(const boost::filesystem::path& logDir, const std::shared_ptr<SinkFailure>& failure)
{
    auto backend = boost::make_shared<sinks::text_file_backend>(
        keywords::file_name = (logDir / Log::kFileFomatString).string(),
        keywords::rotation_size = Log::kFileRotationSize,
        keywords::time_based_rotation = sinks::file::rotation_at_time_point(0, 0, 0),
        keywords::open_mode = std::ios_base::out | std::ios_base::app);
    backend->auto_flush(true);
    backend->set_file_collector(
        sinks::file::make_collector(keywords::target = logDir.string(), keywords::max_size = Log::kFileMaxSize));
    backend->scan_for_files(sinks::file::scan_matching);
    auto sink = boost::make_shared<sinks::synchronous_sink<sinks::text_file_backend>>(backend);
    setLineFormat(*sink);
    sink->set_exception_handler([failure] {
        try
        {
            throw;
        }
        catch (const boost::system::system_error& e)
        {
            failure->Note(e.code().message());
        }
        catch (const std::exception& e)
        {
            failure->Note(e.what());
        }
        catch (...)
        {
            failure->Note("unknown error");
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
    FolderProblem problem = checkLogFolder(logDir);
    if (problem.why.empty())
    {
        const auto failure = std::make_shared<SinkFailure>();
        boost::shared_ptr<sinks::synchronous_sink<sinks::text_file_backend>> sink;
        try
        {
            sink = makeFileSink(logDir, failure);
        }
        catch (const std::exception& e)
        {
            failure->Note(e.what());
        }
        if (sink)
        {
            core->add_sink(sink);
            writeOpeningRecords();
        }
        // The first records show whether the file takes them.
        if (failure->Why().empty())
            return {};
        if (sink)
            core->remove_sink(sink);
        problem = {logDir, "cannot be written (" + failure->Why() + ")"};
    }
    core->add_sink(makeErrorSink());
    writeOpeningRecords();
    BOOST_LOG_SEV(app::get(), logging::trivial::error)
        << "The folder " << LogPath(problem.folder) << " of the update log " << LogField(problem.why)
        << ": the records go to standard error";
    return "The update log cannot be written: the folder " + shownFolder(problem.folder) + " " + problem.why + ".";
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
