// A short MIDI event list for a plug-in's processEvents, built by tests.
// Header only; the list points into the object, which must outlive the call.
#pragma once

#include "VstAbi.h"

#include <vector>

namespace vyrtest {
struct MidiList
{
    void add(int status, int d1, int d2, int frame = 0)
    {
        VstMidiEvent e{};
        e.type = kVstMidiType;
        e.byteSize = sizeof(VstMidiEvent);
        e.deltaFrames = frame;
        e.midiData[0] = static_cast<char>(status);
        e.midiData[1] = static_cast<char>(d1);
        e.midiData[2] = static_cast<char>(d2);
        events.push_back(e);
    }
    VstEvents* list()
    {
        storage.assign(sizeof(VstEvents) + events.size() * sizeof(VstEvent*), 0);
        auto* ev = reinterpret_cast<VstEvents*>(storage.data());
        ev->numEvents = static_cast<VstInt32>(events.size());
        for (size_t i = 0; i < events.size(); ++i)
            ev->events[i] = reinterpret_cast<VstEvent*>(&events[i]);
        return ev;
    }
    std::vector<VstMidiEvent> events;
    std::vector<char> storage;
};
}  // namespace vyrtest
