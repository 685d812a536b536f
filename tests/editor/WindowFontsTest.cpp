// Every window of the system opens without listing the fonts installed on
// the machine: the editor's Import and Export file choosers, its error box
// and about box, the "Sound MAP" window, and the updater's window, each
// opened in a process of its own (the framework lists the fonts once per
// process), on the private display of tools/with-display.sh.
//
// A folder with a font file stands for the machine's fonts: it is given to
// the process tree as installing fonts would, to the framework's font scan
// (JUCE_FONT_PATH) and to fontconfig (FONTCONFIG_FILE), and watched with
// inotify from before the process starts until the window shows its first
// text. Nothing may open the folder or its file. The windows of the editor
// open from the instrument in the command-line host (tools/vsthost) through
// clicks sent to its window under a still cover (WindowText.h), the updater
// against a local server whose package drips. The last test shows that the
// watch sees both the framework and fontconfig list the folder.
#include "DrippingProduct.h"
#include "PanelLayout.h"
#include "Vyr7391vEditor.h"

#include "ScriptedHost.h"

#include "FolderWatch.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include "WindowText.h"

namespace {
namespace fs = std::filesystem;

/// Upper bound of one host run; the test ends it sooner.
constexpr double kHostSeconds = 600.0;
/// Waits for the host's editor (loading, opening and drawing it) and for a
/// window's first text, long enough for a busy machine and a sanitizer build.
constexpr int kStartMs = 120000;
constexpr int kWindowMs = 120000;
/// Wait for an answer of the host's script.
constexpr int kAnswerMs = 60000;

// Points of the editor window: the toolbar's Import button, its export menu
// (the first entry, "Bank", opens over it), the preset name field and a bare
// place whose click ends the field's editing, the sound-map button.
constexpr int kImportX = 428, kImportY = 12;
constexpr int kExportX = 459, kExportY = 10;
constexpr int kPresetNameX = 335, kPresetNameY = 11;
constexpr int kBareX = 560, kBareY = 12;
constexpr int kSoundMapX = 680, kSoundMapY = 12;
/// Page Bottom: the GUI parameter, and the about zone's centre in the window.
constexpr int kPageBottomParameter = 274;
constexpr int kAboutX = editor::artwork::kAboutZone.x + editor::artwork::kAboutZone.w / 2;
constexpr int kAboutY = Vyr7391vEditor::kToolbarHeight + editor::artwork::kKeyboardTop + editor::artwork::kAboutZone.y
    + editor::artwork::kAboutZone.h / 2 - Vyr7391vEditor::kBottomScroll;
/// Any parameter: its answer shows the host has run its script so far.
constexpr int kAnyParameter = 116;

const char* const kUpdaterSku = "VYR-7391";

enum class Opened
{
    Import,
    Export,
    Error,
    About,
    SoundMap,
    Updater,
};
struct Case
{
    const char* name;
    Opened how;
    const char* title;  ///< the window's title
};
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

/// A folder holding a font file, given to the framework and fontconfig of
/// every process started while it lives, and watched.
class SystemFonts
{
public:
    explicit SystemFonts(const fs::path& root)
        : folder_(root / "fonts")
    {
        fs::create_directories(folder_);
        fs::copy_file(VYR_SYSTEM_FONT, folder_ / fs::path(VYR_SYSTEM_FONT).filename());
        const fs::path conf = root / "fonts.conf";
        std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" << folder_.string()
                            << "</dir>\n  <cachedir>" << (root / "fontcache").string()
                            << "</cachedir>\n</fontconfig>\n";
        setenv("JUCE_FONT_PATH", folder_.c_str(), 1);
        setenv("FONTCONFIG_FILE", conf.c_str(), 1);
        watch_ = std::make_unique<FolderWatch>(folder_);
    }
    ~SystemFonts()
    {
        unsetenv("JUCE_FONT_PATH");
        unsetenv("FONTCONFIG_FILE");
    }
    SystemFonts(const SystemFonts&) = delete;
    SystemFonts& operator=(const SystemFonts&) = delete;

