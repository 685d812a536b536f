// Jacks: the two identifier spaces, the connection table and the engine's own
// outputs and input slots.
#include "CVyr7391.h"

#include "JackIds.h"
#include "MoteurInterne.h"

using namespace vyr;

namespace {

// Oscillator output types in jack order: sine, saw, triangle, square, sync.
constexpr long kOscOutputTypes[5] = {4, 1, 3, 2, 16};
// Oscillator input types in jack order: FM 1..4, pulse-width modulation, sync.
constexpr long kOscInputTypes[6] = {9, 10, 11, 12, 14, 16};
// Sequencer output types for outputs kJackOutSeqFirst..kJackOutSeqLast.
constexpr long kSeqOutputTypes[10] = {53, 54, 55, 56, 52, 57, 50, 51, 48, 49};
// Sequencer input types for inputs kJackInSeqFirst..kJackInSeqLast.
constexpr long kSeqInputTypes[10] = {39, 36, 35, 37, 38, 34, 33, 32, 40, 41};
// The filter's input type of audio input 1 (types 0..2 are its FM inputs).
constexpr long kFilterAudioType = 3;
// Engine output type of outputs kJackOutKeyboard1..kJackOutFoot.
constexpr long kKeyboardOutputTypes[9] = {kOutKeyboard1,  kOutKeyboard4, kOutTrigger, kOutGate, kOutVelocity,
                                          kOutAftertouch, kOutWheel,     kOutBend,    kOutFoot};

// Engine slot of an input identifier, or -1.
long SlotEntree(long input)
{
    // Engine-owned inputs map to a slot here. For any other input, -1 sends the caller on to the
    // module switches.
    switch (input)
    {
    case kJackInMixerPan:
        return kSlotPan;
    case kJackInMixer1:
        return kSlotMixerA;
    case kJackInMixer2:
        return kSlotMixerB;
    case kJackInMixerLeft:
        return kSlotLeft;
    case kJackInMixerRight:
        return kSlotRight;
    case kJackInVibrato:
        return kSlotPitchMod;
    case kJackInReverb:
        return kSlotReverb;
    case kJackInRepeatClock:
        return kSlotClock;
    case kJackInPortamento:
        return kSlotPortamento;
    case kJackInLatch:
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
    case kJackOutMixerA:
        return kOutMixerA;
    case kJackOutMixerB:
        return kOutMixerB;
    case kJackOutRight:
        return kOutRight;
    case kJackOutLeft:
        return kOutLeft;
    case kJackOutExternal:
        return kOutExternal;
    default:
        break;
    }
    // This lookup relies on kJackOutKeyboard1..kJackOutFoot being nine contiguous identifiers in
    // the same order as kKeyboardOutputTypes.
    if (output >= kJackOutKeyboard1 && output <= kJackOutFoot)
        return kKeyboardOutputTypes[output - kJackOutKeyboard1];
    return -1;
}

}  // namespace

