/*
 * Builds and runs the plug-in's editor window: a frame holding a toolbar strip on top and a
 * toolkit frame with the content panel below, sized by page and stored height preferences. Host
 * calls (open, close, idle, keys, wheel) and plug-in calls (parameters, notes, programme changes)
 * meet here. Parameter and note calls from any thread are posted to a mailbox and delivered only
 * on the thread that opened the window, at once when already on it, otherwise at the next idle.
 * Keys from other threads go through forwardedKeys_, which publishKeys keeps told what the window
 * currently takes. The closing_ flag shuts out every incoming call while close tears the window
 * down.
 */
#include "Vyr7391vEditor.h"

#include "ADialogs.h"
#include "AFrame.h"
#include "AudioEffect.h"
#include "BakedArtwork.h"
#include "BankFileDialogs.h"
#include "Clock.h"
#include "ControlMapClient.h"
#include "EditorPreferences.h"
#include "Frame.h"
#include "GuiParameters.h"
#include "VstInstInterface.h"
#include "Vyr7391ConnectionManager.h"
#include "Vyr7391GuiInterface.h"
#include "Vyr7391Interface.h"
#include "Vyr7391Panel.h"
#include "VYRBigCurveEdit.h"
#include "VyrCurveEditWindow.h"
#include "jucePreferencesManagerImplementation.h"

#include <algorithm>
#include <mutex>

#if __has_include("Vyr7391Toolbar.h")
#include "Vyr7391Toolbar.h"
// Set only when the toolbar header exists; it chooses between Vyr7391Toolbar and ToolbarStrip and
// enables the toolbar calls in idle and removePresetBrowser.
#define VYR_HAS_TOOLBAR 1
#endif

namespace {

/// Rounds of mailbox draining per call; a widget that echoes into the
/// mailbox while it is drained is served in the next round.
constexpr int kDrainRounds = 4;

#ifndef VYR_HAS_TOOLBAR
/// The toolbar's place while the editor has no toolbar of its own: the top
/// rows of skin picture 1000.
class ToolbarStrip : public CView
{
public:
    explicit ToolbarStrip(const CRect& size)
        : CView(size)
    {}
    void draw(CDrawContext* ctx) override
    {
        // With no skin picture registered the strip draws nothing.
        if (CBitmap* picture = BitmapManager::getBitmap(Vyr7391Panel::kSkinBitmap))
            picture->draw(ctx, size, CPoint(0, 0));
        // Marked clean so the strip is not redrawn until something dirties it again.
        setDirty(false);
    }
};
#endif

void registerArtworkOnce()
{
    // call_once registers the artwork once per process, even when several editors are constructed
    // at the same time on different threads.
    static std::once_flag once;
    std::call_once(once, [] { editor::artwork::registerBakedArtwork(); });
}

// Top and bottom are kept; every other stored value, including an unknown one, falls back to the
// full page.
int pageFromPreference(int stored)
{
    if (stored == Vyr7391vEditor::kPageTop || stored == Vyr7391vEditor::kPageBottom)
        return stored;
    return Vyr7391vEditor::kPageAll;
}

}  // namespace

Vyr7391vEditor::Vyr7391vEditor(AudioEffect* effect, VstInstInterface* plugin)
    : AEffGUIEditor(effect)
    , plugin_(plugin)
{
    preferredHeight_ =
        vyr_editor::readPreference(Vyr7391vPrefs::kVyrPrefWindowHeight, Vyr7391vPrefs::kVyrDefaultWindowHeight);
    page_ = vyr_editor::readPreference(Vyr7391vPrefs::kVyrPrefPage, Vyr7391vPrefs::kVyrDefaultPage);
    // A single page always has kPageHeight; only the full page uses the stored height.
    windowHeight_ = page_ == kPageAll ? preferredHeight_ : kPageHeight;
    if (plugin != nullptr && plugin->isRunningDXI())
    {
        savedHeight_ = windowHeight_;
        // DXI keeps the page height in savedHeight_ so open can restore it after building the
        // frame at kFxpansionHeight.
        windowHeight_ = kFxpansionHeight;
    }
    if (plugin != nullptr && plugin->isRunningRTAS())
        windowHeight_ = kProToolsHeight;
    rect.top = 0;
    rect.left = 0;
    rect.bottom = static_cast<VstInt16>(windowHeight_);
    rect.right = static_cast<VstInt16>(width_);
    if (plugin != nullptr && plugin->isRunningFL4())
        rect.bottom = static_cast<VstInt16>(rect.bottom + kFlExtraRows);
    registerArtworkOnce();
    // Paired with unregist in the destructor.
    BitmapManager::regist();
}

