// Jacks: the two identifier spaces, the connection table and the engine's own
// outputs and input slots.
#include "CVyr7391.h"

#include "MoteurInterne.h"

using namespace vyr;

namespace {

// Oscillator output types in jack order: sine, saw, triangle, square, sync.
constexpr long kOscOutputTypes[5] = {4, 1, 3, 2, 16};
// Oscillator input types in jack order: FM 1..4, pulse-width modulation, sync.
constexpr long kOscInputTypes[6] = {9, 10, 11, 12, 14, 16};
// Sequencer output types for outputs 44..53.
constexpr long kSeqOutputTypes[10] = {53, 54, 55, 56, 52, 57, 50, 51, 48, 49};
// Sequencer input types for inputs 59..68.
constexpr long kSeqInputTypes[10] = {39, 36, 35, 37, 38, 34, 33, 32, 40, 41};
// Engine output type of outputs 54..62.
constexpr long kKeyboardOutputTypes[9] = {kOutKeyboard1,  kOutKeyboard4, kOutTrigger, kOutGate, kOutVelocity,
                                          kOutAftertouch, kOutWheel,     kOutBend,    kOutFoot};

// Engine slot of an input identifier, or -1.
long SlotEntree(long input)
{
    // Inputs the engine serves itself map to its slot indices. Any other input gets -1, so
    // InitAdresseEntree and LibereAdresseEntree go on to the module switch.
    switch (input)
    {
    case 32:
        return kSlotPan;
    case 33:
        return kSlotMixerA;
    case 34:
        return kSlotMixerB;
    case 35:
        return kSlotLeft;
    case 36:
        return kSlotRight;
    case 37:
        return kSlotPitchMod;
    case 38:
        return kSlotReverb;
    case 69:
        return kSlotClock;
    case 75:
        return kSlotPortamento;
    case 76:
        return kSlotLatch;
    default:
        return -1;
    }
}

// Engine output type of an output identifier, or -1.
long TypeSortieMoteur(long output)
{
    switch (output)
    {
    case 19:
        return kOutMixerA;
    case 20:
        return kOutMixerB;
    case 21:
        return kOutRight;
    case 22:
        return kOutLeft;
    case 24:
        return kOutExternal;
    default:
        break;
    }
    // Outputs 54..62 index the keyboard table: output 56 gives index 2, which is kOutTrigger.
    if (output >= 54 && output <= 62)
        return kKeyboardOutputTypes[output - 54];
    return -1;
}

}  // namespace

bool CVyr7391::OutputIsPerVoice(long type) const
{
    // Per-voice types get one descriptor per voice; any other type is served from voice 0's
    // descriptor for every voice.
    switch (type)
    {
    case kOutTrigger:
    case kOutGate:
    case kOutKeyboard1:
    case kOutKeyboard4:
    case kOutVelocity:
    case kOutAftertouch:
    case kOutMixerA:
    case kOutMixerB:
        return true;
    default:
        return false;
    }
}

void CVyr7391::DecritSorties()
{
    // For each engine output type and voice, this points a descriptor into outputMemory_ and
    // resets its filled flag and the type's user count. Type t, voice v starts at block
    // (t*kMaxVoices+v) of kBufferLength floats, with data placed after kHistoryLength history,
    // e.g. t=2, v=3 uses block 2*kMaxVoices+3. It computes from outputMemory_, so it has to run
    // once that memory exists.
    for (long t = 0; t < kEngineOutputTypes; ++t)
    {
        // Control rate depends on the type order: every type up to kOutBend, plus kOutFoot.
        const bool control = t <= kOutBend || t == kOutFoot;
        const bool perVoice = OutputIsPerVoice(t);
        for (long v = 0; v < kMaxVoices; ++v)
        {
            BufferAudio& b = outputDesc_[t][v];
            b.controlRate = control ? 1 : 0;
            b.sharedByVoices = perVoice ? 0 : 1;
            b.data = outputMemory_ + (t * kMaxVoices + v) * kBufferLength + kHistoryLength;
            b.historyLength = kHistoryLength;
            b.blockLength = kBlockLength;
            b.positions = nullptr;
            b.kind = 0;
            b.frequency = 0.0f;
            b.period = 0.0f;
            EffaceBuffer(b);
            outputFilled_[t][v] = 0;
        }
        outputUsers_[t] = 0;
    }
    // All input slots and remembered portamento cables start empty, so no slot keeps a pointer
    // from an earlier layout.
    for (auto& row : slots_)
        for (BufferAudio*& s : row)
            s = nullptr;
    for (BufferAudio*& s : portamentoCable_)
        s = nullptr;
}

