/*
 * Ring-modulates input A by input B per voice and mixes dry A with the product by the B level. An
 * optional mode forms the product at twice the sample rate. For that mode each voice owns three
 * windows: two interpolators raise A and B to the double rate, and a decimator filters the
 * products back down, all with sCoefficients. GestionRingMod runs once per block. While the output
 * has readers it processes running voices and zeroes stopped ones once; after the last reader
 * leaves it zeroes every voice. ecrit_ records per voice whether its buffer holds written data, so
 * each zeroing happens once.
 */
#include "CRingMod.h"

#include "BorneSignal.h"

#include <algorithm>
#include <new>

using namespace vyr;

// The 66 taps are symmetric about the middle and are read by both interpolation phases and by the
// decimator.
const double CRingMod::sCoefficients[kLongueurFiltre] = {
    -0.000404385841527682, -0.000726230961160342, 4.83662115820775e-05, 0.00185822333490595,
    0.00247612221839208,   0.000295580321019466,  -0.0021763898660213,  -0.00086460752295453,
    0.00299427574780429,   0.00298724661574068,   -0.00242004509072902, -0.00513120670083245,
    0.000826966198767658,  0.00728081524803676,   0.00237858278217639,  -0.00844812024045896,
    -0.00701133049168691,  0.00780981077931836,   0.0126821654423405,   -0.00440606640828357,
    -0.0184736139604669,   -0.00255584166515306,  0.0230506029365308,   0.0137314876882914,
    -0.0245846448923371,   -0.0298017110595947,   0.0204749146196215,   0.0523946745359997,
    -0.00572614119920118,  -0.0882307071001242,   -0.0374637061816171,  0.185831745443371,
    0.404464895440028,
    // second half mirrors the first
    0.404464895440028,     0.185831745443371,     -0.0374637061816171,  -0.0882307071001242,
    -0.00572614119920118,  0.0523946745359997,    0.0204749146196215,   -0.0298017110595947,
    -0.0245846448923371,   0.0137314876882914,    0.0230506029365308,   -0.00255584166515306,
    -0.0184736139604669,   -0.00440606640828357,  0.0126821654423405,   0.00780981077931836,
    -0.00701133049168691,  -0.00844812024045896,  0.00237858278217639,  0.00728081524803676,
    0.000826966198767658,  -0.00513120670083245,  -0.00242004509072902, 0.00298724661574068,
    0.00299427574780429,   -0.00086460752295453,  -0.0021763898660213,  0.000295580321019466,
    0.00247612221839208,   0.00185822333490595,   4.83662115820775e-05, -0.000726230961160342,
    -0.000404385841527682};

namespace {
// Each voice's three windows lie together in fifos_, starting at v × kFifosParVoix.
enum { kFifoA, kFifoB, kFifoDecim, kFifosParVoix };
}

void CRingMod::Fifo::Efface()
{
    for (float& x : d)
        x = 0.0f;
    // The write position starts in the middle, so reads that look back from p find zeros.
    p = kFifo / 2;
}

long CRingMod::Init(ParamRingMod* record, long initCode, float /*sampleRate*/)
{
    // The voice count comes from the record only on init code 35 with a record given; otherwise it
    // is 1.
    voix_.Init((initCode == 35 && record != nullptr) ? record->voiceCount : 1);
    if (!sorties_.Alloue(1, 0, 0))
        return 1;
    // Frees the windows of an earlier Init before allocating new ones.
    delete[] fifos_;
    fifos_ = new (std::nothrow) Fifo[kMaxVoices * kFifosParVoix];
    if (fifos_ == nullptr)
        return 1;
    for (long i = 0; i < kMaxVoices * kFifosParVoix; ++i)
        fifos_[i].Efface();
    highQuality_ = 0;
    gainA_ = gainB_ = 0.0f;
    utilisateurs_.Init();
    for (long v = 0; v < kMaxVoices; ++v)
    {
        inputs_[0][v] = inputs_[1][v] = nullptr;
        // Set to 1 so the first block without input A zeroes the buffer.
        ecrit_[v] = 1;
    }
    return 0;
}

void CRingMod::Fin()
{
    sorties_.Libere();
    delete[] fifos_;
    fifos_ = nullptr;
}

long CRingMod::Parametrage(ParamRingMod* record, long code)
{
    switch (code)
    {
    case 34:
        gainA_ = record->gainA;
        gainB_ = record->gainB;
        highQuality_ = record->highQuality;
        break;
    case 35:
        // ChangeNombre is given the output bank for the voices that fall out of use.
        voix_.ChangeNombre(record->voiceCount, sorties_);
        break;
    case 36:
        voix_.ChangeEtat(record->voice, record->voiceState);
        break;
    default:
        break;
    }
    return 0;
}

BufferAudio* CRingMod::GetAdrOutput(long voice)
{
    utilisateurs_.Prend();
    return sorties_.DescripteurVoix(0, voice);
}

