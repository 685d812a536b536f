// How played notes reach the on-screen keyboard: the editor's GUI interface
// relays every note the plug-in reports to one keyboard listener.
#pragma once

class KeybNoteListener
{
public:
    virtual ~KeybNoteListener() = default;
    virtual void noteOn(int note) = 0;
    virtual void noteOff(int note) = 0;
};

/// What a GUI interface offers the keyboard so it can register itself.
class KeybNoteRelay
{
public:
    virtual ~KeybNoteRelay() = default;
    /// Replaces the listener (one at a time; null: none).
    virtual void setKeybNoteListener(KeybNoteListener* listener) = 0;
};
