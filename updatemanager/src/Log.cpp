#include "Log.h"

#include "Locations.h"
#include "LogText.h"

#include <boost/filesystem/operations.hpp>
#include <boost/log/core.hpp>
#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_file_backend.hpp>
#include <boost/log/utility/setup/common_attributes.hpp>
#include <boost/log/utility/setup/formatter_parser.hpp>

#include <ios>
#include <sstream>

namespace Tembrix {
namespace UpdateManager {
namespace logging = boost::log;

namespace {
// The message field, which ends the line format.
const char* const kMessageField = "%Message%";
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

void Log::InitLog()
{
    namespace sinks = logging::sinks;
    namespace keywords = logging::keywords;

    const boost::filesystem::path logDir = GetLogDir();
    boost::filesystem::create_directories(logDir);

    logging::register_simple_formatter_factory<logging::trivial::severity_level, char>("Severity");

    auto backend = boost::make_shared<sinks::text_file_backend>(
        keywords::file_name = (logDir / kFileFomatString).string(), keywords::rotation_size = kFileRotationSize,
        keywords::time_based_rotation = sinks::file::rotation_at_time_point(0, 0, 0),
        keywords::open_mode = std::ios_base::out | std::ios_base::app);
    backend->auto_flush(true);
    backend->set_file_collector(
        sinks::file::make_collector(keywords::target = logDir.string(), keywords::max_size = kFileMaxSize));
    backend->scan_for_files(sinks::file::scan_matching);

    auto sink = boost::make_shared<sinks::synchronous_sink<sinks::text_file_backend>>(backend);
    // The line is the format string's head (time stamp, channel, severity)
    // followed by the record's text, which passes through the password
    // filter first, so no caller can leak a password into the file, and has
    // its control characters escaped but for the line feeds and tabs that
    // the record itself holds.
    const std::string format = kMessageFormatString;
    const std::string::size_type messageAt = format.find(kMessageField);
    const logging::formatter head = logging::parse_formatter(format.substr(0, messageAt));
    sink->set_formatter([head](const logging::record_view& record, logging::formatting_ostream& out) {
        head(record, out);
        if (const auto message = logging::extract<std::string>("Message", record))
            out << stlutils::escape_controls(stlutils::hide_passwords(*message), true);
    });
    sink->set_filter(logging::trivial::severity >= logging::trivial::info);
    logging::core::get()->add_sink(sink);

    logging::add_common_attributes();

    BOOST_LOG_SEV(app::get(), logging::trivial::info) << "======================================";
    BOOST_LOG_SEV(app::get(), logging::trivial::info) << "=     UPDATE MANAGER LOG INIT        =";
    BOOST_LOG_SEV(app::get(), logging::trivial::info)
        << "Current directory: " << LogPath(boost::filesystem::current_path());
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
