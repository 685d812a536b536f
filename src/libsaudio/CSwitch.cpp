/*
 * Keeps the connection bookkeeping of a switch with three inputs and one output. Init code 52
 * takes the voice count and one output from the bank, and Parametrage changes the count or one
 * voice's state. The output and input calls count users and store per-voice source pointers, and
 * OnOff reports 1 while any GetAdrOutput is unreleased.
 */
#include "CSwitch.h"

long CSwitch::OutputIndex(long type) const
{
    // Only output type 4 exists, as index 0; any other type gets -1, so GetAdrOutput returns null
    // and the release does nothing.
    switch (type)
    {
    case 4: return 0;
    default: return -1;
    }
}

long CSwitch::Init(ParamSwitch* record, long initCode, long sampleRate)
{
    voiceCount_ = 1;
    if (initCode == 52)
        voiceCount_ = record->voiceCount < vyr::kMaxVoices ? record->voiceCount : vyr::kMaxVoices;
    if (voiceCount_ < 1)
        voiceCount_ = 1;
    sampleRate_ = static_cast<float>(sampleRate);
    users_ = 0;
    for (long& u : outputUsers_)
        u = 0;
    for (long& s : voiceState_)
        s = vyr::kVoiceIdle;
    // If the bank cannot allocate its one output, Init returns 1.
    if (!sorties_.Alloue(1, 0, 0))
        return 1;
    return 0;
}

void CSwitch::Fin()
{
    sorties_.Libere();
    users_ = 0;
}

void CSwitch::ChgtFreq(float sampleRate)
{
    sampleRate_ = sampleRate;
}

long CSwitch::Parametrage(ParamSwitch* record, long code)
{
    switch (code)
    {
    case 52:
    {
        long count = record->voiceCount < vyr::kMaxVoices ? record->voiceCount : vyr::kMaxVoices;
        if (count < 1)
            count = 1;
        // Voices dropped by a smaller count, e.g. going from 6 to 2, are idled and have their
        // outputs cleared (voices 2 to 5).
        for (long v = count; v < voiceCount_; ++v)
        {
            voiceState_[v] = vyr::kVoiceIdle;
            sorties_.EffaceVoix(v);
        }
        voiceCount_ = count;
        break;
    }
    case 54:
        // The voice is clamped to 0..voiceCount_-1.
        voiceState_[Borne(record->voice, voiceCount_)] = record->voiceState;
        break;
    default:
        break;
    }
    return 0;
}

void CSwitch::GestionSwitch()
{
    // Silent: the output buffers stay zero.
}

BufferAudio* CSwitch::GetAdrOutput(long type, long voice)
{
    const long o = OutputIndex(type);
    if (o < 0)
        return nullptr;
    ++outputUsers_[o];
    ++users_;
    // The voice is clamped to kMaxVoices-1, not to the active voice count.
    return sorties_.Descripteur(o, Borne(voice, vyr::kMaxVoices));
}

void CSwitch::LibereAdrOutput(long type, long voice)
{
    (void)voice;
    const long o = OutputIndex(type);
    if (o < 0)
        return;
    if (outputUsers_[o] > 0)
        --outputUsers_[o];
    if (users_ > 0)
        --users_;
}

void CSwitch::SetAdrBufferInput(long type, BufferAudio* source, long voice)
{
    // Input types 1..3 fill rows 0..2. Type 0 and any other type are ignored, and so are their
    // releases.
    switch (type)
    {
    case 1: inputs_[0][Borne(voice, vyr::kMaxVoices)] = source; break;
    case 2: inputs_[1][Borne(voice, vyr::kMaxVoices)] = source; break;
    case 3: inputs_[2][Borne(voice, vyr::kMaxVoices)] = source; break;
    default: break;
    }
}

void CSwitch::LibereAdrInput(long type, long voice)
{
    SetAdrBufferInput(type, nullptr, voice);
}