BufferAudio* CVyr7391::GetAdrOutput(long type, long voice)
{
    // Null is returned for an unknown type or before the output memory exists, and then no user is
    // counted.
    if (type < 0 || type >= kEngineOutputTypes || outputMemory_ == nullptr)
        return nullptr;
    ++outputUsers_[type];
    return &outputDesc_[type][OutputIsPerVoice(type) ? Voix(voice) : 0];
}

void CVyr7391::LibereAdrOutput(long type, long voice)
{
    (void)voice;
    if (type < 0 || type >= kEngineOutputTypes)
        return;
    // The count stops at zero; voice is ignored because users are counted per type.
    if (outputUsers_[type] > 0)
        --outputUsers_[type];
}

void CVyr7391::SetAdrBufferInput(long type, BufferAudio* source, long voice)
{
    if (type < 0 || type >= kEngineSlots)
        return;
    const long v = Voix(voice);
    slots_[type][v] = source;
    // Both cables feed the portamento slot, so the portamento cable is kept apart in
    // portamentoCable_. Trace: 75 gets P, so slot = P and cable = P; then 76 gets L, so slot = L;
    // when 76 is released, the slot goes back to P.
    if (type == kSlotLatch)
        slots_[kSlotPortamento][v] = source;  // the latch cable also controls portamento
    else if (type == kSlotPortamento)
        portamentoCable_[v] = source;
}

void CVyr7391::LibereAdrInput(long type, long voice)
{
    if (type < 0 || type >= kEngineSlots)
        return;
    const long v = Voix(voice);
    slots_[type][v] = nullptr;
    if (type == kSlotLatch)
    {
        // Input 75 keeps its own cable when the latch cable goes.
        slots_[kSlotPortamento][v] = portamentoCable_[v];
    }
    else if (type == kSlotPortamento)
    {
        // When input 75 goes, the portamento slot falls back to whatever latch cable is still
        // connected, or null.
        portamentoCable_[v] = nullptr;
        slots_[kSlotPortamento][v] = slots_[kSlotLatch][v];
    }
}

BufferAudio* CVyr7391::RechercheAdresseSortie(long output, long voice)
{
    // Outputs 0..14 are three oscillators with five jacks each: output 7 is osc_[1], jack 2, type
    // 3.
    if (output >= 0 && output <= 14)
        return osc_[output / 5].GetAdrOutput(kOscOutputTypes[output % 5], voice);
    // Outputs 31..34 are mixer channels 0, 2, 4 and 6: output 33 gives channel 4.
    if (output >= 31 && output <= 34)
        return mixe_.GetAdrOutput((output - 31) * 2, voice);
    // Outputs 35..38 are one tracking module each, always its type 3.
    if (output >= 35 && output <= 38)
        return tracking_[output - 35].GetAdrOutput(3, voice);
    if (output >= 44 && output <= 53)
        return sequenceur_.GetAdrOutput(kSeqOutputTypes[output - 44], voice);
    // The engine's own outputs are checked before the module switch; an unknown identifier ends as
    // null.
    const long engineType = TypeSortieMoteur(output);
    if (engineType >= 0)
        return GetAdrOutput(engineType, voice);
    switch (output)
    {
    case 15:
        return filtre_.GetAdrOutput(voice);
    case 16:
        return adsr_.GetAdrOutput(80, voice);
    case 17:
        return ar_.GetAdrOutput(80, voice);
    case 18:
        return vca_.GetAdrOutput(2, voice);
    case 23:
        return diffusion_.GetAdrOutput(2, voice);
    case 25:
        return suiveur_.GetAdrOutput(3, voice);
    case 26:
        return ringMod_.GetAdrOutput(voice);
    case 27:
        return noise_.GetAdrOutput(voice);
    case 28:
        return sample_.GetAdrOutput(5, voice);
    case 29:
        return sample_.GetAdrOutput(4, voice);
    case 30:
        return switch_.GetAdrOutput(4, voice);
    case 39:
        return lfo_.GetAdrOutput(65, voice);
    case 40:
        return lfo_.GetAdrOutput(67, voice);
    case 41:
        return lfo_.GetAdrOutput(66, voice);
    case 42:
        return lfo_.GetAdrOutput(70, voice);
    case 43:
        return lfo_.GetAdrOutput(69, voice);
    default:
        return nullptr;
    }
}

