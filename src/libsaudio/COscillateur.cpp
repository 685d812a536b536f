/*
 * Keeps the output and input bookkeeping of a multi-voice oscillator. Each voice has five output
 * banks, four audio outputs and a sync output whose buffers carry int64 sample positions, plus six
 * input slots. Init allocates the banks and the position store and links each voice's sync buffer
 * to its slice. GetAdrOutput and LibereAdrOutput count readers per output, and SetAdrBufferInput
 * records sources. Synthese writes nothing.
 */
#include "COscillateur.h"

#include <new>

// Maps an output type to its bank: 1..4 go to 0..3 and sync (16) to 4; any other type gives −1.
long COscillateur::OutputIndex(long type)
{
    switch (type)
    {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    case 16: return 4;
    default: return -1;
    }
}

// Maps an input type to its slot: FM 9..12 go to 0..3, pulse width 14 to 4 and sync 16 to 5; other
// types give −1.
long COscillateur::InputIndex(long type)
{
    switch (type)
    {
    case 9: return 0;
    case 10: return 1;
    case 11: return 2;
    case 12: return 3;
    case 14: return 4;
    case 16: return 5;
    default: return -1;
    }
}

long COscillateur::Init(ParamOscillateur* record, long unused, long sampleRate, long number)
{
    (void)unused;
    number_ = number;
    // Borne with kMaxVoices + 1 keeps the count in 0..kMaxVoices; 0 or less then becomes 1 below.
    voiceCount_ = Borne(record->voiceCount, vyr::kMaxVoices + 1);
    if (voiceCount_ < 1)
        voiceCount_ = 1;
    sampleRate_ = static_cast<float>(sampleRate);
    users_ = 0;
    for (long& u : outputUsers_)
        u = 0;
    for (long& s : voiceState_)
        s = vyr::kVoiceIdle;
    // Fin releases any earlier allocation, so calling Init again does not leak.
    Fin();
    if (!sorties_.Alloue(5, 0, 0))
        return 1;
    positions_ = new (std::nothrow) std::int64_t[static_cast<std::size_t>(vyr::kMaxVoices * vyr::kBufferLength)];
    if (positions_ == nullptr)
    {
        sorties_.Libere();
        return 1;
    }
    for (long v = 0; v < vyr::kMaxVoices; ++v)
    {
        BufferAudio* sync = sorties_.Descripteur(4, v);
        // kind 1 marks the buffer as positions, the only kind SetAdrBufferInput accepts on a sync
        // input.
        sync->kind = 1;
        // The pointer starts kHistoryLength into the voice's slice of kBufferLength, leaving the
        // entries before it as history.
        sync->positions = positions_ + v * vyr::kBufferLength + vyr::kHistoryLength;
        sync->frequency = 1.0f;
        sync->period = 1.0f;
        EffacePositions(v);
    }
    return 0;
}

void COscillateur::EffacePositions(long voice)
{
    std::int64_t* p = positions_ + voice * vyr::kBufferLength;
    for (long i = 0; i < vyr::kBufferLength; ++i)
        p[i] = kNoPosition;
}

void COscillateur::Fin()
{
    sorties_.Libere();
    delete[] positions_;
    positions_ = nullptr;
}

void COscillateur::ChgtFreq(float sampleRate)
{
    sampleRate_ = sampleRate;
}

long COscillateur::Parametrage(ParamOscillateur* record, long code)
{
    switch (code)
    {
    case 2:
    {
        // Uses the same 1..kMaxVoices range as Init. Voices that are dropped lose their four audio
        // outputs and their positions, and turn idle.
        long count = record->voiceCount < vyr::kMaxVoices ? record->voiceCount : vyr::kMaxVoices;
        if (count < 1)
            count = 1;
        for (long v = count; v < voiceCount_; ++v)
        {
            for (long o = 0; o < 4; ++o)
                vyr::EffaceBuffer(*sorties_.Descripteur(o, v));
            EffacePositions(v);
            voiceState_[v] = vyr::kVoiceIdle;
        }
        voiceCount_ = count;
        break;
    }
    case 3:
    {
        const long v = Borne(record->voice, voiceCount_);
        // Only the four audio outputs are marked; the sync output keeps its flag.
        for (long o = 0; o < 4; ++o)
            sorties_.Descripteur(o, v)->controlRate = record->controlRateOutputs == 1 ? 1 : 0;
        break;
    }
    case 4:
        voiceState_[Borne(record->voice, voiceCount_)] = record->voiceState;
        break;
    default:
        break;
    }
    return 0;
}

void COscillateur::Synthese()
{
    // Silent: the output buffers stay zero.
}

BufferAudio* COscillateur::GetAdrOutput(long type, long voice)
{
    const long o = OutputIndex(type);
    if (o < 0)
        return nullptr;
    ++outputUsers_[o];
    ++users_;
    // The voice is bounded by kMaxVoices, not by the current voice count.
    return sorties_.Descripteur(o, Borne(voice, vyr::kMaxVoices));
}

void COscillateur::LibereAdrOutput(long type, long voice)
{
    const long o = OutputIndex(type);
    if (o < 0)
        return;
    if (outputUsers_[o] > 0)
        --outputUsers_[o];
    // When the last reader of the sync output leaves, that voice's positions return to
    // kNoPosition.
    if (o == 4 && outputUsers_[o] == 0)
        EffacePositions(Borne(voice, vyr::kMaxVoices));
    if (users_ > 0)
        --users_;
}

void COscillateur::SetAdrBufferInput(long type, BufferAudio* source, long voice)
{
    const long i = InputIndex(type);
    if (i < 0)
        return;
    // A sync source that does not carry positions is stored as no connection.
    if (type == 16 && (source == nullptr || source->kind != 1))
        source = nullptr;
    inputs_[i][Borne(voice, vyr::kMaxVoices)] = source;
}

void COscillateur::LibereAdrInput(long type, long voice)
{
    const long i = InputIndex(type);
    if (i >= 0)
        inputs_[i][Borne(voice, vyr::kMaxVoices)] = nullptr;
}
