/*
 * Runs a step sequencer once per block. Parametrage stores settings at once but only raises flags
 * for toggle, reset and manual step, and GestionSequenceur acts on those flags at the start of the
 * next block. Each block then reads edges on the trigger inputs, advances a clock kept as a
 * millisecond accumulator, and writes the outputs. The step pas_ and the gate porte_ are the same
 * for every voice; only the quantized outputs are written per voice. Step and clock lamps go
 * through atomics so another thread can read them, and each output is written only while it has
 * users.
 */
#include "CSequenceur.h"

#include <algorithm>
#include <cmath>

using namespace vyr;

namespace {
// CalculeTemps turns this into the per-sample coefficient k = 1 - exp(-1 / (samples per ms x
// 0.1)); at 44100 Hz that is 1 - exp(-1 / 4.41), about 0.203.
constexpr double kTempsLissage = 0.1;        // ms, smoothing of the A and B values
// repos_ grows by one per block after a stop, and reaching this count raises the reset request.
constexpr std::int32_t kBlocsRetour = 2000;  // idle blocks after which a stopped sequencer returns to step 0
// A trigger is high when the first sample of its block is strictly above this value.
constexpr float kSeuilDeclencheur = 0.1f;

// Clock divisions selected by particular clock-rate depths.
struct PlageDivision
{
    float bas, haut;
    long division;
};
// When clockFmAmount falls strictly inside one of these ranges, a rate modulation of 1 or more
// divides the base period by the listed division instead of following the exponential law.
constexpr PlageDivision kDivisions[] = {
    {0.16166668f, 0.17166667f, 2}, {0.25916f, 0.26916f, 3}, {0.32833335f, 0.33833334f, 4},
    {0.425827f, 0.435827f, 6},     {0.495f, 0.505f, 8},     {0.6616667f, 0.6716667f, 16},
};
}  // namespace

// The voice count comes from the record only when initCode is kCodeVoiceCount, clamped to
// 1..kMaxVoices; otherwise it is 1. Returns 1 when the output bank cannot be allocated.
long CSequenceur::Init(ParamSequenceur* record, long initCode, long sampleRate)
{
    voiceCount_ =
        (initCode == kCodeVoiceCount && record != nullptr) ? std::clamp(record->voiceCount, 1L, kMaxVoices) : 1;
    if (!sorties_.Alloue(kSorties, 1, 1))
        return 1;
    // The quantized outputs are written voice by voice in the block routine, so their buffers are
    // marked as not shared.
    for (long v = 0; v < kMaxVoices; ++v)
    {
        sorties_.Descripteur(kQA, v)->sharedByVoices = 0;
        sorties_.Descripteur(kQB, v)->sharedByVoices = 0;
    }
    sampleRate_ = static_cast<float>(sampleRate);
    // Must follow the sampleRate_ assignment, because every derived time is computed from it.
    CalculeTemps();
    marche_ = demandeBascule_ = demandeRemise_ = pasManuel_ = demandePas_ = 0;
    porte_ = 0;
    lampe_.store(0, std::memory_order_relaxed);
    repos_ = 0;
    accumulateur_ = 0.0;
    vitesse_ = 1.0;
    periodeBase_ = 1000.0;
    largeur_ = 0.5f;
    profondeurVitesse_ = 0.0f;
    division_ = 1;
    profondeurLargeur_ = 1.0f;
    seize_ = 1;
    aleatoire_ = 0;
    // Seed of the logistic map used for random order; it has to stay strictly between 0 and 1.
    x_ = 0.0001;
    pas_ = 0;
    for (long i = 0; i < kPas; ++i)
    {
        valeurs_[i] = 0.0f;
        // Switch state 1 is the neutral state: it does not light bus 1 or the gated clock (state
        // 0), and it does not trigger a reset or a skip (state 2).
        etats_[i] = 1;
    }
    modeSwitch_ = 1;
    modeMarcheArret_ = 1;
    for (bool& d : dernier_)
        d = false;
    lisseA_ = lisseB_ = 0.0f;
    for (long v = 0; v < kMaxVoices; ++v)
    {
        clavier_[v] = clavierVerrou_[v] = 0.0f;
        for (long e = 0; e < kEntrees; ++e)
            inputs_[e][v] = nullptr;
    }
    utilisateurs_.Init();
    for (long o = 0; o < kSorties; ++o)
        outputUsers_[o] = ecrit_[o] = 0;
    // Lights step 1 so the editor shows the start position straight after Init.
    PubliePas();
    return 0;
}