void CRingMod::LibereAdrOutput(long /*voice*/)
{
    utilisateurs_.Rend();
}

void CRingMod::SetAdrBufferInput(long type, BufferAudio* source, long voice)
{
    // Type 1 connects input A and type 2 input B; other types are ignored.
    if (type == 1 || type == 2)
        BrancheEntree(inputs_[type - 1], voice, source);
}

void CRingMod::LibereAdrInput(long type, long voice)
{
    SetAdrBufferInput(type, nullptr, voice);
}

// Interpolation by 2: the two output phases are the odd and the even
// coefficients over the 32 values before the newest one.
void CRingMod::SurEchantillonnage2(Fifo& f, float x, float out[2])
{
    f.Ecrit(x);
    // w[0] is kLongueurPhase values back from p, and the loop stops one short of the newest.
    const float* w = f.d + f.p - kLongueurPhase;
    double s0 = 0.0, s1 = 0.0;
    for (long j = 0; j < kLongueurPhase - 1; ++j)
    {
        // Phase 0 uses the odd coefficients and phase 1 the even ones, each walking down the table
        // as j moves to newer values.
        s0 += static_cast<double>(w[j]) * sCoefficients[63 - 2 * j];
        s1 += static_cast<double>(w[j]) * sCoefficients[64 - 2 * j];
    }
    out[0] = static_cast<float>(s0) * 2.0f;
    out[1] = static_cast<float>(s1) * 2.0f;
}

// Filters the two newest products with all 66 coefficients; one output per pair.
float CRingMod::Decimation(Fifo& f, float a, float b)
{
    f.Ecrit(a);
    f.Ecrit(b);
    // d[0] is the oldest of the last kLongueurFiltre values, so the newest value meets coefficient
    // 0.
    const float* d = f.d + f.p - kLongueurFiltre;
    double s = 0.0;
    for (long j = 0; j < kLongueurFiltre; ++j)
        s += static_cast<double>(d[j]) * sCoefficients[kLongueurFiltre - 1 - j];
    return static_cast<float>(s);
}

void CRingMod::Traitement(long v)
{
    BufferAudio& b = *sorties_.Descripteur(0, v);
    Fifo* f = fifos_ + v * kFifosParVoix;
    // Without input A, the output is zeroed once, and A's interpolator and the decimator are reset
    // so a reconnection starts from zeros.
    if (inputs_[0][v] == nullptr)
    {
        if (ecrit_[v])
        {
            ecrit_[v] = 0;
            EffaceBuffer(b);
            f[kFifoA].Efface();
            f[kFifoDecim].Efface();
        }
        return;
    }
    ecrit_[v] = 1;
    DeplaceHistorique(b);
    const float gA = gainA_;
    const float gB = gainB_;
    // Each voice reads its own descriptors, shared sources included.
    const float* a = inputs_[0][v]->data;
    // Without input B, the output is input A at level gA.
    const float* x = inputs_[1][v] != nullptr ? inputs_[1][v]->data : nullptr;
    float* out = b.data;
    // Within the rails: a cable from the output back to an input multiplies
    // the output by itself once per block.
    for (long i = 0; i < b.blockLength; ++i)
    {
        const float xa = gA * a[i];
        if (x == nullptr)
        {
            out[i] = BorneSignal(xa);
        }
        else if (!highQuality_)
        {
            // A crossfade of dry A and the product: gB = 0 gives xa, gB = 1 gives xa·x[i], and gB
            // = 0.5 gives half of each.
            out[i] = BorneSignal((1.0f - gB) * xa + gB * xa * x[i]);
        }
        else
        {
            float ua[2], ub[2];
            SurEchantillonnage2(f[kFifoA], xa, ua);
            // B is scaled by gB before oversampling, so s already carries one factor of gB.
            SurEchantillonnage2(f[kFifoB], gB * x[i], ub);
            const float s = Decimation(f[kFifoDecim], ua[0] * ub[0], ua[1] * ub[1]);
            // The whole mix is scaled by the B level once more, as stored
            // sounds were made with.
            out[i] = BorneSignal(gB * ((1.0f - gB) * xa + s));
        }
    }
}

void CRingMod::GestionRingMod()
{
    if (utilisateurs_.Actif())
    {
        for (long v = 0; v < voix_.Nombre(); ++v)
        {
            // A voice that is not running has its buffer zeroed once, as tracked by ecrit_.
            if (voix_.Marche(v))
            {
                Traitement(v);
            }
            else if (ecrit_[v])
            {
                EffaceBuffer(*sorties_.Descripteur(0, v));
                ecrit_[v] = 0;
            }
        }
    }
    else if (utilisateurs_.AEffacer())
    {
        // With no reader, every voice is zeroed whenever AEffacer() asks for it.
        for (long v = 0; v < voix_.Nombre(); ++v)
        {
            ecrit_[v] = 0;
            EffaceBuffer(*sorties_.Descripteur(0, v));
        }
    }
}
