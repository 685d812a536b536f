// The diagnostic log engine: records sorted by category, each category with
// its minimum level from "log.conf", buffered per writing thread and written
// to standard output by a worker (see CLogBuffers). "log.conf" may redirect
// standard output into a file for the engine's life.
//
// One engine per process: CSingleton<CLog>::getInstance() creates it,
// CSingleton<CLog>::releaseInstance() ends it.
#pragma once

#include "LogBuffers.h"
#include "Singleton.h"

#include <cstdint>
#include <ctime>
#include <ext/stdio_filebuf.h>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

namespace Tembrix {
enum ELogLevel
{
    eLogDebug = 0,
    eLogInfo = 1,
    eLogNotice = 2,
    eLogWarning = 3,
    eLogError = 4,
    eLogExcept = 5,
    eLogAssert = 6
};

/// "debug", "info", "notice", "warning", "error", "except", "assert".
const char* LogLevelName(ELogLevel level);

/// The clock of the log lines and of the scoped timers: microseconds of the
/// system clock. Any thread.
std::int64_t NowMicroseconds();

/// The start time's text for the output file name: ctime's text with blanks
/// as "_", ":" as "-" and the year moved to the front, e.g.
/// "2014_Nov_26_10-04-31" (a day below 10 gives "2014_Nov__6_...").
std::string LogFileTimeStamp(std::time_t time);

class CLog : public CLogBuffers, public CSingleton<CLog>
{
public:
    /// Folder of "log.conf"; on this platform under vyr::fixedPath().
    static constexpr const char* kDefault_Dir = "/Library/Tembrix/";

    /// Stops the worker after its last flush, then closes the output file
    /// and gives standard output back its earlier destination.
    virtual ~CLog();

    /// Streams `args` (no separators) into a text and records it. Any thread.
    template<typename... Args> void buildLog(const char* category, ELogLevel level, const Args&... args)
    {
        std::ostringstream text;
        (text << ... << args);
        checkAndRecordLog(category, level, text);
    }

    /// Drops the record unless the category is configured and `level` is at
    /// least its level; otherwise buffers the formatted line (cut to 9,999
    /// bytes), its credentials hidden and its control characters escaped so
    /// that one record is one line. Any thread.
    void checkAndRecordLog(const char* category, ELogLevel level, const std::ostringstream& text);

    /// The formatted line: "[LOG] ", milliseconds since start, thread,
    /// category, level name and text in left-aligned fields. Any thread.
    std::string getLogMsg(const char* category, ELogLevel level, const std::ostringstream& text) const;

    /// Reads the configuration at `path` (no file: no category) and opens
    /// the output file it names, redirecting standard output into it. The
    /// engine's first output file starts afresh, later ones are appended to;
    /// the file already open stays when the path is the same. Any thread.
    void reloadConf(const std::string& path);
    /// Reads the categories of the configuration at `path` into a new table
    /// and puts it in place of the old one in one step, so records logged
    /// meanwhile meet one table or the other, never an empty one.
    void parseConfFile(const std::string& path);

    /// The configured level of `category`; false when it is not configured.
    bool GetCategoryLevel(const std::string& category, ELogLevel& level) const;
    /// The output file name of the configuration (empty when none).
    std::string GetOutputFileName() const;

private:
    friend class CSingleton<CLog>;
    CLog();

    void RestoreStandardOutput();

    mutable std::mutex mTableMutex;  // guards the category table and the output name
    std::map<std::string, ELogLevel> mCategories;
    std::string mOutputFileName;
    // The output file, opened close-on-exec so that no program the process
    // starts or becomes inherits it.
    std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> mOutputFile;
    std::string mOutputPath;  // of the open output file
    bool mOpenedOutput = false;
    std::streambuf* mSavedStdout = nullptr;
    std::int64_t mStartTime = 0;
};
}  // namespace Tembrix
