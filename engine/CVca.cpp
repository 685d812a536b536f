#include "CVca.h"

#include "BorneSignal.h"
#include "OutilsSignal.h"

#include <algorithm>
#include <cmath>

using namespace vyr;

namespace {
constexpr float kLn10 = 2.302585093f;
}

long CVca::Init(ParamVca* p, long initCode, long sampleRate)
{
    voix_.Init((initCode == kCodeVoiceCount && p != nullptr) ? p->voiceCount : 1);
    if (!sorties_.Alloue(1, 0, 0))
        return 1;
    fs_ = static_cast<float>(sampleRate);
    k1ms_ = CoefLissage(1.0, fs_);
    niveau_[0] = niveau_[1] = 0.0f;
    quantite_[0] = quantite_[1] = 0.0f;
    exponentiel_[0] = 0;
    exponentiel_[1] = 1;
    gainPlein_ = false;
    for (float& g : gain_)
        g = 0.0f;
    entreesConnectees_ = 0;
    utilisateurs_ = 0;
    aEffacer_ = 0;
    for (long v = 0; v < kMaxVoices; ++v)
    {
        rendu_[v] = 0;
        gainExp_[v][0] = gainExp_[v][1] = 0.0f;
        for (long e = 0; e < kEntrees; ++e)
            entree_[e][v] = nullptr;
    }
    return 0;
}

void CVca::Fin()
{
    sorties_.Libere();
}

void CVca::ChgtFreq(float sampleRate)
{
    fs_ = sampleRate > 0.0f ? sampleRate : 44100.0f;
    k1ms_ = CoefLissage(1.0, fs_);
}

long CVca::Parametrage(ParamVca* p, long code)
{
    switch (code)
    {
    case kCodeVoiceCount:
        voix_.ChangeNombre(p->voiceCount, sorties_);
        break;
    case kCodeVoiceState:
        voix_.ChangeEtat(p->voice, p->voiceState);
        break;
    case kCodeSettings:
        niveau_[0] = p->level1;
        niveau_[1] = p->level2;
        quantite_[0] = p->cvAmount1;
        quantite_[1] = p->cvAmount2;
        exponentiel_[0] = p->exponential1;
        exponentiel_[1] = p->exponential2;
        break;
    default:
        break;
    }
    return 0;
}

BufferAudio* CVca::GetAdrOutput(long /*type*/, long voice)
{
    ++utilisateurs_;
    if (OnOff())
        aEffacer_ = 1;
    return sorties_.DescripteurVoix(0, voice);
}

void CVca::LibereAdrOutput(long /*type*/, long /*voice*/)
{
    utilisateurs_ = std::max(utilisateurs_ - 1, 0L);
}

long CVca::Emplacement(long type)
{
    switch (type)
    {
    case 0:
        return kAudio1;
    case 1:
        return kAudio2;
    case 3:
        return kControle1;
    case 4:
        return kControle2;
    default:
        return -1;
    }
}

void CVca::SetAdrBufferInput(long type, BufferAudio* d, long voice)
{
    const long e = Emplacement(type);
    if (e >= 0)
        BrancheEntree(entree_[e], voice, d);
    ++entreesConnectees_;
    if (OnOff())
        aEffacer_ = 1;
}

void CVca::LibereAdrInput(long type, long voice)
{
    const long e = Emplacement(type);
    if (e >= 0)
        BrancheEntree(entree_[e], voice, nullptr);
    entreesConnectees_ = std::max(entreesConnectees_ - 1, 0L);
}