// Per-voice outputs get one buffer per voice. Every other type is read from the voice 0 buffer, as
// GetAdrOutput picks.
bool CVyr7391::OutputIsPerVoice(long type) const
{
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

// Lays out outputMemory_ as kEngineOutputTypes × kMaxVoices buffers, each kBufferLength long. data
// points kHistoryLength into its buffer, so the history is at negative indices. For example, type
// 2 of voice 3 starts at (2 * kMaxVoices + 3) * kBufferLength + kHistoryLength.
void CVyr7391::DecritSorties()
{
    for (long t = 0; t < kEngineOutputTypes; ++t)
    {
        // The control-rate test depends on the order of the output types: everything up to
        // kOutBend, plus kOutFoot.
        const bool control = t <= kOutBend || t == kOutFoot;
        const bool perVoice = OutputIsPerVoice(t);
        for (long v = 0; v < kMaxVoices; ++v)
        {
            BufferAudio& b = outputDesc_[t][v];
            b.controlRate = control ? 1 : 0;
            b.sharedByVoices = perVoice ? 0 : 1;
            b.data = outputMemory_.get() + (t * kMaxVoices + v) * kBufferLength + kHistoryLength;
            b.historyLength = kHistoryLength;
            b.blockLength = kBlockLength;
            b.positions = nullptr;
            b.kind = 0;
            b.frequency = 0.0f;
            b.period = 0.0f;
            EffaceBuffer(b);
            outputFilled_[t][v] = 0;
            constantes_[t][v] = Constante{};
        }
        outputUsers_[t] = 0;
    }
    // All input slots and remembered portamento cables start disconnected.
    for (auto& row : slots_)
        for (BufferAudio*& s : row)
            s = nullptr;
    for (BufferAudio*& s : portamentoCable_)
        s = nullptr;
}

BufferAudio* CVyr7391::GetAdrOutput(long type, long voice)
{
    if (type < 0 || type >= kEngineOutputTypes || outputMemory_ == nullptr)
        return nullptr;
    // Each call adds a reader, even for a shared type, and LibereAdrOutput must take it back.
    // ValideConnection makes one call per voice, so a single connection counts kMaxVoices readers.
    ++outputUsers_[type];
    const long v = OutputIsPerVoice(type) ? Voix(voice) : 0;
    // Unread, the output was only recorded: written out for its new reader.
    if (EcritureDifferee(type))
        EcritConstante(type, v);
    return &outputDesc_[type][v];
}

// Readers are counted per type, so the voice plays no part, and the count never drops below zero.
void CVyr7391::LibereAdrOutput(long type, long voice)
{
    (void)voice;
    if (type < 0 || type >= kEngineOutputTypes)
        return;
    if (outputUsers_[type] > 0)
        --outputUsers_[type];
}

// The latch cable is copied into the portamento slot as well. The portamento's own cable is kept
// in portamentoCable_, so it can be put back when the latch cable goes.
void CVyr7391::SetAdrBufferInput(long type, BufferAudio* source, long voice)
{
    if (type < 0 || type >= kEngineSlots)
        return;
    const long v = Voix(voice);
    slots_[type][v] = source;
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
        // The portamento input keeps its own cable when the latch cable goes.
        slots_[kSlotPortamento][v] = portamentoCable_[v];
    }
    else if (type == kSlotPortamento)
    {
        portamentoCable_[v] = nullptr;
        // Without its own cable, portamento falls back to the latch cable, or to none if there is
        // no latch cable either.
        slots_[kSlotPortamento][v] = slots_[kSlotLatch][v];
    }
}

BufferAudio* CVyr7391::RechercheAdresseSortie(long output, long voice)
{
    // The index arithmetic treats oscillator n's outputs as numbered n * kOscOutputStride plus
    // their jack order; output kOscOutputStride + 1, for example, gives oscillator 1's saw.
    if (output >= kJackOutOsc1Sine && output <= kJackOutOscLast)
        return osc_[output / kOscOutputStride].GetAdrOutput(kOscOutputTypes[output % kOscOutputStride], voice);
    // Each output uses the even mixer types: Vp1 gives 0 and Vp3 gives 4.
    if (output >= kJackOutVp1 && output <= kJackOutVp4)
        return mixe_.GetAdrOutput((output - kJackOutVp1) * 2, voice);
    if (output >= kJackOutTrack1 && output <= kJackOutTrack4)
        return tracking_[output - kJackOutTrack1].GetAdrOutput(3, voice);
    if (output >= kJackOutSeqFirst && output <= kJackOutSeqLast)
        return sequenceur_.GetAdrOutput(kSeqOutputTypes[output - kJackOutSeqFirst], voice);
    // The engine's own outputs are checked only after the module ranges, and the named module
    // outputs after those.
    const long engineType = TypeSortieMoteur(output);
    if (engineType >= 0)
        return GetAdrOutput(engineType, voice);
    switch (output)
    {
    case kJackOutFilter:
        return filtre_.GetAdrOutput(voice);
    case kJackOutAdsr:
        return adsr_.GetAdrOutput(80, voice);
    case kJackOutAr:
        return ar_.GetAdrOutput(80, voice);
    case kJackOutVca:
        return vca_.GetAdrOutput(2, voice);
    case kJackOutReverb:
        return diffusion_.GetAdrOutput(2, voice);
    case kJackOutFollower:
        return suiveur_.GetAdrOutput(3, voice);
    case kJackOutRingMod:
        return ringMod_.GetAdrOutput(voice);
    case kJackOutNoise:
        return noise_.GetAdrOutput(voice);
    case kJackOutSampleHoldClock:
        return sample_.GetAdrOutput(5, voice);
    case kJackOutSampleHoldValue:
        return sample_.GetAdrOutput(4, voice);
    case kJackOutSwitch:
        return switch_.GetAdrOutput(4, voice);
    case kJackOutLfoSine:
        return lfo_.GetAdrOutput(65, voice);
    case kJackOutLfoSaw:
        return lfo_.GetAdrOutput(67, voice);
    case kJackOutLfoSquare:
        return lfo_.GetAdrOutput(66, voice);
    case kJackOutLfoSharedSquare:
        return lfo_.GetAdrOutput(70, voice);
    case kJackOutLfoTriangle:
        return lfo_.GetAdrOutput(69, voice);
    default:
        return nullptr;
    }
}

