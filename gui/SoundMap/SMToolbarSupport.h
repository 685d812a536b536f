// The part of the editor's toolbar that owns the "Sound MAP" window: it
// creates the window on first use and then shows and hides it, mirrors its
// visibility on the toolbar's sound-map button, hands preset changes of the
// plug-in to the browser, and takes the window down when the plug-in asks
// (after a map rebuild) or when the toolbar goes, the window's message boxes
// and dialogs with it (SoundMapBoxes).
//
// Threads: the window lives on the GUI framework's message thread. The
// entry points may be called on any thread but the audio thread: called
// elsewhere, they hand their work to the message thread (the destructor and
// deleteSoundMapComponents wait for it). The button is only touched in
// idleSoundMap, on the toolbar's own thread.
#pragma once

#include "PresetBrowser.h"
#include "SoundMapBoxes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class CControl;

class SMToolbarSupport : public juce::ComponentListener
{
public:
    /// Where the window is put when it is first shown.
    static constexpr int kWindowX = 20;
    static constexpr int kWindowY = 50;

    SMToolbarSupport();
    ~SMToolbarSupport() override;
    SMToolbarSupport(const SMToolbarSupport&) = delete;
    SMToolbarSupport& operator=(const SMToolbarSupport&) = delete;

    /// The toolbar's sound-map on/off button, set before the window is first
    /// shown; it follows the window's visibility at each idleSoundMap.
    void setSoundMapButton(CControl* button) { soundMapButton = button; }

    /// The toolbar's sound-map button was used: creates and shows the window
    /// the first time, then toggles its visibility.
    template<class Support> void showPresetBrowser(Support& support)
    {
        runOnMessageThread([this, &support] {
            showWindow([&support] { return std::make_unique<CPresetBrowserWindowT<Support>>(support); });
        });
    }

    /// The plug-in's current preset changed: remembered until an idle finds
    /// the window shown.
    void presetChangedSoundMap(int identifier);
    /// Any thread: reads the plug-in's current preset. Given one, a change
    /// reaches the browser as the preset the plug-in holds when it is
    /// delivered, so a change that a load made by the browser itself has
    /// overtaken meanwhile is not played back over that load.
    void setCurrentPresetReader(std::function<int()> reader) { currentPreset = std::move(reader); }
    /// At every toolbar idle: a remembered change reaches a shown browser,
    /// and the button takes the window's visibility.
    void idleSoundMap();
    /// The plug-in asked to take the window down: it leaves the screen at
    /// once and is deleted after the callback that is running has returned.
    virtual void removePresetBrowser();
    /// Takes the window down and deletes it before returning.
    void deleteSoundMapComponents();

    void componentVisibilityChanged(juce::Component& component) override;
    /// The window was hidden; the toolbar decides whether to keep it.
    virtual void processWindowVisibilityChanged(juce::DocumentWindow* window);

    /// Message thread: the window, or null.
    CPresetBrowserWindow* getPresetBrowserWindow() const { return window.getComponent(); }
    /// Any thread: whether the window is shown (what the button shows).
    bool isPresetBrowserShown() const { return buttonValue.load(std::memory_order_acquire) != 0; }

protected:
    /// Message thread: the window leaves the screen at once, is forgotten
    /// and is deleted once the running callback has returned.
    void retirePresetBrowser();

private:
    using WindowFactory = std::function<std::unique_ptr<CPresetBrowserWindow>()>;
    /// Runs `work` now on the message thread, else hands it to that thread
    /// (dropped if this object is gone by then).
    void runOnMessageThread(std::function<void()> work);
    void showWindow(const WindowFactory& make);
    /// Deletes the windows on the message thread and waits; `final` also
    /// drops every piece of work still handed to that thread.
    void takeDown(bool final);
    void deleteWindowsNow();
    void deleteRetired();
    void setButtonValue(bool shown);

    // Owned: deleted here (the framework's stop deletes no window it does
    // not own). Safe pointers, as a window may go while work for it waits.
    juce::Component::SafePointer<CPresetBrowserWindow> window;
    /// Windows taken off the screen whose deletion waits for the message loop.
    std::vector<juce::Component::SafePointer<CPresetBrowserWindow>> retired;
    /// The window's boxes: they outlive the window (a rebuild's report) and
    /// go with this object (message thread).
    SoundMapBoxes boxes;
    CControl* soundMapButton = nullptr;
    std::atomic<int> buttonValue{0};
    std::atomic<int> pendingIdentifier{0};
    std::function<int()> currentPreset;
    std::atomic<bool> pending{false};
    /// Cleared on the message thread when this object goes; work handed to
    /// that thread checks it first.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
