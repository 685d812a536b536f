// The plug-in's editor: lives as long as the plug-in; the host opens and
// closes its window any number of times in between. While the window is open
// it owns the interface objects, the window frame, the toolkit frame that
// scrolls the content panel, the toolbar strip at the top, and the dialogs
// (message boxes, file choosers, the about box): one at a time, all taken
// down when the window closes. The plug-in's messages (a bank file it could
// not import, at a start too) wait in the plug-in until an idle finds the
// dialogs free, and are then shown in the editor's box, all in one; they
// stay the plug-in's until the user answered it, and a window closed first
// leaves them for the next one.
//
// The window is 920 pixels wide; its top 27 rows hold the toolbar. Three
// pages: Top (527 high, scrolled to 35), Bottom (527 high, scrolled to 551)
// and All (the user's height in 40-pixel steps, scrolled to 35). Page, height
// and skin are kept in the preferences.
//
// Keys: a host's key events (effEditKeyDown, effEditKeyUp) reach the window
// frame as the window's own keys do: an open menu or a text being edited
// (then no other view), else the views. A key the editor uses is answered
// 1, any other 0 (the host keeps it). A host that sends keys from a thread
// other than the one that opened the editor gets its answer from
// ForwardedKeys, and the keys taken reach the window at the next idle.
// Closing the window drops a name being edited, as Escape does.
//
// Threads: open, close, idle, getRect and wheel run on the host's GUI
// thread; keys on any thread (see above). setParameter, sendNoteOn and
// sendNoteOff may come from any thread
// (the audio thread for MIDI), also while the window opens or closes: from
// another thread they only post into the mailbox (atomics), which the idle
// drains on the GUI thread; from the GUI thread itself the mailbox is
// drained at once, so a widget's change reaches the other widgets before
// the call returns. Page commands wait for the next idle pass.
#pragma once

#include "Controls.h"
#include "EditorMailbox.h"
#include "EditorNotifications.h"
#include "ForwardedKeys.h"
#include "GuiEditor.h"
#include "PanelLayout.h"
#include "patterns/ModuleStatics.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

class ADialogs;
class AFrame;
class CView;
class Vyr7391ConnectionManager;
class Vyr7391GuiInterface;
class Vyr7391Interface;
class Vyr7391Panel;
class VstInstInterface;