Vyr7391vEditor::~Vyr7391vEditor()
{
    // Closing first removes the views, which hold these interfaces, before they are deleted.
    if (toolkitFrame_ != nullptr)
        close();
    delete guiInterface_;
    delete interface_;
    delete connectionManager_;
    BitmapManager::unregist();
}

Vyr7391vEditor* Vyr7391vEditor::of(AudioEffect& effect)
{
    // Null when the effect's editor is not of this class.
    return dynamic_cast<Vyr7391vEditor*>(effect.getEditor());
}

bool Vyr7391vEditor::onGuiThread() const
{
    // guiThread_ is reset to an empty id by close, so after a close no thread counts as the GUI
    // thread.
    return guiThread_.load(std::memory_order_acquire) == std::this_thread::get_id();
}

// ---------------------------------------------------------------- host calls

bool Vyr7391vEditor::getRect(ERect** r)
{
    // Once open, the host is told the frame's current size, so resizes made by setSizeHeight reach
    // it.
    if (frame != nullptr && toolkitFrame_ != nullptr)
    {
        rect.right = static_cast<VstInt16>(rect.left + frame->getWidth());
        rect.bottom = static_cast<VstInt16>(rect.top + frame->getHeight());
    }
    return AEffGUIEditor::getRect(r);
}

bool Vyr7391vEditor::open(void* systemWindow)
{
    // A nested open while one is running returns at once instead of building a second frame.
    if (opening_)
        return true;
    opening_ = true;
    // Recorded first so calls made during open, such as the skin setParameter, drain on this
    // thread at once.
    guiThread_.store(std::this_thread::get_id(), std::memory_order_release);
    forwardedKeys_.drain([](const VstKeyCode&, bool) {});  // left from a window closed meanwhile
    VstInstInterface* plugin = plugin_;

    // Each object is built only if missing; close deletes them when it tore down a toolkit frame,
    // so a reopen normally gets fresh ones.
    if (dialogs_ == nullptr)
        dialogs_ = std::make_unique<JuceDialogs>();
    if (interface_ == nullptr)
        interface_ = new Vyr7391Interface(plugin);
    if (guiInterface_ == nullptr)
        guiInterface_ = new Vyr7391GuiInterface();
    if (connectionManager_ == nullptr)
        connectionManager_ = new Vyr7391ConnectionManager(interface_, guiInterface_);
    interface_->setGuiInterface(guiInterface_);
    interface_->setConnectionManager(connectionManager_);
    interface_->setDialogs(dialogs_.get());
    guiInterface_->setInstrumentInterface(interface_);

    AEffGUIEditor::open(systemWindow);

    std::int64_t viewX = 0, viewY = 0;
    if (plugin != nullptr)
        plugin->getViewPosition(viewX, viewY);
    const long x = static_cast<long>(viewX);
    long y = static_cast<long>(viewY);
    if (plugin != nullptr && plugin->isRunningFL4())
        y = kFlExtraRows;

    preferredHeight_ =
        vyr_editor::readPreference(Vyr7391vPrefs::kVyrPrefWindowHeight, Vyr7391vPrefs::kVyrDefaultWindowHeight);
    const int storedPage = vyr_editor::readPreference(Vyr7391vPrefs::kVyrPrefPage, Vyr7391vPrefs::kVyrDefaultPage);
    const bool dxi = plugin != nullptr && plugin->isRunningDXI();
    // RTAS keeps the kProToolsHeight set by the constructor.
    if (plugin == nullptr || !plugin->isRunningRTAS())
        windowHeight_ = storedPage == kPageAll ? preferredHeight_ : kPageHeight;
    if (dxi)
    {
        savedHeight_ = windowHeight_;
        windowHeight_ = kFxpansionHeight;
    }

    // The frame spans the whole height; the toolkit frame takes the part under the toolbar.
    frame = new CFrame(CRect(x, y, x + width_, y + windowHeight_), systemWindow, this);
    createComponents(x, y);
    frame->addView(toolkitFrame_);
    frame->addView(toolbar_);

    const int skin = vyr_editor::readPreference(Vyr7391vPrefs::kVyrPrefSking, Vyr7391vPrefs::kVyrDefaultSking);
    // The skin preference goes through setParameter, so it reaches the widgets the same way a host
    // change would.
    setParameter(kParamSkin, static_cast<float>(vyr_editor::skinFromValue(static_cast<float>(skin))));

    if (dxi)
    {
        // The frame was built at kFxpansionHeight; the first idle resizes the panel back to the
        // saved height.
        pendingResize_ = true;
        windowHeight_ = savedHeight_;
    }
    // Not deferred, so the window is resized and scrolled now and the page preference rewritten.
    setPage(pageFromPreference(storedPage), false);
    // Keys forwarded from other threads are accepted only after this first publish.
    publishKeys();
    opening_ = false;
    return true;
}

