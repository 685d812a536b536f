/*
 * Runs one low-frequency oscillator for the engine and spreads it over per-voice output buffers.
 * Parametrage turns rate, symmetry, delay and fade into slopes and per-block coefficients. Once
 * per block, GestionLfo advances one sine phase and one triangle core, writes a single value into
 * each output that has users, then moves each running voice's fade-in level. GetAdrOutput and
 * LibereAdrOutput keep the user counts that choose which outputs are computed; GetEtat reads and
 * clears the cycle flag set here.
 */
#include "CLfo.h"

#include "TablesPartagees.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace vyr;

long CLfo::Init(ParamLfo* record, long initCode, long sampleRate)
{
    long bloc = kBlockLength;
    voix_.Init(kMaxVoices);
    if (initCode == kCodeVoiceCount && record != nullptr)
    {
        voix_.Init(record->voiceCount);
        if (record->blockLength > 0)
            bloc = record->blockLength;
    }
    sampleRate_ = static_cast<float>(sampleRate);
    // Example: a 64-sample block at 48000 Hz gives 0.75 blocks per millisecond, which CalculeTemps
    // uses to turn the delay into blocks.
    blocsParMs_ = sampleRate_ / (static_cast<float>(bloc) * 1000.0f);

    if (record != nullptr && record->sineTable != nullptr && record->sineTableSize > 0)
    {
        sineTable_ = record->sineTable;
        sineSize_ = record->sineTableSize;
    }
    else
    {
        sineTable_ = SinusPartage().table;
        sineSize_ = SinusPartage().taille;
    }
    // The state below is reset only when both allocations succeed.
    if (!sorties_.Alloue(kSorties, 1, 0) || !carre_.Alloue(1, 1, 1))
        return 1;

    frequence_ = 0.1f;
    phase_ = 0.0f;
    c_ = d_ = 0.0;
    montee_ = 0;
    s1_ = s2_ = u_ = 0.0;
    profondeur_ = 0.0f;
    tempsRetard_ = tempsFondu_ = 0.0f;
    regle_ = false;
    g_ = 0.0f;
    retardBlocs_ = 0;
    cycle_.store(0, std::memory_order_relaxed);
    utilisateurs_.Init();
    carreUsers_ = noyauUsers_ = 0;
    for (long& u : outputUsers_)
        u = 0;
    for (long v = 0; v < kMaxVoices; ++v)
    {
        compteur_[v] = 0;
        q_[v] = 0.0f;
        amSource_[v] = nullptr;
    }
    return 0;
}

void CLfo::Fin()
{
    sorties_.Libere();
    carre_.Libere();
    sineTable_ = nullptr;
    sineSize_ = 0;
}

void CLfo::CalculeTemps()
{
    if (!regle_)
        return;
    // A negative delay is none; one too long to count never ends.
    retardBlocs_ = Tronque(tempsRetard_ * blocsParMs_, 0, std::numeric_limits<long>::max());
    // A one-pole step per block, with the time constant counted in samples: a 10 ms fade at 44100
    // Hz gives 1 - e^(-1/441), about 0.00227. A zero fade gives 1, so the level jumps to full once
    // the delay ends.
    g_ = tempsFondu_ == 0.0f
        ? 1.0f
        : static_cast<float>(1.0
                             - std::pow(2.71828183, -1.0 / (static_cast<double>(tempsFondu_) * sampleRate_ * 0.001)));
}

void CLfo::ChgtFreq(float sampleRate)
{
    sampleRate_ = sampleRate > 0.0f ? sampleRate : 44100.0f;
    blocsParMs_ = sampleRate_ / (static_cast<float>(kBlockLength) * 1000.0f);
    // Delay and fade keep their times in ms at the new rate.
    CalculeTemps();
}

