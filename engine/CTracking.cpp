/*
 * Reads a drawn curve at a position and outputs the value per voice through a one-pole lag. Each
 * block a base position P_ runs through the curve at vitesse_ passes per second, or rests at the
 * middle when the rate is 0; a voice with an input adds M_ times its first sample, scaled by
 * gainEntree_. The position is wrapped, interpolated between points, and published with its
 * direction in position_.
 */
#include "CTracking.h"

#include <algorithm>
#include <cmath>

using namespace vyr;

long CTracking::Init(ParamTracking* record, long initCode, long sampleRate)
{
    voix_.Init((initCode == kCodeVoiceCount && record != nullptr) ? record->voiceCount : 1);
    if (!sorties_.Alloue(1, 1, 0))
        return 1;
    sampleRate_ = static_cast<float>(sampleRate);
    facteurTemps_ = sampleRate_ * 0.01f;
    delta_ = static_cast<float>(kBlockLength) * (1.0f / sampleRate_);
    points_ = 0;
    L_ = 100;
    M_ = 50;
    Q1_ = 25;
    Q3_ = 75;
    gainEntree_ = 1.0f;
    vitesse_ = 0.1f;
    tempsLissage_ = 0.0f;
    regle_ = false;
    k_ = 0.0f;
    P_ = 0.0f;
    position_.store(0.0f, std::memory_order_relaxed);
    utilisateurs_.Init();
    outputUsers_ = 0;
    for (long v = 0; v < kMaxVoices; ++v)
    {
        inputs_[v] = nullptr;
        ecrit_[v] = 1;
        xp_[v] = 0.0f;
        o_[v] = 0.0f;
    }
    return 0;
}

void CTracking::Fin()
{
    sorties_.Libere();
    points_ = 0;
}

void CTracking::CalculeCoef()
{
    if (!regle_)
        return;
    // A smoothing time of 0 gives k_ = 1, so the output jumps straight to each curve value; before
    // any settings k_ stays 0 and the lag does not move.
    k_ = tempsLissage_ == 0.0f ? 1.0f : CoefTemps(tempsLissage_, facteurTemps_);
}

void CTracking::ChgtFreq(float sampleRate)
{
    sampleRate_ = sampleRate > 0.0f ? sampleRate : 44100.0f;
    facteurTemps_ = sampleRate_ * 0.01f;
    delta_ = static_cast<float>(kBlockLength) * (1.0f / sampleRate_);
    // The lag keeps its time at the new rate.
    CalculeCoef();
}

long CTracking::Parametrage(ParamTracking* record, long code)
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
        vitesse_ = record->tempoSync != 0 ? FrequenceTempo(record->tempo, record->tempoMultiplier) : record->rate;
        tempsLissage_ = record->smoothTime;
        regle_ = true;
        CalculeCoef();
        gainEntree_ = record->inputGain;
        break;
    default:
        break;
    }
    return 0;
}

void CTracking::SetCourbe(float* points, long count)
{
    if (points == nullptr || count < 2)
        return;
    if (points_ == 0)
    {
        // L_ counts segments: 101 points give L_ 100, M_ 50, Q1_ 25, Q3_ 75. A shorter later curve
        // leaves the points past its end as they were.
        points_ = std::min(count, kPointsMax);
        L_ = points_ - 1;
        M_ = L_ / 2;
        Q1_ = L_ / 4;
        Q3_ = 3 * L_ / 4;
    }
    const long n = std::min(count, points_);
    for (long i = 0; i < n; ++i)
        courbe_[i] = points[i];
}

BufferAudio* CTracking::GetAdrOutput(long type, long voice)
{
    utilisateurs_.Prend();
    if (type != 3)
        return nullptr;
    ++outputUsers_;
    return sorties_.DescripteurVoix(0, voice);
}

void CTracking::LibereAdrOutput(long type, long /*voice*/)
{
    if (type == 3)
        outputUsers_ = std::max(outputUsers_ - 1, 0L);
    utilisateurs_.Rend();
}

