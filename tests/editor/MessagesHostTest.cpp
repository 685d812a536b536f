// The plug-in's messages and file choosers as users meet them, on a desktop
// that has a dialog helper program (a stand-in "zenity" first on PATH: it
// answers a file selection at once and keeps any other box open 20 s) and on
// one without any (PATH without the folders that hold one), on the private
// display of tools/with-display.sh with a fresh root and home per run.
//
// Importing a damaged bank file through the toolbar of each build in the
// command-line host (tools/vsthost): the chooser is the framework's own
// window, the host answers its next command at once and plays a program
// change in the block it sends it with, the editor shows "Import failed",
// the host's working folder stays, and closing the editor leaves no child
// process. An instance made while the autoload folder holds a damaged bank
// file (the module loaded in this process) returns at once, and its editor
// shows the message when it opens, no idle call holding the thread until
// the box is on the screen. A box the editor's close left unanswered shows
// again when the editor opens again, also when the close came right after
// the import; and the autoload folder's message shows in the editor of a
// later process when the process before had no editor (a host's scan) or
// quit with its box unanswered. A box answered right before the close is
// not shown again.
//
// Clicks start once the window has drawn what they aim at, each is given
// once the pointer rests over the window, keys go to the window that has the
// focus, and every effect is awaited with a deadline.
#include "../navigation/NavFixture.h"
#include "FixedPaths.h"
#include "PluginHost.h"

#include "DialogHelpers.h"
#include "ScriptedHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <X11/Xlib.h>
#include "HostWindow.h"
#include "PointerInput.h"

namespace {
using namespace navtest;
using vyrtest::kInputWaitMs;
using Clock = std::chrono::steady_clock;

/// The longest the host may take to answer while a message is shown: a box
/// that held its thread held it as long as it stayed open (20 s here). The
/// slowest answer seen beside eight busy loops took 0.05 s.
constexpr int kAnswerMs = 3000;
/// The longest an idle of the editor may take from its opening until the
/// message is on the screen, its first drawing included (2.0 s seen beside
/// eight busy loops; a box that held the thread held it 20 s).
constexpr auto kIdleBound = std::chrono::seconds(10);
/// The longest the making of an instance may take while the autoload folder
/// holds a damaged bank file (0.56 s seen beside eight busy loops; a box
/// shown from it held it 20 s).
constexpr auto kCreationBound = std::chrono::seconds(3);
/// Upper bound of one host run; the test ends it sooner.
constexpr double kHostSeconds = 600.0;
/// Wait for the host's editor on the screen: loading, opening and drawing it
/// (a while in a sanitizer build).
constexpr int kStartMs = 120000;
/// Wait for the host to end after it was told to.
constexpr int kExitMs = 120000;
/// The toolbar's Import button in the editor window.
constexpr int kImportX = 428, kImportY = 12;
/// The first row of the framework's file chooser's list, in its window, and
/// the area around it looked at for the row's picture.
constexpr int kFirstRowX = 100, kFirstRowY = 86;
constexpr int kRowProbeWidth = 90, kRowProbeHeight = 16;
/// A blue level above which a pixel is drawn light.
constexpr unsigned long kLightLevel = 150;
/// A point of the first row right of its texts, and how much bluer than red
/// it is drawn while the row is selected.
constexpr int kSelectionProbeX = 300;
constexpr unsigned long kSelectionBlue = 32;
/// How long a click on the row is given to show before it is given again.
constexpr int kClickShowsMs = 2000;
/// The editor window's size on page All at its tallest.
constexpr int kEditorWidth = 920, kEditorHeight = 1120;
/// Any parameter: its answer shows the host has run its script so far.
constexpr int kAnyParameter = 116;
/// A MIDI program change on channel 1 to preset 1 of the current sub-bank.
constexpr const char* kProgramChange = "midi 0xC0 1";

constexpr const char* kImportTitle = "Please select the file you want to import...";
constexpr const char* kMessageTitle = "Import failed";
constexpr const char* kDamagedName = "Damaged.vyrbank2";

/// A bank file whose second record is not the bank's name.
std::string damagedBank()
{
    const auto record = [](const std::string& tag, const std::string& text) {
        return tag + char(0) + char(text.size()) + text;
    };
    return record("VYR7", "0000") + record("JUNK", "x");
}

struct Desktop
{
    const char* name;
    bool helper;  ///< the stand-in helper first on PATH, else no helper on it
};
struct Build
{
    const char* name;
    const char* module;
};
const Desktop kWithHelper{"WithHelper", true};
const Desktop kWithoutHelper{"WithoutHelper", false};
const Build kInstrument{"Instrument", VYR_INSTRUMENT_SO};
const Build kEffect{"Effect", VYR_EFFECT_SO};

void PrintTo(const Desktop& d, std::ostream* os)
{
    *os << d.name;
}
void PrintTo(const Build& b, std::ostream* os)
{
    *os << b.name;
}

/// The window named `title` once it is on the screen and drawn, else 0.
unsigned long drawnWindow(Display* dpy, const std::string& title, const std::function<void()>& pump = {})
{
    unsigned long window = 0;
    vyrtest::pumpUntil(
        [&] {
            window = vyrtest::visibleWindow(title);
            return window != 0 && vyrtest::showsPicture(dpy, window);
        },
        pump);
    return window;
}

/// A fresh home with the damaged bank file in it, and PATH as the desktop has it.
class MessagesFixture : public NavFixture
{
protected:
    void SetUpDesktop(const Desktop& desktop)
    {
        ASSERT_NE(display, nullptr) << "run under tools/with-display.sh";
        NavFixture::SetUp();
        const fs::path root = std::getenv("VYR7391_ROOT");
        savedPath = std::getenv("PATH");
        savedHome = std::getenv("HOME");
        home = root / ("home-" + std::to_string(++runs));
        fs::create_directories(home);
        writeRaw(home / kDamagedName, damagedBank());
        setenv("HOME", home.c_str(), 1);
        const std::string path = desktop.helper
            ? vyrtest::pathWithStandInZenity(root / "helpers", (home / kDamagedName).string())
            : vyrtest::pathWithoutDialogHelpers();
        setenv("PATH", path.c_str(), 1);
    }