void CVyr7391::LibereAdresseSortie(long output, long voice)
{
    // Follows the same path as RechercheAdresseSortie, so each release reaches the same module and
    // type that counted the reader.
    if (output >= kJackOutOsc1Sine && output <= kJackOutOscLast)
        return osc_[output / kOscOutputStride].LibereAdrOutput(kOscOutputTypes[output % kOscOutputStride], voice);
    if (output >= kJackOutVp1 && output <= kJackOutVp4)
        return mixe_.LibereAdrOutput((output - kJackOutVp1) * 2, voice);
    if (output >= kJackOutTrack1 && output <= kJackOutTrack4)
        return tracking_[output - kJackOutTrack1].LibereAdrOutput(3, voice);
    if (output >= kJackOutSeqFirst && output <= kJackOutSeqLast)
        return sequenceur_.LibereAdrOutput(kSeqOutputTypes[output - kJackOutSeqFirst], voice);
    const long engineType = TypeSortieMoteur(output);
    if (engineType >= 0)
        return LibereAdrOutput(engineType, voice);
    switch (output)
    {
    case kJackOutFilter:
        return filtre_.LibereAdrOutput(voice);
    case kJackOutAdsr:
        return adsr_.LibereAdrOutput(80, voice);
    case kJackOutAr:
        return ar_.LibereAdrOutput(80, voice);
    case kJackOutVca:
        return vca_.LibereAdrOutput(2, voice);
    case kJackOutReverb:
        return diffusion_.LibereAdrOutput(2, voice);
    case kJackOutFollower:
        return suiveur_.LibereAdrOutput(3, voice);
    case kJackOutRingMod:
        return ringMod_.LibereAdrOutput(voice);
    case kJackOutNoise:
        return noise_.LibereAdrOutput(voice);
    case kJackOutSampleHoldClock:
        return sample_.LibereAdrOutput(5, voice);
    case kJackOutSampleHoldValue:
        return sample_.LibereAdrOutput(4, voice);
    case kJackOutSwitch:
        return switch_.LibereAdrOutput(4, voice);
    case kJackOutLfoSine:
        return lfo_.LibereAdrOutput(65, voice);
    case kJackOutLfoSaw:
        return lfo_.LibereAdrOutput(67, voice);
    case kJackOutLfoSquare:
        return lfo_.LibereAdrOutput(66, voice);
    case kJackOutLfoSharedSquare:
        return lfo_.LibereAdrOutput(70, voice);
    case kJackOutLfoTriangle:
        return lfo_.LibereAdrOutput(69, voice);
    default:
        return;
    }
}

