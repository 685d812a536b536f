/*
 * Runs the module protocol for a low-frequency oscillator whose five output types map onto two
 * banks: four per-voice outputs in sorties_ and one shared square in carre_. Init sets the voice
 * count, borrows the record's sine table or builds its own, and allocates both banks. Fin releases
 * the banks and deletes only a table it built. Requests and releases keep the user counts that
 * OnOff reads.
 */
#include "CLfo.h"

#include <cmath>
#include <new>

// Indices follow the bank order sine, saw, square, triangle, so 67 maps before 66; index 4 selects
// carre_.
long CLfo::OutputIndex(long type)
{
    switch (type)
    {
    case 65: return 0;
    case 67: return 1;
    case 66: return 2;
    case 69: return 3;
    case 70: return 4;
    default: return -1;
    }
}

long CLfo::Init(ParamLfo* record, long initCode, long sampleRate)
{
    Fin();
    // Unless the init code is 5, the voice count is kMaxVoices rather than 1.
    voiceCount_ = vyr::kMaxVoices;
    if (initCode == 5)
        voiceCount_ = record->voiceCount < vyr::kMaxVoices ? record->voiceCount : vyr::kMaxVoices;
    if (voiceCount_ < 1)
        voiceCount_ = 1;
    sampleRate_ = static_cast<float>(sampleRate);
    if (record->sineTable != nullptr)
    {
        sineTable_ = record->sineTable;
        sineSize_ = record->sineTableSize;
    }
    else
    {
        ownTable_ = new (std::nothrow) float[static_cast<std::size_t>(vyr::kTablePoints + 1)];
        if (ownTable_ == nullptr)
            return 1;
        for (long i = 0; i < vyr::kTablePoints; ++i)
            ownTable_[i] = static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * i / vyr::kTablePoints));
        // The guard point after the last equals sin 0, so an index one past the end reads the
        // first value with no wrap.
        ownTable_[vyr::kTablePoints] = ownTable_[0];
        sineTable_ = ownTable_;
        sineSize_ = vyr::kTablePoints;
    }
    users_ = 0;
    cycle_ = 0;
    for (long& u : outputUsers_)
        u = 0;
    for (long& s : voiceState_)
        s = vyr::kVoiceIdle;
    // A failed bank allocation returns 1, and a table built above stays until Fin.
    if (!sorties_.Alloue(4, 1, 0) || !carre_.Alloue(1, 1, 1))
        return 1;
    return 0;
}

void CLfo::Fin()
{
    sorties_.Libere();
    carre_.Libere();
    delete[] ownTable_;
    ownTable_ = nullptr;
    sineTable_ = nullptr;
    sineSize_ = 0;
}

void CLfo::ChgtFreq(float sampleRate)
{
    sampleRate_ = sampleRate;
}

long CLfo::Parametrage(ParamLfo* record, long code)
{
    switch (code)
    {
    case 3:
        voiceState_[Borne(record->voice, voiceCount_)] = record->voiceState;
        break;
    case 5:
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
    default:
        break;
    }
    return 0;
}

void CLfo::GestionLfo()
{
    // Silent: the output buffers stay zero.
}

BufferAudio* CLfo::GetAdrOutput(long type, long voice)
{
    const long o = OutputIndex(type);
    if (o < 0)
        return nullptr;
    ++outputUsers_[o];
    ++users_;
    // The shared square ignores the voice and always returns voice 0.
    if (o == 4)
        return carre_.Descripteur(0, 0);
    // Here the voice is clamped to voiceCount_, so voice 40 with 8 voices in use reads voice 7.
    return sorties_.Descripteur(o, Borne(voice, voiceCount_));
}

void CLfo::LibereAdrOutput(long type, long voice)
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

void CLfo::SetAdrBufferInput(long type, BufferAudio* source, long voice)
{
    // Only type 70 is stored; LibereAdrInput clears it by passing null through this same path.
    if (type == 70)
        amSource_[Borne(voice, vyr::kMaxVoices)] = source;
}

void CLfo::LibereAdrInput(long type, long voice)
{
    SetAdrBufferInput(type, nullptr, voice);
}

long CLfo::GetEtat()
{
    // The held value is returned and then zeroed, so a second call returns 0 until cycle_ is set
    // again.
    const long c = cycle_;
    cycle_ = 0;
    return c;
}