long CLfo::Parametrage(ParamLfo* record, long code)
{
    switch (code)
    {
    case kCodeSettings:
    {
        const float f = record->tempoSync != 0 ? FrequenceTempo(record->tempo, record->tempoMultiplier) : record->rate;
        frequence_ = std::max(0.00001f, f);
        const float sigma = std::max(record->symmetry, 0.000001f);
        // The core's ramp always falls at s1, while the triangle rises at s2 for the share sigma
        // of the period. Example: 1 Hz and symmetry 0.5 give s1 = s2 = 4 per second and u = -1, so
        // rise and fall each last 0.5 s over -1..1.
        s1_ = 2.0 * frequence_ / (1.0 - sigma);
        s2_ = 2.0 * frequence_ / sigma;
        u_ = 1.0f - static_cast<float>(s1_) * (1.0f / frequence_) * sigma;
        tempsRetard_ = record->delayTime;
        tempsFondu_ = record->fadeTime;
        regle_ = true;
        CalculeTemps();
        profondeur_ = record->amDepth;
        break;
    }
    case kCodeVoiceState:
    {
        // ChangeEtat returns the voice's index; an idle voice restarts its fade from 0.
        const long v = voix_.ChangeEtat(record->voice, record->voiceState);
        if (record->voiceState == kVoiceIdle)
        {
            compteur_[v] = 0;
            q_[v] = 0.0f;
        }
        break;
    }
    case kCodeVoiceCount:
        voix_.ChangeNombre(record->voiceCount, sorties_);
        break;
    case kCodeVoiceRestart:
    {
        // A note was given to the voice: its delay and fade-in start again.
        const long v = std::clamp(record->voice, 0L, voix_.Nombre() - 1);
        compteur_[v] = 0;
        q_[v] = 0.0f;
        break;
    }
    default:
        break;
    }
    return 0;
}

long CLfo::Sortie(long type)
{
    switch (type)
    {
    case 65:
        return kSinus;
    case 67:
        return kDent;
    case 66:
        return kCarre;
    case 69:
        return kTriangle;
    default:
        return -1;
    }
}

BufferAudio* CLfo::GetAdrOutput(long type, long voice)
{
    // Every voice keeps its own descriptor, whatever the voice count is when
    // the cable is made, so voices added later follow their own fade-in.
    const long v = VoixBornee(voice);
    // Every call counts a user, even for an unknown type that returns null, which matches the
    // unconditional Rend in LibereAdrOutput.
    utilisateurs_.Prend();
    if (type == 70)
    {
        ++carreUsers_;
        ++noyauUsers_;
        return carre_.Descripteur(0, 0);
    }
    const long o = Sortie(type);
    if (o < 0)
        return nullptr;
    ++outputUsers_[o];
    // Saw, square, triangle and the shared square all read the triangle core; the sine has its own
    // phase.
    if (o != kSinus)
        ++noyauUsers_;
    return sorties_.Descripteur(o, v);
}

void CLfo::LibereAdrOutput(long type, long /*voice*/)
{
    if (type == 70)
    {
        // Counts stop at 0, so a release without a matching request cannot drive them negative.
        carreUsers_ = std::max(carreUsers_ - 1, 0L);
        noyauUsers_ = std::max(noyauUsers_ - 1, 0L);
    }
    else
    {
        const long o = Sortie(type);
        if (o >= 0)
        {
            outputUsers_[o] = std::max(outputUsers_[o] - 1, 0L);
            if (o != kSinus)
                noyauUsers_ = std::max(noyauUsers_ - 1, 0L);
        }
    }
    utilisateurs_.Rend();
}

void CLfo::SetAdrBufferInput(long type, BufferAudio* source, long voice)
{
    if (type == 70)
        amSource_[VoixBornee(voice)] = source;
}

void CLfo::LibereAdrInput(long type, long voice)
{
    SetAdrBufferInput(type, nullptr, voice);
}

long CLfo::GetEtat()
{
    // Reading and clearing in one exchange keeps a flag set between the two from being lost.
    return cycle_.exchange(0, std::memory_order_relaxed);
}