void CVyr7391::InitAdresseEntree(long input, BufferAudio* source, long voice)
{
    // As with the outputs, oscillator n's inputs are numbered n * kOscInputStride plus their jack
    // order.
    if (input >= kJackInOsc1Fm1 && input <= kJackInOscLast)
        return osc_[input / kOscInputStride].SetAdrBufferInput(kOscInputTypes[input % kOscInputStride], source, voice);
    // Audio inputs 1..5 map to filter types 3..7, after the three modulation types 0..2.
    if (input >= kJackInFilterAudio1 && input <= kJackInFilterAudio5)
        return filtre_.SetAdrBufferInput(input - kJackInFilterAudio1 + kFilterAudioType, source, voice);
    if (input >= kJackInFilterMod1 && input <= kJackInFilterMod3)
        return filtre_.SetAdrBufferInput(input - kJackInFilterMod1, source, voice);
    if (input >= kJackInVp1 && input <= kJackInVp8)
        return mixe_.SetAdrBufferInput(input - kJackInVp1, source, voice);
    if (input >= kJackInTrack1 && input <= kJackInTrack4)
        return tracking_[input - kJackInTrack1].SetAdrBufferInput(1, source, voice);
    if (input >= kJackInSeqFirst && input <= kJackInSeqLast)
        return sequenceur_.SetAdrBufferInput(kSeqInputTypes[input - kJackInSeqFirst], source, voice);
    // Each of these inputs drives two adjacent modulation indices, so VpAm2 feeds 2 and 3; VpAm4
    // below feeds index 6 alone.
    if (input >= kJackInVpAm1 && input <= kJackInVpAm3)
    {
        const long first = (input - kJackInVpAm1) * 2;
        mixe_.SetAdrBufferModulation(first, source, voice);
        mixe_.SetAdrBufferModulation(first + 1, source, voice);
        return;
    }
    const long slot = SlotEntree(input);
    if (slot >= 0)
        return SetAdrBufferInput(slot, source, voice);
    switch (input)
    {
    case kJackInAdsrTrigger:
        return adsr_.SetAdrBufferInput(source, voice);
    case kJackInArTrigger:
        return ar_.SetAdrBufferInput(source, voice);
    case kJackInVca1:
        return vca_.SetAdrBufferInput(0, source, voice);
    case kJackInVca2:
        return vca_.SetAdrBufferInput(1, source, voice);
    case kJackInVca3:
        return vca_.SetAdrBufferInput(3, source, voice);
    case kJackInVca4:
        return vca_.SetAdrBufferInput(4, source, voice);
    case kJackInFollower:
        return suiveur_.SetAdrBufferInput(1, source, voice);
    case kJackInRingMod1:
        return ringMod_.SetAdrBufferInput(1, source, voice);
    case kJackInRingMod2:
        return ringMod_.SetAdrBufferInput(2, source, voice);
    case kJackInSampleHold:
        return sample_.SetAdrBufferInput(1, source, voice);
    case kJackInSampleHoldClock:
        return sample_.SetAdrBufferInput(2, source, voice);
    case kJackInSwitchA:
        return switch_.SetAdrBufferInput(1, source, voice);
    case kJackInSwitchB:
        return switch_.SetAdrBufferInput(2, source, voice);
    case kJackInSwitchOut:
        return switch_.SetAdrBufferInput(3, source, voice);
    case kJackInLfoAmplitude:
        return lfo_.SetAdrBufferInput(70, source, voice);
    case kJackInVpAm4:
        return mixe_.SetAdrBufferModulation(6, source, voice);
    default:
        return;
    }
}