    void TearDown() override
    {
        setenv("PATH", savedPath.c_str(), 1);
        setenv("HOME", savedHome.c_str(), 1);
        if (display != nullptr)
            XCloseDisplay(display);
        NavFixture::TearDown();
    }

    /// Whether the chooser's list shows its first row (the file's icon and
    /// name drawn light on the dark list).
    bool rowShown(unsigned long chooser) const
    {
        XImage* image = XGetImage(display, chooser, kFirstRowX - kRowProbeWidth, kFirstRowY - kRowProbeHeight / 2,
                                  kRowProbeWidth * 2, kRowProbeHeight, AllPlanes, ZPixmap);
        if (image == nullptr)
            return false;
        bool light = false;
        for (int y = 0; y < kRowProbeHeight && !light; ++y)
            for (int x = 0; x < kRowProbeWidth * 2 && !light; ++x)
                light = (XGetPixel(image, x, y) & 0xff) > kLightLevel;
        XDestroyImage(image);
        return light;
    }

    /// Whether the chooser's first row shows the selection's colour (blue).
    bool rowSelected(unsigned long chooser) const
    {
        XImage* image = XGetImage(display, chooser, kSelectionProbeX, kFirstRowY, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return false;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return (pixel & 0xff) > ((pixel >> 16) & 0xff) + kSelectionBlue;
    }

    /// Whether the X input focus is in the window.
    bool hasFocus(unsigned long window) const
    {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return focus > PointerRoot && vyrtest::topLevelOf(display, focus) == vyrtest::topLevelOf(display, window);
    }

    /// Picks the damaged bank file in the import chooser of the editor
    /// window, as a user does: Import, a click on the file, Return.
    void pickDamagedBank(unsigned long editor)
    {
        ASSERT_TRUE(pointer.click(editor, kImportX, kImportY)) << "the pointer did not reach Import";
        const unsigned long chooser = drawnWindow(display, kImportTitle);
        ASSERT_NE(chooser, 0u) << "no chooser of the framework's own showed";
        // The chooser opens on the home folder, whose only file is listed
        // first once the folder has been read. A click selects it (one given
        // while the window manager still places the chooser may be lost: it
        // is clicked until the row shows selected), Return takes it.
        ASSERT_TRUE(vyrtest::eventually([&] { return rowShown(chooser); }, kInputWaitMs))
            << "the file was never listed";
        const auto selected = [&] { return vyrtest::visibleWindow(kImportTitle) == 0 || rowSelected(chooser); };
        ASSERT_TRUE(vyrtest::eventually(
            [&] {
                if (!selected())
                    pointer.click(chooser, kFirstRowX, kFirstRowY);
                return vyrtest::eventually(selected, kClickShowsMs);
            },
            kInputWaitMs))
            << "the file could not be selected";
        ASSERT_TRUE(vyrtest::eventually([&] { return vyrtest::visibleWindow(kImportTitle) == 0 || hasFocus(chooser); },
                                        kInputWaitMs))
            << "the chooser never took the keys";
        if (vyrtest::visibleWindow(kImportTitle) != 0)
        {
            ASSERT_EQ(std::system("xdotool key Return >/dev/null 2>&1"), 0);
        }
        ASSERT_TRUE(vyrtest::eventually([&] { return vyrtest::visibleWindow(kImportTitle) == 0; }, kInputWaitMs))
            << "the chooser did not take the file";
    }

    Display* display = XOpenDisplay(nullptr);
    vyrtest::Pointer pointer{display};
    fs::path home;
    std::string savedPath, savedHome;
    static inline int runs = 0;
};

using ImportCase = std::tuple<Build, Desktop>;

class ImportInTheHost : public MessagesFixture, public ::testing::WithParamInterface<ImportCase>
{
protected:
    void SetUp() override
    {
        SetUpDesktop(std::get<1>(GetParam()));
        makeStandardTree();
        host = std::make_unique<vyrtest::ScriptedHost>(VYR_VSTHOST, std::get<0>(GetParam()).module, kHostSeconds);
    }
    void TearDown() override
    {
        host.reset();
        MessagesFixture::TearDown();
    }

