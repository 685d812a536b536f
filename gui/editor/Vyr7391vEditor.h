// The instrument editor as the plug-in core sees it: an object that lives as
// long as the plug-in and receives its notifications. This build has no
// window yet, so the editor never opens; its entry points only store what
// they are told, and do nothing else while it is closed.
//
// Threads: setParameter, sendNoteOn and sendNoteOff may come from the audio
// thread as well as from the GUI thread; they only store values (atomics).
// removePresetBrowser and onWheel run on the GUI thread.
#pragma once

#include "AEffEditor.h"

#include <atomic>

class Vyr7391vEditor : public AEffEditor
{
public:
    /// The plug-in creates one editor with itself as the effect.
    explicit Vyr7391vEditor(AudioEffect* effect);
    ~Vyr7391vEditor() override;

    /// The editor's parameter entry, called at the end of every parameter
    /// change of the current programme while the plug-in's notify flag is
    /// set. Indices 266 and above are the editor's own commands.
    void setParameter(int index, float value);

    /// On-screen keyboard: a key goes down or up; -1 means all notes off.
    void sendNoteOn(int note);
    void sendNoteOff(int note);

    /// After a program change or a bank or sub-bank select.
    void programChanged();
    /// After each preset-tree notification of the plug-in: does nothing.
    void bankListChanged();
    /// After a chunk restore: does nothing.
    void MidiChannelChanged(long channel);
    /// GUI thread: closes the sound-map window when a toolbar exists.
    void removePresetBrowser();
    /// GUI thread: the host's mouse wheel; true when the editor used it.
    bool onWheel(float distance) override;

    // What the entry points stored (read by the window once it exists).
    int lastParameterIndex() const { return lastIndex_.load(std::memory_order_relaxed); }
    float lastParameterValue() const { return lastValue_.load(std::memory_order_relaxed); }
    int parameterCalls() const { return parameterCalls_.load(std::memory_order_relaxed); }
    int lastNote() const { return lastNote_.load(std::memory_order_relaxed); }
    bool lastNoteOn() const { return lastNoteOn_.load(std::memory_order_relaxed); }
    /// Whether a programme change waits for the toolbar's next idle.
    bool programChangePending() const { return programChanged_.load(std::memory_order_relaxed); }

private:
    std::atomic<int> lastIndex_{-1};
    std::atomic<float> lastValue_{0.0f};
    std::atomic<int> parameterCalls_{0};
    std::atomic<int> lastNote_{-1};
    std::atomic<bool> lastNoteOn_{false};
    std::atomic<bool> programChanged_{false};
};