void CSequenceur::Fin()
{
    sorties_.Libere();
}

void CSequenceur::CalculeTemps()
{
    // dureeBlocMs_ is how far one block moves the clock accumulator.
    echParMs_ = sampleRate_ / 1000.0;
    dureeBlocMs_ = static_cast<double>(kBlockLength) / echParMs_;
    k_ = static_cast<float>(1.0 - std::exp(-1.0 / (echParMs_ * kTempsLissage)));
}

void CSequenceur::ChgtFreq(float sampleRate)
{
    // A rate of zero or below falls back to 44100 so that the divisions in CalculeTemps stay
    // finite.
    sampleRate_ = sampleRate > 0.0f ? sampleRate : 44100.0f;
    CalculeTemps();
}

long CSequenceur::Parametrage(ParamSequenceur* record, long code)
{
    switch (code)
    {
    case kCodeManualStep:
        // Held as given; every block copies it into demandePas_ before the trigger edges are read.
        pasManuel_ = record->stepFlag;
        break;
    case kCodeReset:
        demandeRemise_ = 1;
        break;
    case kCodeToggle:
        demandeBascule_ = 1;
        break;
    case kCodeVoiceCount:
        voiceCount_ = std::clamp(record->voiceCount, 1L, kMaxVoices);
        break;
    // With marche_ at 0 and porte_ at 1, the next block takes the stopped-gate branch, which drops
    // the gate unless a step is requested; repos_ = 1 starts the countdown back to step 0.
    case kCodeStop:
        // All notes off, or a new voice mode: stop, and let the next block drop the gate.
        marche_ = 0;
        accumulateur_ = 0.0;
        repos_ = 1;
        porte_ = 1;
        break;
    case kCodeStepValue:
    {
        const long i = record->stepIndex;
        // Out-of-range indices change nothing, but the lamps are still republished below.
        if (i < 0 || i >= kPas)
            break;
        valeurs_[i] = record->stepValue;
        // While stopped, editing a step with stepFlag 0 moves the current step there, folded to
        // its column in 8-step mode: index 11 gives step 3.
        if (!marche_ && record->stepFlag == 0)
            pas_ = (!seize_ && i >= 8) ? i - 8 : i;
        break;
    }
    case kCodeStepSwitch:
    {
        const long i = record->stepIndex;
        if (i >= 0 && i < kPas)
            etats_[i] = record->switchState;
        break;
    }
    case kCodeSettings:
    {
        if (record->tempoSync != 0)
        {
            // Both paths keep vitesse_ above zero so periodeBase_ is finite; for example a free
            // rate of 2 Hz gives a 500 ms period.
            vitesse_ = std::max(FrequenceTempo(static_cast<double>(record->tempo), record->tempoMultiplier), 0.00001);
        }
        else
        {
            vitesse_ = std::max(static_cast<double>(record->rate), 0.000001);
        }
        periodeBase_ = 1000.0 / vitesse_;
        largeur_ = record->gateWidth;
        profondeurVitesse_ = record->clockFmAmount;
        // Reset first so the division is 1 whenever the amount matches no range.
        division_ = 1;
        for (const PlageDivision& d : kDivisions)
            if (profondeurVitesse_ > d.bas && profondeurVitesse_ < d.haut)
                division_ = d.division;
        profondeurLargeur_ = record->clockWidthAmount;
        seize_ = record->sixteenSteps;
        // In 8-step mode the current step is a column 0..7.
        if (!seize_ && pas_ >= 8)
            pas_ -= 8;
        aleatoire_ = record->randomOrder;
        // Selects what a step in switch state 2 does in block stage 7: 0 resets to step 0, 1 does
        // nothing, any other value skips the step.
        modeSwitch_ = record->switchState;
        modeMarcheArret_ = record->onOffMode;
        break;
    }
    default:
        break;
    }
    PubliePas();
    return 0;
}

