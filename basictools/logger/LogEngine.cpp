/*
 * Holds the log engine's shared pieces: the microsecond clock, the level names, the output file's
 * time stamp, and CLog's set-up, configuration reading and record filtering. Construction takes
 * the start time, calls StartWorkingThread and reads the default "log.conf". reloadConf parses the
 * file into a category table, then opens the output file it names and points std::cout's buffer at
 * it; RestoreStandardOutput swaps the buffer back. checkAndRecordLog looks up the category in that
 * table, then formats and redacts each accepted record and hands it to WriteDataInBuffer.
 * mTableMutex guards the table and the output name, and ConsoleMutex guards std::cout's buffer and
 * flags.
 */
#include "LogEngine.h"

#include "FixedPaths.h"
#include "Locations.h"
#include "LogText.h"
#include "StlUtils.h"

#include <fcntl.h>
#include <pthread.h>

#include <chrono>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <vector>

namespace Tembrix {
namespace {
// Indexed by ELogLevel's values 0 to 6. parseConfFile matches configuration values against these
// exact, lower-case texts.
const char* const kLevelNames[] = {"debug", "info", "notice", "warning", "error", "except", "assert"};
}  // namespace

std::int64_t NowMicroseconds()
{
    // Wall-clock time since the epoch, not a steady clock, so a clock change shifts the elapsed
    // times in the log lines.
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

const char* LogLevelName(ELogLevel level)
{
    const int index = static_cast<int>(level);
    // Any value outside 0..6 gives an empty name instead of reading past the table.
    return index >= 0 && index <= 6 ? kLevelNames[index] : "";
}

std::string LogFileTimeStamp(std::time_t time)
{
    char buffer[64] = {};
    // ctime_r gives text of the form "Www Mmm dd hh:mm:ss yyyy\n", and the 64-byte buffer leaves
    // room for it.
    if (ctime_r(&time, buffer) == nullptr)
        return {};
    std::string text = stlutils::replace_all(buffer, " ", "_");
    text = stlutils::replace_all(text, ":", "-");
    text = stlutils::replace_all(text, "\n", "");
    // Traced on that form: the replacements give "Www_Mmm_dd_hh-mm-ss_yyyy", the year follows the
    // last underscore, erasing five characters drops "_yyyy", and the year is joined to everything
    // from the first underscore, giving "yyyy_Mmm_dd_hh-mm-ss".
    const std::string::size_type lastUnderscore = text.rfind('_');
    const std::string::size_type firstUnderscore = text.find('_');
    if (lastUnderscore == std::string::npos || text.size() < 5)
        return text;
    const std::string year = text.substr(lastUnderscore + 1);
    text.erase(text.size() - 5);
    return year + text.substr(firstUnderscore);
}

CLog::CLog()
{
    // Clears any error state on std::cout, so that an earlier failed write does not silence the
    // engine's console output.
    std::cout.clear();
    WriteConsole("#### Log engine initialization.\n");
    // Must be set before reloadConf, which builds the output file name from this start time.
    mStartTime = NowMicroseconds();
    StartWorkingThread();
    reloadConf(vyr::fixedPath(std::string(kDefault_Dir) + "log.conf"));
}

CLog::~CLog()
{
    // The worker is stopped first, so the file buffer is only released once nothing else writes
    // through std::cout.
    StopWorkingThread();
    WriteConsole("#### Log engine destruction.\n");
    RestoreStandardOutput();
}

void CLog::RestoreStandardOutput()
{
    std::lock_guard<std::mutex> lock(ConsoleMutex());
    if (mSavedStdout != nullptr)
    {
        // Flushing before the swap sends pending text to the file rather than to the restored
        // destination.
        std::cout.flush();
        std::cout.rdbuf(mSavedStdout);
        mSavedStdout = nullptr;
    }
    // Destroying the stdio_filebuf closes its descriptor. This runs even when standard output was
    // never redirected.
    mOutputFile.reset();
}

void CLog::reloadConf(const std::string& path)
{
    {
        std::lock_guard<std::mutex> lock(ConsoleMutex());
        // std::left persists on std::cout, so every later field written to the console is
        // left-aligned.
        std::cout << std::left;
    }
    WriteConsole("## Config File : " + path + "\n");
    bool readable = false;
    {
        std::ifstream probe(path);
        readable = probe.is_open();
    }
    if (readable)
    {
        WriteConsole("###################### \n## Log Conf parsing ## \n###################### \n");
        parseConfFile(path);
        WriteConsole("###################### \n");
    }
    else
    {
        WriteConsole("Conf file " + path + " not found.\n");
        std::lock_guard<std::mutex> lock(mTableMutex);
        // With an empty table, checkAndRecordLog drops every record. mOutputFileName keeps the
        // value of any earlier reading.
        mCategories.clear();
    }

    const std::string name = GetOutputFileName();
    std::string outputPath;
    if (!name.empty())
    {
        // A bare name goes to the desktop with the start stamp appended; for example, "trace"
        // becomes the expanded "~/Desktop/" + "/trace_" + stamp. A name holding either slash is
        // used as it stands.
        if (name.find('/') == std::string::npos && name.find('\\') == std::string::npos)
        {
            // Microseconds divided by 1,000,000 give whole seconds. Because the start time is
            // fixed, every reading in one run gives the same path, which lets the file be kept
            // below.
            const std::time_t start = static_cast<std::time_t>(mStartTime / 1000000);
            outputPath = ExpandHome("~/Desktop/") + "/" + name + "_" + LogFileTimeStamp(start);
        }
        else
        {
            outputPath = name;
        }
        WriteConsole("## Final Output File : " + outputPath + "\n");
    }

    // A second reading keeps the output file when it names the same one and
    // appends to any file it opens: only the engine's first opening starts
    // the file afresh.
    if (!outputPath.empty() && mOutputFile && outputPath == mOutputPath)
    {
        WriteConsole("#### Stdout redirected to file " + outputPath + "\n");
        return;
    }
    RestoreStandardOutput();
    if (!outputPath.empty())
    {
        const int fd =
            ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (mOpenedOutput ? O_APPEND : O_TRUNC), 0644);
        if (fd >= 0)
            mOutputFile = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::out);
        // The flag is set only by a successful open, so a failed first attempt still truncates the
        // file on the next try.
        mOpenedOutput = mOpenedOutput || mOutputFile != nullptr;
    }
    if (mOutputFile)
    {
        mOutputPath = outputPath;
        {
            std::lock_guard<std::mutex> lock(ConsoleMutex());
            std::cout.flush();
            // rdbuf returns the previous buffer, which is kept so that RestoreStandardOutput can
            // put it back.
            mSavedStdout = std::cout.rdbuf(mOutputFile.get());
        }
        WriteConsole("#### Stdout redirected to file " + outputPath + "\n");
    }
    else
    {
        // RestoreStandardOutput has already run, so output stays with its earlier destination.
        WriteConsole("#### Output file not open (" + outputPath + ")\n");
    }
}