void CTracking::SetAdrBufferInput(long type, BufferAudio* source, long voice)
{
    if (type == 1)
        BrancheEntree(inputs_, voice, source);
}

void CTracking::LibereAdrInput(long type, long voice)
{
    SetAdrBufferInput(type, nullptr, voice);
}

void CTracking::GestionTracking()
{
    if (!utilisateurs_.Actif())
    {
        if (utilisateurs_.AEffacer())
        {
            for (long v = 0; v < voix_.Nombre(); ++v)
            {
                EffaceBuffer(*sorties_.Descripteur(0, v));
                o_[v] = 0.0f;
            }
        }
        return;
    }

    const float L = static_cast<float>(L_);
    if (vitesse_ != 0.0f)
    {
        // At 1 pass per second and L_ 100, P_ gains 100 each second, one full pass.
        P_ += vitesse_ * (delta_ * L);
        P_ = std::fmod(P_, L);
        // fmod keeps the sign, so a negative rate is brought back into 0..L.
        if (P_ < 0.0f)
            P_ += L;
    }
    else
    {
        P_ = static_cast<float>(M_);
    }

    long dir = 0;
    for (long v = 0; v < voix_.Nombre(); ++v)
    {
        BufferAudio& b = *sorties_.Descripteur(0, v);
        if (!voix_.Marche(v))
        {
            if (ecrit_[v])
            {
                EffaceBuffer(b);
                ecrit_[v] = 0;
            }
            o_[v] = 0.0f;
            continue;
        }
        // Without output readers the buffer is cleared once, but the lag keeps its value.
        if (outputUsers_ <= 0)
        {
            if (ecrit_[v])
            {
                EffaceBuffer(b);
                ecrit_[v] = 0;
            }
            continue;
        }
        ecrit_[v] = 1;
        DeplaceHistorique(b);

        float x;
        if (inputs_[v] == nullptr)
        {
            x = P_;
            dir = vitesse_ <= 7.0f ? 1 : 0;
        }
        else
        {
            const float s = SourceVoix(inputs_, v)->data[0] * gainEntree_;
            // With M_ 50, an input of 0.5 shifts x by 25 from P_.
            x = static_cast<float>(M_) * s + P_;
            const float xp = xp_[v];
            const float q1 = static_cast<float>(Q1_), q3 = static_cast<float>(Q3_);
            // A jump from the last quarter to the first is a forward wrap: with L_ 100, xp 90 then
            // x 10 gives dir 1. Equal positions keep dir from the previous voice.
            if (x < q1 && xp > q3)
                dir = 1;  // forward through the end of the curve
            else if (x > q3 && xp < q1)
                dir = -1;
            else if (x > xp)
                dir = 1;
            else if (x < xp)
                dir = -1;
        }
        xp_[v] = x;

        // Any input lands inside the curve, however far outside -1..1 it is.
        x = std::fmod(x, L);
        if (x < 0.0f)
            x += L;
        // Adding L to a tiny negative result can round to L itself; that is folded back to 0.
        if (!(x < L))
            x = 0.0f;

        // x 25 of L 100 moving forward gives 99.5. Each running voice overwrites it, so readers
        // see the last one.
        position_.store(2.0f * x / L - 1.0f + (dir == 1 ? 100.0f : (dir == -1 ? -100.0f : 0.0f)),
                        std::memory_order_relaxed);

        float y = 0.0f;
        if (points_ > 0)
        {
            // i stays below L_, so i + 1 is at most the last point: x 2.25 gives y = 0.75 c[2] +
            // 0.25 c[3]. With no curve yet, y stays 0.
            const long i = std::clamp(static_cast<long>(x), 0L, L_ - 1);
            const float f = x - static_cast<float>(i);
            y = f == 0.0f ? courbe_[i] : (1.0f - f) * courbe_[i] + f * courbe_[i + 1];
        }
        float o = o_[v];
        for (long i = 0; i < b.blockLength; ++i)
        {
            o += (y - o) * k_;
            o = Flush(o);
            b.data[i] = o;
        }
        o_[v] = o;
    }
}