long CSequenceur::SortieDe(long type)
{
    // Maps types 48..57 onto the Sortie order kA..kPremier, so 52 gives kHorloge; any other type
    // gives -1.
    return (type >= 48 && type <= 57) ? type - 48 : -1;
}

BufferAudio* CSequenceur::GetAdrOutput(long type, long voice)
{
    const long o = SortieDe(type);
    if (o < 0)
        return nullptr;
    utilisateurs_.Prend();
    ++outputUsers_[o];
    // The quantized outputs read the value outputs.
    if (o == kQA)
        ++outputUsers_[kA];
    if (o == kQB)
        ++outputUsers_[kB];
    return sorties_.DescripteurVoix(o, voice);
}

void CSequenceur::LibereAdrOutput(long type, long /*voice*/)
{
    const long o = SortieDe(type);
    if (o < 0)
        return;
    // Floored at 0 so an extra release cannot drive a count negative.
    outputUsers_[o] = std::max(outputUsers_[o] - 1, 0L);
    if (o == kQA)
        outputUsers_[kA] = std::max(outputUsers_[kA] - 1, 0L);
    if (o == kQB)
        outputUsers_[kB] = std::max(outputUsers_[kB] - 1, 0L);
    utilisateurs_.Rend();
}

void CSequenceur::SetAdrBufferInput(long type, BufferAudio* source, long voice)
{
    // Types 32..41 map onto the Entree order, 32 being kMarcheArret and 41 kRemise.
    if (type >= 32 && type <= 41)
        BrancheEntree(inputs_[type - 32], voice, source);
}

void CSequenceur::LibereAdrInput(long type, long voice)
{
    SetAdrBufferInput(type, nullptr, voice);
}

// The lamps of the current step (both rows of its column in 8-step mode), for
// the editor's thread: one word it reads whole.
void CSequenceur::PubliePas()
{
    // For example step 3 in 8-step mode sets bits 3 and 11, lighting both rows of column 3.
    long lampes = 1L << pas_;
    if (!seize_)
        lampes |= 1L << (pas_ + 8);
    lampesPas_.store(lampes, std::memory_order_relaxed);
}

long CSequenceur::GetEtat(long step) const
{
    // Steps are numbered from 1; any number outside 1..16 reads as unlit.
    const long i = step - 1;
    if (i < 0 || i >= kPas)
        return 0;
    return (lampesPas_.load(std::memory_order_relaxed) >> i) & 1;
}

long CSequenceur::GetEtatClk()
{
    // Reading and clearing in one atomic operation means a lamp set by one block is reported
    // exactly once.
    return lampe_.exchange(0, std::memory_order_relaxed);
}

// A trigger input as one boolean for the block: its first sample above 0.1
// (any voice's, when the source is per voice).
bool CSequenceur::Declencheur(long e) const
{
    const BufferAudio* b0 = inputs_[e][0];
    // The input counts as unplugged when voice 0's slot is empty.
    if (b0 == nullptr)
        return false;
    // A shared source is read through voice 0 alone.
    if (b0->sharedByVoices == 1)
        return b0->data[0] > kSeuilDeclencheur;
    for (long v = 0; v < voiceCount_; ++v)
        if (inputs_[e][v] != nullptr && inputs_[e][v]->data[0] > kSeuilDeclencheur)
            return true;
    return false;
}

// First sample of a modulation input: voice 0's when shared, else the sum over the voices.
float CSequenceur::Premier(long e) const
{
    const BufferAudio* b0 = inputs_[e][0];
    // Callers check that voice 0's slot is plugged before calling, since it is read here without a
    // check.
    if (b0->sharedByVoices == 1)
        return b0->data[0];
    float m = 0.0f;
    for (long v = 0; v < voiceCount_; ++v)
        if (inputs_[e][v] != nullptr)
            m += inputs_[e][v]->data[0];
    return m;
}