void CVyr7391::LibereAdresseEntree(long input, long voice)
{
    // Mirrors InitAdresseEntree, so each input is detached from the exact slot it was attached to.
    if (input >= kJackInOsc1Fm1 && input <= kJackInOscLast)
        return osc_[input / kOscInputStride].LibereAdrInput(kOscInputTypes[input % kOscInputStride], voice);
    if (input >= kJackInFilterAudio1 && input <= kJackInFilterAudio5)
        return filtre_.LibereAdrInput(input - kJackInFilterAudio1 + kFilterAudioType, voice);
    if (input >= kJackInFilterMod1 && input <= kJackInFilterMod3)
        return filtre_.LibereAdrInput(input - kJackInFilterMod1, voice);
    if (input >= kJackInVp1 && input <= kJackInVp8)
        return mixe_.LibereAdrInput(input - kJackInVp1, voice);
    if (input >= kJackInTrack1 && input <= kJackInTrack4)
        return tracking_[input - kJackInTrack1].LibereAdrInput(1, voice);
    if (input >= kJackInSeqFirst && input <= kJackInSeqLast)
        return sequenceur_.LibereAdrInput(kSeqInputTypes[input - kJackInSeqFirst], voice);
    if (input >= kJackInVpAm1 && input <= kJackInVpAm3)
    {
        const long first = (input - kJackInVpAm1) * 2;
        mixe_.LibereAdrMod(first, voice);
        mixe_.LibereAdrMod(first + 1, voice);
        return;
    }
    const long slot = SlotEntree(input);
    if (slot >= 0)
        return LibereAdrInput(slot, voice);
    switch (input)
    {
    case kJackInAdsrTrigger:
        return adsr_.LibereAdrInput(voice);
    case kJackInArTrigger:
        return ar_.LibereAdrInput(voice);
    case kJackInVca1:
        return vca_.LibereAdrInput(0, voice);
    case kJackInVca2:
        return vca_.LibereAdrInput(1, voice);
    case kJackInVca3:
        return vca_.LibereAdrInput(3, voice);
    case kJackInVca4:
        return vca_.LibereAdrInput(4, voice);
    case kJackInFollower:
        return suiveur_.LibereAdrInput(1, voice);
    case kJackInRingMod1:
        return ringMod_.LibereAdrInput(1, voice);
    case kJackInRingMod2:
        return ringMod_.LibereAdrInput(2, voice);
    case kJackInSampleHold:
        return sample_.LibereAdrInput(1, voice);
    case kJackInSampleHoldClock:
        return sample_.LibereAdrInput(2, voice);
    case kJackInSwitchA:
        return switch_.LibereAdrInput(1, voice);
    case kJackInSwitchB:
        return switch_.LibereAdrInput(2, voice);
    case kJackInSwitchOut:
        return switch_.LibereAdrInput(3, voice);
    case kJackInLfoAmplitude:
        return lfo_.LibereAdrInput(70, voice);
    case kJackInVpAm4:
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
    // An input takes only one cable, while an output may feed many inputs. A refused request also
    // returns 0.
    if (connectionTable_[input].load(std::memory_order_relaxed) >= 0)
        return 0;
    // The table entry is stored before the wiring, and each voice then gets its own output
    // address: its own buffer for per-voice outputs, the shared one otherwise.
    connectionTable_[input].store(output, std::memory_order_relaxed);
    for (long v = 0; v < kMaxVoices; ++v)
        InitAdresseEntree(input, RechercheAdresseSortie(output, v), v);
    return 0;
}

// An input with no cable returns at once. Otherwise the table entry is cleared, every voice's
// input is detached, and the output is released once per voice; that balances the kMaxVoices
// reader counts made when the cable was connected.
void CVyr7391::LibereConnectionEntree(long input)
{
    if (input < 0 || input >= kInputIds || connectionTable_[input].load(std::memory_order_relaxed) < 0)
        return;
    const long output = connectionTable_[input].load(std::memory_order_relaxed);
    connectionTable_[input].store(-1, std::memory_order_relaxed);
    for (long v = 0; v < kMaxVoices; ++v)
        LibereAdresseEntree(input, v);
    for (long v = 0; v < kMaxVoices; ++v)
        LibereAdresseSortie(output, v);
}

// Returns the output feeding the input, or -1 when the input is out of range or has no cable.
long CVyr7391::RetourneConnectionEntree(long input) const
{
    if (input < 0 || input >= kInputIds)
        return -1;
    return connectionTable_[input].load(std::memory_order_relaxed);
}
