/*
 * Runs the module protocol for an envelope with one output, type 80, per voice. Init sets the
 * voice count and allocates the output bank, so it must come before GetAdrOutput, which hands out
 * that bank's descriptors. Requests and releases keep the user counts that OnOff and SortieEtat
 * read.
 */
#include "CAdsr.h"

// Any type but 80 gives -1, which GetAdrOutput and LibereAdrOutput both treat as no output.
long CAdsr::OutputIndex(long type) const
{
    switch (type)
    {
    case 80: return 0;
    default: return -1;
    }
}

long CAdsr::Init(ParamAdsr* record, long initCode, long sampleRate)
{
    voiceCount_ = 1;
    // The record counts only with init code 52; the result is capped at kMaxVoices and raised to
    // at least 1.
    if (initCode == 52)
        voiceCount_ = record->voiceCount < vyr::kMaxVoices ? record->voiceCount : vyr::kMaxVoices;
    if (voiceCount_ < 1)
        voiceCount_ = 1;
    sampleRate_ = static_cast<float>(sampleRate);
    users_ = 0;
    for (long& u : outputUsers_)
        u = 0;
    for (long& s : segment_)
        s = vyr::kEnvelopeIdle;
    if (!sorties_.Alloue(1, 1, 0))
        return 1;
    return 0;
}

void CAdsr::Fin()
{
    sorties_.Libere();
    users_ = 0;
}

void CAdsr::ChgtFreq(float sampleRate)
{
    sampleRate_ = sampleRate;
}

long CAdsr::Parametrage(ParamAdsr* record, long code)
{
    switch (code)
    {
    case 52:
    {
        long count = record->voiceCount < vyr::kMaxVoices ? record->voiceCount : vyr::kMaxVoices;
        if (count < 1)
            count = 1;
        // Only a shrink does work here: each dropped voice goes idle and is passed to EffaceVoix,
        // while a grow changes nothing but the count.
        for (long v = count; v < voiceCount_; ++v)
        {
            segment_[v] = vyr::kEnvelopeIdle;
            sorties_.EffaceVoix(v);
        }
        voiceCount_ = count;
        break;
    }
    case 53:
        // Borne clamps the voice into range, so voice 7 with 4 voices in use idles voice 3.
        segment_[Borne(record->voice, voiceCount_)] = vyr::kEnvelopeIdle;
        break;
    default:
        break;
    }
    return 0;
}

void CAdsr::GestionAdsr()
{
    // Silent: the output buffers stay zero.
}

BufferAudio* CAdsr::GetAdrOutput(long type, long voice)
{
    const long o = OutputIndex(type);
    if (o < 0)
        return nullptr;
    ++outputUsers_[o];
    ++users_;
    // The voice is clamped to kMaxVoices, not to voiceCount_.
    return sorties_.Descripteur(o, Borne(voice, vyr::kMaxVoices));
}

void CAdsr::LibereAdrOutput(long type, long voice)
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

void CAdsr::SetAdrBufferInput(BufferAudio* source, long voice)
{
    inputs_[0][Borne(voice, vyr::kMaxVoices)] = source;
}

void CAdsr::LibereAdrInput(long voice)
{
    inputs_[0][Borne(voice, vyr::kMaxVoices)] = nullptr;
}

long CAdsr::SortieEtat(long voice) const
{
    return users_ > 0 ? segment_[Borne(voice, vyr::kMaxVoices)] : vyr::kEnvelopeIdle;
}

