#include "CRingMod.h"

long CRingMod::OutputIndex(long type) const
{
    return type == 0 ? 0 : -1;
}

long CRingMod::Init(ParamRingMod* record, long initCode, float sampleRate)
{
    voiceCount_ = 1;
    if (initCode == 35)
        voiceCount_ = record->voiceCount < vyr::kMaxVoices ? record->voiceCount : vyr::kMaxVoices;
    if (voiceCount_ < 1)
        voiceCount_ = 1;
    sampleRate_ = static_cast<float>(sampleRate);
    users_ = 0;
    for (long& u : outputUsers_)
        u = 0;
    for (long& s : voiceState_)
        s = vyr::kVoiceIdle;
    if (!sorties_.Alloue(1, 0, 0))
        return 1;
    return 0;
}

void CRingMod::Fin()
{
    sorties_.Libere();
    users_ = 0;
}

void CRingMod::ChgtFreq(float sampleRate)
{
    sampleRate_ = sampleRate;
}

long CRingMod::Parametrage(ParamRingMod* record, long code)
{
    switch (code)
    {
    case 35:
    {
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
    case 36:
        voiceState_[Borne(record->voice, voiceCount_)] = record->voiceState;
        break;
    default:
        break;
    }
    return 0;
}

void CRingMod::GestionRingMod()
{
    // Silent: the output buffers stay zero.
}

BufferAudio* CRingMod::GetAdrOutput(long voice)
{
    const long o = OutputIndex(0);
    if (o < 0)
        return nullptr;
    ++outputUsers_[o];
    ++users_;
    return sorties_.Descripteur(o, Borne(voice, vyr::kMaxVoices));
}

void CRingMod::LibereAdrOutput(long voice)
{
    (void)voice;
    const long o = OutputIndex(0);
    if (o < 0)
        return;
    if (outputUsers_[o] > 0)
        --outputUsers_[o];
    if (users_ > 0)
        --users_;
}

void CRingMod::SetAdrBufferInput(long type, BufferAudio* source, long voice)
{
    switch (type)
    {
    case 1: inputs_[0][Borne(voice, vyr::kMaxVoices)] = source; break;
    case 2: inputs_[1][Borne(voice, vyr::kMaxVoices)] = source; break;
    default: break;
    }
}

void CRingMod::LibereAdrInput(long type, long voice)
{
    SetAdrBufferInput(type, nullptr, voice);
}

