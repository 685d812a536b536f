/*
 * Generates coloured noise blocks per voice. Init allocates the output bank and seeds each voice's
 * logistic-map generator. Parametrage changes the voice count, a voice's state, or the filter
 * coefficients and gain. GestionNoise fills each running voice's block. GetAdrOutput and
 * LibereAdrOutput count users, and with none, rendering stops.
 */
#include "CNoise.h"

#include <algorithm>

using namespace vyr;

long CNoise::Init(ParamNoise* record, long initCode, long /*sampleRate*/)
{
    voix_.Init((initCode == kCodeVoiceCount && record != nullptr) ? record->voiceCount : 1);
    if (!sorties_.Alloue(1, 0, 0))
        return 1;
    gain_ = 1.0f;
    b0_ = 1.0;
    a1_ = 0.0;
    a2_ = 0.0;
    utilisateurs_.Init();
    for (long v = 0; v < kMaxVoices; ++v)
    {
        // Seeds and factors differ per voice so that voices stay independent.
        x_[v] = 0.1 + static_cast<double>(0.01f * static_cast<float>(v));
        mult_[v] = 0.9999999 + static_cast<double>(v) * 1e-10;
    }
    return 0;
}

void CNoise::Fin()
{
    sorties_.Libere();
}

long CNoise::Parametrage(ParamNoise* record, long code)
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
    {
        float c = record->colour;
        // The gain comes from the colour before its clamp: colour 0 gives 2 * level, and colour
        // 0.5 gives 3 * level.
        gain_ = (2.0f * c + 2.0f) * record->level;
        if (c > 0.9999f)
            c = 0.99999f;  // keeps the double pole inside the unit circle
        // b0 = (1 - c)^2 = 1 - a1 + a2, so the filter's gain at DC is 1. For example, c = 0.5
        // gives b0 0.25, a1 1 and a2 0.25.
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
    utilisateurs_.Prend();
    return sorties_.DescripteurVoix(0, voice);
}

void CNoise::LibereAdrOutput(long /*voice*/)
{
    utilisateurs_.Rend();
}

void CNoise::GestionNoise()
{
    // With no user, the buffers are cleared only when AEffacer says so, and every generator keeps
    // its state.
    if (!utilisateurs_.Actif())
    {
        if (utilisateurs_.AEffacer())
            for (long v = 0; v < voix_.Nombre(); ++v)
                EffaceBuffer(*sorties_.Descripteur(0, v));
        return;
    }
    for (long v = 0; v < voix_.Nombre(); ++v)
    {
        if (!voix_.Marche(v))
            continue;  // an idle voice keeps its last block and pauses its generator
        BufferAudio& b = *sorties_.Descripteur(0, v);
        DeplaceHistorique(b);
        double x = x_[v];
        double y1 = y1_[v];
        double y2 = y2_[v];
        const double m = mult_[v];
        for (long i = 0; i < b.blockLength; ++i)
        {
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
