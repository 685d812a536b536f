/*
 * Per voice, samples input 1 on each edge of a control signal, then smooths the held value with a
 * one-pole lag and scales it by the level. The control is input 2, or else an internal square
 * clock that toggles between 0 and 1 every `Periode()` samples. The clock is computed only while
 * its own output is used, or while the value output is used and voice 0 has no control input. Init
 * must run before Parametrage and GestionSample. The held value, smoothed value, low flag and
 * clock phase of each voice carry from one block to the next.
 */
#include "CSample.h"

#include <algorithm>
#include <cmath>

using namespace vyr;

long CSample::Init(ParamSample* record, long initCode, long sampleRate)
{
    voix_.Init((initCode == kCodeVoiceCount && record != nullptr) ? record->voiceCount : 1);
    if (!sorties_.Alloue(2, 1, 0))
        return 1;
    for (long v = 0; v < kMaxVoices; ++v)
        sorties_.Descripteur(kHorloge, v)->kind = 2;
    sampleRate_ = static_cast<float>(sampleRate);
    // The same time factor as after a rate change, so lag times mean the same
    // before and after the host sets its rate.
    facteurTemps_ = sampleRate_ * 0.01f;
    frequence_ = 10.0f;
    retard_ = 0.01f;
    niveau_ = 0.0f;
    // ChgtFreq and Parametrage recompute this whenever the lag or the time factor changes.
    k_ = CoefTemps(retard_, facteurTemps_);
    utilisateurs_.Init();
    outputUsers_[0] = outputUsers_[1] = 0;
    const float periode = Periode();
    for (long v = 0; v < kMaxVoices; ++v)
    {
        inputs_[0][v] = inputs_[1][v] = nullptr;
        ecrit_[v] = 1;
        niveauHorloge_[v] = 0.0f;
        bas_[v] = 0;
        tenu_[v] = 0.0f;
        lisse_[v] = 0.0f;
        // Voices start staggered by 100 samples.
        phase_[v] = 100.0f * static_cast<float>(v);
        if (phase_[v] >= periode)
            phase_[v] -= periode;
    }
    return 0;
}

void CSample::Fin()
{
    sorties_.Libere();
}

void CSample::ChgtFreq(float sampleRate)
{
    // A zero or negative rate falls back to 44100.
    sampleRate_ = sampleRate > 0.0f ? sampleRate : 44100.0f;
    facteurTemps_ = sampleRate_ * 0.01f;
    // A lag of 0 gives k_ = 1, so the smoothed value jumps straight to the held value.
    k_ = retard_ != 0.0f ? CoefTemps(retard_, facteurTemps_) : 1.0f;
}

float CSample::Periode() const
{
    // A toggle frequency of 0 stops the clock.
    return frequence_ > 0.0f ? sampleRate_ / frequence_ : HUGE_VALF;
}

long CSample::Parametrage(ParamSample* record, long code)
{
    switch (code)
    {
    case kCodeVoiceCount:
        voix_.ChangeNombre(record->voiceCount, sorties_);
        break;
    case kCodeVoiceState:
        voix_.ChangeEtat(record->voice, record->voiceState);
        break;
    case kCodeSettings:
        retard_ = record->lagTime;
        k_ = retard_ != 0.0f ? CoefTemps(retard_, facteurTemps_) : 1.0f;
        niveau_ = record->level;
        frequence_ =
            record->tempoSync != 0 ? FrequenceTempo(record->tempo, record->tempoMultiplier) : 2.0f * record->rate;
        break;
    default:
        break;
    }
    return 0;
}

BufferAudio* CSample::GetAdrOutput(long type, long voice)
{
    const long v = VoixBornee(voice);
    utilisateurs_.Prend();
    if (type == 4)
    {
        // These counts decide, in GestionSample, whether the clock runs and whether the values are
        // computed.
        ++outputUsers_[kValeur];
        return sorties_.Descripteur(kValeur, v);
    }
    if (type == 5)
    {
        ++outputUsers_[kHorloge];
        return sorties_.Descripteur(kHorloge, v);
    }
    return nullptr;
}

void CSample::LibereAdrOutput(long type, long /*voice*/)
{
    // Clamped at 0 so that a release with no matching take cannot drive the count negative.
    if (type == 4)
        outputUsers_[kValeur] = std::max(outputUsers_[kValeur] - 1, 0L);
    else if (type == 5)
        outputUsers_[kHorloge] = std::max(outputUsers_[kHorloge] - 1, 0L);
    utilisateurs_.Rend();
}

