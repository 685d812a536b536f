// Base of a plug-in editor drawn by this layer: it answers the host's
// rectangle query, owns the frame that a subclass creates in open(), idles it
// from the host's idle call and forwards the host's key events to it.
//
// Threads: the host's GUI thread (every AEffEditor call).
#pragma once

#include "AEffEditor.h"
#include "Frame.h"
#include "ImagePool.h"

class AEffGUIEditor : public AEffEditor
{
public:
    explicit AEffGUIEditor(AudioEffect* effect);
    ~AEffGUIEditor() override;

    bool getRect(ERect** rect) override;
    /// Stores the host's window; a subclass then creates its frame in it.
    bool open(void* ptr) override;
    /// Deletes the frame.
    void close() override;
    /// Pumps the frame's window, lets the subclass work, redraws.
    void idle() override;
    bool onKeyDown(VstKeyCode& key) override;
    bool onKeyUp(VstKeyCode& key) override;
    bool setKnobMode(VstInt32 mode) override;
    /// The knob mode the host asked for (0 circular, 1 relative, 2 linear).
    static VstInt32 getKnobMode() { return knobMode; }

    /// A parameter of the plug-in changed (the plug-in calls it).
    virtual void setParameter(VstInt32 index, float value) {}
    /// Tells the host that a gesture on a parameter begins or ends.
    virtual void beginEdit(VstInt32 index);
    virtual void endEdit(VstInt32 index);

    CFrame* getFrame() const { return frame; }
    void* getSystemWindow() const { return systemWindow; }

protected:
    ERect rect{};
    CFrame* frame = nullptr;
    static VstInt32 knobMode;

private:
    /// Keeps the images of an open for the next one while this object lives.
    drawing::imagepool::Keeper imageKeeper_;
};