void CLog::parseConfFile(const std::string& path)
{
    // Records keep meeting the old table until the new one is complete.
    std::map<std::string, ELogLevel> categories;
    std::ifstream in(path);
    // Applies only to category lines after it: once positive, each later category gets eLogDebug
    // whatever its value. For example, "DebugAllFlag 1" followed by "net warning" sets net to
    // debug.
    int debugAllFlag = 0;
    std::string line;
    while (std::getline(in, line))
    {
        line = stlutils::replace_all(line, "\n", "");
        line = stlutils::replace_all(line, "\r", "");
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        // Only "//" in the first column marks a comment. An indented "//" line is tokenized and is
        // usually ignored as not well-formed.
        if (line.compare(0, 2, "//") == 0)
            continue;
        std::vector<std::string> tokens;
        stlutils::tokenize(line, tokens, " \t");
        // Exactly a key and a value: "net warning extra" is rejected, and so is a key with no
        // value.
        if (tokens.size() != 2)
        {
            WriteConsole("## WARNING : this line is ignored as not well-formed " + line + "\n");
            continue;
        }
        const std::string& key = tokens[0];
        const std::string& value = tokens[1];
        if (key == "OutputFile")
        {
            WriteConsole("## OutputFile : " + value + "\n");
            std::lock_guard<std::mutex> lock(mTableMutex);
            // The output name is published at once under the lock, not with the table swap at the
            // end.
            mOutputFileName = value;
        }
        else if (key == "DebugAllFlag")
        {
            WriteConsole("## DebugAllFlag : " + value + "\n");
            debugAllFlag = std::atoi(value.c_str());
        }
        else
        {
            std::ostringstream echo;
            echo << std::left << "## Category : " << std::setw(12) << key << " level : " << value << "\n";
            WriteConsole(echo.str());
            ELogLevel level = eLogDebug;
            if (debugAllFlag <= 0)
            {
                int found = -1;
                // Case-sensitive and exact, so "Warning" is unknown and falls back to eLogError.
                for (int i = 0; i <= 6; ++i)
                    if (value == kLevelNames[i])
                        found = i;
                if (found < 0)
                {
                    WriteConsole("Log level " + value + " not existing.\n");
                    level = eLogError;
                }
                else
                {
                    level = static_cast<ELogLevel>(found);
                }
            }
            categories.emplace(key, level);  // the first line for a category wins
        }
    }
    std::lock_guard<std::mutex> lock(mTableMutex);
    // The lock guard is declared after `categories`, so the old table, now in `categories`, is
    // destroyed only after the lock is released.
    mCategories.swap(categories);
}