// Fills the gain buffer for voice v; false when no control input takes part
// (the voice is then silent).
bool CVca::FormeGain(long v)
{
    const long n = kBlockLength;
    bool premier = true;
    for (long c = 0; c < 2; ++c)
    {
        if (entree_[kControle1 + c][v] == nullptr || quantite_[c] == 0.0f)
            continue;
        const float* x = SourceVoix(entree_[kControle1 + c], v)->data;
        const float a = quantite_[c];
        float* g = gain_;
        if (exponentiel_[c])
        {
            float y = gainExp_[v][c];
            // A control that holds its value (an envelope at sustain, a
            // control-rate source) takes one exponential for the run.
            float xPrec = 0.0f;
            float cible = 0.0f;
            bool connu = false;
            bool fixe = false;
            for (long i = 0; i < n; ++i)
            {
                // At most +160 dB: a control input far above 1 cannot
                // overflow the target (infinity times a silent input is NaN).
                // A control that is not a number counts as 0, so the smoothed
                // gain never holds NaN.
                if (!connu || !(x[i] == xPrec))
                {
                    const float e = 8.0f * a * x[i] - 8.0f;
                    cible = std::exp((e >= 8.0f ? 8.0f : (e < 8.0f ? e : -8.0f)) * kLn10);
                    xPrec = x[i];
                    connu = true;
                    fixe = false;
                }
                // Once a smoother step leaves the gain as it was, every
                // further step toward the same target does too: the gain
                // holds for as long as the control does.
                if (fixe)
                {
                    long j = i;
                    while (j < n && x[j] == xPrec)
                        ++j;
                    for (; i < j; ++i)
                        g[i] = premier ? y : g[i] + y;
                    --i;
                    continue;
                }
                const float avant = y;
                Lisse(y, cible, k1ms_);
                fixe = y == avant;
                g[i] = premier ? y : g[i] + y;
            }
            gainExp_[v][c] = y;
        }
        else
        {
            for (long i = 0; i < n; ++i)
                g[i] = premier ? a * x[i] : g[i] + a * x[i];
        }
        premier = false;
    }
    if (premier)
    {
        if (gainPlein_)
        {
            for (float& g : gain_)
                g = 0.0f;
            gainPlein_ = false;
        }
        return false;
    }
    gainPlein_ = true;
    return true;
}

void CVca::GestionVca()
{
    if (!OnOff())
    {
        if (aEffacer_)
        {
            aEffacer_ = 0;
            for (long v = 0; v < voix_.Nombre(); ++v)
            {
                rendu_[v] = 0;
                EffaceBuffer(*sorties_.Descripteur(0, v));
            }
        }
        return;
    }
    for (long v = 0; v < voix_.Nombre(); ++v)
    {
        BufferAudio& b = *sorties_.Descripteur(0, v);
        if (!voix_.Marche(v))
        {
            if (rendu_[v])
            {
                rendu_[v] = 0;
                EffaceBuffer(b);
            }
            continue;
        }
        rendu_[v] = 1;
        const bool avecGain = FormeGain(v);
        DeplaceHistorique(b);
        // Audio inputs are read from the voice's own source, shared or not.
        const float* a1 = (entree_[kAudio1][v] != nullptr && niveau_[0] != 0.0f) ? entree_[kAudio1][v]->data : nullptr;
        const float* a2 = (entree_[kAudio2][v] != nullptr && niveau_[1] != 0.0f) ? entree_[kAudio2][v]->data : nullptr;
        float* out = b.data;
        if (!avecGain || (a1 == nullptr && a2 == nullptr))
        {
            RemplitBloc(b, 0.0f);
            continue;
        }
        const float l1 = niveau_[0], l2 = niveau_[1];
        Mixe(out, a1, l1, a2, l2, gain_);
    }
}

// out[i] = BorneSignal((0 + l1 a1[i] + l2 a2[i]) * gain[i]), an absent input
// adding nothing; four samples at a time where SSE2 is there.
void CVca::Mixe(float* out, const float* a1, float l1, const float* a2, float l2, const float* gain)
{
    long i = 0;
#if defined(__SSE2__)
    const __m128 k1 = _mm_set1_ps(l1);
    const __m128 k2 = _mm_set1_ps(l2);
    for (; i + 4 <= kBlockLength; i += 4)
    {
        __m128 m = _mm_setzero_ps();
        if (a1 != nullptr)
            m = _mm_add_ps(m, _mm_mul_ps(k1, _mm_loadu_ps(a1 + i)));
        if (a2 != nullptr)
            m = _mm_add_ps(m, _mm_mul_ps(k2, _mm_loadu_ps(a2 + i)));
        _mm_storeu_ps(out + i, BorneSignal4(_mm_mul_ps(m, _mm_loadu_ps(gain + i))));
    }
#endif
    for (; i < kBlockLength; ++i)
    {
        float m = 0.0f;
        if (a1 != nullptr)
            m += l1 * a1[i];
        if (a2 != nullptr)
            m += l2 * a2[i];
        out[i] = BorneSignal(m * gain[i]);
    }
}
