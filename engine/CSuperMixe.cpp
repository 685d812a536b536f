/*
 * Mixes kCanaux channels; each voice's input is scaled by a signed gain that is smoothed and that
 * a modulation input can move. A chained channel adds its block into the chain head, the nearest
 * unchained channel below it in index. GestionSuperMixe walks channels in ascending order, so
 * tete_ holds each voice's current head by the time a chained channel comes, and then applies each
 * channel's lag in a second pass. Channels nobody needs are skipped and cleared once.
 */
#include "CSuperMixe.h"

#include "BorneSignal.h"

#include <algorithm>
#include <cmath>

using namespace vyr;

namespace {
constexpr double kTempsLissage = 0.3;  // ms
// Once the smoothed gain is within this distance of its target it snaps to the target and
// per-sample smoothing stops.
constexpr float kEcart = 1e-4f;

// A modulated gain: negative values give 0, and so does a modulation that
// is not a number (the smoothed gain would keep it for good).
float GainModule(float g)
{
    return g > 0.0f ? g : 0.0f;
}
}  // namespace

long CSuperMixe::Init(ParamSuperMixe* record, long initCode, long sampleRate)
{
    voix_.Init((initCode == kCodeVoiceCount && record != nullptr) ? record->voiceCount : 1);
    if (!sorties_.Alloue(kCanaux, 0, 0))
        return 1;
    sampleRate_ = static_cast<float>(sampleRate);
    for (Canal& c : canaux_)
    {
        // Each channel returns to its defaults, and the smoothed gains start at the gain so the
        // first block does not fade in.
        c = Canal();
        for (long v = 0; v < kMaxVoices; ++v)
            c.gainLisse[v] = c.gain;
    }
    CalculeCoefficients();
    return 0;
}

void CSuperMixe::Fin()
{
    sorties_.Libere();
}

void CSuperMixe::CalculeCoefficients()
{
    const double n = static_cast<double>(kBlockLength);
    // k03_ smooths per sample; k03Bloc_ has the same 0.3 ms time constant applied once per block
    // of n samples, 1 - exp(-n / 13.23) at 44100 Hz.
    k03_ = CoefLissage(kTempsLissage, sampleRate_);
    k03Bloc_ = static_cast<float>(1.0 - std::exp(-n / (kTempsLissage * sampleRate_ / 1000.0)));
    for (Canal& c : canaux_)
        c.kRetard = c.tempsRetard != 0.0f ? CoefLissage(c.tempsRetard, sampleRate_) : 1.0f;
}

void CSuperMixe::ChgtFreq(float sampleRate)
{
    sampleRate_ = sampleRate > 0.0f ? sampleRate : 44100.0f;
    CalculeCoefficients();
}

long CSuperMixe::Parametrage(ParamSuperMixe* record, long code)
{
    switch (code)
    {
    case kCodeVoiceCount:
        voix_.ChangeNombre(record->voiceCount, sorties_);
        break;
    case kCodeVoiceState:
        voix_.ChangeEtat(record->voice, record->voiceState);
        break;
    case kCodeChannelGain:
    {
        Canal& c = canaux_[Canal0(record->channel)];
        c.signe = record->inverted != 0 ? -1.0f : 1.0f;
        // Decibels become 10^(dB / 20), so -6 gives about 0.501; otherwise the gain is linear.
        c.gain = record->decibels != 0 ? std::pow(10.0f, record->gain * 0.05f) : record->gain;
        break;
    }
    case kCodeChannelModulation:
        canaux_[Canal0(record->channel)].modulation = record->gain;
        break;
    case kCodeChannelChain:
    {
        const long c = Canal0(record->channel);
        // Channel 0 has no channel below it to head a chain, so it cannot be chained.
        if (c > 0)
            canaux_[c].chaine = record->chained;
        break;
    }
    case kCodeChannelLag:
    {
        Canal& c = canaux_[Canal0(record->channel)];
        c.tempsRetard = record->lagTime;
        c.kRetard = c.tempsRetard != 0.0f ? CoefLissage(c.tempsRetard, sampleRate_) : 1.0f;
        break;
    }
    default:
        break;
    }
    return 0;
}

BufferAudio* CSuperMixe::GetAdrOutput(long channel, long voice)
{
    const long c = Canal0(channel);
    ++canaux_[c].utilisateurs;
    // pris lets the first block in which the channel is not needed clear its buffers; releasing
    // does not reset it.
    canaux_[c].pris = 1;
    return sorties_.DescripteurVoix(c, voice);
}

void CSuperMixe::LibereAdrOutput(long channel, long /*voice*/)
{
    Canal& c = canaux_[Canal0(channel)];
    c.utilisateurs = std::max(c.utilisateurs - 1, 0L);
}

void CSuperMixe::SetAdrBufferInput(long channel, BufferAudio* source, long voice)
{
    BrancheEntree(canaux_[Canal0(channel)].entree, voice, source);
}

void CSuperMixe::LibereAdrInput(long channel, long voice)
{
    SetAdrBufferInput(channel, nullptr, voice);
}

void CSuperMixe::SetAdrBufferModulation(long channel, BufferAudio* source, long voice)
{
    BrancheEntree(canaux_[Canal0(channel)].mod, voice, source);
}

void CSuperMixe::LibereAdrMod(long channel, long voice)
{
    SetAdrBufferModulation(channel, nullptr, voice);
}