void CSequenceur::Demarre()
{
    marche_ = 1;
    // Raises the gate at once without moving the step, so starting first plays a gate on the
    // current step.
    porte_ = 1;
    repos_ = 0;
}

void CSequenceur::Arrete()
{
    marche_ = 0;
    // Clearing the accumulator makes the next start time its gate from zero; repos_ = 1 starts the
    // return countdown.
    accumulateur_ = 0.0;
    porte_ = 0;
    repos_ = 1;
}

void CSequenceur::Verrouille()
{
    // Latches the keyboard value of each voice, so the quantized outputs transpose only when the
    // step changes.
    for (long v = 0; v < voiceCount_; ++v)
        clavierVerrou_[v] = clavier_[v];
}

void CSequenceur::Remet()
{
    pas_ = 0;
    accumulateur_ = 0.0;
    // The raised gate makes the jump to step 0 sound as a new step.
    porte_ = 1;
    for (long v = 0; v < kMaxVoices; ++v)
        clavierVerrou_[v] = clavier_[v];
}

void CSequenceur::IncrementPas()
{
    Verrouille();
    if (aleatoire_)
    {
        // Logistic map x <- 4x(1 - x). Its values 0 and 1 lead to a fixed point, so they are
        // nudged inside the interval; the step is round(x x 15) or round(x x 7). From the seed
        // 0.0001 the next x is about 0.0004, which gives step 0.
        x_ = (1.0 - x_) * (4.0 * 1.0 * x_);
        if (x_ == 0.0)
            x_ = 0.00000000001;
        if (x_ == 1.0)
            x_ = 0.99999999999;
        pas_ = static_cast<long>(x_ * (seize_ ? 15.0 : 7.0) + 0.5);
    }
    else
    {
        ++pas_;
    }
    // Wraps the sequential count at 16 or 8; with the rounding above the random path stays inside
    // this range.
    if (pas_ >= (seize_ ? 16 : 8) || pas_ < 0)
        pas_ = 0;
    PubliePas();
}

// The current step (either row of the column in 8-step mode) has switch state `etat`.
bool CSequenceur::EtatPas(long etat) const
{
    // In 8-step mode pas_ is below 8, so pas_ + 8 stays inside etats_.
    return etats_[pas_] == etat || (!seize_ && etats_[pas_ + 8] == etat);
}

