// Test tool: one run of the update log, as the updater makes it.
//
//   update_log_probe [hold] CHANNEL SEVERITY MESSAGE [CHANNEL SEVERITY MESSAGE ...]
//   update_log_probe fill BYTES
//   update_log_probe refill
//   update_log_probe shared TAG | holdcut TAG | later TAG COUNT | steady TAG COUNT
//
// Sets up the update log under $HOME, then writes each record on its channel
// (internet, resources, local, app, user, download, install) at its severity
// (trace .. fatal), or writes BYTES of info records of 1000 characters each
// on the app channel. "refill" writes such records until one is lost (a full
// disk), removes the log folder's ".filler" (FullDisk.h's) to make room,
// writes the record "room again", then prints the log file after "log:".
// "shared", "holdcut" and "later" are runs of several on one log file:
// before the log file is opened (its name chosen) each prints "ready" and
// waits for the file "$HOME/open"; once the log is set up it prints "opened"
// and waits for "$HOME/go-TAG". Then "shared" (FullDisk.h's disk on the log
// folder) writes records "TAG N" and padding (of varying length) until one
// is lost, 50 more, prints "full", waits until the log folder's ".filler" is
// gone, writes 20 more and prints "wrote" and their count; "holdcut" writes
// such records until one is cut back, at which it prints "cutting" and waits
// (the cut and the log file's lock held) for "$HOME/release", then writes
// "TAG after"; "later" writes COUNT such records; "steady" writes COUNT such
// records one every STEADY_PACE, prints "halfway" after half of them, then
// "longest US": the longest time one record held the writing thread, in
// microseconds. Every mode prints "lost N" for each of its numbered records
// that was not written (when it is lost, which may be after a later
// record's write for one that waited for the lock), and "waiting" when a
// record first waits for another run's lock.
// With "hold" it then waits until it is killed. When the
// log's folder cannot take it, prints "problem: " and the reason the set-up
// gave on standard output first; when records were lost later, prints
// "lost: " and the sentence said about it. Exits 2 on a bad argument.
#include "Log.h"
#include "NumberedRecords.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {
/// Records "refill" writes at most before it gives up waiting for a full disk.
constexpr int kMostRefillRecords = 100000;

/// Records "shared" writes after its first lost one, and after room came back.
constexpr int kRecordsAfterLoss = 50;
constexpr int kRecordsAfterRoom = 20;
/// How long the probe waits for a file the test makes or removes.
constexpr auto kWaitForTest = std::chrono::seconds(60);
/// The pause between two records of "steady".
constexpr auto kSteadyPace = std::chrono::milliseconds(2);

std::atomic<int> sLost{0};
std::atomic<bool> sHoldCut{false};
std::atomic<bool> sCut{false};
std::atomic<bool> sSaidWaiting{false};
std::atomic<bool> sShared{false};
std::atomic<bool> sOpened{false};
// The tag of the numbered records, whose losses the hook prints.
std::string sTag;
// What the probe prints: from the main thread and the log's writer thread.
std::mutex sPrinting;

void say(const std::string& line)
{
    std::lock_guard<std::mutex> lock(sPrinting);
    std::cout << line << std::endl;
}

bool exists(const std::string& path)
{
    struct stat found = {};
    return ::stat(path.c_str(), &found) == 0;
}

// Waits until the file `path` exists (or, with `gone`, is gone); false at the deadline.
bool waitFor(const std::string& path, bool gone = false)
{
    const auto end = std::chrono::steady_clock::now() + kWaitForTest;
    while (exists(path) == gone)
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string home()
{
    const char* value = std::getenv("HOME");
    return value == nullptr ? std::string() : value;
}

// The number N of the numbered record "TAG N ..." whose line is `record`, or -1.
int numberOf(const std::string& record)
{
    const std::string head = "> " + sTag + " ";
    const std::string::size_type at = record.find(head);
    if (sTag.empty() || at == std::string::npos)
        return -1;
    return std::atoi(record.c_str() + at + head.size());
}

void onLogEvent(Tembrix::UpdateManager::Log::Event event, const std::string& record)
{
    using Event = Tembrix::UpdateManager::Log::Event;
    if (event == Event::RecordLost)
    {
        ++sLost;
        const int n = numberOf(record);
        if (n >= 0)
            say("lost " + std::to_string(n));
    }
    else if (event == Event::Opening && sShared.load() && !sOpened.exchange(true))
    {
        say("ready");
        waitFor(home() + "/open");
    }
    else if (event == Event::LockBusy && !sSaidWaiting.exchange(true))
        say("waiting");
    else if (event == Event::CutBack && sHoldCut.load())
    {
        sCut = true;
        say("cutting");
        waitFor(home() + "/release");
    }
}

// Writes the numbered record "TAG N" with padding.
void writeNumbered(int n)
{
    const std::string padding(numbered::PaddingOf(n), 'x');
    BOOST_LOG_SEV(Tembrix::UpdateManager::app::get(), boost::log::trivial::info) << sTag << " " << n << " " << padding;
}

void sayLostRecords()
{
    const std::string lost = Tembrix::UpdateManager::Log::GetWriteProblem();
    if (!lost.empty())
        say("lost: " + lost);
}
}  // namespace