// A channel is needed when it has output users or, chained, when a channel of
// its chain below it down to the chain head has users.
bool CSuperMixe::Necessaire(long c) const
{
    if (canaux_[c].utilisateurs > 0)
        return true;
    if (!canaux_[c].chaine)
        return false;
    // Walks down the chain until its head, which is checked before the loop stops: with channels 3
    // and 2 chained and channel 1 a head with users, channel 3 is needed.
    for (long j = c - 1; j >= 0; --j)
    {
        if (canaux_[j].utilisateurs > 0)
            return true;
        if (!canaux_[j].chaine)
            break;
    }
    return false;
}

// One block of channel c, voice v, into out.
void CSuperMixe::CalculeBloc(long c, long v, float* out)
{
    Canal& k = canaux_[c];
    const float* x = SourceVoix(k.entree, v)->data;
    const BufferAudio* m = k.mod[v] != nullptr ? SourceVoix(k.mod, v) : nullptr;
    const float s = k.signe;
    const float G = k.gain;
    const float A = k.modulationLissee;
    float g = k.gainLisse[v];
    const long n = kBlockLength;

    // A modulation buffer with controlRate 0 is read sample by sample, with a new gain target for
    // each one.
    if (m != nullptr && m->controlRate == 0)
    {
        for (long i = 0; i < n; ++i)
        {
            Lisse(g, s * GainModule(G + A * m->data[i]), k03_);
            out[i] = BorneSignal(g * x[i]);
        }
    }
    else
    {
        // Otherwise one target per block, taken from the first modulation sample.
        const float cible = s * (m != nullptr ? GainModule(G + A * m->data[0]) : G);
        if (std::fabs(g - cible) > kEcart)
        {
            for (long i = 0; i < n; ++i)
            {
                Lisse(g, cible, k03_);
                out[i] = BorneSignal(g * x[i]);
            }
        }
        else
        {
            g = cible;
            for (long i = 0; i < n; ++i)
                out[i] = BorneSignal(g * x[i]);
        }
    }
    k.gainLisse[v] = g;
}

void CSuperMixe::GestionSuperMixe()
{
    for (long c = 0; c < kCanaux; ++c)
    {
        Canal& k = canaux_[c];
        // Kept for the whole pass, because a chained channel checks its head's entry, which was
        // filled earlier in this loop.
        necessaire_[c] = Necessaire(c);
        if (!necessaire_[c])
        {
            if (k.pris)
            {
                k.pris = 0;
                for (long v = 0; v < voix_.Nombre(); ++v)
                {
                    EffaceBuffer(*sorties_.Descripteur(c, v));
                    k.gainLisse[v] = k.gain;
                }
            }
            // An unneeded channel still becomes the head of every voice, so chained channels after
            // it find its entry false and sum nothing.
            for (long v = 0; v < kMaxVoices; ++v)
            {
                tete_[v] = c;
                sorties_.Descripteur(c, v)->controlRate = 1;
            }
            continue;
        }
        k.modulationLissee += (k.modulation - k.modulationLissee) * k03Bloc_;
        for (long v = 0; v < voix_.Nombre(); ++v)
        {
            BufferAudio& b = *sorties_.Descripteur(c, v);
            if (!voix_.Marche(v))
            {
                b.controlRate = 1;
                // A stopped voice is cleared, and its smoothed gain reset, when its sample 1 is
                // non-zero.
                if (b.data[1] != 0.0f)
                {
                    EffaceBuffer(b);
                    k.gainLisse[v] = k.gain;
                }
                continue;
            }
            DeplaceHistorique(b);
            // A voice with no input writes a silent block; an unchained channel still becomes the
            // head.
            if (k.entree[v] == nullptr)
            {
                RemplitBloc(b, 0.0f);
                if (!k.chaine)
                {
                    tete_[v] = c;
                    b.controlRate = 1;
                }
                continue;
            }
            // The output takes the input's rate flag.
            b.controlRate = k.entree[v]->controlRate;
            CalculeBloc(c, v, b.data);
            if (!k.chaine)
            {
                tete_[v] = c;
            }
            else if (necessaire_[tete_[v]])
            {
                // A head that nobody needs is not rendered, so nothing is
                // summed into it (its buffer would otherwise grow without end).
                BufferAudio& t = *sorties_.Descripteur(tete_[v], v);
                // The head's lower index means its own block is already in its buffer, so the
                // chained block is added on top and the sum bounded.
                for (long i = 0; i < kBlockLength; ++i)
                    t.data[i] = BorneSignal(t.data[i] + b.data[i]);
                // A head still marked 1 takes the chained channel's flag.
                if (t.controlRate == 1)
                    t.controlRate = b.controlRate;
            }
        }
    }
    // Lag after the sums: a head's lag slews the whole chain, a chained
    // channel's lag only its own output.
    for (long c = 0; c < kCanaux; ++c)
    {
        Canal& k = canaux_[c];
        if (!necessaire_[c] || k.tempsRetard == 0.0f)
            continue;
        for (long v = 0; v < voix_.Nombre(); ++v)
        {
            if (!voix_.Marche(v))
                continue;
            float* d = sorties_.Descripteur(c, v)->data;
            float y = k.retard[v];
            for (long i = 0; i < kBlockLength; ++i)
            {
                // One-pole lag applied in place over the summed block, with its state kept per
                // voice in retard.
                y += (d[i] - y) * k.kRetard;
                y = Flush(y);
                d[i] = y;
            }
            k.retard[v] = y;
        }
    }
}