void CVyr7391::LibereAdresseSortie(long output, long voice)
{
    // Each release must reach the same module and type as the lookup that counted it, so this
    // mapping has to stay identical to RechercheAdresseSortie's.
    if (output >= 0 && output <= 14)
        return osc_[output / 5].LibereAdrOutput(kOscOutputTypes[output % 5], voice);
    if (output >= 31 && output <= 34)
        return mixe_.LibereAdrOutput((output - 31) * 2, voice);
    if (output >= 35 && output <= 38)
        return tracking_[output - 35].LibereAdrOutput(3, voice);
    if (output >= 44 && output <= 53)
        return sequenceur_.LibereAdrOutput(kSeqOutputTypes[output - 44], voice);
    const long engineType = TypeSortieMoteur(output);
    if (engineType >= 0)
        return LibereAdrOutput(engineType, voice);
    switch (output)
    {
    case 15:
        return filtre_.LibereAdrOutput(voice);
    case 16:
        return adsr_.LibereAdrOutput(80, voice);
    case 17:
        return ar_.LibereAdrOutput(80, voice);
    case 18:
        return vca_.LibereAdrOutput(2, voice);
    case 23:
        return diffusion_.LibereAdrOutput(2, voice);
    case 25:
        return suiveur_.LibereAdrOutput(3, voice);
    case 26:
        return ringMod_.LibereAdrOutput(voice);
    case 27:
        return noise_.LibereAdrOutput(voice);
    case 28:
        return sample_.LibereAdrOutput(5, voice);
    case 29:
        return sample_.LibereAdrOutput(4, voice);
    case 30:
        return switch_.LibereAdrOutput(4, voice);
    case 39:
        return lfo_.LibereAdrOutput(65, voice);
    case 40:
        return lfo_.LibereAdrOutput(67, voice);
    case 41:
        return lfo_.LibereAdrOutput(66, voice);
    case 42:
        return lfo_.LibereAdrOutput(70, voice);
    case 43:
        return lfo_.LibereAdrOutput(69, voice);
    default:
        return;
    }
}

void CVyr7391::InitAdresseEntree(long input, BufferAudio* source, long voice)
{
    // Inputs 0..17 are three oscillators with six jacks each: input 13 is osc_[2], jack 1, type
    // 10.
    if (input >= 0 && input <= 17)
        return osc_[input / 6].SetAdrBufferInput(kOscInputTypes[input % 6], source, voice);
    // Filter inputs 18..22 map to types 3..7, and 23..25 map to types 0..2.
    if (input >= 18 && input <= 22)
        return filtre_.SetAdrBufferInput(input - 15, source, voice);
    if (input >= 23 && input <= 25)
        return filtre_.SetAdrBufferInput(input - 23, source, voice);
    if (input >= 47 && input <= 54)
        return mixe_.SetAdrBufferInput(input - 47, source, voice);
    if (input >= 55 && input <= 58)
        return tracking_[input - 55].SetAdrBufferInput(1, source, voice);
    if (input >= 59 && input <= 68)
        return sequenceur_.SetAdrBufferInput(kSeqInputTypes[input - 59], source, voice);
    // Each of inputs 71..73 feeds a pair of mixer modulation channels: 72 feeds channels 2 and 3.
    if (input >= 71 && input <= 73)
    {
        const long first = (input - 71) * 2;
        mixe_.SetAdrBufferModulation(first, source, voice);
        mixe_.SetAdrBufferModulation(first + 1, source, voice);
        return;
    }
    const long slot = SlotEntree(input);
    if (slot >= 0)
        return SetAdrBufferInput(slot, source, voice);
    switch (input)
    {
    case 26:
        return adsr_.SetAdrBufferInput(source, voice);
    case 27:
        return ar_.SetAdrBufferInput(source, voice);
    case 28:
        return vca_.SetAdrBufferInput(0, source, voice);
    case 29:
        return vca_.SetAdrBufferInput(1, source, voice);
    case 30:
        return vca_.SetAdrBufferInput(3, source, voice);
    case 31:
        return vca_.SetAdrBufferInput(4, source, voice);
    case 39:
        return suiveur_.SetAdrBufferInput(1, source, voice);
    case 40:
        return ringMod_.SetAdrBufferInput(1, source, voice);
    case 41:
        return ringMod_.SetAdrBufferInput(2, source, voice);
    case 42:
        return sample_.SetAdrBufferInput(1, source, voice);
    case 43:
        return sample_.SetAdrBufferInput(2, source, voice);
    case 44:
        return switch_.SetAdrBufferInput(1, source, voice);
    case 45:
        return switch_.SetAdrBufferInput(2, source, voice);
    case 46:
        return switch_.SetAdrBufferInput(3, source, voice);
    case 70:
        return lfo_.SetAdrBufferInput(70, source, voice);
    case 74:
        // Input 74 feeds only modulation channel 6; unknown inputs are ignored.
        return mixe_.SetAdrBufferModulation(6, source, voice);
    default:
        return;
    }
}