    bool watched() const { return watch_->ok(); }
    int opens() { return watch_->opens(); }

private:
    fs::path folder_;
    std::unique_ptr<FolderWatch> watch_;
};

/// Starts a program with its output into /dev/null; killed when it goes.
class Program
{
public:
    explicit Program(std::vector<std::string> args)
    {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program()
    {
        if (pid_ > 0)
        {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

// A window may go between two requests: no error ends the test.
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

class WindowFonts : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        ASSERT_NE(display, nullptr) << "run under tools/with-display.sh";
        XSetErrorHandler(ignoreErrors);
        // A root of the run's own: nothing one run keeps reaches the next.
        const char* testRoot = std::getenv("VYR7391_ROOT");
        ASSERT_NE(testRoot, nullptr);
        savedRoot = testRoot;
        root = fs::path(savedRoot) / ("run-" + std::to_string(++runs));
        fs::create_directories(root);
        setenv("VYR7391_ROOT", root.c_str(), 1);
        setenv("HOME", root.c_str(), 1);
    }

    void TearDown() override
    {
        setenv("VYR7391_ROOT", savedRoot.c_str(), 1);
        setenv("HOME", savedRoot.c_str(), 1);
        if (display != nullptr)
            XCloseDisplay(display);
    }

    /// Waits until the window titled `title` shows text.
    bool textShown(const char* title)
    {
        return vyrtest::eventually([&] { return windowtext::windowWithText(display, title) != 0; }, kWindowMs);
    }

    /// Opens the window of `how` by clicks sent to the editor's window.
    void openFromEditor(vyrtest::ScriptedHost& host, ::Window editor, Opened how)
    {
        auto click = [&](int x, int y) { windowtext::click(display, editor, x, y); };
        // The host has run its script up to here.
        auto caughtUp = [&] { return !std::isnan(host.get(kAnyParameter, kAnswerMs)); };
        switch (how)
        {
        case Opened::Import:
            click(kImportX, kImportY);
            break;
        case Opened::Export:
            // The press that opens the menu, then the one on its first entry.
            click(kExportX, kExportY);
            click(kExportX, kExportY);
            break;
        case Opened::Error:
            // An edit of the name ends: this bank's names cannot change.
            click(kPresetNameX, kPresetNameY);
            click(kBareX, kBareY);
            break;
        case Opened::About:
            ASSERT_TRUE(host.send("set " + std::to_string(kPageBottomParameter) + "=1"));
            // The page changes at the idle after the command.
            ASSERT_TRUE(caughtUp() && caughtUp()) << "the host stopped answering";
            click(kAboutX, kAboutY);
            break;
        case Opened::SoundMap:
            click(kSoundMapX, kSoundMapY);
            break;
        case Opened::Updater:
            FAIL() << "the updater is no window of the editor";
        }
    }

    Display* display = XOpenDisplay(nullptr);
    fs::path root;
    std::string savedRoot;
    static inline int runs = 0;
};

TEST_P(WindowFonts, ItsFirstTextListsNoFontOfTheMachine)
{
    const Case& c = GetParam();
    SystemFonts fonts(root);
    ASSERT_TRUE(fonts.watched()) << "inotify: " << errno;
    if (c.how == Opened::Updater)
    {
        TestHttpServer server;
        dripping::serveProduct(server, kUpdaterSku);
        Program updater({VYR_UPDATER, "--product-sku", kUpdaterSku});
        ASSERT_TRUE(updater.running());
        ASSERT_TRUE(textShown(c.title)) << "\"" << c.title << "\" never showed text";
    }
    else
    {
        vyrtest::ScriptedHost host(VYR_VSTHOST, VYR_INSTRUMENT_SO, kHostSeconds);
        ASSERT_TRUE(host.running());
        std::string shown;
        ASSERT_TRUE(host.waitForLine("editor: shown ", kStartMs, &shown)) << "the host never showed its editor";
        const ::Window editor = windowtext::newestChild(display, std::strtoul(shown.c_str(), nullptr, 10));
        ASSERT_TRUE(vyrtest::eventually([&] { return windowtext::showsText(display, editor); }, kWindowMs))
            << "the editor never drew";
        const windowtext::ScreenCover cover(display);
        openFromEditor(host, editor, c.how);
        ASSERT_TRUE(textShown(c.title)) << "\"" << c.title << "\" never showed text";
    }
    EXPECT_EQ(fonts.opens(), 0) << "the machine's fonts were listed";
}

const Case kCases[] = {
    {"Import", Opened::Import, "Please select the file you want to import..."},
    {"Export", Opened::Export, "Please select the file you want to export..."},
    {"ErrorBox", Opened::Error, "Unable to rename"},
    {"AboutBox", Opened::About, "VYR 7391 V2"},
    {"SoundMap", Opened::SoundMap, "Sound MAP"},
    {"Updater", Opened::Updater, "Auto Update"},
};
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}
INSTANTIATE_TEST_SUITE_P(Windows, WindowFonts, ::testing::ValuesIn(kCases), caseName);

/// Frees the framework's font list when it goes: a list left to the end of
/// the process trips the framework's debug check of its static holder.
struct FrameworkFontList
{
    FrameworkFontList() = default;
    ~FrameworkFontList() { juce::DeletedAtShutdown::deleteAll(); }
    FrameworkFontList(const FrameworkFontList&) = delete;
    FrameworkFontList& operator=(const FrameworkFontList&) = delete;
};

TEST(WindowFontsWatch, SeesTheFrameworkAndFontconfigListTheFolder)
{
    SystemFonts fonts(fs::path(std::getenv("VYR7391_ROOT")) / "watch");
    ASSERT_TRUE(fonts.watched()) << "inotify: " << errno;
    const FrameworkFontList list;
    juce::Font::findAllTypefaceNames();
    EXPECT_GT(fonts.opens(), 0) << "the framework no longer reads JUCE_FONT_PATH";
    ASSERT_EQ(std::system("fc-list >/dev/null 2>&1"), 0);
    EXPECT_GT(fonts.opens(), 0) << "fontconfig no longer reads FONTCONFIG_FILE";
}
}  // namespace
