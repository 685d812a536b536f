// What a folder of damaged bank files costs the first start of the
// instrument module, made through its entry point by the command-line
// host's library as a host makes it, each start in a process of its own.
#include "NavFixture.h"

#include "AutoloadNotices.h"
#include "AutoloadRecord.h"
#include "FixedPaths.h"
#include "PluginHost.h"
#include "PluginMessages.h"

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
constexpr int kRuns = 7;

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

namespace {
// A pass over more damaged bank files than the data folder keeps notices
// for, in a start without an editor (a host's scan, in a process of its
// own): the box of a later process's editor counts every file, and says
// how many of them only the log was told of.
TEST_F(AutoloadStart, ALaterProcesssBoxCountsTheFilesOnlyTheLogWasToldOf)
{
    constexpr int kBeyond = 904;
    const int files = autoloadnotices::kMaxNotices + kBeyond;
    makeTree({{"Alpha", {{"Keys", {"P0"}}}}});
    const fs::path autoload = vyr::fixedPath("/Library/Preferences/vyr7391v2/autoload/");
    fs::remove_all(autoload);
    fs::create_directories(autoload);
    for (int n = 0; n < files; ++n)
    {
        char name[32];
        std::snprintf(name, sizeof name, "F%05d.vyrbank2", n);
        writeRaw(autoload / name, record("VYR7", "0000") + record("JUNK", name));
    }
    const pid_t child = fork();
    if (child == 0)
    {
        std::string error;
        std::unique_ptr<HostedPlugin> plugin = HostedPlugin::load(VYR_INSTRUMENT_SO, error);
        const bool loaded = plugin != nullptr;
        plugin.reset();
        std::_Exit(loaded ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the start without an editor failed";

    std::string title, text;
    while (PluginMessages::instance().show(nullptr, title, text))  // left by earlier tests of this process
        PluginMessages::instance().answered(nullptr);
    NavPlugin& plugin = newPlugin();
    ASSERT_TRUE(plugin.showMessages(title, text));
    const std::size_t more = text.find("\n... and ");
    ASSERT_NE(more, std::string::npos) << text;
    EXPECT_EQ(text.substr(more + 1),
              "... and " + std::to_string(files - PluginMessages::kMaxNamesShown) + " more files\n\n"
                  + std::to_string(kBeyond) + " of these were written to the log only.");
    plugin.messagesAnswered();
    plugins.clear();
    // Answered: a later box has nothing of them.
    NavPlugin& later = newPlugin();
    EXPECT_FALSE(later.showMessages(title, text)) << text;
    fs::remove_all(autoload);
}
}  // namespace
