// Base class of a plug-in's editor as the VST 2.x layer sees it: the host
// asks for its rectangle, opens it into a parent window, idles it and closes
// it. The plug-in owns the editor (AudioEffect::setEditor); the effect's
// destructor deletes it.
//
// Threads: every operation is called on the host's GUI thread.
#pragma once

#include "VstAbi.h"

class AudioEffect;

class AEffEditor
{
public:
    explicit AEffEditor(AudioEffect* effect = nullptr)
        : effect(effect)
    {}
    virtual ~AEffEditor() = default;
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    /// The editor's size; false when it has none to give.
    virtual bool getRect(ERect** rect)
    {
        *rect = nullptr;
        return false;
    }
    /// Opens the editor into the host's window (an X11 window id on Linux).
    virtual bool open(void* ptr)
    {
        systemWindow = ptr;
        return false;
    }
    virtual void close() { systemWindow = nullptr; }
    virtual bool isOpen() { return systemWindow != nullptr; }
    /// Called regularly by the host while the editor is open.
    virtual void idle() {}

    /// Keyboard and wheel events the host forwards; true when used.
    virtual bool onKeyDown(VstKeyCode& keyCode) { return false; }
    virtual bool onKeyUp(VstKeyCode& keyCode) { return false; }
    virtual bool onWheel(float distance) { return false; }
    virtual bool setKnobMode(VstInt32 mode) { return false; }

    AudioEffect* getEffect() { return effect; }

protected:
    AudioEffect* effect = nullptr;
    void* systemWindow = nullptr;
};