    std::unique_ptr<vyrtest::ScriptedHost> host;
};

TEST_P(ImportInTheHost, ADamagedBankIsToldByTheEditorAndHoldsNothing)
{
    ASSERT_TRUE(host->running());
    std::string shown;
    ASSERT_TRUE(host->waitForLine("editor: shown ", kStartMs, &shown)) << "the host never showed its editor";
    const unsigned long editor = std::strtoul(shown.c_str(), nullptr, 10);
    ASSERT_TRUE(vyrtest::eventually([&] { return vyrtest::showsPicture(display, editor); }, kInputWaitMs))
        << "the editor never drew";
    const std::string folder = vyrtest::workingFolderOf(host->pid());
    ASSERT_FALSE(folder.empty());

    pickDamagedBank(editor);
    if (HasFatalFailure())
        return;

    // The host goes on while the message is shown.
    EXPECT_FALSE(std::isnan(host->get(kAnyParameter, kAnswerMs))) << "the host did not answer within 3 s";
    ASSERT_TRUE(host->send(kProgramChange));
    EXPECT_NEAR(host->get(kMarker, kAnswerMs), markerOf(0, 0, 1), 1e-6) << "the program change was not played";
    EXPECT_NE(drawnWindow(display, kMessageTitle), 0u) << "the editor did not show \"" << kMessageTitle << "\"";
    EXPECT_EQ(vyrtest::workingFolderOf(host->pid()), folder) << "the host's working folder moved";
    EXPECT_EQ(vyrtest::childrenOf(host->pid()), std::vector<std::string>{}) << "the plug-in started a process";

    ASSERT_TRUE(host->send("close editor"));
    ASSERT_TRUE(host->waitForLine("editor: closed", kInputWaitMs));
    EXPECT_TRUE(vyrtest::eventually([&] { return vyrtest::visibleWindow(kMessageTitle) == 0; }, kInputWaitMs))
        << "the message stayed after its editor closed";
    EXPECT_EQ(vyrtest::childrenOf(host->pid()), std::vector<std::string>{}) << "a process was left";
    ASSERT_TRUE(host->send("quit"));
    EXPECT_EQ(host->waitForExit(kExitMs), 0) << "the host did not end well";
}

std::string importCaseName(const ::testing::TestParamInfo<ImportCase>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Desktops, ImportInTheHost,
                         ::testing::Combine(::testing::Values(kInstrument, kEffect),
                                            ::testing::Values(kWithHelper, kWithoutHelper)),
                         importCaseName);

class AutoloadAtCreation : public MessagesFixture, public ::testing::WithParamInterface<Desktop>
{
protected:
    void SetUp() override { SetUpDesktop(GetParam()); }
};

TEST_P(AutoloadAtCreation, ADamagedBankLetsTheInstanceBeMadeAndIsToldAtTheNextEditorOpen)
{
    std::string error;
    // A first instance keeps the module loaded: the second's making is timed alone.
    std::unique_ptr<vsthost::HostedPlugin> first = vsthost::HostedPlugin::load(VYR_INSTRUMENT_SO, error);
    ASSERT_NE(first, nullptr) << error;
    const fs::path autoload = vyr::fixedPath("/Library/Preferences/vyr7391v2/autoload/");
    fs::create_directories(autoload);
    writeRaw(autoload / kDamagedName, damagedBank());

    const auto start = Clock::now();
    std::unique_ptr<vsthost::HostedPlugin> plugin = vsthost::HostedPlugin::load(VYR_INSTRUMENT_SO, error);
    const auto made = Clock::now() - start;
    ASSERT_NE(plugin, nullptr) << error;
    EXPECT_LT(made, kCreationBound) << "the instance took "
                                    << std::chrono::duration_cast<std::chrono::milliseconds>(made).count() << " ms";

    vyrtest::HostWindow window(kEditorWidth, kEditorHeight);
    ASSERT_NE(window.dpy, nullptr);
    ASSERT_NE(plugin->dispatch(effEditOpen, 0, 0, window.handle()), 0);
    auto slowest = Clock::duration::zero();
    const auto idle = [&] {
        const auto before = Clock::now();
        plugin->dispatch(effEditIdle);
        slowest = std::max(slowest, Clock::now() - before);
    };
    EXPECT_NE(drawnWindow(display, kMessageTitle, idle), 0u) << "the editor did not show \"" << kMessageTitle << "\"";
    EXPECT_LT(slowest, kIdleBound) << "an idle took "
                                   << std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count() << " ms";
    plugin->dispatch(effEditClose);
    EXPECT_TRUE(vyrtest::eventually([&] { return vyrtest::visibleWindow(kMessageTitle) == 0; }, kInputWaitMs))
        << "the message stayed after its editor closed";
    EXPECT_EQ(vyrtest::childrenOf(getpid()), std::vector<std::string>{}) << "the plug-in started a process";
    plugin.reset();
    first.reset();
    fs::remove_all(autoload);
}

INSTANTIATE_TEST_SUITE_P(Desktops, AutoloadAtCreation, ::testing::Values(kWithHelper, kWithoutHelper),
                         [](const ::testing::TestParamInfo<Desktop>& c) { return std::string(c.param.name); });
/// The autoload folder's notice answered (Return on its box) and the editor
/// closed before its next idle: the answer counts. The notice's kept copy
/// goes with the close, and the editor opened again shows no box.
class AnsweredBeforeTheClose : public MessagesFixture, public ::testing::WithParamInterface<Desktop>
{
protected:
    void SetUp() override { SetUpDesktop(GetParam()); }