void CSample::SetAdrBufferInput(long type, BufferAudio* source, long voice)
{
    if (type == 1 || type == 2)
        BrancheEntree(inputs_[type - 1], voice, source);
}

void CSample::LibereAdrInput(long type, long voice)
{
    SetAdrBufferInput(type, nullptr, voice);
}

void CSample::Efface(long v)
{
    // The buffer is cleared only if it was written since the last clear, but the held state is
    // always reset so a restarted voice begins from zero.
    if (ecrit_[v])
        EffaceBuffer(*sorties_.Descripteur(kValeur, v));
    ecrit_[v] = 0;
    lisse_[v] = 0.0f;
    tenu_[v] = 0.0f;
    bas_[v] = 0;
}

void CSample::GestionSample()
{
    if (!utilisateurs_.Actif())
    {
        if (utilisateurs_.AEffacer())
        {
            for (long v = 0; v < voix_.Nombre(); ++v)
            {
                EffaceBuffer(*sorties_.Descripteur(kValeur, v));
                ecrit_[v] = 0;
                lisse_[v] = 0.0f;
                tenu_[v] = 0.0f;
                bas_[v] = 0;
            }
        }
        return;
    }

    const long n = kBlockLength;
    const bool horlogeInterne = outputUsers_[kHorloge] > 0 || (outputUsers_[kValeur] > 0 && inputs_[1][0] == nullptr);
    const float periode = Periode();
    for (long v = 0; v < voix_.Nombre(); ++v)
    {
        if (!horlogeInterne)
        {
            // An idle clock restarts at phase 0, a full period before its first toggle.
            phase_[v] = 0.0f;
            continue;
        }
        BufferAudio& h = *sorties_.Descripteur(kHorloge, v);
        DeplaceHistorique(h);
        // If there is no toggle in the block, the whole block takes the current level. With a
        // period of 4410 and phase 4380, a 44-sample block takes the loop instead, toggling on its
        // 30th sample.
        if (phase_[v] + static_cast<float>(n) < periode)
        {
            phase_[v] += static_cast<float>(n);
            RemplitBloc(h, niveauHorloge_[v]);
            continue;
        }
        for (long i = 0; i < n; ++i)
        {
            phase_[v] += 1.0f;
            if (phase_[v] >= periode)
            {
                phase_[v] -= periode;
                niveauHorloge_[v] = niveauHorloge_[v] != 0.0f ? 0.0f : 1.0f;
            }
            h.data[i] = niveauHorloge_[v];
        }
    }

    // When input 1 is shared by the voices, only voice 0 computes and the other voices are
    // cleared.
    const bool signalPartage = inputs_[0][0] != nullptr && inputs_[0][0]->sharedByVoices == 1;
    for (long v = 0; v < voix_.Nombre(); ++v)
    {
        BufferAudio& b = *sorties_.Descripteur(kValeur, v);
        const bool marche = voix_.Marche(v) && inputs_[0][v] != nullptr;
        if (marche)
            b.sharedByVoices = signalPartage ? 1 : 0;
        if (!marche || outputUsers_[kValeur] <= 0 || (signalPartage && v != 0))
        {
            Efface(v);
            continue;
        }
        const float* c;
        if (inputs_[1][v] != nullptr)
        {
            c = SourceVoix(inputs_[1], v)->data;
            b.controlRate = inputs_[1][v]->controlRate;
        }
        else
        {
            c = sorties_.Descripteur(kHorloge, v)->data;
            b.controlRate = 1;
        }
        const float* x = inputs_[0][v]->data;
        ecrit_[v] = 1;
        DeplaceHistorique(b);
        float tenu = tenu_[v];
        float lisse = lisse_[v];
        long bas = bas_[v];
        for (long i = 0; i < n; ++i)
        {
            // Both edges sample, with hysteresis between 0.4 and 0.5.
            if (c[i] > 0.5f)
            {
                // A sample is taken only when the low flag flips, so a control between 0.4 and 0.5
                // keeps the last held value.
                if (bas)
                    tenu = x[i];
                bas = 0;
            }
            else if (c[i] < 0.4f)
            {
                if (!bas)
                    tenu = x[i];
                bas = 1;
            }
            // Moves fraction k_ of the gap each sample; with k_ at 0.5 and a held value of 1, the
            // smoothed value goes 0, 0.5, 0.75.
            lisse -= (lisse - tenu) * k_;
            lisse = Flush(lisse);
            b.data[i] = niveau_ * lisse;
        }
        // Stored back for the next block.
        tenu_[v] = tenu;
        lisse_[v] = lisse;
        bas_[v] = bas;
    }
}
