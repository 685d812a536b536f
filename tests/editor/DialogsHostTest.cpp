// Closing the plug-in while one of its dialogs is open, as users meet it:
// each module in the command-line host (tools/vsthost) with its editor open
// on the private display of tools/with-display.sh, a fresh test root per
// run. One dialog is opened by clicks (Import, Export's "Bank" entry, the
// rename error box of a bank that cannot be renamed, the about box on page
// Bottom), then the host closes the editor, deletes the instance (effClose)
// with its editor open, or quits. The host ends with status 0 and no window
// of the plug-in is left on the screen. Clicks start once the editor has
// drawn, each is given once the pointer rests over the window, and every
// effect is awaited with a deadline.
#include "PanelLayout.h"
#include "Vyr7391vEditor.h"

#include "ScriptedHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <X11/Xlib.h>
#include "PointerInput.h"

namespace {
using vyrtest::kInputWaitMs;

/// Upper bound of one host run; the test ends it sooner.
constexpr double kHostSeconds = 600.0;
/// Wait for the host's editor on the screen: loading, opening and drawing it
/// (a while in a sanitizer build).
constexpr int kStartMs = 120000;
/// Wait for the host to end after it was told to.
constexpr int kExitMs = 120000;

// Points of the toolbar in the editor window.
constexpr int kImportX = 428, kImportY = 12;
/// The export menu; its first entry ("Bank") opens over it.
constexpr int kExportX = 459, kExportY = 10;
/// The preset name field, and a bare place of the toolbar whose click ends
/// the field's editing.
constexpr int kPresetNameX = 335, kPresetNameY = 11;
constexpr int kBareX = 560, kBareY = 12;
/// Page Bottom: the GUI parameter, and the about zone's centre in the window.
constexpr int kPageBottomParameter = 274;
constexpr int kAboutX = editor::artwork::kAboutZone.x + editor::artwork::kAboutZone.w / 2;
constexpr int kAboutY = Vyr7391vEditor::kToolbarHeight + editor::artwork::kKeyboardTop + editor::artwork::kAboutZone.y
    + editor::artwork::kAboutZone.h / 2 - Vyr7391vEditor::kBottomScroll;
/// Any parameter: its answer shows the host has run its script so far.
constexpr int kAnyParameter = 116;

enum class Dialog
{
    Import,
    Export,
    Error,
    About,
};
enum class End
{
    CloseEditor,
    DeleteInstance,
    QuitHost,
};
struct Build
{
    const char* name;
    const char* module;
    const char* aboutTitle;
};
const Build kInstrument{"Instrument", VYR_INSTRUMENT_SO, "VYR 7391 V2"};
const Build kEffect{"Effect", VYR_EFFECT_SO, "VYR 7391 V2 EFX"};

const char* titleOf(Dialog d, const Build& build)
{
    switch (d)
    {
    case Dialog::Import:
        return "Please select the file you want to import...";
    case Dialog::Export:
        return "Please select the file you want to export...";
    case Dialog::Error:
        return "Unable to rename";
    case Dialog::About:
        break;
    }
    return build.aboutTitle;
}

const char* nameOf(Dialog d)
{
    const char* const names[] = {"Import", "Export", "Error", "About"};
    return names[static_cast<int>(d)];
}

const char* nameOf(End e)
{
    const char* const names[] = {"CloseEditor", "DeleteInstance", "QuitHost"};
    return names[static_cast<int>(e)];
}

// How gtest names the cases' parts.
void PrintTo(const Build& b, std::ostream* os)
{
    *os << b.name;
}
void PrintTo(Dialog d, std::ostream* os)
{
    *os << nameOf(d);
}
void PrintTo(End e, std::ostream* os)
{
    *os << nameOf(e);
}

using Case = std::tuple<Build, Dialog, End>;

class DialogOpenAtTheEnd : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        ASSERT_NE(display, nullptr) << "run under tools/with-display.sh";
        // A root of the run's own: nothing one run keeps (page, presets)
        // reaches the next.
        namespace fs = std::filesystem;
        const char* testRoot = std::getenv("VYR7391_ROOT");
        ASSERT_NE(testRoot, nullptr);
        savedRoot = testRoot;
        const fs::path root = fs::path(savedRoot) / ("run-" + std::to_string(++runs));
        fs::create_directories(root);
        setenv("VYR7391_ROOT", root.c_str(), 1);
        setenv("HOME", root.c_str(), 1);
        host = std::make_unique<vyrtest::ScriptedHost>(VYR_VSTHOST, std::get<0>(GetParam()).module, kHostSeconds);
    }

    void TearDown() override
    {
        host.reset();
        setenv("VYR7391_ROOT", savedRoot.c_str(), 1);
        setenv("HOME", savedRoot.c_str(), 1);
        if (display != nullptr)
            XCloseDisplay(display);
    }

    /// The plug-in's windows on the screen: the host's window sets no
    /// process id, the framework's windows set the host's.
    std::vector<unsigned long> pluginWindows() const
    {
        std::istringstream ids(
            vyrtest::shellOutput("xdotool search --onlyvisible --pid " + std::to_string(host->pid())));
        std::vector<unsigned long> out;
        for (unsigned long id = 0; ids >> id;)
            out.push_back(id);
        return out;
    }

    void click(int x, int y)
    {
        ASSERT_TRUE(pointer.click(editor, x, y)) << "the pointer did not reach " << x << "," << y;
    }

    /// Waits until the host has run its script up to here.
    void hostCaughtUp()
    {
        ASSERT_FALSE(std::isnan(host->get(kAnyParameter, kInputWaitMs))) << "the host stopped answering";
    }

    void open(Dialog d)
    {
        switch (d)
        {
        case Dialog::Import:
            click(kImportX, kImportY);
            break;
        case Dialog::Export:
            // The press that opens the menu, then the one on its first entry.
            click(kExportX, kExportY);
            click(kExportX, kExportY);
            break;
        case Dialog::Error:
            // An edit of the name ends: this bank's names cannot change.
            click(kPresetNameX, kPresetNameY);
            click(kBareX, kBareY);
            break;
        case Dialog::About:
            ASSERT_TRUE(host->send("set " + std::to_string(kPageBottomParameter) + "=1"));
            // The page changes at the idle after the command.
            hostCaughtUp();
            hostCaughtUp();
            click(kAboutX, kAboutY);
            break;
        }
    }

    Display* display = XOpenDisplay(nullptr);
    vyrtest::Pointer pointer{display};
    std::unique_ptr<vyrtest::ScriptedHost> host;
    unsigned long editor = 0;
    std::string savedRoot;
    static inline int runs = 0;
};

