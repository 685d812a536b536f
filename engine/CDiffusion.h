// Reverb: a mono input coloured and diffused in a short line, then fed to
// two circulating tanks of slightly different loop lengths, each with eight
// in-place all-pass sections and a damped feedback path; each tank is
// tapped for one of the two outputs.
#pragma once

#include "BufferAudio.h"

struct ParamDiffusion
{
    long voiceCount;  // Init with kInitCode
    long blockLength;
    long historyLength;
    long reverbType;  // kCodeType; 6 is the only type that sets a structure up
};

class CDiffusion
{
public:
    static constexpr long kInitCode = 1;  ///< Init takes the block geometry from the record
    static constexpr long kCodeType = 2;
    static constexpr long kTypeStandard = 6;
    static constexpr long kDiffusionLength = 4096;  // floats, a power of two
    static constexpr long kTankLength = 65536;      // floats per tank, a power of two
    static constexpr long kMaxDiffusionStages = 3;
    static constexpr long kMaxTankStages = 8;
    static constexpr long kMaxOutputTaps = 2;

    CDiffusion() = default;
    ~CDiffusion() { Fin(); }
    CDiffusion(const CDiffusion&) = delete;
    CDiffusion& operator=(const CDiffusion&) = delete;

    // Engine thread, Init only.
    long Init(ParamDiffusion* record, long initCode, long sampleRate);
    void Fin();
    // Follows the rate with the taps and the colour filter of the current type.
    void ChgtFreq(float sampleRate);
    long Parametrage(ParamDiffusion* record, long code);
    long OnOff() const { return users_ > 0 ? 1 : 0; }
    // Block routine, audio thread: one block of input into both outputs.
    void GestionDiffusion(float* input);
    // Type 1: output 1 (left), type 2: output 2 (right); one for all voices.
    BufferAudio* GetAdrOutput(long type, long voice);
    void LibereAdrOutput(long type, long voice);
    void ReStart() {}
    // The two tanks side by side in the two lanes of a vector register (the
    // default where the processor has SSE2), or one after the other; both
    // give the same bits. For tests.
    void ChoisitVoies(bool voies) { voies_ = voies && VoiesDisponibles(); }
    static bool VoiesDisponibles();

    // Inspection for tests.
    long TankLoopTap(long tank) const { return tanks_[tank].loopTap; }
    long DiffusionOutputTap() const { return diffusionOutTap_; }
    long Blocks() const { return blocks_; }

private:
    struct Tank
    {
        vyr::Tableau<float> line;  // kTankLength
        long t1[kMaxTankStages] = {};
        long t2[kMaxTankStages] = {};
        float gain[kMaxTankStages] = {};
        long loopTap = 0;
        long writeTap = 0;
        long outTap[kMaxOutputTaps] = {};
        float outGain[kMaxOutputTaps] = {};
        float y1 = 0.0f, y2 = 0.0f;  // damping filter history
    };

    void InitDefautDiffusion();
    long TapDiffusion(double ms) const;
    long TapTank(double ms) const;
    long TapSansBorne(double ms) const;
    // Pointers to a tank's positions at the first sample of a run.
    struct PositionsRun
    {
        float* entree = nullptr;
        float* a1[kMaxTankStages] = {};
        float* a2[kMaxTankStages] = {};
        float* boucle = nullptr;
        float* ecriture = nullptr;
        const float* sortie[kMaxOutputTaps] = {};
    };
    // Samples from the current positions, at most `count`, before a line
    // position wraps.
    long LongueurSansRetour(long count) const;
    void PositionsTank(const Tank& t, PositionsRun& p) const;
    // Sample k of a run; the counts are template arguments when known
    // (negative: taken from the run-time arguments).
    template<long kStages, long kTaps> float TraiteTank(Tank& t, const PositionsRun& p, long k, long stages, long taps);
    template<long kStages, long kTaps> void TraiteRun(const float* input, float* out1, float* out2, long count);
    // TraiteRun for the standard structure (all stages and taps, the colour
    // filter on) with the tanks in vector lanes.
    void TraiteRunVoies(const float* input, float* out1, float* out2, long count);
    void Efface();

    vyr::CBanqueSorties sorties_;
    long users_ = 0;
    long reverbType_ = 0;
    long blockLength_ = vyr::kBlockLength;
    float sampleRate_ = 44100.0f;
    float samplesPerMs_ = 44.1f;
    float msPerSample_ = 1.0f / 44.1f;
    float maxDiffusionMs_ = 0.0f;
    float maxTankMs_ = 0.0f;
    long blocks_ = 0;  // blocks processed, for tests
    bool voies_ = false;

    vyr::Tableau<float> diffusion_;  // kDiffusionLength
    long w_ = 0;
    long diffusionStages_ = 0;
    long diffusionTap_[kMaxDiffusionStages] = {};
    float diffusionGain_[kMaxDiffusionStages] = {};
    long diffusionOutTap_ = 0;

    Tank tanks_[2];
    long wt_ = 0;
    long tankStages_ = 0;
    long outputTaps_ = 0;

    // Colour filter and its history.
    long coloured_ = 0;
    float b0_ = 0.0f, b1_ = 0.0f, b2_ = 0.0f, a1_ = 0.0f, a2_ = 0.0f;
    float u1_ = 0.0f, u2_ = 0.0f, f1_ = 0.0f, f2_ = 0.0f;
    // Damping filter of the feedback paths.
    float damp2a_ = 0.0f, dampA2_ = 0.0f, dampGain_ = 0.0f;
};