    /// The autoload notices kept in the data folder.
    std::size_t keptNotices() const
    {
        std::size_t count = 0;
        if (fs::is_directory(data / "autoload-notices"))
            for (const auto& entry : fs::directory_iterator(data / "autoload-notices"))
                count += entry.is_regular_file() ? 1 : 0;
        return count;
    }
};

TEST_P(AnsweredBeforeTheClose, TheBoxIsNotShownAgain)
{
    const fs::path autoload = vyr::fixedPath("/Library/Preferences/vyr7391v2/autoload/");
    fs::create_directories(autoload);
    writeRaw(autoload / kDamagedName, damagedBank());
    std::string error;
    std::unique_ptr<vsthost::HostedPlugin> plugin = vsthost::HostedPlugin::load(VYR_INSTRUMENT_SO, error);
    ASSERT_NE(plugin, nullptr) << error;
    ASSERT_EQ(keptNotices(), 1u);

    vyrtest::HostWindow window(kEditorWidth, kEditorHeight);
    ASSERT_NE(window.dpy, nullptr);
    const auto idle = [&] { plugin->dispatch(effEditIdle); };
    const auto opened = Clock::now();
    ASSERT_NE(plugin->dispatch(effEditOpen, 0, 0, window.handle()), 0);
    const unsigned long box = drawnWindow(display, kMessageTitle, idle);
    ASSERT_NE(box, 0u) << "the editor did not show \"" << kMessageTitle << "\"";
    const auto toShow = Clock::now() - opened;

    // Answered with no idle after (Return, its button's key, once the box
    // has the keys): the box goes once its answer is posted.
    ASSERT_TRUE(vyrtest::eventually([&] { return hasFocus(box); }, kInputWaitMs)) << "the box never took the keys";
    const auto gone = [&] { return vyrtest::visibleWindow(kMessageTitle) == 0; };
    ASSERT_TRUE(vyrtest::eventually(
        [&] {
            if (!gone())
                std::system("xdotool key Return >/dev/null 2>&1");
            return vyrtest::eventually(gone, kClickShowsMs);
        },
        kInputWaitMs))
        << "the box did not take the answer";
    plugin->dispatch(effEditClose);
    EXPECT_EQ(keptNotices(), 0u) << "the answered notice is kept for a later start";

    // Given five times as long as the first box took to show.
    ASSERT_NE(plugin->dispatch(effEditOpen, 0, 0, window.handle()), 0);
    const int bound = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(toShow * 5).count());
    EXPECT_FALSE(vyrtest::pumpUntil([&] { return vyrtest::visibleWindow(kMessageTitle) != 0; }, idle, bound))
        << "the answered box showed again";
    plugin->dispatch(effEditClose);
    plugin.reset();
    fs::remove_all(autoload);
}

INSTANTIATE_TEST_SUITE_P(Desktops, AnsweredBeforeTheClose, ::testing::Values(kWithoutHelper),
                         [](const ::testing::TestParamInfo<Desktop>& c) { return std::string(c.param.name); });

/// The command-line host with its editor open and its log (its standard
/// error) read with its answers.
class LoggedHost : public vyrtest::PipedProcess
{
public:
    explicit LoggedHost(const char* module)
        : PipedProcess({"/bin/sh", "-c", "exec \"$0\" \"$1\" --editor \"$2\" --script - 2>&1", VYR_VSTHOST, module,
                        std::to_string(kHostSeconds)})
    {}
};

/// The editor's window once the host reports it shown and it has drawn, else 0.
unsigned long shownEditor(vyrtest::PipedProcess& host, Display* display)
{
    std::string shown;
    if (!host.waitForLine("editor: shown ", kStartMs, &shown))
        return 0;
    const unsigned long editor = std::strtoul(shown.c_str(), nullptr, 10);
    return vyrtest::eventually([&] { return vyrtest::showsPicture(display, editor); }, kInputWaitMs) ? editor : 0;
}

/// Milliseconds between the import of a damaged bank file picked in the
/// chooser and the editor's close.
class CloseAfterThePick : public MessagesFixture, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        SetUpDesktop(kWithoutHelper);
        makeStandardTree();
    }
};

