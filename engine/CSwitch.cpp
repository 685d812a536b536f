/*
 * Per voice, picks input A or input B sample by sample and passes the choice through a one-pole
 * lag. Each block, GestionSwitch compares the control with the midpoint of the lowest and highest
 * control values seen so far, with a band of 0.05 either side. A voice makes signal only while it
 * runs, its control and A or B are connected, and some type-4 output reader is counted; otherwise
 * its output is cleared once and its state reset.
 */
#include "CSwitch.h"

#include <algorithm>
#include <cmath>

using namespace vyr;

namespace {
// 0.01 of 10 ms is a 0.1 ms lag; Init and ChgtFreq both turn it into k_ with the same time factor.
constexpr float kRetard = 0.01f;  // lag time, in units of 10 ms
constexpr float kHysteresis = 0.05f;
}  // namespace

long CSwitch::Init(ParamSwitch* record, long initCode, long sampleRate)
{
    voix_.Init((initCode == kCodeVoiceCount && record != nullptr) ? record->voiceCount : 1);
    if (!sorties_.Alloue(1, 0, 0))
        return 1;
    // The same time factor as after a rate change.
    sampleRate_ = static_cast<float>(sampleRate);
    facteurTemps_ = sampleRate_ * 0.01f;
    k_ = CoefTemps(kRetard, facteurTemps_);
    utilisateurs_.Init();
    outputUsers_ = 0;
    for (long v = 0; v < kMaxVoices; ++v)
    {
        for (long e = 0; e < 3; ++e)
            inputs_[e][v] = nullptr;
        ecrit_[v] = 1;
        u_[v] = s_[v] = 0.0f;
        // Minimum above maximum marks an empty range, so the first control sample sets both and is
        // itself the first midpoint.
        min_[v] = 1.0f;
        max_[v] = -1.0f;
    }
    return 0;
}

void CSwitch::Fin()
{
    sorties_.Libere();
}

void CSwitch::ChgtFreq(float sampleRate)
{
    sampleRate_ = sampleRate > 0.0f ? sampleRate : 44100.0f;
    facteurTemps_ = sampleRate_ * 0.01f;
    k_ = CoefTemps(kRetard, facteurTemps_);
}

long CSwitch::Parametrage(ParamSwitch* record, long code)
{
    switch (code)
    {
    case kCodeVoiceCount:
        voix_.ChangeNombre(record->voiceCount, sorties_);
        break;
    case kCodeVoiceState:
        voix_.ChangeEtat(record->voice, record->voiceState);
        break;
    default:
        break;
    }
    return 0;
}

BufferAudio* CSwitch::GetAdrOutput(long type, long voice)
{
    utilisateurs_.Prend();
    if (type != 4)
        return nullptr;
    ++outputUsers_;
    return sorties_.DescripteurVoix(0, voice);
}

void CSwitch::LibereAdrOutput(long type, long /*voice*/)
{
    if (type == 4)
        outputUsers_ = std::max(outputUsers_ - 1, 0L);
    utilisateurs_.Rend();
}

void CSwitch::SetAdrBufferInput(long type, BufferAudio* source, long voice)
{
    if (type < 1 || type > 3 || voice < 0 || voice >= kMaxVoices)
        return;
    inputs_[type - 1][voice] = source;
    if (type == 3)
    {
        // A new control starts with an empty range, so the threshold is learned from its own
        // values.
        min_[voice] = 1.0f;
        max_[voice] = -1.0f;
    }
}

void CSwitch::LibereAdrInput(long type, long voice)
{
    if (type >= 1 && type <= 3)
        BrancheEntree(inputs_[type - 1], voice, nullptr);
}

void CSwitch::Reinitialise(long v)
{
    u_[v] = s_[v] = 0.0f;
    min_[v] = 1.0f;
    max_[v] = -1.0f;
}

void CSwitch::GestionSwitch()
{
    if (!utilisateurs_.Actif())
    {
        if (utilisateurs_.AEffacer())
        {
            for (long v = 0; v < voix_.Nombre(); ++v)
            {
                EffaceBuffer(*sorties_.Descripteur(0, v));
                Reinitialise(v);
            }
        }
        return;
    }
    for (long v = 0; v < voix_.Nombre(); ++v)
    {
        BufferAudio& b = *sorties_.Descripteur(0, v);
        BufferAudio* a = inputs_[kA][v];
        BufferAudio* bb = inputs_[kB][v];
        if (!voix_.Marche(v) || inputs_[kControle][v] == nullptr || outputUsers_ <= 0
            || (a == nullptr && bb == nullptr))
        {
            // ecrit_ makes the clear happen once per silent stretch; Init sets it to 1 so the
            // first silent block also clears.
            if (ecrit_[v])
                EffaceBuffer(b);
            ecrit_[v] = 0;
            Reinitialise(v);
            continue;
        }
        ecrit_[v] = 1;
        DeplaceHistorique(b);
        const float* c = SourceVoix(inputs_[kControle], v)->data;

        // Only the first sample of each block widens the range.
        if (c[0] > max_[v])
            max_[v] = c[0];
        if (c[0] < min_[v])
            min_[v] = c[0];
        // Example: min -1 and max 1 give midpoint 0, so above 0.05 selects A, below -0.05 selects
        // B, and values between keep the previous choice.
        const float milieu = (max_[v] + min_[v]) * 0.5f;
        const float haut = milieu + kHysteresis;
        const float bas = milieu - kHysteresis;

        // A source shared by voices is read from voice 0's connection.
        const float* xa = (a != nullptr)
            ? (a->sharedByVoices == 1 && inputs_[kA][0] != nullptr ? inputs_[kA][0]->data : a->data)
            : nullptr;
        const float* xb = (bb != nullptr)
            ? (bb->sharedByVoices == 1 && inputs_[kB][0] != nullptr ? inputs_[kB][0]->data : bb->data)
            : nullptr;
        if (a != nullptr && bb == nullptr)
        {
            b.controlRate = a->controlRate;
            b.sharedByVoices = a->sharedByVoices;
        }
        else if (a == nullptr)
        {
            b.controlRate = bb->controlRate;
            b.sharedByVoices = bb->sharedByVoices;
        }
        else
        {
            // With both sources connected, the output is control-rate or shared only if both are.
            b.controlRate = (a->controlRate == 1 && bb->controlRate == 1) ? 1 : 0;
            b.sharedByVoices = (a->sharedByVoices == 1 && bb->sharedByVoices == 1) ? 1 : 0;
        }

        // s_ carries the selection across blocks, so a control resting inside the band keeps the
        // last choice; a missing input selects 0.
        float s = s_[v];
        float u = u_[v];
        for (long i = 0; i < b.blockLength; ++i)
        {
            if (c[i] > haut)
                s = xa != nullptr ? xa[i] : 0.0f;
            else if (c[i] < bas)
                s = xb != nullptr ? xb[i] : 0.0f;
            // Each sample moves u a fraction k_ of the way toward s, softening each change.
            u -= (u - s) * k_;
            u = Flush(u);
            b.data[i] = u;
        }
        s_[v] = s;
        u_[v] = u;
    }
}
