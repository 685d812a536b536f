// Two-channel feedback delay on the output, mono-in or stereo-in, with free
// or tempo-synchronised times. Adds its wet signal into the outputs; the
// engine scales the dry signal itself.
#pragma once

#include "CGestionFifo.h"

struct ParamDelaiSte
{
    float timeLeft;  // ms
    long multiplierLeft;
    float feedbackLeft;
    long multiplierRight;
    float timeRight;  // ms
    float feedbackRight;
    float unused1;  // written 0, not read
    float unused2;
    long tempoSync;
    float tempo;  // beats per minute
    float wetLevel;
};

class CDelai
{
public:
    static constexpr long kCodeSettings = 22;
    static constexpr float kLineMs = 3010.0f;
    static constexpr float kMaxTimeMs = 3000.0f;
    static constexpr float kMaxFeedback = 0.99f;

    // Engine thread, Init only.
    long Init(long sampleRate);
    // Init only (never the audio thread): both lines sized for a new rate,
    // kept when their length is right, empty afterwards; the settings stay.
    long InitLignes(float sampleRate);
    void Fin();
    void ChgtFreq(float sampleRate);
    long Parametrage(ParamDelaiSte* record, long code);
    // Audio thread: add the wet signal of n samples into the outputs. The
    // stereo form may be called in place (inputs and outputs the same).
    void TraitementMono(float* input, float* left, float* right, long count);
    void TraitementStereo(float* inLeft, float* inRight, float* left, float* right, long count);
    // Clears the delay lines.
    void ReStart();

    // Inspection for tests.
    float TimeTargetLeft() const { return timeTarget_[0]; }
    float TimeTargetRight() const { return timeTarget_[1]; }
    float FeedbackTargetLeft() const { return feedbackTarget_[0]; }
    float FeedbackTargetRight() const { return feedbackTarget_[1]; }
    float WetLevel() const { return wet_; }
    /// The wet level the delay glides to (the last one accepted).
    float WetTarget() const { return wetTarget_; }
    float TimeLeft() const { return time_[0]; }
    const CGestionFifo& Line(long n) const { return n == 0 ? lineLeft_ : lineRight_; }

private:
    void Traite(const float* inLeft, const float* inRight, float* left, float* right, long count);

    float sampleRate_ = 44100.0f;
    float k_ = 0.0f;  // wet and feedback glide coefficient
    float wetTarget_ = 1.0f, wet_ = 1.0f;
    float feedbackTarget_[2] = {1.0f, 1.0f}, feedback_[2] = {1.0f, 1.0f};
    float timeTarget_[2] = {1000.0f, 1000.0f}, time_[2] = {1000.0f, 1000.0f};  // ms
    CGestionFifo lineLeft_, lineRight_;
};
