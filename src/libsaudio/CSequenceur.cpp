/*
 * Keeps the output and input bookkeeping of a sequencer module with ten outputs and ten input
 * slots per voice. Init reads the voice count and allocates the ten output banks. GetAdrOutput and
 * LibereAdrOutput count readers per output and in total, and OnOff reports the total.
 * GestionSequenceur writes nothing to the outputs.
 */
#include "CSequenceur.h"

// Output types 48..57 map in order to banks 0..9; any other type returns −1.
long CSequenceur::OutputIndex(long type) const
{
    switch (type)
    {
    case 48: return 0;
    case 49: return 1;
    case 50: return 2;
    case 51: return 3;
    case 52: return 4;
    case 53: return 5;
    case 54: return 6;
    case 55: return 7;
    case 56: return 8;
    case 57: return 9;
    default: return -1;
    }
}

long CSequenceur::Init(ParamSequenceur* record, long initCode, long sampleRate)
{
    voiceCount_ = 1;
    // Only init code 19 reads the record; the count is then capped at kMaxVoices and raised to at
    // least 1.
    if (initCode == 19)
        voiceCount_ = record->voiceCount < vyr::kMaxVoices ? record->voiceCount : vyr::kMaxVoices;
    if (voiceCount_ < 1)
        voiceCount_ = 1;
    sampleRate_ = static_cast<float>(sampleRate);
    users_ = 0;
    for (long& u : outputUsers_)
        u = 0;
    if (!sorties_.Alloue(10, 1, 0))
        return 1;
    return 0;
}

void CSequenceur::Fin()
{
    sorties_.Libere();
    users_ = 0;
}

void CSequenceur::ChgtFreq(float sampleRate)
{
    sampleRate_ = sampleRate;
}

long CSequenceur::Parametrage(ParamSequenceur* record, long code)
{
    switch (code)
    {
    case 19:
    {
        long count = record->voiceCount < vyr::kMaxVoices ? record->voiceCount : vyr::kMaxVoices;
        if (count < 1)
            count = 1;
        // Voices beyond the new count have their outputs cleared.
        for (long v = count; v < voiceCount_; ++v)
        {
            sorties_.EffaceVoix(v);
        }
        voiceCount_ = count;
        break;
    }
    default:
        break;
    }
    return 0;
}

void CSequenceur::GestionSequenceur()
{
    // Silent: the output buffers stay zero.
}

BufferAudio* CSequenceur::GetAdrOutput(long type, long voice)
{
    const long o = OutputIndex(type);
    // Unknown types are refused before any counting, so the counts stay matched with
    // LibereAdrOutput.
    if (o < 0)
        return nullptr;
    ++outputUsers_[o];
    ++users_;
    // The voice is bounded to 0..kMaxVoices−1, whatever the current count.
    return sorties_.Descripteur(o, Borne(voice, vyr::kMaxVoices));
}

void CSequenceur::LibereAdrOutput(long type, long voice)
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

void CSequenceur::SetAdrBufferInput(long type, BufferAudio* source, long voice)
{
    switch (type)
    {
    // Input types 32..41 fill slots 0..9 in order; other types are ignored.
    case 32: inputs_[0][Borne(voice, vyr::kMaxVoices)] = source; break;
    case 33: inputs_[1][Borne(voice, vyr::kMaxVoices)] = source; break;
    case 34: inputs_[2][Borne(voice, vyr::kMaxVoices)] = source; break;
    case 35: inputs_[3][Borne(voice, vyr::kMaxVoices)] = source; break;
    case 36: inputs_[4][Borne(voice, vyr::kMaxVoices)] = source; break;
    case 37: inputs_[5][Borne(voice, vyr::kMaxVoices)] = source; break;
    case 38: inputs_[6][Borne(voice, vyr::kMaxVoices)] = source; break;
    case 39: inputs_[7][Borne(voice, vyr::kMaxVoices)] = source; break;
    case 40: inputs_[8][Borne(voice, vyr::kMaxVoices)] = source; break;
    case 41: inputs_[9][Borne(voice, vyr::kMaxVoices)] = source; break;
    default: break;
    }
}

void CSequenceur::LibereAdrInput(long type, long voice)
{
    SetAdrBufferInput(type, nullptr, voice);
}

long CSequenceur::GetEtat(long step) const
{
    // Steps are numbered from 1 and currentStep_ from 0, so GetEtat(1) returns 1 when currentStep_
    // is 0.
    return step - 1 == currentStep_ ? 1 : 0;
}