void Vyr7391vEditor::createComponents(long x, long y)
{
    // One toolkit frame per open; a second call keeps the existing one.
    if (toolkitFrame_ != nullptr)
        return;
    CRect area(x, y + kToolbarHeight, x + width_, y + windowHeight_);
    CPoint origin(static_cast<CCoord>(x), static_cast<CCoord>(y));
    toolkitFrame_ = new AFrame(area, this, 0, nullptr, origin, frame, interface_, guiInterface_);
    // The panel gets the visible height under the toolbar, windowHeight_ minus kToolbarHeight.
    contentPanel_ = new Vyr7391Panel(toolkitFrame_, interface_, guiInterface_, connectionManager_, page_,
                                     windowHeight_ - kToolbarHeight);
    contentPanel_->setBounds(0, 0, Vyr7391Panel::kWidth, Vyr7391Panel::kHeight);
    contentPanel_->init();
    const CRect bar(x, y, x + width_, y + kToolbarHeight);
#ifdef VYR_HAS_TOOLBAR
    toolbar_ = new Vyr7391Toolbar(bar, frame, BitmapManager::getBitmap(Vyr7391Panel::kSkinBitmap), interface_,
                                  guiInterface_, dialogs_.get());
#else
    toolbar_ = new ToolbarStrip(bar);
#endif
}

void Vyr7391vEditor::close()
{
    // Set before anything is torn down so setParameter, notes, keys and idle from any thread
    // return early.
    closing_.store(true, std::memory_order_release);
    // Answers the user gave since the last idle run now, while all they touch
    // is still there: a box of the plug-in's messages answered is not shown
    // again.
    if (dialogs_ != nullptr)
        dialogs_->deliverAnswers();
    // Other threads stop forwarding keys, and any already queued are dropped unplayed.
    forwardedKeys_.publish(ForwardedKeys::kNothing);
    forwardedKeys_.drain([](const VstKeyCode&, bool) {});
    // A name being edited is dropped, as Escape drops it, whatever the host
    // did to its window before.
    if (frame != nullptr)
        frame->cancelFocus();
    systemWindow = nullptr;
    // Preferences are written only when a panel was built in this open.
    if (contentPanel_ != nullptr)
    {
        vyr_editor::writePreference(Vyr7391vPrefs::kVyrPrefWindowHeight, preferredHeight_);
        vyr_editor::writePreference(Vyr7391vPrefs::kVyrPrefPage, page_);
    }
    if (toolkitFrame_ != nullptr)
    {
        // A learn window lives in the root panel, which goes first.
        if (interface_ != nullptr)
            interface_->closeLearnWindow();
        toolkitFrame_->close();
        if (frame != nullptr)
        {
            // Both views are removed before the interfaces they were built with are deleted.
            frame->removeView(toolbar_, true);
            frame->removeView(toolkitFrame_, true);
        }
        toolbar_ = nullptr;
        toolkitFrame_ = nullptr;
        contentPanel_ = nullptr;
        // Pointers are cleared so the destructor does not delete them twice and the next open
        // builds new ones.
        delete guiInterface_;
        guiInterface_ = nullptr;
        delete interface_;
        interface_ = nullptr;
        delete connectionManager_;
        connectionManager_ = nullptr;
    }
    // Whatever dialog is still open leaves with the window; its answer is
    // dropped. The messages of a box not answered wait for the next editor.
    if (interface_ != nullptr)
        interface_->setDialogs(nullptr);
    dialogs_.reset();
    if (plugin_ != nullptr)
        plugin_->messagesUnanswered();
    AEffGUIEditor::close();  // deletes the window frame
    // No thread counts as the GUI thread until the next open; closing_ is cleared last.
    guiThread_.store(std::thread::id(), std::memory_order_release);
    closing_.store(false, std::memory_order_release);
}

