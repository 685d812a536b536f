/*
 * Generates one chaotic noise signal per voice, coloured by a two-pole filter, into the module's
 * single output bank. Parametrage sets the voice count, the voice states and the colour. While
 * GetAdrOutput has readers, GestionNoise renders one block per running voice. After the last
 * LibereAdrOutput it zeroes the buffers once and then stops writing.
 */
#include "CNoise.h"

#include <algorithm>

using namespace vyr;

long CNoise::Init(ParamNoise* record, long initCode, long sampleRate)
{
    // The record is read only on init code 36 with a record given; the count is then held in
    // 1..kMaxVoices.
    voiceCount_ = (initCode == 36 && record != nullptr) ? std::clamp(record->voiceCount, 1L, kMaxVoices) : 1;
    if (!sorties_.Alloue(1, 0, 0))
        return 1;
    sampleRate_ = static_cast<float>(sampleRate);
    gain_ = 1.0f;
    b0_ = 1.0;
    a1_ = 0.0;
    a2_ = 0.0;
    users_ = 0;
    actif_ = 0;
    aEffacer_ = 0;
    for (long v = 0; v < kMaxVoices; ++v)
    {
        // Seeds and factors differ per voice so that voices stay independent.
        x_[v] = 0.1 + static_cast<double>(0.01f * static_cast<float>(v));
        // m is just under 1, so 4·m·x·(1−x) stays below 1 and x keeps inside (0, 1).
        mult_[v] = 0.9999999 + static_cast<double>(v) * 1e-10;
        voiceState_[v] = kVoiceIdle;
    }
    return 0;
}

void CNoise::Fin()
{
    sorties_.Libere();
}

void CNoise::ChgtFreq(float sampleRate)
{
    sampleRate_ = sampleRate;
}

long CNoise::Parametrage(ParamNoise* record, long code)
{
    switch (code)
    {
    case 36:
    {
        const long n = std::clamp(record->voiceCount, 1L, kMaxVoices);
        for (long v = n; v < voiceCount_; ++v)
        {
            voiceState_[v] = kVoiceIdle;
            sorties_.EffaceVoix(v);
        }
        voiceCount_ = n;
        break;
    }
    case 38:
        // The voice index is bounded to the current count; GestionNoise renders only voices whose
        // state is kVoiceRunning.
        voiceState_[std::clamp(record->voice, 0L, voiceCount_ - 1)] = record->voiceState;
        break;
    case 39:
    {
        float c = record->colour;
        // Gain is taken from the colour before the clamp below: c = 0 gives 2·level, c = 0.5 gives
        // 3·level.
        gain_ = (2.0f * c + 2.0f) * record->level;
        if (c > 0.9999f)
            c = 0.99999f;  // keeps the double pole inside the unit circle
        // b0 = (1 − c)², a1 = 2c, a2 = c², so the DC gain b0 / (1 − a1 + a2) is 1 for c below 1; c
        // = 0 gives b0 = 1 and no feedback, that is white noise.
        b0_ = (1.0f - 2.0f * c) + c * c;
        a1_ = 2.0f * c;
        a2_ = c * c;
        break;
    }
    default:
        break;
    }
    return 0;
}

BufferAudio* CNoise::GetAdrOutput(long voice)
{
    // Each call adds a reader and re-arms both rendering and the one-time zeroing.
    ++users_;
    actif_ = 1;
    aEffacer_ = 1;
    return sorties_.Descripteur(0, std::clamp(voice, 0L, kMaxVoices - 1));
}

void CNoise::LibereAdrOutput(long /*voice*/)
{
    // The last reader leaving turns rendering off; the count never goes below zero.
    if (users_ <= 1)
        actif_ = 0;
    users_ = std::max(users_ - 1, 0L);
}

void CNoise::GestionNoise()
{
    if (!actif_)
    {
        // aEffacer_ makes the zeroing happen once after the last reader leaves, not on every
        // block.
        if (aEffacer_)
        {
            aEffacer_ = 0;
            for (long v = 0; v < voiceCount_; ++v)
                EffaceBuffer(*sorties_.Descripteur(0, v));
        }
        return;
    }
    for (long v = 0; v < voiceCount_; ++v)
    {
        if (voiceState_[v] != kVoiceRunning)
            continue;  // an idle voice keeps its last block and pauses its generator
        BufferAudio& b = *sorties_.Descripteur(0, v);
        DeplaceHistorique(b);
        // The state is read into locals and written back after the loop, so the next block
        // continues the same sequence.
        double x = x_[v];
        double y1 = y1_[v];
        double y2 = y2_[v];
        const double m = mult_[v];
        for (long i = 0; i < b.blockLength; ++i)
        {
            // One logistic-map step; w then maps x from (0, 1) to (−1, 1).
            x = (1.0 - x) * m * 4.0 * x;
            const double w = 2.0 * x - 1.0;
            const double y = a1_ * y1 + b0_ * w - a2_ * y2;
            y2 = y1;
            y1 = y;
            b.data[i] = static_cast<float>(y) * gain_;
        }
        x_[v] = x;
        y1_[v] = y1;
        y2_[v] = y2;
    }
}