TEST_P(DialogOpenAtTheEnd, TheHostEndsWellAndNoWindowOfThePlugInIsLeft)
{
    const auto& [build, dialog, end] = GetParam();
    ASSERT_TRUE(host->running());
    std::string shown;
    ASSERT_TRUE(host->waitForLine("editor: shown ", kStartMs, &shown)) << "the host never showed its editor";
    editor = std::strtoul(shown.c_str(), nullptr, 10);
    ASSERT_NE(editor, 0u);
    ASSERT_TRUE(vyrtest::eventually([&] { return vyrtest::showsPicture(display, editor); }, kInputWaitMs))
        << "the editor never drew";

    open(dialog);
    const std::string title = titleOf(dialog, build);
    unsigned long box = 0;
    ASSERT_TRUE(vyrtest::eventually([&] { return (box = vyrtest::visibleWindow(title)) != 0; }, kInputWaitMs))
        << "\"" << title << "\" never showed";
    EXPECT_EQ(pluginWindows(), std::vector<unsigned long>{box});
    EXPECT_TRUE(vyrtest::eventually([&] { return vyrtest::showsPicture(display, box); }, kInputWaitMs))
        << "\"" << title << "\" never drew";

    switch (end)
    {
    case End::CloseEditor:
        ASSERT_TRUE(host->send("close editor"));
        ASSERT_TRUE(host->waitForLine("editor: closed", kInputWaitMs));
        EXPECT_TRUE(vyrtest::eventually([&] { return pluginWindows().empty(); }, kInputWaitMs))
            << "\"" << title << "\" stayed after its editor closed";
        hostCaughtUp();  // the plug-in lives on without its editor
        break;
    case End::DeleteInstance:
        ASSERT_TRUE(host->send("close plugin"));
        ASSERT_TRUE(host->waitForLine("plugin: closed", kInputWaitMs)) << "the instance's deletion did not return";
        EXPECT_TRUE(vyrtest::eventually([&] { return pluginWindows().empty(); }, kInputWaitMs))
            << "\"" << title << "\" stayed after its instance was deleted";
        break;
    case End::QuitHost:
        break;
    }
    ASSERT_TRUE(host->send("quit"));
    const pid_t pid = host->pid();
    EXPECT_EQ(host->waitForExit(kExitMs), 0) << "the host did not end well";
    EXPECT_EQ(vyrtest::shellOutput("xdotool search --onlyvisible --pid " + std::to_string(pid)), "");
}

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return std::string(nameOf(std::get<1>(info.param))) + "_" + nameOf(std::get<2>(info.param));
}

const auto kDialogs = ::testing::Values(Dialog::Import, Dialog::Export, Dialog::Error, Dialog::About);
const auto kEnds = ::testing::Values(End::CloseEditor, End::DeleteInstance, End::QuitHost);
INSTANTIATE_TEST_SUITE_P(Instrument, DialogOpenAtTheEnd,
                         ::testing::Combine(::testing::Values(kInstrument), kDialogs, kEnds), caseName);
INSTANTIATE_TEST_SUITE_P(Effect, DialogOpenAtTheEnd, ::testing::Combine(::testing::Values(kEffect), kDialogs, kEnds),
                         caseName);
}  // namespace
