/*
 * Keeps the connection bookkeeping of an eight-channel mixer. Init and Parametrage set the voice
 * count and the voice states, and Init asks the output bank for eight outputs. The Get and Libere
 * pairs count users per output and store input and modulation pointers in per-voice tables. users_
 * is the total of unreleased GetAdrOutput calls and drives OnOff, so each GetAdrOutput needs one
 * LibereAdrOutput on the same channel.
 */
#include "CSuperMixe.h"

long CSuperMixe::OutputIndex(long type) const
{
    return type >= 0 && type < 8 ? type : -1;
}

long CSuperMixe::Init(ParamSuperMixe* record, long initCode, long sampleRate)
{
    // Only init code 116 reads the record's voice count; any other code leaves one voice. A count
    // above kMaxVoices is capped, and zero or negative becomes 1.
    voiceCount_ = 1;
    if (initCode == 116)
        voiceCount_ = record->voiceCount < vyr::kMaxVoices ? record->voiceCount : vyr::kMaxVoices;
    if (voiceCount_ < 1)
        voiceCount_ = 1;
    sampleRate_ = static_cast<float>(sampleRate);
    users_ = 0;
    for (long& u : outputUsers_)
        u = 0;
    for (long& s : voiceState_)
        s = vyr::kVoiceIdle;
    // A failed allocation returns 1, after the counters and voice states have already been reset.
    if (!sorties_.Alloue(8, 0, 0))
        return 1;
    return 0;
}

void CSuperMixe::Fin()
{
    sorties_.Libere();
    users_ = 0;
}

void CSuperMixe::ChgtFreq(float sampleRate)
{
    sampleRate_ = sampleRate;
}

long CSuperMixe::Parametrage(ParamSuperMixe* record, long code)
{
    switch (code)
    {
    case 116:
    {
        // Shrinking, e.g. from 8 voices to 4, idles voices 4 to 7 and clears their outputs;
        // growing leaves the added voices as they were.
        long count = record->voiceCount < vyr::kMaxVoices ? record->voiceCount : vyr::kMaxVoices;
        if (count < 1)
            count = 1;
        for (long v = count; v < voiceCount_; ++v)
        {
            voiceState_[v] = vyr::kVoiceIdle;
            sorties_.EffaceVoix(v);
        }
        voiceCount_ = count;
        break;
    }
    case 118:
        // The voice is clamped to the active count: voice 10 with 4 voices sets voice 3.
        voiceState_[Borne(record->voice, voiceCount_)] = record->voiceState;
        break;
    default:
        break;
    }
    return 0;
}

void CSuperMixe::GestionSuperMixe()
{
    // Silent: the output buffers stay zero.
}

BufferAudio* CSuperMixe::GetAdrOutput(long channel, long voice)
{
    const long o = OutputIndex(channel < 0 ? 0 : (channel > 7 ? 7 : channel));
    if (o < 0)
        return nullptr;
    ++outputUsers_[o];
    ++users_;
    // The voice is clamped to kMaxVoices, not to the active count, so every voice up to
    // kMaxVoices-1 gets its own descriptor.
    return sorties_.Descripteur(o, Borne(voice, vyr::kMaxVoices));
}

void CSuperMixe::LibereAdrOutput(long channel, long voice)
{
    (void)voice;
    const long o = OutputIndex(channel < 0 ? 0 : (channel > 7 ? 7 : channel));
    if (o < 0)
        return;
    // Counts stop at zero, so an unmatched release cannot make them negative; voice is ignored
    // because users are counted per output only.
    if (outputUsers_[o] > 0)
        --outputUsers_[o];
    if (users_ > 0)
        --users_;
}

void CSuperMixe::SetAdrBufferInput(long type, BufferAudio* source, long voice)
{
    // Types 0..7 pick the input row directly; any other type is ignored.
    switch (type)
    {
    case 0: inputs_[0][Borne(voice, vyr::kMaxVoices)] = source; break;
    case 1: inputs_[1][Borne(voice, vyr::kMaxVoices)] = source; break;
    case 2: inputs_[2][Borne(voice, vyr::kMaxVoices)] = source; break;
    case 3: inputs_[3][Borne(voice, vyr::kMaxVoices)] = source; break;
    case 4: inputs_[4][Borne(voice, vyr::kMaxVoices)] = source; break;
    case 5: inputs_[5][Borne(voice, vyr::kMaxVoices)] = source; break;
    case 6: inputs_[6][Borne(voice, vyr::kMaxVoices)] = source; break;
    case 7: inputs_[7][Borne(voice, vyr::kMaxVoices)] = source; break;
    default: break;
    }
}

void CSuperMixe::LibereAdrInput(long type, long voice)
{
    SetAdrBufferInput(type, nullptr, voice);
}

void CSuperMixe::SetAdrBufferModulation(long channel, BufferAudio* source, long voice)
{
    // Unlike inputs, an out-of-range channel is clamped, not ignored: channel 9 writes channel 7.
    modulations_[Borne(channel, 8)][Borne(voice, vyr::kMaxVoices)] = source;
}

void CSuperMixe::LibereAdrMod(long channel, long voice)
{
    SetAdrBufferModulation(channel, nullptr, voice);
}