bool CLog::GetCategoryLevel(const std::string& category, ELogLevel& level) const
{
    std::lock_guard<std::mutex> lock(mTableMutex);
    const auto found = mCategories.find(category);
    // On a miss `level` is left untouched.
    if (found == mCategories.end())
        return false;
    level = found->second;
    return true;
}

std::string CLog::GetOutputFileName() const
{
    std::lock_guard<std::mutex> lock(mTableMutex);
    return mOutputFileName;
}

std::string CLog::getLogMsg(const char* category, ELogLevel level, const std::ostringstream& text) const
{
    std::ostringstream line;
    // Elapsed microseconds divided by 1000 give milliseconds. setw only pads to a minimum width
    // and never cuts a longer value.
    line << std::left << "[LOG] " << std::setw(6) << (NowMicroseconds() - mStartTime) / 1000;
    line << " | " << std::setw(5) << reinterpret_cast<const void*>(pthread_self());
    line << " | " << std::setw(15) << stlutils::escape_controls(category);
    line << " | " << std::setw(6) << LogLevelName(level);
    line << " | " << text.str() << "\n";
    return line.str();
}

void CLog::checkAndRecordLog(const char* category, ELogLevel level, const std::ostringstream& text)
{
    ELogLevel configured = eLogDebug;
    // A level enumerator below the configured one is dropped. For a category set to "warning" (3),
    // an info (1) record is dropped and an error (4) record is kept.
    if (category == nullptr || !GetCategoryLevel(category, configured) || level < configured)
        return;
    // No record shows a password (the text passes the update log's filter)
    // or reaches past its own line.
    std::ostringstream redacted;
    redacted << stlutils::escape_controls(stlutils::hide_passwords(text.str()));
    const std::string line = getLogMsg(category, level, redacted);
    // A line of kRingSize bytes or longer is cut to kRingSize - 1 bytes, which can remove its
    // closing newline.
    const std::size_t length = line.size() >= kRingSize ? kRingSize - 1 : line.size();
    WriteDataInBuffer(line.data(), static_cast<int>(length));
}
}  // namespace Tembrix
