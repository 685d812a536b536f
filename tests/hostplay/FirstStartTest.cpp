// A start of the instrument in a data folder of its own, through the binary
// interface: what the start writes reaches the preferences file, and once it
// has, no thread of the GUI framework's timer service wakes.
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {
namespace fs = std::filesystem;

/// How long the start's delayed work may take on a busy machine.
constexpr auto kDeadline = std::chrono::seconds(30);
/// A window with no wake-up counts as quiet: ten periods of the framework's
/// timer thread, which wakes every 100 ms once it runs.
constexpr auto kQuietWindow = std::chrono::seconds(1);
/// The name the framework gives its timer thread.
const char* const kTimerThreadName = "JUCE Timer";

/// Context switches so far of the process's threads of that name (0 when
/// there is none).
long switchesOfThreadsNamed(const std::string& name)
{
    long switches = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1;
    while (const dirent* task = readdir(tasks))
    {
        if (task->d_name[0] == '.')
            continue;
        const std::string folder = std::string("/proc/self/task/") + task->d_name;
        std::string comm;
        std::getline(std::ifstream(folder + "/comm"), comm);
        if (comm != name)
            continue;
        std::ifstream status(folder + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                switches += std::atol(line.c_str() + line.find(':') + 1);
    }
    closedir(tasks);
    return switches;
}

/// The text of the preferences file under the fixed root, or "" while there
/// is none.
std::string preferencesText()
{
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(std::getenv("VYR7391_ROOT"), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".prefs")
        {
            std::ifstream in(it->path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        }
    return {};
}

/// 0 when, after the first start, the start's mark reached the preferences
/// file and the timer threads then went a whole window without waking; 1
/// when the mark never came, 2 when they never went quiet, 3 when the
/// module did not load.
int firstStartThenIdle()
{
    std::string error;
    auto plugin = vsthost::HostedPlugin::load(VYR_INSTRUMENT_SO, error);
    if (plugin == nullptr)
        return 3;
    plugin->start(44100.0, 512);
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (preferencesText().find("configimported:1") == std::string::npos)
    {
        if (std::chrono::steady_clock::now() > until)
            return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    long wakeUps = 0;
    while (std::chrono::steady_clock::now() < until)
    {
        const long before = switchesOfThreadsNamed(kTimerThreadName);
        std::this_thread::sleep_for(kQuietWindow);
        wakeUps = switchesOfThreadsNamed(kTimerThreadName) - before;
        if (wakeUps == 0)
            break;
    }
    std::fprintf(stderr, "after a first start: %ld wake-ups of the timer threads in the last %lld ms\n", wakeUps,
                 static_cast<long long>(std::chrono::milliseconds(kQuietWindow).count()));
    std::fflush(stderr);
    return wakeUps == 0 ? 0 : 2;
}

// The first start in a new data folder marks the old controller file as
// imported; the mark is saved, and then nothing is left waking on a period
// of the framework's timer service. The start runs in a process of its own
// (with a fresh fixed root), so that no earlier start of this binary counts.
TEST(FirstStart, SavesItsMarkThenNoTimerThreadWakes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(firstStartThenIdle()), ::testing::ExitedWithCode(0), "");
}
}  // namespace
