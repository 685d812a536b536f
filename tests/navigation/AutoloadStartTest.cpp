// What a folder of damaged bank files costs the first start of the
// instrument module, made through its entry point by the command-line
// host's library as a host makes it, each start in a process of its own.
#include "NavFixture.h"

#include "AutoloadNotices.h"
#include "AutoloadRecord.h"
#include "FixedPaths.h"
#include "PluginHost.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace navtest;

namespace {
using vsthost::HostedPlugin;

constexpr int kFiles = 300;
/// Starts of each kind, taken in turn; the best of each counts, as the
/// machine is shared.
constexpr int kRuns = 3;

std::string record(const std::string& tag, const std::string& text)
{
    return tag + char(0) + char(text.size()) + text;
}

class AutoloadStart : public NavFixture
{
protected:
    /// A first start over kFiles files, damaged bank files (each has its
    /// message, kept until an editor shows it) or files that are no bank
    /// file: the seconds its creation call took, in a process of its own.
    double firstStart(bool damaged)
    {
        const fs::path autoload = vyr::fixedPath("/Library/Preferences/vyr7391v2/autoload/");
        fs::remove_all(autoload);
        fs::remove_all(data / autoloadnotices::kFolderName);
        fs::remove(data / AutoloadRecord::kFileName);
        fs::create_directories(autoload);
        for (int n = 0; n < kFiles; ++n)
        {
            const std::string name = "F" + std::to_string(n) + ".vyrbank2";
            writeRaw(autoload / name, damaged ? record("VYR7", "0000") + record("JUNK", name) : "no bank file " + name);
        }
        auto* seconds = static_cast<double*>(
            mmap(nullptr, sizeof(double), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        if (seconds == MAP_FAILED)
            return -1;
        *seconds = -1;
        const pid_t child = fork();
        if (child == 0)
        {
            std::string error;
            const auto t0 = std::chrono::steady_clock::now();
            std::unique_ptr<HostedPlugin> plugin = HostedPlugin::load(VYR_INSTRUMENT_SO, error);
            if (plugin != nullptr)
                *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            plugin.reset();
            std::_Exit(0);
        }
        int status = 0;
        const bool ended = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status);
        const double taken = ended ? *seconds : -1;
        munmap(seconds, sizeof(double));
        fs::remove_all(autoload);
        return taken;
    }
};

// 300 damaged bank files cost the first start at most three times what 300
// files that are no bank file cost, and its creation call returns within
// that with every file recorded (and each damaged file's notice kept).
TEST_F(AutoloadStart, DamagedFilesCostAtMostThreeTimesFilesThatAreNoBankFile)
{
    makeTree({{"Alpha", {{"Keys", {"P0"}}}}});
    PluginSpecific product(PluginSpecific::kProductName, PluginSpecific::kShortName);
    product.FillProductValues();
    double damaged = 1e9, other = 1e9;
    for (int run = 0; run < kRuns; ++run)
        for (const bool kind : {false, true})
        {
            SCOPED_TRACE(std::string(kind ? "damaged" : "no bank file") + ", run " + std::to_string(run));
            const double seconds = firstStart(kind);
            ASSERT_GE(seconds, 0) << "the start failed";
            (kind ? damaged : other) = std::min(kind ? damaged : other, seconds);
            EXPECT_EQ(AutoloadRecord(&product).Entries().size(), static_cast<std::size_t>(kFiles))
                << "the creation call returned before every file was recorded";
            if (kind)
            {
                EXPECT_EQ(autoloadnotices::List(&product).size(), static_cast<std::size_t>(kFiles));
            }
        }
    RecordProperty("damaged_seconds", std::to_string(damaged));
    RecordProperty("no_bank_file_seconds", std::to_string(other));
    EXPECT_LE(damaged, 3 * other) << "damaged: " << damaged << " s, no bank file: " << other << " s";
}
}  // namespace