namespace um = Tembrix::UpdateManager;
namespace trivial = boost::log::trivial;

int main(int argc, char** argv)
{
    um::Log::SetTestHook(onLogEvent);
    const std::string mode = argc > 2 ? argv[1] : "";
    sShared =
        ((mode == "shared" || mode == "holdcut") && argc == 3) || ((mode == "later" || mode == "steady") && argc == 4);
    sHoldCut = mode == "holdcut";
    const std::string problem = um::Log::InitLog();
    if (!problem.empty())
        say("problem: " + problem);
    if (argc == 3 && std::string(argv[1]) == "fill")
    {
        const long bytes = std::atol(argv[2]);
        const std::string text(1000, 'x');
        for (long written = 0; written < bytes; written += 1000)
            BOOST_LOG_SEV(um::app::get(), trivial::info) << text;
        sayLostRecords();
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "refill")
    {
        const std::string text(1000, 'x');
        for (int n = 0; n < kMostRefillRecords && um::Log::GetWriteProblem().empty(); ++n)
            BOOST_LOG_SEV(um::app::get(), trivial::info) << text;
        sayLostRecords();
        const std::string logDir = um::Log::GetLogDir().string();
        ::unlink((logDir + "/.filler").c_str());
        BOOST_LOG_SEV(um::app::get(), trivial::info) << "room again";
        std::ifstream log(logDir + "/updatemanager_0.log", std::ios::binary);
        std::cout << "log:\n" << log.rdbuf() << std::flush;
        return 0;
    }
    if (sShared.load())
    {
        sTag = argv[2];
        say("opened");
        if (!waitFor(home() + "/go-" + sTag))
            return 3;
        int n = 0;
        if (mode == "later")
        {
            for (const int count = std::atoi(argv[3]); n < count;)
                writeNumbered(n++);
            return 0;
        }
        if (mode == "steady")
        {
            std::chrono::steady_clock::duration longest{};
            for (const int count = std::atoi(argv[3]); n < count;)
            {
                const auto start = std::chrono::steady_clock::now();
                writeNumbered(n++);
                longest = std::max(longest, std::chrono::steady_clock::now() - start);
                if (n == count / 2)
                    say("halfway");
                std::this_thread::sleep_for(kSteadyPace);
            }
            say("longest " + std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(longest).count()));
            return 0;
        }
        if (mode == "holdcut")
        {
            while (!sCut.load())
                if (n == kMostRefillRecords)
                    return 3;
                else
                    writeNumbered(n++);
            BOOST_LOG_SEV(um::app::get(), trivial::info) << sTag << " after";
            return 0;
        }
        while (sLost.load() == 0 && n < kMostRefillRecords)
            writeNumbered(n++);
        for (const int end = n + kRecordsAfterLoss; n < end;)
            writeNumbered(n++);
        say("full");
        if (!waitFor(um::Log::GetLogDir().string() + "/.filler", true))
            return 3;
        for (const int end = n + kRecordsAfterRoom; n < end;)
            writeNumbered(n++);
        say("wrote " + std::to_string(n));
        return 0;
    }
    const std::map<std::string, um::ChannelLogger* (*)()> channels = {
        {"internet", [] { return &um::internet::get(); }}, {"resources", [] { return &um::resources::get(); }},
        {"local", [] { return &um::local::get(); }},       {"app", [] { return &um::app::get(); }},
        {"user", [] { return &um::user::get(); }},         {"download", [] { return &um::download::get(); }},
        {"install", [] { return &um::install::get(); }}};
    const std::map<std::string, trivial::severity_level> severities = {
        {"trace", trivial::trace},     {"debug", trivial::debug}, {"info", trivial::info},
        {"warning", trivial::warning}, {"error", trivial::error}, {"fatal", trivial::fatal}};
    const bool hold = argc > 1 && std::string(argv[1]) == "hold";
    const int first = hold ? 2 : 1;
    if ((argc - first) % 3 != 0)
        return 2;
    for (int i = first; i + 2 < argc; i += 3)
    {
        const auto channel = channels.find(argv[i]);
        const auto severity = severities.find(argv[i + 1]);
        if (channel == channels.end() || severity == severities.end())
            return 2;
        const int before = sLost.load();
        BOOST_LOG_SEV(*channel->second(), severity->second) << argv[i + 2];
        if (sLost.load() != before)
            say("lost " + std::to_string((i - first) / 3));
    }
    sayLostRecords();
    while (hold)
        ::pause();
    return 0;
}
