// The update log: one rotating text file in "~/updatemanager/logs" that
// receives every record of severity info and above, written through seven
// channels. Each of its files is opened only as a regular file, never
// through a link nor waiting for a FIFO.
//
// Writing a record: take the global logger of a channel and stream into it,
//     BOOST_LOG_SEV(Tembrix::UpdateManager::app::get(), boost::log::trivial::info) << "text";
// Loggers are thread-safe; the file sink is synchronous (the logging thread
// formats and writes the record under the sink's lock) and writes every
// record to the file at once, so a killed run or one that replaces itself with the
// relaunched product keeps every line. The one exception is a file whose lock
// another run holds: the logging thread never waits for it, the record waits
// for it on a thread of the sink (see InitLog). Every record has its credentials taken
// out (Tembrix::stlutils::hide_passwords) and its control characters other
// than line feeds and tabs escaped before it is written; a text from outside
// goes into a record through LogField, LogAddress or LogPath, which escape
// line feeds too, so that it can never forge a line.
#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/log/sources/global_logger_storage.hpp>
#include <boost/log/sources/severity_channel_logger.hpp>
#include <boost/log/trivial.hpp>

#include <cstdint>
#include <string>

namespace Tembrix {
namespace UpdateManager {
using ChannelLogger = boost::log::sources::severity_channel_logger_mt<boost::log::trivial::severity_level, std::string>;

class Log
{
public:
    // Channel texts: a bar, a blank, the name padded to 8, a blank, a bar, a blank.
    static constexpr const char* kInternetChannelPrefix = "| internet | ";
    static constexpr const char* kResourcesChannelPrefix = "| resource | ";
    static constexpr const char* kLocalChannelPrefix = "| local    | ";
    static constexpr const char* kApplicationChannelPrefix = "| app      | ";
    static constexpr const char* kUserChannelPrefix = "| user     | ";
    static constexpr const char* kDownloadChannelPrefix = "| download | ";
    static constexpr const char* kInstallChannelPrefix = "| install  | ";

    static constexpr const char* kFileFomatString = "updatemanager_%N.log";
    static constexpr const char* kMessageFormatString = "[%TimeStamp%]: %Channel% <%Severity%> %Message%";
    static constexpr std::uintmax_t kFileRotationSize = 2097152;
    static constexpr std::uintmax_t kFileMaxSize = 262144;

    /// Sets up the update log: makes the log folder and adds the file sink,
    /// then writes the three opening records on the app channel; returns an
    /// empty text. When "~/updatemanager" or its "logs" cannot be made or
    /// written, or either is a link (never followed: a run with more rights
    /// than the home's owner would write where it points), or the log file
    /// is no regular file (a link, a folder, a FIFO...: never opened through
    /// or waited for) or does not take the opening records (a full disk),
    /// every record goes to standard error instead, one record says why, and
    /// the returned sentence tells the user which folder or file and why.
    /// Several runs may append to one file: each record is one whole line,
    /// appended under the file's advisory lock. A record that finds the
    /// lock held by another run waits for it, with the records after it, on
    /// a thread of the sink, never on the logging thread; what still waits
    /// at the end (Shutdown or the process's end), once the oldest has
    /// waited a second in all, is lost and said once, with its count, on
    /// standard error. A file whose lock cannot
    /// be taken at all gets one warning line saying why, and its records are
    /// written without the lock. A record the file cannot take later is
    /// dropped, and its part that a full disk took is cut off again; the
    /// first such failure is said at once on standard error
    /// (GetWriteProblem). Once per process, before any record; never throws.
    /// Message thread.
    static std::string InitLog();

    /// The sentence said when a record could not be written after the
    /// set-up (the first such failure), or an empty text. Any thread.
    static std::string GetWriteProblem();

    /// "~/updatemanager/logs", "~" being the value of "HOME" when set. Any thread.
    static boost::filesystem::path GetLogDir();

    /// A new severity-and-channel logger whose channel is `channel`. Any thread.
    static ChannelLogger CreateLoggerWithChannel(const char* channel);

    /// What the file sink tells a test hook: a log file is about to be
    /// opened (its name chosen), another run holds the log file's lock (once
    /// per record that waits for it), a record part of which the disk took
    /// is about to be cut off (the lock held), a record was not written.
    enum class Event
    {
        Opening,
        LockBusy,
        CutBack,
        RecordLost
    };
    /// `record` is the line of the record the event concerns (empty for
    /// Opening).
    using TestHook = void (*)(Event, const std::string& record);
    /// For tests: `hook` is called on the logging thread, or the sink's
    /// writer thread for a record that waited for the lock, at each event
    /// (null: none). Any thread.
    static void SetTestHook(TestHook hook);

    /// Writes out and closes the update log, records that wait for the lock
    /// included (see InitLog); later records are dropped. Before
    /// the process replaces itself or ends. Message thread.
    static void Shutdown();
};

/// A text from outside (a name, a version, a reply, an exception's text) as a
/// record shows it: credentials taken out (each of its lines as its own
/// line), then control characters escaped, so it stays on its line.
std::string LogField(const std::string& text);
/// A package address as a record shows it: without the password of its user
/// information and the values of secret query parameters, control
/// characters escaped.
std::string LogAddress(const std::string& address);
/// A path as a record shows it: in double quotes, with a double quote or an
/// ampersand inside preceded by an ampersand, control characters escaped.
std::string LogPath(const boost::filesystem::path& path);

// The seven channels; `user` has no writer.
BOOST_LOG_GLOBAL_LOGGER(internet, ChannelLogger)
BOOST_LOG_GLOBAL_LOGGER(resources, ChannelLogger)
BOOST_LOG_GLOBAL_LOGGER(local, ChannelLogger)
BOOST_LOG_GLOBAL_LOGGER(app, ChannelLogger)
BOOST_LOG_GLOBAL_LOGGER(user, ChannelLogger)
BOOST_LOG_GLOBAL_LOGGER(download, ChannelLogger)
BOOST_LOG_GLOBAL_LOGGER(install, ChannelLogger)
}  // namespace UpdateManager
}  // namespace Tembrix