void Vyr7391vEditor::idle()
{
    if (closing_.load(std::memory_order_acquire))
        return;
    // Drained on every host idle, not only every kIdlePeriodMs, so values from other threads show
    // within one idle call.
    drainMailbox();
    // Keys taken on other threads are replayed to the frame here, on the GUI thread.
    forwardedKeys_.drain([this](VstKeyCode key, bool down) {
        if (frame != nullptr)
            down ? frame->onKeyDown(key) : frame->onKeyUp(key);
    });
    if (pendingResize_)
    {
        // Serves the DXI resize requested by open once the panel exists.
        if (contentPanel_ != nullptr && toolkitFrame_ != nullptr)
        {
            contentPanel_->setSizeHeight(windowHeight_);
            toolkitFrame_->setScrollOffset(page_ == kPageBottom ? kBottomScroll : kTopScroll);
        }
        pendingResize_ = false;
    }
    // exchange clears the flag so a page request is applied once; when several arrive between
    // idles the last stored page wins.
    if (pagePending_.exchange(false, std::memory_order_acq_rel))
        setPage(pendingPage_.load(std::memory_order_acquire), false);
#ifdef VYR_HAS_TOOLBAR
    // A loaded programme: the toolbar drops its modified mark and shows the
    // new names at its next idle pass.
    if (toolbar_ != nullptr && programChanged_.exchange(false, std::memory_order_acq_rel))
        if (auto* bar = dynamic_cast<Vyr7391Toolbar*>(toolbar_))
            bar->programChanged();
#endif

    const std::int64_t now = drawing::nowMillis();
    // The heavier work is throttled to kIdlePeriodMs, and the toolkit frame's idle further to
    // kFrameIdlePeriodMs; lastFrameIdle_ moves only when that idle ran.
    if (now - lastIdle_ >= kIdlePeriodMs)
    {
        bool frameIdled = false;
        if (toolkitFrame_ != nullptr && frame != nullptr)
        {
            CPoint where, position;
            frame->getCurrentLocation(where);
            frame->getScreenPosition(position);
            toolkitFrame_->setCurrentPosition(position.h, position.v);
            if (now - lastFrameIdle_ >= kFrameIdlePeriodMs)
            {
                toolkitFrame_->idle(where.h, where.v);
                frameIdled = true;
            }
        }
#ifdef VYR_HAS_TOOLBAR
        if (auto* bar = dynamic_cast<Vyr7391Toolbar*>(toolbar_))
            bar->idle();
#endif
        showPluginMessage();
        AEffGUIEditor::idle();
        if (plugin_ != nullptr)
            plugin_->IdleFunction();
        // Post-decrement: from kSessionCheckPasses = N the values N down to 0 skip, and the pass
        // that sees -1 updates, so the tree is refreshed every N + 2 throttled passes.
        if (sessionCountdown_-- < 0)
        {
            // Through the plug-in, which takes the tree lock: the tree is
            // shared with every instance's loader and the presets' reader.
            if (plugin_ != nullptr)
                plugin_->UpdateSessionTree();
            sessionCountdown_ = kSessionCheckPasses;
        }
        lastIdle_ = now;
        if (frameIdled)
            lastFrameIdle_ = now;
    }
    else if (frame != nullptr)
    {
        frame->idle();  // keeps the window's input and drawing going between passes
    }
    // Served on every idle call while an instrument interface exists.
    if (interface_ != nullptr && plugin_ != nullptr)
        if (ControlMapClient* client = plugin_->getControlMapClient())
            client->handleAssignmentRequest();
    // Republished each idle so the accepted keys follow menus opening and focus moving.
    publishKeys();
}