// The first base: the tables and caches the editor draws with (kept until
// the module's end) stay while an editor object lives.
class Vyr7391vEditor : private vyr::ModuleStatics::User,
                       public AEffGUIEditor,
                       public CControlListener,
                       public EditorNotifications
{
public:
    enum Page
    {
        kPageTop = 0,
        kPageBottom = 1,
        kPageAll = 2,
    };
    static constexpr int kWidth = 920;
    static constexpr int kToolbarHeight = editor::artwork::kToolbarHeight;
    /// Window height of pages Top and Bottom, and their scroll offsets.
    static constexpr int kPageHeight = 527;
    static constexpr int kTopScroll = 35;
    static constexpr int kBottomScroll = 551;
    /// Page All's height: 40-pixel steps between 400 and the whole panel.
    static constexpr int kHeightStep = 40;
    static constexpr int kMinHeight = 400;
    /// Host rules: fixed window heights and the FL host's extra rows.
    static constexpr int kFxpansionHeight = 1120;
    static constexpr int kProToolsHeight = 1220;
    static constexpr int kFlExtraRows = 25;
    /// Idle passes between two checks of the preset folders.
    static constexpr int kSessionCheckPasses = 40;
    /// The idle body runs when this many ms have passed since the last one;
    /// the toolkit frame's idle when this many since its last.
    static constexpr std::int64_t kIdlePeriodMs = 51;
    static constexpr std::int64_t kFrameIdlePeriodMs = 34;

    /// The plug-in module's factory creates one editor per plug-in object:
    /// `effect` is the plug-in as the VST layer sees it, `plugin` the same
    /// object as the editor calls it (null: a plug-in without those slots).
    Vyr7391vEditor(AudioEffect* effect, VstInstInterface* plugin);
    ~Vyr7391vEditor() override;

    /// The editor a plug-in object owns, or null (tests and tools).
    static Vyr7391vEditor* of(AudioEffect& effect);

    // ---- the host's calls (GUI thread)
    bool getRect(ERect** rect) override;
    bool open(void* systemWindow) override;
    void close() override;
    void idle() override;
    bool onKeyDown(VstKeyCode& key) override;
    bool onKeyUp(VstKeyCode& key) override;
    bool onWheel(float distance) override;
    void valueChanged(CControl*) override {}

    // ---- the plug-in's calls (EditorNotifications)
    /// Any thread: the parameter echo. Indices of kHighlightBase and above
    /// highlight index - kHighlightBase (GUI thread only).
    void setParameter(VstInt32 index, float value) override;
    /// Any thread: a note played by the plug-in; -1 releases every key.
    void sendNoteOn(int note) override;
    void sendNoteOff(int note) override;
    /// Any thread: a programme was loaded; at the next idle pass the toolbar
    /// drops its modified mark and refreshes its names.
    void programChanged() override;
    void bankListChanged() override {}
    void MidiChannelChanged(long) override {}
    /// GUI thread: closes the sound-map window when a toolbar exists.
    void removePresetBrowser() override;

    // ---- own operations (GUI thread)
    void setPage(int page, bool deferred);
    void setSizeHeight(int height);
    void createComponents(long x, long y);

    // ---- state (tests)
    int getPage() const { return page_; }
    int getPreferredHeight() const { return preferredHeight_; }
    int getWindowHeight() const { return windowHeight_; }
    AFrame* getToolkitFrame() const { return toolkitFrame_; }
    Vyr7391Panel* getContentPanel() const { return contentPanel_; }
    Vyr7391Interface* getInterface() const { return interface_; }
    Vyr7391GuiInterface* getGuiInterface() const { return guiInterface_; }
    Vyr7391ConnectionManager* getConnectionManager() const { return connectionManager_; }
    CView* getToolbarView() const { return toolbar_; }
    /// The dialogs of the open window, or null.
    ADialogs* getDialogs() const { return dialogs_.get(); }
    /// Whether a programme change waits for the toolbar's next idle.
    bool programChangePending() const { return programChanged_.load(std::memory_order_relaxed); }
    /// What the plug-in told the editor last, whether open or not (tests).
    int lastParameterIndex() const { return lastIndex_.load(std::memory_order_relaxed); }
    float lastParameterValue() const { return lastValue_.load(std::memory_order_relaxed); }
    int parameterCalls() const { return parameterCalls_.load(std::memory_order_relaxed); }
    int lastNote() const { return lastNote_.load(std::memory_order_relaxed); }
    bool lastNoteOn() const { return lastNoteOn_.load(std::memory_order_relaxed); }

private:
    bool onGuiThread() const;
    /// Delivers what the mailbox holds to the widgets (GUI thread).
    void drainMailbox();
    void deliverParameter(int index, float value);
    int pageHeight(int page) const;
    /// A key from the host: at once on the editor's thread, else through
    /// forwardedKeys_.
    bool hostKey(VstKeyCode& key, bool down);
    /// Tells forwardedKeys_ what the editor takes now (editor thread).
    void publishKeys();
    /// Shows every message the plug-in has for this editor in one box, when
    /// no dialog of the editor is open (GUI thread).
    void showPluginMessage();

    VstInstInterface* plugin_;
    Vyr7391Interface* interface_ = nullptr;
    Vyr7391GuiInterface* guiInterface_ = nullptr;
    Vyr7391ConnectionManager* connectionManager_ = nullptr;
    CView* toolbar_ = nullptr;
    Vyr7391Panel* contentPanel_ = nullptr;
    AFrame* toolkitFrame_ = nullptr;
    std::unique_ptr<ADialogs> dialogs_;
    int sessionCountdown_ = kSessionCheckPasses;
    int width_ = kWidth;
    int windowHeight_ = kPageHeight;
    int savedHeight_ = kPageHeight;
    int preferredHeight_ = kPageHeight;
    int page_ = kPageAll;
    bool pendingResize_ = false;
    std::int64_t lastIdle_ = 0;
    std::int64_t lastFrameIdle_ = 0;
    std::atomic<bool> closing_{false};
    bool opening_ = false;
    std::atomic<int> pendingPage_{kPageAll};
    std::atomic<bool> pagePending_{false};

    EditorMailbox mailbox_;
    ForwardedKeys forwardedKeys_;
    std::atomic<bool> programChanged_{false};
    std::atomic<std::thread::id> guiThread_{};
    bool draining_ = false;
    std::atomic<int> lastIndex_{-1};
    std::atomic<float> lastValue_{0.0f};
    std::atomic<int> parameterCalls_{0};
    std::atomic<int> lastNote_{-1};
    std::atomic<bool> lastNoteOn_{false};
};
