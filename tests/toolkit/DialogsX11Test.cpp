// The editor's dialogs (JuceDialogs) and the framework's stop as the plug-in
// runs them: the framework's message thread started and stopped by
// juceInit/juceTerminate, real windows on the private display of
// tools/with-display.sh. One dialog at a time (a second request leaves the
// open one alone, and its answer never runs); a box the user closes answers
// once on the toolkit's thread and goes; the owner's end takes the open box
// or file chooser down before it returns and drops its answer; the stop
// deletes the windows the framework owns and no other. The program runs as
// on a desktop that has the dialog helper program: its stand-in is first on
// PATH, and the file chooser is still the framework's own window.
#include "ADialogs.h"
#include "DialogHelpers.h"
#include "JuceInit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include "HostWindow.h"

namespace {
/// Message rounds that let work handed to the message thread, and the work
/// it hands on, run.
constexpr int kSettleRounds = 3;
/// Size of a window of another program.
constexpr int kOtherWidth = 300, kOtherHeight = 200;

/// Puts the dialog helper's stand-in first on PATH before any test runs.
class HelperOnPath : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const std::filesystem::path root = std::getenv("VYR7391_ROOT");
        setenv("PATH", vyrtest::pathWithStandInZenity(root / "helpers", (root / "chosen.vyrbank").string()).c_str(), 1);
    }
};
[[maybe_unused]] ::testing::Environment* const kHelperOnPath = ::testing::AddGlobalTestEnvironment(new HelperOnPath);

/// Runs fn on the framework's message thread and waits for it; everything
/// handed to that thread before runs first.
template<typename Fn> void onMessageThread(Fn fn)
{
    juce::MessageManager::getInstance()->callFunctionOnMessageThread(
        [](void* context) -> void* {
            (*static_cast<Fn*>(context))();
            return nullptr;
        },
        &fn);
}

void settle()
{
    for (int i = 0; i < kSettleRounds; ++i)
        onMessageThread([] {});
}

/// Names of the framework's windows shown on the desktop, front last.
std::vector<std::string> shownWindows()
{
    std::vector<std::string> names;
    onMessageThread([&names] {
        auto& desktop = juce::Desktop::getInstance();
        for (int k = 0; k < desktop.getNumComponents(); ++k)
            if (juce::Component* c = desktop.getComponent(k); c->isVisible())
                names.push_back(c->getName().toStdString());
    });
    return names;
}

class Dialogs : public ::testing::Test
{
protected:
    void SetUp() override { juceInit(nullptr); }
    void TearDown() override
    {
        dialogs.reset();
        juceTerminate();
    }

    /// Records each answer as "title result".
    ADialogs::Answer recorder(const std::string& title)
    {
        return
            [this, title](int result, const std::string&) { answers.push_back(title + " " + std::to_string(result)); };
    }

    std::unique_ptr<JuceDialogs> dialogs = std::make_unique<JuceDialogs>();
    std::vector<std::string> answers;
};

using Strings = std::vector<std::string>;

TEST_F(Dialogs, OneBoxAtATimeAndItsOwnersEndTakesItDown)
{
    dialogs->message(ADialogs::Icon::Info, "First", "one", recorder("First"));
    dialogs->message(ADialogs::Icon::Warning, "Second", "two", recorder("Second"));
    settle();
    EXPECT_EQ(shownWindows(), Strings{"First"});
    dialogs->deliverAnswers();
    EXPECT_EQ(answers, Strings{}) << "a dropped request answered";

    // The owner goes with the box open: the box goes before it returns, and
    // its answer never runs.
    dialogs.reset();
    EXPECT_EQ(shownWindows(), Strings{});
    settle();
    EXPECT_EQ(answers, Strings{});
}

TEST_F(Dialogs, ABoxTheUserClosesAnswersOnceAndFreesTheSlot)
{
    dialogs->message(ADialogs::Icon::Info, "Asked", "text", recorder("Asked"));
    settle();
    ASSERT_EQ(shownWindows(), Strings{"Asked"});
    // The user presses the button: the box leaves modal state with its result.
    onMessageThread([] {
        auto& desktop = juce::Desktop::getInstance();
        for (int k = 0; k < desktop.getNumComponents(); ++k)
            if (auto* box = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(k)))
                box->exitModalState(1);
    });
    settle();
    EXPECT_EQ(shownWindows(), Strings{});
    EXPECT_EQ(answers, Strings{}) << "answered before the toolkit's thread asked";
    dialogs->deliverAnswers();
    dialogs->deliverAnswers();
    EXPECT_EQ(answers, Strings{"Asked 1"});

    dialogs->message(ADialogs::Icon::Info, "Next", "text", recorder("Next"));
    settle();
    EXPECT_EQ(shownWindows(), Strings{"Next"});
}