void CSequenceur::GestionSequenceur()
{
    // With no users the clock does not advance and the sequence freezes; voice 0's buffer of each
    // output is cleared when AEffacer reports it.
    if (!utilisateurs_.Actif())
    {
        if (utilisateurs_.AEffacer())
        {
            for (long o = 0; o < kSorties; ++o)
                EffaceBuffer(*sorties_.Descripteur(o, 0));
        }
        return;
    }

    // 1. A stopped sequencer returns to step 0 after a while.
    if (repos_ > 0)
    {
        // The reset request raised here is handled in stage 3 of this same block.
        if (repos_ >= kBlocsRetour)
        {
            repos_ = 0;
            demandeRemise_ = 1;
        }
        else
        {
            ++repos_;
        }
    }

    // 2. Keyboard values for the quantized outputs.
    if (outputUsers_[kQA] > 0 || outputUsers_[kQB] > 0)
    {
        // The keyboard is read only while a quantized output is in use, one value per voice from
        // its first sample; otherwise it is zeroed.
        if (inputs_[kClavier][0] != nullptr)
            for (long v = 0; v < voiceCount_; ++v)
                if (const BufferAudio* k = SourceVoix(inputs_[kClavier], v))
                    clavier_[v] = k->data[0];
    }
    else
    {
        for (float& c : clavier_)
            c = 0.0f;
    }

    // 3. Requests from the parameter codes.
    if (demandeBascule_)
    {
        demandeBascule_ = 0;
        // The toggle is handled before the reset, so both requests in one block start or stop and
        // then return to step 0.
        if (marche_)
            Arrete();
        else
            Demarre();
    }
    if (demandeRemise_)
    {
        demandeRemise_ = 0;
        Remet();
    }

    // 4, 5. Manual step and trigger inputs; only changes count.
    demandePas_ = pasManuel_ ? 1 : 0;
    // Compares with the level of the previous block, so a trigger held high counts once; each
    // input has to be read every block to keep dernier_ current.
    auto front = [this](long e, bool& monte, bool& descend) {
        const bool n = Declencheur(e);
        monte = n && !dernier_[e];
        descend = !n && dernier_[e];
        dernier_[e] = n;
    };
    bool monte = false, descend = false;
    front(kAvance, monte, descend);
    if (monte)
        demandePas_ = 1;
    else if (descend)
        demandePas_ = 0;
    front(kRemise, monte, descend);
    if (monte)
        Remet();
    front(kMarcheArret, monte, descend);
    // onOffMode not 0 follows the level (rising starts, falling stops); onOffMode 0 toggles on
    // either edge.
    if (modeMarcheArret_ != 0)
    {
        if (monte)
            Demarre();
        else if (descend)
            Arrete();
    }
    else if (monte || descend)
    {
        if (marche_)
            Arrete();
        else
            Demarre();
    }
    front(kDepart, monte, descend);
    if (monte)
        Demarre();
    // Checked after the start input, so when both rise in one block the sequencer ends up stopped.
    front(kArret, monte, descend);
    if (monte)
        Arrete();

    // 6. Clock, evaluated once per block.
    if (marche_ || demandePas_ || porte_)
    {
        double periode = periodeBase_;
        if (inputs_[kVitesse][0] != nullptr)
        {
            const float m = Premier(kVitesse);
            // The period is 1000 / (64^(m x depth) x rate) ms: at 2 Hz with m = 0.5 and depth 1,
            // 64^0.5 = 8 gives 16 Hz, that is 62.5 ms. With a division range and m at 1 or more it
            // is the base period over the division, for example 500 / 4 = 125 ms.
            if (m != 0.0f && profondeurVitesse_ != 0.0f)
            {
                if (division_ != 1 && m >= 1.0f)
                    periode = periodeBase_ / static_cast<double>(division_);
                else
                    periode = 1000.0 / (std::pow(64.0, static_cast<double>(m) * profondeurVitesse_) * vitesse_);
            }
        }
        float w = largeur_;
        if (inputs_[kLargeur][0] != nullptr)
            w += Premier(kLargeur) * profondeurLargeur_ * 0.5f;
        w = std::clamp(w, 0.001f, 0.999f);

        // Running with the gate high: the gate falls when the accumulator reaches width x period,
        // 250 ms for a 500 ms period at width 0.5, and never before two blocks. The accumulator
        // keeps counting, so the next step still comes one period after this one.
        if (porte_ && marche_)
        {
            accumulateur_ += dureeBlocMs_;
            if (accumulateur_ >= std::max(2.0 * dureeBlocMs_, periode * static_cast<double>(w)))
                porte_ = 0;
        }
        else if (porte_)
        {
            // Stopped with the gate high, the gate is held for as long as a step request lasts.
            if (!demandePas_)
                porte_ = 0;
        }
        else if (demandePas_)
        {
            // Each requested step restarts the accumulator, so a running clock counts its next
            // period from this step.
            porte_ = 1;
            accumulateur_ = 0.0;
            IncrementPas();
        }
        else if (marche_)
        {
            accumulateur_ += dureeBlocMs_;
            if (accumulateur_ >= periode)
            {
                // Subtracting the period instead of zeroing keeps the remainder, so block
                // granularity does not make the steps drift.
                accumulateur_ -= periode;
                porte_ = 1;
                IncrementPas();
            }
        }
    }

    // 7. Steps switched to state 2: back to step 0 (mode 0) or skipped.
    if (modeSwitch_ != 1 && (marche_ || demandePas_) && EtatPas(2))
    {
        if (modeSwitch_ == 0)
            Remet();
        else
            IncrementPas();
    }

    // 8. Targets of the value outputs.
    const float cibleA = valeurs_[pas_];
    // In 16-step mode A and B both follow the current step; in 8 steps A reads the top row and B
    // the bottom row of the column.
    const float cibleB = seize_ ? valeurs_[pas_] : valeurs_[pas_ + 8];

    // 9. Outputs, each only while it has users.
    const long n = kBlockLength;
    // Clears an output once after its last user goes; QA and QB are cleared for every voice, the
    // others only in voice 0's buffer.
    auto libre = [this](long o) {
        if (!ecrit_[o])
            return;
        ecrit_[o] = 0;
        if (o == kQA || o == kQB)
            for (long v = 0; v < kMaxVoices; ++v)
                EffaceBuffer(*sorties_.Descripteur(o, v));
        else
            EffaceBuffer(*sorties_.Descripteur(o, 0));
    };
    // One-pole glide toward the step value, one update per sample with k_; the smoother keeps its
    // state while the output has no users.
    auto lisse = [&](long o, float& s, float cible) {
        if (outputUsers_[o] <= 0)
        {
            libre(o);
            return;
        }
        ecrit_[o] = 1;
        BufferAudio& b = *sorties_.Descripteur(o, 0);
        DeplaceHistorique(b);
        for (long i = 0; i < n; ++i)
        {
            s += (cible - s) * k_;
            b.data[i] = s;
        }
    };
    // A and B have to be written before quantifie, which reads their buffers in this block.
    lisse(kA, lisseA_, cibleA);
    lisse(kB, lisseB_, cibleB);

    // With a quantizer input each sample x becomes round(24x) / 48 plus the latched keyboard
    // value: x = 0.3 gives 7 / 48, about 0.146. Without one, the first sample of A or B is
    // quantized the same way.
    auto quantifie = [&](long o, long entree, long source) {
        if (outputUsers_[o] <= 0)
        {
            libre(o);
            return;
        }
        ecrit_[o] = 1;
        const float* valeur = sorties_.Descripteur(source, 0)->data;
        for (long v = 0; v < voiceCount_; ++v)
        {
            BufferAudio& b = *sorties_.Descripteur(o, v);
            DeplaceHistorique(b);
            const float verrou = clavierVerrou_[v];
            if (inputs_[entree][v] != nullptr)
            {
                const float* x = SourceVoix(inputs_[entree], v)->data;
                for (long i = 0; i < n; ++i)
                    b.data[i] = static_cast<float>(std::lround(24.0f * x[i])) / 48.0f + verrou;
            }
            else
            {
                RemplitBloc(b, static_cast<float>(std::lround(24.0f * valeur[0])) / 48.0f + verrou);
            }
        }
    };
    quantifie(kQA, kQuantA, kA);
    quantifie(kQB, kQuantB, kB);

    // The first four entries are never read, because the loop starts at kHorloge.
    const float niveaux[kSorties] = {
        0.0f,
        0.0f,
        0.0f,
        0.0f,
        porte_ ? 1.0f : 0.0f,                  // clock
        EtatPas(0) ? 1.0f : 0.0f,              // bus 1
        EtatPas(1) ? 1.0f : 0.0f,              // bus 2
        EtatPas(2) ? 1.0f : 0.0f,              // bus 3
        (porte_ && EtatPas(0)) ? 1.0f : 0.0f,  // clock gated by the switches
        pas_ == 0 ? 1.0f : 0.0f,               // first step
    };
    for (long o = kHorloge; o < kSorties; ++o)
    {
        if (outputUsers_[o] <= 0)
        {
            libre(o);
            continue;
        }
        ecrit_[o] = 1;
        BufferAudio& b = *sorties_.Descripteur(o, 0);
        DeplaceHistorique(b);
        RemplitBloc(b, niveaux[o]);
    }

    // 10. Clock lamp and step lamps.
    if (porte_)
        lampe_.store(1, std::memory_order_relaxed);
    // Republished after every block so that any step change made in this block, including in stage
    // 7, reaches the lamps.
    PubliePas();
}