void Vyr7391vEditor::showPluginMessage()
{
    if (dialogs_ == nullptr || plugin_ == nullptr)
        return;
    // Answers first: a dialog the user just closed frees the box.
    dialogs_->deliverAnswers();
    // Every message waiting, in one box; they stay the plug-in's until the
    // user answers it, so a close before that leaves them for the next open.
    vyr_editor::showPluginMessages(*dialogs_, *plugin_);
}

bool Vyr7391vEditor::onKeyDown(VstKeyCode& key)
{
    return hostKey(key, true);
}

bool Vyr7391vEditor::onKeyUp(VstKeyCode& key)
{
    return hostKey(key, false);
}

bool Vyr7391vEditor::hostKey(VstKeyCode& key, bool down)
{
    if (closing_.load(std::memory_order_acquire))
        return false;
    // Off the GUI thread the key is handed to forwardedKeys_, whose answer goes back to the host;
    // accepted keys are replayed at the next idle.
    if (!onGuiThread())
        return forwardedKeys_.take(key, down);
    if (toolkitFrame_ == nullptr || frame == nullptr)
        return false;
    // The frame returns -1 for a key it did not use.
    const bool used = (down ? frame->onKeyDown(key) : frame->onKeyUp(key)) != -1;
    publishKeys();
    return used;
}

void Vyr7391vEditor::publishKeys()
{
    if (frame == nullptr || toolkitFrame_ == nullptr || closing_.load(std::memory_order_acquire))
    {
        forwardedKeys_.publish(ForwardedKeys::kNothing);
        return;
    }
    int takes = ForwardedKeys::kOpen;
    // An open menu takes every key; otherwise a focused view, such as a name being typed, takes
    // text keys.
    if (frame->isMenuOpen())
        takes |= ForwardedKeys::kEveryKey;
    else if (frame->getFocusView() != nullptr)
        takes |= ForwardedKeys::kTextKeys;
    if (contentPanel_ != nullptr)
        if (auto* curves = dynamic_cast<VyrCurveEditWindow*>(contentPanel_->getWindow()))
            if (curves->getEditor() != nullptr && curves->getEditor()->hasFocus())
                takes |= ForwardedKeys::kUndoKeys;
    forwardedKeys_.publish(takes);
}

bool Vyr7391vEditor::onWheel(float distance)
{
    if (frame == nullptr)
        return false;
    CPoint where;
    frame->getCurrentLocation(where);
    // The wheel acts at the current mouse location with no modifiers.
    return frame->onWheel(where, distance, 0);
}

// ---------------------------------------------------------------- plug-in calls

void Vyr7391vEditor::setParameter(VstInt32 index, float value)
{
    // Recorded before the closing check, so calls dropped during close still count.
    lastIndex_.store(index, std::memory_order_relaxed);
    lastValue_.store(value, std::memory_order_relaxed);
    parameterCalls_.fetch_add(1, std::memory_order_relaxed);
    if (closing_.load(std::memory_order_acquire))
        return;
    // Highlights skip the mailbox: applied only on the GUI thread, with the index made relative to
    // kHighlightBase, and dropped from any other thread.
    if (index >= vyr_editor::kHighlightBase)
    {
        if (guiInterface_ != nullptr && onGuiThread())
            guiInterface_->setHighlight(index - vyr_editor::kHighlightBase, value);
        return;
    }
    if (index == kParamPageTop || index == kParamPageBottom || index == kParamPageAll)
    {
        // The page is the parameter's offset from kParamPageTop (kParamPageTop gives 0), applied
        // at the next idle; the value is still posted below for the widgets.
        pendingPage_.store(index - kParamPageTop, std::memory_order_release);
        pagePending_.store(true, std::memory_order_release);
    }
    mailbox_.postParameter(index, value);
    if (onGuiThread())
        drainMailbox();
}

void Vyr7391vEditor::sendNoteOn(int note)
{
    // Same path as parameters: recorded, posted, and drained at once only on the GUI thread.
    lastNote_.store(note, std::memory_order_relaxed);
    lastNoteOn_.store(true, std::memory_order_relaxed);
    if (closing_.load(std::memory_order_acquire))
        return;
    mailbox_.postNote(note, true);
    if (onGuiThread())
        drainMailbox();
}