TEST_F(Dialogs, AnOpenFileChooserIsTheOneDialogAndGoesWithItsOwner)
{
    ADialogs::Request open;
    open.kind = ADialogs::Kind::OpenFile;
    open.title = "Choose";
    open.patterns = "*.vyrbank";
    dialogs->show(open, recorder("Choose"));
    settle();
    ASSERT_EQ(shownWindows(), Strings{"Choose"});
    dialogs->message(ADialogs::Icon::Info, "About", "text", recorder("About"));
    settle();
    EXPECT_EQ(shownWindows(), Strings{"Choose"});

    dialogs.reset();
    EXPECT_EQ(shownWindows(), Strings{});
    settle();
    EXPECT_EQ(answers, Strings{});
}

TEST_F(Dialogs, ARequestNotYetShownWhenItsOwnerGoesNeverShows)
{
    dialogs->message(ADialogs::Icon::Info, "Late", "text", recorder("Late"));
    dialogs.reset();
    settle();
    EXPECT_EQ(shownWindows(), Strings{});
}

/// A window someone else owns: it records whether it was deleted.
struct OwnedWindow : juce::Component
{
    explicit OwnedWindow(bool& deletedFlag)
        : deleted(deletedFlag)
    {
        setName("Owned");
        setSize(120, 80);
    }
    ~OwnedWindow() override { deleted = true; }
    bool& deleted;
};

TEST(FrameworkStop, DeletesTheWindowsItOwnsAndNoOther)
{
    juceInit(nullptr);
    bool ownedDeleted = false;
    OwnedWindow* owned = nullptr;
    juce::Component::SafePointer<juce::Component> box;
    onMessageThread([&] {
        juceDesktopNeeded();
        owned = new OwnedWindow(ownedDeleted);
        owned->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        owned->setVisible(true);
        // A box the framework deletes when it is dismissed.
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::InfoIcon, "Framework's", "text");
        auto& desktop = juce::Desktop::getInstance();
        for (int k = 0; k < desktop.getNumComponents(); ++k)
            if (auto* alert = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(k)))
                box = alert;
    });
    ASSERT_NE(box.getComponent(), nullptr);
    EXPECT_EQ(shownWindows(), (Strings{"Owned", "Framework's"}));

    juceTerminate();
    EXPECT_EQ(box.getComponent(), nullptr) << "the framework's own box was left";
    EXPECT_FALSE(ownedDeleted) << "the stop deleted a window it does not own";
    if (!ownedDeleted)
    {
        EXPECT_FALSE(owned->isOnDesktop());
        delete owned;  // its owner's turn
    }
}
/// Whether top-level window `upper` lies above `lower` in the screen's
/// stacking order (the window manager's frames compared).
bool stackedAbove(Display* dpy, ::Window upper, ::Window lower)
{
    const ::Window a = vyrtest::topLevelOf(dpy, upper), b = vyrtest::topLevelOf(dpy, lower);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n))
        return false;
    int ia = -1, ib = -1;  // bottom first
    for (unsigned int k = 0; k < n; ++k)
    {
        ia = children[k] == a ? static_cast<int>(k) : ia;
        ib = children[k] == b ? static_cast<int>(k) : ib;
    }
    XFree(children);
    return ia > ib && ib >= 0;
}

// A desktop with a dialog helper program: the file chooser is still the
// framework's window (a helper would move the process's working folder and
// outlive a chooser taken down), and a second request brings it back over a
// window that came in front of it.
TEST_F(Dialogs, TheFileChooserIsTheFrameworksOwnAndASecondRequestRaisesIt)
{
    const std::string folder = vyrtest::workingFolderOf(getpid());
    ADialogs::Request open;
    open.kind = ADialogs::Kind::OpenFile;
    open.title = "Choose";
    dialogs->show(open, recorder("Choose"));
    settle();
    ASSERT_EQ(shownWindows(), Strings{"Choose"}) << "no chooser of the framework's own";
    EXPECT_EQ(vyrtest::childrenOf(getpid()), std::vector<std::string>{}) << "a helper program was started";

    ::Window chooser = 0;
    onMessageThread([&chooser] {
        auto& desktop = juce::Desktop::getInstance();
        for (int k = 0; k < desktop.getNumComponents(); ++k)
            if (auto* peer = desktop.getComponent(k)->getPeer())
                chooser = static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle()));
    });
    vyrtest::HostWindow other(kOtherWidth, kOtherHeight, true);  // a host's window, mapped last
    ASSERT_NE(other.dpy, nullptr);
    ASSERT_TRUE(vyrtest::pumpUntil([&] { return stackedAbove(other.dpy, other.win, chooser); }, {}))
        << "the other window never came over the chooser";
    dialogs->show(open, recorder("Again"));
    EXPECT_TRUE(vyrtest::pumpUntil([&] { return stackedAbove(other.dpy, chooser, other.win); }, {}))
        << "the open chooser did not come to the front";

    dialogs.reset();
    EXPECT_EQ(shownWindows(), Strings{});
    settle();
    EXPECT_EQ(answers, Strings{});
    EXPECT_EQ(vyrtest::childrenOf(getpid()), std::vector<std::string>{});
    EXPECT_EQ(vyrtest::workingFolderOf(getpid()), folder);
}
}  // namespace
