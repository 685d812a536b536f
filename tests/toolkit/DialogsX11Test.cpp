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
#include "CMapLookAndFeel.h"
#include "DialogHelpers.h"
#include "JuceInit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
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

// ---- the file choosers as users see them: in the plug-in's look, over a
// folder with known files, with real clicks and keys (xdotool).
namespace {
/// Known contents of the folder the choosers open on (the home folder).
const char* const kBankFiles[] = {"Alpha.vyrbank", "Beta.vyrbank", "Gamma.vyrbank"};
const char* const kBankFolder = "Banks";
/// The contrast every text must reach against what lies under it, and that
/// the sign of a control without text (the up-one-folder arrow) must reach.
constexpr double kLeastContrast = 4.5;
constexpr double kLeastSignContrast = 3.0;
/// A text's strokes: pixels this far from the ground; a region with fewer
/// shows no text.
constexpr double kStrokeContrast = 1.15;
constexpr int kLeastStrokePixels = 8;
/// A text reads at the contrast its strongest strokes (this share of its
/// stroke pixels) reach; the rest are the glyphs' smoothed edges.
constexpr double kCoreShare = 0.2;
/// The icon column of a file row, and the frames of buttons and fields.
constexpr int kRowIconWidth = 32, kRowDetailsAt = 70;
constexpr int kFrameInset = 3;
/// How long a click into the name field may take to give it the keys.
constexpr int kClickTakesMs = 2000;

juce::LookAndFeel* pluginLook()
{
    return new CMapLookAndFeel();
}

/// WCAG contrast of two opaque colours.
double contrast(juce::Colour a, juce::Colour b)
{
    auto channel = [](juce::uint8 v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    auto luminance = [&](juce::Colour c) {
        return 0.2126 * channel(c.getRed()) + 0.7152 * channel(c.getGreen()) + 0.0722 * channel(c.getBlue());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct TextRegion
{
    std::string name;
    juce::Rectangle<int> area;  // in the window's picture
    double least = kLeastContrast;
};

/// The contrast the text in area reaches against its ground (the region's
/// commonest colour), or 0 when the area shows no text.
double textContrast(const juce::Image& picture, juce::Rectangle<int> area)
{
    area = area.getIntersection(picture.getBounds());
    std::map<juce::uint32, int> counts;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[picture.getPixelAt(x, y).getARGB()];
    if (counts.empty())
        return 0.0;
    const auto ground = juce::Colour(
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
    std::vector<double> strokes;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const double c = contrast(picture.getPixelAt(x, y), ground); c >= kStrokeContrast)
                strokes.push_back(c);
    if (static_cast<int>(strokes.size()) < kLeastStrokePixels)
        return 0.0;
    const auto core = strokes.begin() + static_cast<std::ptrdiff_t>(static_cast<double>(strokes.size()) * kCoreShare);
    std::nth_element(strokes.begin(), core, strokes.end(), std::greater<double>());
    return *core;
}

template<typename T> T* findChild(juce::Component* c)
{
    if (auto* t = dynamic_cast<T*>(c))
        return t;
    for (int i = 0; i < c->getNumChildComponents(); ++i)
        if (T* t = findChild<T>(c->getChildComponent(i)))
            return t;
    return nullptr;
}

/// The places of the chooser's texts: its title, every label, field,
/// button and path box, and every file row (without its icon); and of the
/// signs of its buttons drawn as pictures, measured as texts are.
void collectTexts(juce::Component* window, juce::Component* c, std::vector<TextRegion>& out)
{
    if (!c->isShowing())
        return;
    const auto area = window->getLocalArea(c, c->getLocalBounds());
    if (auto* b = dynamic_cast<juce::TextButton*>(c))
        out.push_back({b->getButtonText().toStdString(), area.reduced(kFrameInset)});
    else if (auto* l = dynamic_cast<juce::Label*>(c))
        out.push_back({"label " + l->getText().toStdString(), area});
    else if (auto* e = dynamic_cast<juce::TextEditor*>(c))
        out.push_back({"field " + e->getText().toStdString(), area.reduced(kFrameInset)});
    else if (auto* d = dynamic_cast<juce::DrawableButton*>(c))
        out.push_back({"button " + d->getName().toStdString(), area, kLeastSignContrast});
    if (auto* list = dynamic_cast<juce::FileListComponent*>(c))
    {
        for (int row = 0; row < list->directoryContentsList.getNumFiles(); ++row)
            if (juce::Component* item = list->getComponentForRowNumber(row); item != nullptr && item->isShowing())
            {
                // The name, then a file's size and date (from 70 % of the
                // row's width on).
                const auto rowArea = window->getLocalArea(item, item->getLocalBounds()).withTrimmedLeft(kRowIconWidth);
                const juce::File file = list->directoryContentsList.getFile(row);
                const std::string name = file.getFileName().toStdString();
                const int details = item->getWidth() * kRowDetailsAt / 100 - kRowIconWidth;
                out.push_back({"row " + name, rowArea.withWidth(details)});
                if (!file.isDirectory())
                    out.push_back({"details " + name, rowArea.withTrimmedLeft(details)});
            }
        return;
    }
    for (int i = 0; i < c->getNumChildComponents(); ++i)
        collectTexts(window, c->getChildComponent(i), out);
}

class Choosers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = std::getenv("HOME");
        std::filesystem::create_directories(home / kBankFolder);
        for (const char* name : kBankFiles)
            std::ofstream(home / name) << "bank";
        juceInit(&pluginLook);
    }
    void TearDown() override
    {
        dialogs.reset();
        juceTerminate();
        if (dpy != nullptr)
            XCloseDisplay(dpy);
    }

    /// Folders and bank files the open chooser lists.
    int listedEntries() const
    {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(home))
        {
            const std::string name = entry.path().filename().string();
            if (name[0] != '.' && (entry.is_directory() || entry.path().extension() == ".vyrbank"))
                ++n;
        }
        return n;
    }

    /// Shows a chooser and waits until it lists the folder and is on the
    /// screen with its picture.
    void show(ADialogs::Kind kind)
    {
        ADialogs::Request r;
        r.kind = kind;
        r.title = kind == ADialogs::Kind::OpenFile ? "Import Bank" : "Export Bank";
        r.patterns = "*.vyrbank";
        r.suggestedName = "Alpha.vyrbank";
        dialogs->show(
            r, [this](int result, const std::string& text) { answers.push_back(std::to_string(result) + " " + text); });
        const int entries = listedEntries();
        ASSERT_TRUE(vyrtest::pumpUntil(
            [&] {
                bool listed = false;
                onMessageThread([&] {
                    auto* box = chooser();
                    auto* list = box != nullptr ? findChild<juce::FileListComponent>(box) : nullptr;
                    listed = list != nullptr && list->directoryContentsList.getNumFiles() == entries
                        && !list->directoryContentsList.isStillLoading() && box->getPeer() != nullptr;
                    if (listed)
                        window = static_cast<::Window>(
                            reinterpret_cast<juce::pointer_sized_uint>(box->getPeer()->getNativeHandle()));
                });
                return listed;
            },
            {}))
            << "the chooser never listed the folder's " << entries << " entries";
        ASSERT_TRUE(vyrtest::pumpUntil([&] { return drawn(); }, {})) << "the chooser never showed its picture";
    }

    static juce::FileChooserDialogBox* chooser()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int k = 0; k < desktop.getNumComponents(); ++k)
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*>(desktop.getComponent(k)))
                return box;
        return nullptr;
    }

    /// Whether the chooser's window is viewable and shows its list's ground
    /// and text on the screen.
    bool drawn()
    {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(dpy, window, &a) || a.map_state != IsViewable)
            return false;
        XImage* image = XGetImage(dpy, window, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                                  AllPlanes, ZPixmap);
        if (image == nullptr)
            return false;
        std::set<unsigned long> colours;
        for (int y = 0; y < a.height && colours.size() < kDrawnColours; y += 2)
            for (int x = 0; x < a.width && colours.size() < kDrawnColours; x += 2)
                colours.insert(XGetPixel(image, x, y));
        XDestroyImage(image);
        return colours.size() >= kDrawnColours;
    }

    /// The centre of the file-name field in the chooser's window.
    juce::Point<int> nameField()
    {
        juce::Point<int> at;
        onMessageThread([&] {
            auto* browser = findChild<juce::FileBrowserComponent>(chooser());
            for (int i = 0; i < browser->getNumChildComponents(); ++i)
                if (auto* e = dynamic_cast<juce::TextEditor*>(browser->getChildComponent(i)))
                    at = chooser()->getLocalPoint(e, e->getLocalBounds().getCentre());
        });
        return at;
    }

    bool nameFieldHasKeys()
    {
        bool focused = false;
        onMessageThread([&] {
            auto* browser = findChild<juce::FileBrowserComponent>(chooser());
            for (int i = 0; i < browser->getNumChildComponents(); ++i)
                if (auto* e = dynamic_cast<juce::TextEditor*>(browser->getChildComponent(i)))
                    focused = e->hasKeyboardFocus(false);
        });
        return focused;
    }

    std::string nameFieldText()
    {
        std::string text;
        onMessageThread([&] {
            auto* browser = findChild<juce::FileBrowserComponent>(chooser());
            for (int i = 0; i < browser->getNumChildComponents(); ++i)
                if (auto* e = dynamic_cast<juce::TextEditor*>(browser->getChildComponent(i)))
                    text = e->getText().toStdString();
        });
        return text;
    }

    bool answered()
    {
        return vyrtest::pumpUntil(
            [&] {
                dialogs->deliverAnswers();
                return !answers.empty();
            },
            {});
    }

    static constexpr std::size_t kDrawnColours = 4;
    std::filesystem::path home;
    std::unique_ptr<JuceDialogs> dialogs = std::make_unique<JuceDialogs>();
    std::vector<std::string> answers;
    Display* dpy = XOpenDisplay(nullptr);
    vyrtest::Pointer pointer{dpy};
    ::Window window = 0;
};

