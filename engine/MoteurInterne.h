// Identifiers the engine's own files share: engine output types and input slots.
#pragma once

#include "EngineLimits.h"

namespace vyr {

// Voice count and block geometry that a module record starts with.
template<typename Record> void Geometrie(Record& r, long voices)
{
    r.voiceCount = voices;
    r.blockLength = kBlockLength;
    r.historyLength = kHistoryLength;
}

// Tells a module the state of one voice through its voice-state code.
template<typename Module, typename Record> void DitEtat(Module& module, Record& r, long voice, long state)
{
    r.voice = voice;
    r.voiceState = state;
    module.Parametrage(&r, Module::kCodeVoiceState);
}

// Tells a module the engine's voice count through its voice-count code.
template<typename Module, typename Record> void DitNombre(Module& module, Record& r, long voices)
{
    r.voiceCount = voices;
    module.Parametrage(&r, Module::kCodeVoiceCount);
}

// Engine output types (the type the engine's GetAdrOutput takes).
enum SortieMoteur : long
{
    kOutTrigger = 0,     // output 56, per voice
    kOutGate = 1,        // output 57, per voice
    kOutKeyboard1 = 2,   // output 54, per voice
    kOutKeyboard4 = 3,   // output 55, per voice
    kOutWheel = 4,       // output 60, one
    kOutVelocity = 5,    // output 58, per voice
    kOutAftertouch = 6,  // output 59, per voice
    kOutBend = 7,        // output 61, one
    kOutExternal = 16,   // output 24, one
    kOutLeft = 17,       // output 22, one
    kOutRight = 18,      // output 21, one
    kOutMixerA = 19,     // output 19, per voice
    kOutMixerB = 20,     // output 20, per voice
    kOutFoot = 22,       // output 62, one
};

// The per-voice keyboard outputs that are written only while a cable reads
// them (one value per block, kept by the engine and written out on demand).
inline bool EcritureDifferee(long type)
{
    return type == kOutKeyboard1 || type == kOutKeyboard4 || type == kOutVelocity;
}

// Engine input slots (the type the engine's SetAdrBufferInput takes).
enum SlotMoteur : long
{
    kSlotPan = 0,         // input 32
    kSlotMixerA = 1,      // input 33
    kSlotMixerB = 2,      // input 34
    kSlotPitchMod = 3,    // input 37
    kSlotClock = 4,       // input 69
    kSlotLeft = 5,        // input 35
    kSlotRight = 6,       // input 36
    kSlotReverb = 7,      // input 38
    kSlotPortamento = 8,  // input 75 (or 76)
    kSlotLatch = 9,       // input 76
};

}  // namespace vyr
