/*
 * Keeps the connection bookkeeping of a tracking module with one input and one output. Init code
 * 36 takes the voice count, and Parametrage codes 36 and 38 change the count or one voice's state.
 * Output type 3 and input type 1 are its only jacks. Each GetAdrOutput raises the output's user
 * count and users_, which OnOff reports until the matching LibereAdrOutput.
 */
#include "CTracking.h"

long CTracking::OutputIndex(long type) const
{
    // Output type 3 is index 0; other types get -1, so their lookups return null and their
    // releases are skipped.
    switch (type)
    {
    case 3: return 0;
    default: return -1;
    }
}

long CTracking::Init(ParamTracking* record, long initCode, long sampleRate)
{
    voiceCount_ = 1;
    if (initCode == 36)
        voiceCount_ = record->voiceCount < vyr::kMaxVoices ? record->voiceCount : vyr::kMaxVoices;
    if (voiceCount_ < 1)
        voiceCount_ = 1;
    sampleRate_ = static_cast<float>(sampleRate);
    users_ = 0;
    for (long& u : outputUsers_)
        u = 0;
    for (long& s : voiceState_)
        s = vyr::kVoiceIdle;
    // If the bank cannot allocate the output, Init returns 1.
    if (!sorties_.Alloue(1, 1, 0))
        return 1;
    return 0;
}

void CTracking::Fin()
{
    sorties_.Libere();
    users_ = 0;
}

void CTracking::ChgtFreq(float sampleRate)
{
    sampleRate_ = sampleRate;
}

long CTracking::Parametrage(ParamTracking* record, long code)
{
    switch (code)
    {
    case 36:
    {
        long count = record->voiceCount < vyr::kMaxVoices ? record->voiceCount : vyr::kMaxVoices;
        if (count < 1)
            count = 1;
        // A smaller count idles the dropped voices and clears their outputs: going from 5 to 3
        // resets voices 3 and 4.
        for (long v = count; v < voiceCount_; ++v)
        {
            voiceState_[v] = vyr::kVoiceIdle;
            sorties_.EffaceVoix(v);
        }
        voiceCount_ = count;
        break;
    }
    case 38:
        // The voice is clamped to the active count.
        voiceState_[Borne(record->voice, voiceCount_)] = record->voiceState;
        break;
    default:
        break;
    }
    return 0;
}

void CTracking::GestionTracking()
{
    // Silent: the output buffers stay zero.
}

BufferAudio* CTracking::GetAdrOutput(long type, long voice)
{
    const long o = OutputIndex(type);
    if (o < 0)
        return nullptr;
    ++outputUsers_[o];
    ++users_;
    // The voice is clamped to kMaxVoices-1, so voices above the active count still get a
    // descriptor.
    return sorties_.Descripteur(o, Borne(voice, vyr::kMaxVoices));
}

void CTracking::LibereAdrOutput(long type, long voice)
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

void CTracking::SetAdrBufferInput(long type, BufferAudio* source, long voice)
{
    switch (type)
    {
    // Only input type 1 is stored; LibereAdrInput goes through here too, so releasing any other
    // type does nothing.
    case 1: inputs_[0][Borne(voice, vyr::kMaxVoices)] = source; break;
    default: break;
    }
}

void CTracking::LibereAdrInput(long type, long voice)
{
    SetAdrBufferInput(type, nullptr, voice);
}

void CTracking::SetCourbe(float* points, long count)
{
    (void)points;
    (void)count;
}