TEST_P(CloseAfterThePick, TheReopenedEditorShowsTheMessage)
{
    LoggedHost host(VYR_INSTRUMENT_SO);
    const unsigned long editor = shownEditor(host, display);
    ASSERT_NE(editor, 0u) << "the host never showed its editor";
    pickDamagedBank(editor);
    if (HasFatalFailure())
        return;
    // The import ran in the editor's idle that took the chooser's answer,
    // and the next idle may show the box: the editor closes that soon.
    ASSERT_TRUE(host.waitForLine(std::string(kMessageTitle) + ": ", kInputWaitMs)) << "the import never ran";
    ASSERT_TRUE(host.send("wait " + std::to_string(GetParam() / 1000.0)));
    ASSERT_TRUE(host.send("close editor"));
    ASSERT_TRUE(host.waitForLine("editor: closed", kInputWaitMs));
    EXPECT_TRUE(vyrtest::eventually([&] { return vyrtest::visibleWindow(kMessageTitle) == 0; }, kInputWaitMs))
        << "the message stayed after its editor closed";

    ASSERT_TRUE(host.send("open editor"));
    ASSERT_TRUE(host.waitForLine("editor: opened", kInputWaitMs));
    EXPECT_NE(drawnWindow(display, kMessageTitle), 0u)
        << "the reopened editor did not show \"" << kMessageTitle << "\"";
    ASSERT_TRUE(host.send("quit"));
    EXPECT_EQ(host.waitForExit(kExitMs), 0) << "the host did not end well";
}