void Vyr7391vEditor::sendNoteOff(int note)
{
    lastNote_.store(note, std::memory_order_relaxed);
    lastNoteOn_.store(false, std::memory_order_relaxed);
    if (closing_.load(std::memory_order_acquire))
        return;
    mailbox_.postNote(note, false);
    if (onGuiThread())
        drainMailbox();
}

void Vyr7391vEditor::programChanged()
{
    if (closing_.load(std::memory_order_acquire))
        return;
    // Only a flag; the toolbar is told at the next idle.
    programChanged_.store(true, std::memory_order_release);
}

void Vyr7391vEditor::removePresetBrowser()
{
    if (closing_.load(std::memory_order_acquire))
        return;
#ifdef VYR_HAS_TOOLBAR
    if (auto* bar = dynamic_cast<Vyr7391Toolbar*>(toolbar_))
        bar->removePresetBrowser();
#endif
}

void Vyr7391vEditor::drainMailbox()
{
    // draining_ stops re-entry when a delivered value causes another setParameter on this thread;
    // anything left after kDrainRounds rounds waits for the next call.
    if (draining_ || guiInterface_ == nullptr)
        return;
    draining_ = true;
    for (int round = 0; round < kDrainRounds; ++round)
    {
        int delivered = mailbox_.drainParameters([this](int index, float value) { deliverParameter(index, value); });
        delivered += mailbox_.drainNotes([this](int note, bool on) {
            if (guiInterface_ == nullptr)
                return;
            if (on)
                guiInterface_->sendNoteOn(note);
            else
                guiInterface_->sendNoteOff(note);
        });
        // A round that delivers nothing ends the loop early.
        if (delivered == 0)
            break;
    }
    draining_ = false;
}

void Vyr7391vEditor::deliverParameter(int index, float value)
{
    if (guiInterface_ == nullptr)
        return;
    guiInterface_->setParameter(index, value);
    if (index == kParamHeightPlus || index == kParamHeightMinus)
    {
        // Height steps apply to the full page, so the page is switched first.
        setPage(kPageAll, false);
        const int step = index == kParamHeightPlus ? kHeightStep : -kHeightStep;
        // With the bounds kMinHeight and the panel plus toolbar height, a step that would pass the
        // top stops at exactly the full panel height.
        preferredHeight_ = std::clamp(preferredHeight_ + step, kMinHeight, Vyr7391Panel::kHeight + kToolbarHeight);
        setSizeHeight(preferredHeight_);
    }
}

// ---------------------------------------------------------------- pages and sizes

int Vyr7391vEditor::pageHeight(int page) const
{
    // Single pages share kPageHeight; only the full page uses the stored height.
    return page == kPageAll ? preferredHeight_ : kPageHeight;
}

void Vyr7391vEditor::setPage(int page, bool deferred)
{
    if (deferred)
    {
        // Deferred requests are applied by the next idle on the GUI thread.
        pendingPage_.store(page, std::memory_order_release);
        pagePending_.store(true, std::memory_order_release);
        return;
    }
    page_ = page;
    if (toolkitFrame_ != nullptr)
    {
        setSizeHeight(pageHeight(page));
        toolkitFrame_->setScrollOffset(page == kPageBottom ? kBottomScroll : kTopScroll);
    }
    vyr_editor::writePreference(Vyr7391vPrefs::kVyrPrefPage, page_);
}

void Vyr7391vEditor::setSizeHeight(int height)
{
    // When the frame refuses the size, windowHeight_ and the panel keep their old height.
    if (toolkitFrame_ != nullptr && toolkitFrame_->setSize(width_, height))
    {
        windowHeight_ = height;
        if (interface_ != nullptr)
            interface_->setFrameSize(width_, height);
        toolkitFrame_->setHeight(height - kToolbarHeight);
        // The largest scroll is the panel height not shown; when window minus toolbar shows the
        // whole panel it is 0 and the scroll resets to the top.
        const int highest = std::max(0, Vyr7391Panel::kHeight - height + kToolbarHeight);
        toolkitFrame_->setScrollOffset(std::min(toolkitFrame_->getScrollOffset(), highest));
        toolkitFrame_->setDirty(true);
    }
    // Writes preferredHeight_, not the height asked for, and does so even when the resize was
    // refused.
    vyr_editor::writePreference(Vyr7391vPrefs::kVyrPrefWindowHeight, preferredHeight_);
}