bool xdotool(const std::string& arguments)
{
    return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

// Each chooser's picture: its title, the folder's entries, the path and name
// fields and the buttons all read at 4.5:1 or better, the up-one-folder
// arrow at 3:1 or better. VYR_CHOOSER_PICTURES=DIR
// writes the pictures there (docs/).
TEST_F(Choosers, EveryTextReadsAgainstItsGround)
{
    ASSERT_NE(dpy, nullptr);
    for (const auto kind : {ADialogs::Kind::OpenFile, ADialogs::Kind::SaveFile})
    {
        const bool open = kind == ADialogs::Kind::OpenFile;
        SCOPED_TRACE(open ? "open" : "save");
        show(kind);
        if (HasFatalFailure())
            return;
        juce::Image picture;
        std::vector<TextRegion> texts;
        std::set<std::string> read;
        std::pair<double, std::string> lowest{0.0, ""};
        // As it opens (the open chooser's Open disabled: no file chosen),
        // then with a file chosen (the picture kept).
        for (const bool chosen : {false, true})
        {
            onMessageThread([&] {
                juce::FileChooserDialogBox* box = chooser();
                auto* list = findChild<juce::FileListComponent>(box);
                for (int row = 0; chosen && row < list->directoryContentsList.getNumFiles(); ++row)
                    if (list->directoryContentsList.getFile(row).getFileName() == "Beta.vyrbank")
                        list->selectRow(row);
                juce::Component* content = box->getContentComponent();
                auto* browser = findChild<juce::FileBrowserComponent>(box);
                texts.clear();
                texts.push_back(
                    {"title", box->getLocalArea(content, content->getLocalBounds().withHeight(browser->getY()))});
                collectTexts(box, box, texts);
                picture = box->createComponentSnapshot(box->getLocalBounds(), true, 1.0f);
            });
            for (const TextRegion& t : texts)
            {
                const double c = textContrast(picture, t.area);
                if (c == 0.0)
                    continue;
                read.insert(t.name);
                EXPECT_GE(c, t.least) << t.name << (chosen ? " (a file chosen)" : "") << " reads at " << c << ":1";
                if (lowest.second.empty() || c < lowest.first)
                    lowest = {c, t.name};
            }
        }
        std::printf("%s chooser: %zu texts, the lowest contrast %.2f:1 (%s)\n", open ? "open" : "save", read.size(),
                    lowest.first, lowest.second.c_str());
        std::vector<std::string> expected = {
            "title", "Cancel", open ? "Open" : "Save", "label file:", std::string("row ") + kBankFolder, "button up"};
        for (const char* name : kBankFiles)
        {
            expected.push_back(std::string("row ") + name);
            expected.push_back(std::string("details ") + name);
        }
        expected.push_back("field Beta.vyrbank");  // the chosen row's name
        for (const std::string& name : expected)
            EXPECT_EQ(read.count(name), 1u) << "no text measured in " << name;
        if (const char* folder = std::getenv("VYR_CHOOSER_PICTURES"))
        {
            juce::File file = juce::File(folder).getChildFile(open ? "chooser-open.png" : "chooser-save.png");
            file.deleteFile();
            juce::FileOutputStream out(file);
            juce::PNGImageFormat png;
            EXPECT_TRUE(out.openedOk() && png.writeImageToStream(picture, out)) << file.getFullPathName();
        }
        dialogs = std::make_unique<JuceDialogs>();  // takes the chooser down
    }
}

// Keys after a click into the file-name field: Escape cancels; Return with
// the name of an existing file typed confirms that file.
TEST_F(Choosers, EscapeAndReturnAnswerFromTheNameField)
{
    ASSERT_NE(dpy, nullptr);
    struct Case
    {
        const char* name;
        ADialogs::Kind kind;
        const char* typed;  // nothing typed: Escape
        int result;
    };
    const Case cases[] = {
        {"open, Escape", ADialogs::Kind::OpenFile, nullptr, 0},
        {"open, Return", ADialogs::Kind::OpenFile, "Beta.vyrbank", 1},
        {"save, Escape", ADialogs::Kind::SaveFile, nullptr, 0},
        {"save, Return", ADialogs::Kind::SaveFile, "Gamma.vyrbank", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        answers.clear();
        show(c.kind);
        if (HasFatalFailure())
            return;
        // A click the window manager takes while it still places the
        // chooser is lost: the field is clicked until it has the keys.
        ASSERT_TRUE(vyrtest::pumpUntil(
            [&] {
                const juce::Point<int> field = nameField();
                return pointer.click(window, field.x, field.y)
                    && vyrtest::pumpUntil([&] { return nameFieldHasKeys(); }, {}, kClickTakesMs);
            },
            {}))
            << "the click gave the field no keys";
        if (c.typed != nullptr)
        {
            ASSERT_TRUE(xdotool("key --delay 20 ctrl+a BackSpace"));
            ASSERT_TRUE(xdotool(std::string("type --delay 20 ") + c.typed));
            ASSERT_TRUE(vyrtest::pumpUntil([&] { return nameFieldText() == c.typed; }, {}))
                << "the field holds " << nameFieldText();
        }
        ASSERT_TRUE(xdotool(c.typed != nullptr ? "key Return" : "key Escape"));
        ASSERT_TRUE(answered()) << "the chooser did not answer";
        const std::string expected =
            std::to_string(c.result) + " " + (c.typed != nullptr ? (home / c.typed).string() : std::string());
        EXPECT_EQ(answers, Strings{expected});
        settle();
        EXPECT_EQ(shownWindows(), Strings{}) << "the chooser stayed";
    }
}
}  // namespace
