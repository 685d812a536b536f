/*
 * Runs the chorus. Init sets the rate, sizes both lines, starts both oscillators at 0.015 Hz and
 * seeds the smoothed values. Parametrage moves the targets and the oscillator rates. Traitement
 * glides wet, depth and delay toward their targets one sample at a time, writes the mono input
 * into both lines and reads each line at the modulated delay plus its side's offset. The
 * modulation factor and the offsets are updated after each read, so every read uses the values of
 * the sample before.
 */
#include "CChorus.h"

#include "OutilsSignal.h"

#include <initializer_list>

namespace {

constexpr double kGlideMs = 0.3;
constexpr float kInitialRate = 0.015f;  // Hz, both oscillators
constexpr float kSpreadScale = 0.25f;   // of the record's spread
constexpr float kSpreadMs = 50.0f;      // offset swing per unit of spread

}  // namespace

long CChorus::Init(ParamChorus* record)
{
    ChgtFreq(record->sampleRate);
    // Init fails with 1 when a line cannot be sized or an oscillator fails to start.
    if (InitLignes(sampleRate_) != 0)
        return 1;
    ParamLfoSin osc{kInitialRate, sampleRate_, 1};
    for (CLfoSin* o : {&modulation_, &spreadOsc_})
    {
        if (o->Init(&osc, 0) != 0)
            return 1;
        // The same record sets the starting rate of each oscillator.
        o->Parametrage(&osc, CLfoSin::kCodeRate);
    }
    wetTarget_ = wet_ = 1.0f;
    depthTarget_ = 0.0f;
    // Depth starts at 0.5 and delay at 5 ms while both targets are 0, so both glide toward 0 until
    // a kCodeSettings record arrives.
    depth_ = 0.5f;
    delayTarget_ = 0.0f;
    delay_ = 5.0f;
    modFactor_ = 0.0f;
    spread_ = 0.1f;
    offsetLeft_ = offsetRight_ = 0.0f;
    return 0;
}

long CChorus::InitLignes(float sampleRate)
{
    return CGestionFifo::InitPaire(lineLeft_, lineRight_, sampleRate, kLineMs, CGestionFifo::kModeSpline);
}

void CChorus::Fin()
{
    lineLeft_.Fin();
    lineRight_.Fin();
    modulation_.Fin();
    spreadOsc_.Fin();
}

void CChorus::ChgtFreq(float sampleRate)
{
    sampleRate_ = sampleRate;
    // The coefficient is recomputed at each rate change, so the glide keeps its 0.3 ms length in
    // time.
    k_ = vyr::CoefLissage(kGlideMs, sampleRate);
    lineLeft_.ChgtFreq(sampleRate);
    lineRight_.ChgtFreq(sampleRate);
    modulation_.ChgtFreq(sampleRate);
    spreadOsc_.ChgtFreq(sampleRate);
}

long CChorus::Parametrage(ParamChorus* record, long code)
{
    if (code != kCodeSettings)
        return 0;
    wetTarget_ = record->wetLevel;
    delayTarget_ = record->delayTime;
    // Depth is capped at 1 only from above; no lower bound is applied.
    depthTarget_ = record->modDepth < 1.0f ? record->modDepth : 1.0f;
    ParamLfoSin osc{record->modRate, sampleRate_, 1};
    modulation_.Parametrage(&osc, CLfoSin::kCodeRate);
    // A spread of 1 gives spread_ = 0.25, so s = 12.5 ms and the offsets become 12.5 × (1 + g) and
    // 12.5 × (1 − g).
    spread_ = record->spread * kSpreadScale;
    // The record is reused; only its rate changes for the spread oscillator.
    osc.rate = record->spreadRate;
    spreadOsc_.Parametrage(&osc, CLfoSin::kCodeRate);
    return 0;
}

void CChorus::Traitement(float* input, float* left, float* right, long count)
{
    // A smoother that has come to rest holds for the whole call.
    const bool wetMoves = !vyr::LisseTient(wet_, wetTarget_, k_);
    const bool depthMoves = !vyr::LisseTient(depth_, depthTarget_, k_);
    const bool delayMoves = !vyr::LisseTient(delay_, delayTarget_, k_);
    for (long i = 0; i < count; ++i)
    {
        if (wetMoves)
            vyr::Lisse(wet_, wetTarget_, k_);
        if (depthMoves)
            vyr::Lisse(depth_, depthTarget_, k_);
        if (delayMoves)
            vyr::Lisse(delay_, delayTarget_, k_);
        lineLeft_.EntreeFifo(input[i]);
        lineRight_.EntreeFifo(input[i]);
        // The spline read (the lines' mode, set in Init) inverts: the wet
        // signal is the negated, delayed input.
        const float delay = delay_ * modFactor_;
        const float l = lineLeft_.Lit<CGestionFifo::kModeSpline>(delay + offsetLeft_);
        const float r = lineRight_.Lit<CGestionFifo::kModeSpline>(delay + offsetRight_);
        modulation_.GestionLfo();
        modFactor_ = modulation_.SortieLfoPuissance(depth_);
        left[i] += l * wet_;
        right[i] += r * wet_;
        const float g = spreadOsc_.GestionLfo();
        const float s = spread_ * kSpreadMs;
        // The two offsets mirror each other around s as the spread oscillator moves.
        offsetLeft_ = s + g * s;
        offsetRight_ = s - g * s;
    }
}

void CChorus::ReStart()
{
    lineLeft_.ReInitFifo();
    lineRight_.ReInitFifo();
}
