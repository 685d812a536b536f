#include "Vyr7391vEditor.h"

Vyr7391vEditor::Vyr7391vEditor(AudioEffect* effect) : AEffEditor(effect)
{
}

Vyr7391vEditor::~Vyr7391vEditor() = default;

void Vyr7391vEditor::setParameter(int index, float value)
{
    lastIndex_.store(index, std::memory_order_relaxed);
    lastValue_.store(value, std::memory_order_relaxed);
    parameterCalls_.fetch_add(1, std::memory_order_relaxed);
}

void Vyr7391vEditor::sendNoteOn(int note)
{
    lastNote_.store(note, std::memory_order_relaxed);
    lastNoteOn_.store(true, std::memory_order_relaxed);
}

void Vyr7391vEditor::sendNoteOff(int note)
{
    lastNote_.store(note, std::memory_order_relaxed);
    lastNoteOn_.store(false, std::memory_order_relaxed);
}

void Vyr7391vEditor::programChanged()
{
    programChanged_.store(true, std::memory_order_relaxed);
}

void Vyr7391vEditor::bankListChanged()
{
}

void Vyr7391vEditor::MidiChannelChanged(long)
{
}

void Vyr7391vEditor::removePresetBrowser()
{
}

bool Vyr7391vEditor::onWheel(float)
{
    return false;  // no frame to scroll
}
