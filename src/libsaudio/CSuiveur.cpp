/*
 * Keeps the output and input bookkeeping of a module with one output and one input per voice, plus
 * a state per voice. Init reads the voice count and allocates the output bank. Output readers are
 * counted for OnOff, and GestionSuiveur writes nothing.
 */
#include "CSuiveur.h"

// Only output type 3 exists, in bank 0; other types return −1.
long CSuiveur::OutputIndex(long type) const
{
    switch (type)
    {
    case 3: return 0;
    default: return -1;
    }
}

long CSuiveur::Init(ParamSuiveur* record, long initCode, long sampleRate)
{
    voiceCount_ = 1;
    // Only init code 36 reads the record's voice count, which is capped at kMaxVoices and raised
    // to 1 if lower.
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
    if (!sorties_.Alloue(1, 1, 0))
        return 1;
    return 0;
}

void CSuiveur::Fin()
{
    sorties_.Libere();
    users_ = 0;
}

void CSuiveur::ChgtFreq(float sampleRate)
{
    sampleRate_ = sampleRate;
}

long CSuiveur::Parametrage(ParamSuiveur* record, long code)
{
    switch (code)
    {
    case 36:
    {
        long count = record->voiceCount < vyr::kMaxVoices ? record->voiceCount : vyr::kMaxVoices;
        if (count < 1)
            count = 1;
        // Voices beyond the new count turn idle and have their outputs cleared.
        for (long v = count; v < voiceCount_; ++v)
        {
            voiceState_[v] = vyr::kVoiceIdle;
            sorties_.EffaceVoix(v);
        }
        voiceCount_ = count;
        break;
    }
    case 38:
        // The voice index is bounded to the current count, and the state is stored as given.
        voiceState_[Borne(record->voice, voiceCount_)] = record->voiceState;
        break;
    default:
        break;
    }
    return 0;
}

void CSuiveur::GestionSuiveur()
{
    // Silent: the output buffers stay zero.
}

BufferAudio* CSuiveur::GetAdrOutput(long type, long voice)
{
    const long o = OutputIndex(type);
    if (o < 0)
        return nullptr;
    ++outputUsers_[o];
    ++users_;
    // The voice is bounded by kMaxVoices, not by the current voice count.
    return sorties_.Descripteur(o, Borne(voice, vyr::kMaxVoices));
}

void CSuiveur::LibereAdrOutput(long type, long voice)
{
    (void)voice;
    const long o = OutputIndex(type);
    if (o < 0)
        return;
    // Neither counter goes below zero, so an extra release changes nothing.
    if (outputUsers_[o] > 0)
        --outputUsers_[o];
    if (users_ > 0)
        --users_;
}

void CSuiveur::SetAdrBufferInput(long type, BufferAudio* source, long voice)
{
    switch (type)
    {
    // Only input type 1 connects; LibereAdrInput goes through here with a null source.
    case 1: inputs_[0][Borne(voice, vyr::kMaxVoices)] = source; break;
    default: break;
    }
}

void CSuiveur::LibereAdrInput(long type, long voice)
{
    SetAdrBufferInput(type, nullptr, voice);
}

