#include "CDelai.h"

#include "OutilsSignal.h"

#include <initializer_list>
#include <limits>

#include <cmath>
#include <cstring>

namespace {

// The wet and feedback glide: 1 - exp(-1 / (0.03 x fs x 0.0001)), a few samples.
constexpr double kGlideTime = 0.03;
constexpr double kGlideScale = 0.0001;
constexpr float kTimeGlide = 0.0001f;  // per sample, whatever the rate
constexpr float kSettled = 0.0001f;
constexpr float kMsPerMinute = 60000.0f;
constexpr float kNoTop = std::numeric_limits<float>::max();

// One sample of the time glide.
inline float GlisseTemps(float time, float target)
{
    return vyr::Flush(time + (target - time) * kTimeGlide);
}

float TempsSynchro(float beatMs, long multiplier)
{
    return multiplier >= 0 ? beatMs * static_cast<float>(multiplier) : beatMs / static_cast<float>(-multiplier);
}

}  // namespace

long CDelai::Init(long sampleRate)
{
    ChgtFreq(static_cast<float>(sampleRate));
    if (InitLignes(sampleRate_) != 0)
        return 1;
    wetTarget_ = wet_ = 1.0f;
    for (long c = 0; c < 2; ++c)
    {
        feedbackTarget_[c] = feedback_[c] = 1.0f;
        timeTarget_[c] = time_[c] = 1000.0f;
    }
    return 0;
}

long CDelai::InitLignes(float sampleRate)
{
    return CGestionFifo::InitPaire(lineLeft_, lineRight_, sampleRate, kLineMs, CGestionFifo::kModeTruncate);
}

void CDelai::Fin()
{
    lineLeft_.Fin();
    lineRight_.Fin();
}

void CDelai::ChgtFreq(float sampleRate)
{
    sampleRate_ = sampleRate;
    k_ = static_cast<float>(1.0 - std::exp(-1.0 / (kGlideTime * sampleRate * kGlideScale)));
    lineLeft_.ChgtFreq(sampleRate);
    lineRight_.ChgtFreq(sampleRate);
}

long CDelai::Parametrage(ParamDelaiSte* record, long code)
{
    if (code != kCodeSettings)
        return 0;
    // Each setting that is not a finite number in its range is refused and
    // keeps its value; above the top, feedback and times are lowered to it.
    if (vyr::ReglageValide(record->wetLevel, 0.0f, 1.0f))
        wetTarget_ = record->wetLevel;
    const float feedback[2] = {record->feedbackLeft, record->feedbackRight};
    float time[2] = {record->timeLeft, record->timeRight};
    if (record->tempoSync != 0 && record->tempo != 0.0f)
    {
        // A tempo that is not a finite positive number gives no time.
        const float beat = vyr::ReglageValide(record->tempo, std::numeric_limits<float>::min(), kNoTop)
            ? kMsPerMinute / record->tempo
            : std::numeric_limits<float>::quiet_NaN();
        time[0] = TempsSynchro(beat, record->multiplierLeft);
        time[1] = TempsSynchro(beat, record->multiplierRight);
    }
    for (long c = 0; c < 2; ++c)
    {
        if (vyr::ReglageValide(feedback[c], -kMaxFeedback, kNoTop))
            feedbackTarget_[c] = feedback[c] > kMaxFeedback ? kMaxFeedback : feedback[c];
        if (vyr::ReglageValide(time[c], 0.0f, kNoTop))
            timeTarget_[c] = time[c] > kMaxTimeMs ? kMaxTimeMs : time[c];
    }
    return 0;
}

void CDelai::Traite(const float* inLeft, const float* inRight, float* left, float* right, long count)
{
    const bool settled = std::fabs(wet_ - wetTarget_) <= kSettled
        && std::fabs(feedback_[0] - feedbackTarget_[0]) <= kSettled
        && std::fabs(feedback_[1] - feedbackTarget_[1]) <= kSettled;
    if (settled)
    {
        wet_ = wetTarget_;
        feedback_[0] = feedbackTarget_[0];
        feedback_[1] = feedbackTarget_[1];
    }
    // A time glide whose step leaves the time as it is holds for the call
    // (each step is the same function of the time).
    bool timeMoves[2];
    for (long c = 0; c < 2; ++c)
    {
        const float next = GlisseTemps(time_[c], timeTarget_[c]);
        timeMoves[c] = std::memcmp(&next, &time_[c], sizeof next) != 0;
    }
    for (long i = 0; i < count; ++i)
    {
        if (!settled)
        {
            wet_ = wet_ - (wet_ - wetTarget_) * k_;
            feedback_[0] = feedback_[0] - (feedback_[0] - feedbackTarget_[0]) * k_;
            feedback_[1] = feedback_[1] - (feedback_[1] - feedbackTarget_[1]) * k_;
        }
        if (timeMoves[0])
            time_[0] = GlisseTemps(time_[0], timeTarget_[0]);
        if (timeMoves[1])
            time_[1] = GlisseTemps(time_[1], timeTarget_[1]);
        const float xl = inLeft[i];
        const float xr = inRight[i];
        // Read before write: t ms delays by trunc(t x samples per ms) + 1.
        // The lines read in truncating mode (set in Init).
        const float yl = lineLeft_.Lit<CGestionFifo::kModeTruncate>(time_[0]);
        const float yr = lineRight_.Lit<CGestionFifo::kModeTruncate>(time_[1]);
        // The flush keeps a dying feedback tail out of the denormal range.
        lineLeft_.EntreeFifo(vyr::Flush(feedback_[0] * yl + xl));
        lineRight_.EntreeFifo(vyr::Flush(feedback_[1] * yr + xr));
        left[i] += yl * wet_;
        right[i] += yr * wet_;
    }
}

void CDelai::TraitementMono(float* input, float* left, float* right, long count)
{
    Traite(input, input, left, right, count);
}

void CDelai::TraitementStereo(float* inLeft, float* inRight, float* left, float* right, long count)
{
    Traite(inLeft, inRight, left, right, count);
}

void CDelai::ReStart()
{
    lineLeft_.ReInitFifo();
    lineRight_.ReInitFifo();
}