INSTANTIATE_TEST_SUITE_P(Milliseconds, CloseAfterThePick, ::testing::Values(0, 10, 30),
                         [](const ::testing::TestParamInfo<int>& c) { return std::to_string(c.param) + "ms"; });

/// What a process's start did before the process whose editor shows the
/// autoload folder's damaged bank file.
struct EarlierStart
{
    const char* name;
    bool editor;  ///< the start opened an editor, which showed the box and closed unanswered; else a scan
};

class AutoloadNoticeAcrossStarts : public MessagesFixture, public ::testing::WithParamInterface<EarlierStart>
{
protected:
    void SetUp() override
    {
        SetUpDesktop(kWithoutHelper);
        makeStandardTree();
        fs::create_directories(autoload);
        writeRaw(autoload / kDamagedName, damagedBank());
    }
    void TearDown() override
    {
        fs::remove_all(autoload);
        MessagesFixture::TearDown();
    }

    const fs::path autoload = vyr::fixedPath("/Library/Preferences/vyr7391v2/autoload/");
};

TEST_P(AutoloadNoticeAcrossStarts, TheNextStartsEditorShowsIt)
{
    if (GetParam().editor)
    {
        LoggedHost earlier(VYR_INSTRUMENT_SO);
        // The box may cover the editor on this window manager: the box is awaited alone.
        ASSERT_TRUE(earlier.waitForLine("editor: shown ", kStartMs)) << "the host never showed its editor";
        ASSERT_NE(drawnWindow(display, kMessageTitle), 0u) << "the first editor did not show the notice";
        ASSERT_TRUE(earlier.send("quit"));
        EXPECT_EQ(earlier.waitForExit(kExitMs), 0) << "the host did not end well";
    }
    else
    {
        vyrtest::PipedProcess scan({VYR_VSTHOST, VYR_INSTRUMENT_SO, "--get", "0"});
        ASSERT_EQ(scan.waitForExit(kExitMs), 0) << "the scan did not end well";
    }
    ASSERT_TRUE(vyrtest::eventually([&] { return vyrtest::visibleWindow(kMessageTitle) == 0; }, kInputWaitMs));

    LoggedHost host(VYR_INSTRUMENT_SO);
    ASSERT_TRUE(host.waitForLine("editor: shown ", kStartMs)) << "the host never showed its editor";
    EXPECT_NE(drawnWindow(display, kMessageTitle), 0u) << "the editor did not show \"" << kMessageTitle << "\"";
    ASSERT_TRUE(host.send("quit"));
    EXPECT_EQ(host.waitForExit(kExitMs), 0) << "the host did not end well";
}

INSTANTIATE_TEST_SUITE_P(Starts, AutoloadNoticeAcrossStarts,
                         ::testing::Values(EarlierStart{"AScan", false},
                                           EarlierStart{"AnEditorClosedUnanswered", true}),
                         [](const ::testing::TestParamInfo<EarlierStart>& c) { return std::string(c.param.name); });
}  // namespace
