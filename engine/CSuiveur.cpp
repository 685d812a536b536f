/*
 * Follows the envelope of each voice's input: the absolute value of every sample drives a one-pole
 * filter whose coefficient comes from the follow time, and e_ carries each voice's level from
 * block to block. Parametrage sets the time and the voice layout; GestionSuiveur renders each
 * block, and a voice that stops producing has its buffer cleared once, tracked by ecrit_.
 */
#include "CSuiveur.h"

#include <algorithm>
#include <cmath>

using namespace vyr;

long CSuiveur::Init(ParamSuiveur* record, long initCode, long sampleRate)
{
    voix_.Init((initCode == kCodeVoiceCount && record != nullptr) ? record->voiceCount : 1);
    if (!sorties_.Alloue(1, 1, 0))
        return 1;
    sampleRate_ = static_cast<float>(sampleRate);
    // Follow times are in units of 10 ms, so the factor is the rate times 0.01: 441 at 44100 Hz.
    facteurTemps_ = sampleRate_ * 0.01f;
    temps_ = 20.0f;
    k_ = 1.0f;
    rapide_ = 0;
    utilisateurs_.Init();
    outputUsers_ = 0;
    for (long v = 0; v < kMaxVoices; ++v)
    {
        inputs_[v] = nullptr;
        // Starting at 1 makes the first block without output clear every buffer.
        ecrit_[v] = 1;
        e_[v] = 0.0f;
    }
    return 0;
}

void CSuiveur::Fin()
{
    sorties_.Libere();
}

void CSuiveur::ChgtFreq(float sampleRate)
{
    sampleRate_ = sampleRate > 0.0f ? sampleRate : 44100.0f;
    facteurTemps_ = sampleRate_ * 0.01f;
    // The coefficient depends on the sample rate, so it is recomputed from the stored time.
    k_ = CoefTemps(temps_, facteurTemps_);
}

long CSuiveur::Parametrage(ParamSuiveur* record, long code)
{
    switch (code)
    {
    case kCodeVoiceCount:
    {
        const long avant = voix_.ChangeNombre(record->voiceCount, sorties_);
        // Voices dropped by a smaller count have their envelope zeroed, so they start from 0 if
        // the count grows again.
        for (long v = voix_.Nombre(); v < avant; ++v)
            e_[v] = 0.0f;
        break;
    }
    case kCodeVoiceState:
        voix_.ChangeEtat(record->voice, record->voiceState);
        break;
    case kCodeSettings:
        temps_ = record->followTime;
        k_ = CoefTemps(temps_, facteurTemps_);
        // Below 10, that is 100 ms, the output takes the input's controlRate flag; otherwise it is
        // marked 1.
        rapide_ = temps_ < 10.0f ? 1 : 0;
        break;
    default:
        break;
    }
    return 0;
}

BufferAudio* CSuiveur::GetAdrOutput(long type, long voice)
{
    if (type != 3)
        return nullptr;
    ++outputUsers_;
    utilisateurs_.Prend();
    return sorties_.DescripteurVoix(0, voice);
}

void CSuiveur::LibereAdrOutput(long type, long /*voice*/)
{
    if (type != 3)
        return;
    outputUsers_ = std::max(outputUsers_ - 1, 0L);
    utilisateurs_.Rend();
}

void CSuiveur::SetAdrBufferInput(long type, BufferAudio* source, long voice)
{
    if (type == 1)
        BrancheEntree(inputs_, voice, source);
}

void CSuiveur::LibereAdrInput(long type, long voice)
{
    SetAdrBufferInput(type, nullptr, voice);
}

void CSuiveur::GestionSuiveur()
{
    if (!utilisateurs_.Actif())
    {
        if (utilisateurs_.AEffacer())
        {
            for (long v = 0; v < voix_.Nombre(); ++v)
            {
                EffaceBuffer(*sorties_.Descripteur(0, v));
                e_[v] = 0.0f;
            }
        }
        return;
    }
    for (long v = 0; v < voix_.Nombre(); ++v)
    {
        BufferAudio& b = *sorties_.Descripteur(0, v);
        const bool marche = voix_.Marche(v);
        // Renders only when the voice is running, the output has users and the voice's input is
        // plugged.
        if (marche && outputUsers_ > 0 && inputs_[v] != nullptr)
        {
            ecrit_[v] = 1;
            DeplaceHistorique(b);
            const float* x = SourceVoix(inputs_, v)->data;
            b.controlRate = rapide_ ? inputs_[v]->controlRate : 1;
            float e = e_[v];
            for (long i = 0; i < b.blockLength; ++i)
            {
                e += (std::fabs(x[i]) - e) * k_;
                e = Flush(e);
                b.data[i] = e;
            }
            e_[v] = e;
        }
        else if (marche && outputUsers_ <= 0)
        {
            if (ecrit_[v])
            {
                EffaceBuffer(b);
                ecrit_[v] = 0;
            }
        }
        else
        {
            // Idle, or running without an input: the envelope restarts from 0.
            if (ecrit_[v])
            {
                EffaceBuffer(b);
                ecrit_[v] = 0;
            }
            e_[v] = 0.0f;
        }
    }
}
