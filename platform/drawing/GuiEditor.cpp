/*
 * Implements the editor base. getRect hands out the stored rect, and close and the destructor both
 * delete the frame and null it, so neither deletes it twice. Idle calls and keys reach the frame
 * only while one exists.
 */
#include "GuiEditor.h"

#include "AudioEffectX.h"

VstInt32 AEffGUIEditor::knobMode = 0;

AEffGUIEditor::AEffGUIEditor(AudioEffect* effect)
    : AEffEditor(effect)
{}

AEffGUIEditor::~AEffGUIEditor()
{
    delete frame;
    frame = nullptr;
}

bool AEffGUIEditor::getRect(ERect** r)
{
    *r = &rect;
    return true;
}

bool AEffGUIEditor::open(void* ptr)
{
    AEffEditor::open(ptr);
    return true;
}

void AEffGUIEditor::close()
{
    delete frame;
    frame = nullptr;
    AEffEditor::close();
}

void AEffGUIEditor::idle()
{
    if (frame != nullptr)
        frame->idle();
}

bool AEffGUIEditor::onKeyDown(VstKeyCode& key)
{
    // A frame answers -1 for a key it did not use.
    return frame != nullptr && frame->onKeyDown(key) != -1;
}

bool AEffGUIEditor::onKeyUp(VstKeyCode& key)
{
    return frame != nullptr && frame->onKeyUp(key) != -1;
}

bool AEffGUIEditor::setKnobMode(VstInt32 mode)
{
    knobMode = mode;
    return true;
}

void AEffGUIEditor::beginEdit(VstInt32 index)
{
    // Only an AudioEffectX can report gestures; any other effect skips them.
    if (auto* fx = dynamic_cast<AudioEffectX*>(effect))
        fx->beginEdit(index);
}

void AEffGUIEditor::endEdit(VstInt32 index)
{
    if (auto* fx = dynamic_cast<AudioEffectX*>(effect))
        fx->endEdit(index);
}