void CVyr7391::LibereAdresseEntree(long input, long voice)
{
    // This mirrors InitAdresseEntree, so a release clears exactly the pointer that the connection
    // set.
    if (input >= 0 && input <= 17)
        return osc_[input / 6].LibereAdrInput(kOscInputTypes[input % 6], voice);
    if (input >= 18 && input <= 22)
        return filtre_.LibereAdrInput(input - 15, voice);
    if (input >= 23 && input <= 25)
        return filtre_.LibereAdrInput(input - 23, voice);
    if (input >= 47 && input <= 54)
        return mixe_.LibereAdrInput(input - 47, voice);
    if (input >= 55 && input <= 58)
        return tracking_[input - 55].LibereAdrInput(1, voice);
    if (input >= 59 && input <= 68)
        return sequenceur_.LibereAdrInput(kSeqInputTypes[input - 59], voice);
    if (input >= 71 && input <= 73)
    {
        const long first = (input - 71) * 2;
        mixe_.LibereAdrMod(first, voice);
        mixe_.LibereAdrMod(first + 1, voice);
        return;
    }
    const long slot = SlotEntree(input);
    if (slot >= 0)
        return LibereAdrInput(slot, voice);
    switch (input)
    {
    case 26:
        return adsr_.LibereAdrInput(voice);
    case 27:
        return ar_.LibereAdrInput(voice);
    case 28:
        return vca_.LibereAdrInput(0, voice);
    case 29:
        return vca_.LibereAdrInput(1, voice);
    case 30:
        return vca_.LibereAdrInput(3, voice);
    case 31:
        return vca_.LibereAdrInput(4, voice);
    case 39:
        return suiveur_.LibereAdrInput(1, voice);
    case 40:
        return ringMod_.LibereAdrInput(1, voice);
    case 41:
        return ringMod_.LibereAdrInput(2, voice);
    case 42:
        return sample_.LibereAdrInput(1, voice);
    case 43:
        return sample_.LibereAdrInput(2, voice);
    case 44:
        return switch_.LibereAdrInput(1, voice);
    case 45:
        return switch_.LibereAdrInput(2, voice);
    case 46:
        return switch_.LibereAdrInput(3, voice);
    case 70:
        return lfo_.LibereAdrInput(70, voice);
    case 74:
        return mixe_.LibereAdrMod(6, voice);
    default:
        return;
    }
}

long CVyr7391::ValideConnection(long output, long input)
{
    // Identifiers come from chunks, patch files and automation: anything out
    // of range is refused before it can reach a table or a module.
    if (output < 0 || output >= kOutputIds || input < 0 || input >= kInputIds || initialised_ == 0)
        return 0;
    // An input takes one cable, and the table holds -1 when it is empty; repatching needs
    // LibereConnectionEntree first. The result is 0 whether the connection is made or refused, and
    // RetourneConnectionEntree tells which.
    if (connectionTable_[input].load(std::memory_order_relaxed) >= 0)
        return 0;
    connectionTable_[input].store(output, std::memory_order_relaxed);
    // Each voice looks up the output again, so one connection counts kMaxVoices users on that
    // output; the release at the end of LibereConnectionEntree drops the same number.
    for (long v = 0; v < kMaxVoices; ++v)
        InitAdresseEntree(input, RechercheAdresseSortie(output, v), v);
    return 0;
}

void CVyr7391::LibereConnectionEntree(long input)
{
    // An out-of-range input or one with no cable is ignored.
    if (input < 0 || input >= kInputIds || connectionTable_[input].load(std::memory_order_relaxed) < 0)
        return;
    const long output = connectionTable_[input].load(std::memory_order_relaxed);
    connectionTable_[input].store(-1, std::memory_order_relaxed);
    // Inputs are cleared before the output users are dropped, so no input still points at a buffer
    // once its count goes down.
    for (long v = 0; v < kMaxVoices; ++v)
        LibereAdresseEntree(input, v);
    for (long v = 0; v < kMaxVoices; ++v)
        LibereAdresseSortie(output, v);
}

long CVyr7391::RetourneConnectionEntree(long input) const
{
    // The result is the connected output's identifier, or -1 for an empty or out-of-range input.
    if (input < 0 || input >= kInputIds)
        return -1;
    return connectionTable_[input].load(std::memory_order_relaxed);
}
