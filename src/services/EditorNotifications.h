// What the plug-in core tells its editor. The editor implements this
// interface; the core knows its editor only through it and through the VST
// editor base (AEffEditor: rectangle, open, close, idle, keys and wheel),
// and the editor reaches the core only through VstInstInterface.
//
// Threads: setParameter, sendNoteOn, sendNoteOff and programChanged may come
// from any thread, the audio thread included (MIDI), also while the editor's
// window opens or closes: they must neither wait nor allocate. The others
// come from the GUI thread (removePresetBrowser also from the sound map's;
// bankListChanged also from the thread that changed the tree, such as the
// constructing thread or the instance's autoload retry thread, so it may
// only note the change).
#pragma once

#include "VstAbi.h"

class EditorNotifications
{
public:
    virtual ~EditorNotifications() = default;

    /// The parameter setter's echo: the index with the value as stored
    /// (0..264) or as passed (the GUI parameters 266..278, stored nowhere).
    virtual void setParameter(VstInt32 index, float value) = 0;
    /// A note the plug-in plays or releases (-1: every key).
    virtual void sendNoteOn(int note) = 0;
    virtual void sendNoteOff(int note) = 0;
    /// A programme was loaded (MIDI program change, programme selection,
    /// sound-map load).
    virtual void programChanged() = 0;
    /// The shared preset tree's bank list changed.
    virtual void bankListChanged() = 0;
    /// The programme's MIDI channel changed (0 all, 1..16).
    virtual void MidiChannelChanged(long channel) = 0;
    /// The sound-map window is taken down.
    virtual void removePresetBrowser() = 0;
};