void CLfo::GestionLfo()
{
    if (!utilisateurs_.Actif())
    {
        if (utilisateurs_.AEffacer())
        {
            carre_.EffaceTout();
            sorties_.EffaceTout();
        }
        return;
    }

    // Amplitude modulation, one factor for the block (summed over the voices
    // when the source is per voice).
    float a = 1.0f;
    // Only the first sample of the source's block is read. Without a source, a stays 1 and the
    // depth is not applied.
    if (amSource_[0] != nullptr)
    {
        if (amSource_[0]->sharedByVoices == 1)
        {
            a = amSource_[0]->data[0];
        }
        else
        {
            a = 0.0f;
            for (long v = 0; v < voix_.Nombre(); ++v)
                if (amSource_[v] != nullptr)
                    a += amSource_[v]->data[0];
        }
        a *= profondeur_;
    }

    const float delta = static_cast<float>(kBlockLength) * (1.0f / sampleRate_);

    if (outputUsers_[kSinus] > 0)
    {
        const float n = static_cast<float>(sineSize_);
        // Example: a 4096-point table at 1 Hz, with 64-sample blocks at 48000 Hz, advances about
        // 5.46 points per block.
        phase_ += delta * n * frequence_;
        // Kept in [0, N): the table's guard point N serves the last interval.
        if (phase_ >= n)
            cycle_.store(1, std::memory_order_relaxed);
        phase_ = RamenePhase(phase_, n);
        const float valeur = LitPeriodique(sineTable_, phase_);
        for (long v = 0; v < voix_.Nombre(); ++v)
        {
            BufferAudio& b = *sorties_.Descripteur(kSinus, v);
            // Each output shifts its history, then holds one value over the whole block, so the
            // waves step once per block.
            DeplaceHistorique(b);
            RemplitBloc(b, q_[v] * valeur * a);
        }
    }

    if (noyauUsers_ > 0)
    {
        const double dt = delta;
        c_ -= s1_ * dt;
        if (montee_)
        {
            d_ += s2_ * dt;
            if (c_ < u_)
            {
                montee_ = 0;
                // The rise ends once the ramp has fallen 1 - u below its top. Adding 1 - u puts it
                // back near 1 while keeping the overshoot, and the triangle restarts from there.
                c_ += 1.0 - u_;
                d_ = c_;
            }
        }
        else
        {
            d_ = c_;
            if (c_ < -1.0)
            {
                montee_ = 1;
                cycle_.store(1, std::memory_order_relaxed);
                // Adding 2 rather than setting 1 keeps the overshoot, so the period does not
                // drift.
                c_ += 2.0;
            }
        }
        const float carre = montee_ ? 1.0f : 0.0f;
        for (long v = 0; v < voix_.Nombre(); ++v)
        {
            const double qa = static_cast<double>(q_[v]) * a;
            if (outputUsers_[kDent] > 0)
            {
                BufferAudio& b = *sorties_.Descripteur(kDent, v);
                DeplaceHistorique(b);
                RemplitBloc(b, static_cast<float>(qa * c_));
            }
            if (outputUsers_[kCarre] > 0)
            {
                BufferAudio& b = *sorties_.Descripteur(kCarre, v);
                DeplaceHistorique(b);
                RemplitBloc(b, carre * q_[v] * a);
            }
            if (outputUsers_[kTriangle] > 0)
            {
                BufferAudio& b = *sorties_.Descripteur(kTriangle, v);
                DeplaceHistorique(b);
                RemplitBloc(b, static_cast<float>(qa * d_));
            }
        }
        if (carreUsers_ > 0)
        {
            BufferAudio& b = *carre_.Descripteur(0, 0);
            DeplaceHistorique(b);
            RemplitBloc(b, carre);
        }
    }

    // Fade-in after the outputs: a block uses the level the previous one left.
    for (long v = 0; v < voix_.Nombre(); ++v)
    {
        if (!voix_.Marche(v))
            continue;
        // The count is compared before it grows, so with a delay of 3 blocks the fade starts at a
        // voice's fourth block. Each step moves q a share g of the way to 1.
        if (compteur_[v]++ >= retardBlocs_)
            q_[v] = (1.0f - g_) * q_[v] + g_;
    }
}
