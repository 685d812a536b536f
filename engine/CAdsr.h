// Per-voice envelope generator: ADSR, or AR when configured with no decay and
// full sustain. A gate input starts and releases each voice; the envelope is a
// control-rate signal of 0..1 made of exponential segments.
#pragma once

#include "BufferAudio.h"
#include "EngineLimits.h"
#include "EtatModule.h"

struct ParamAdsr
{
    long voiceCount;  // voices in use (Init, kCodeVoiceCount)
    long blockLength;
    long historyLength;
    float attackTime;    // ms (kCodeSettings)
    float slopeTime;     // ms (kCodeSettings)
    float decayTime;     // ms (kCodeSettings)
    float releaseTime;   // ms (kCodeSettings)
    float unused1;       // written 0, not read
    float unused2;       // written 1, not read
    float peakLevel;     // (kCodeSettings)
    float sustainLevel;  // (kCodeSettings)
    int word;            // written 0, not read
    long flag;           // written 1 with kCodeSettings, not read
    long voice;          // voice set idle by kCodeVoiceIdle
};

class CAdsr
{
public:
    // Parametrage codes.
    static constexpr long kCodeVoiceCount = 52;
    static constexpr long kCodeVoiceIdle = 53;
    static constexpr long kCodeSettings = 54;  ///< times and levels

    // Segment states; the engine compares them (72 = idle).
    enum : long
    {
        kAttaque = 66,
        kDecroissance = 67,
        kMaintien = 68,
        kRelachement = 70,
        kRepos = 72,
        kPente = 74
    };

    // All calls: audio thread, or a thread serialised with rendering.
    long Init(ParamAdsr* p, long initCode, long sampleRate);
    void Fin();
    void ChgtFreq(float sampleRate);
    long Parametrage(ParamAdsr* p, long code);
    void GestionAdsr();
    long SortieEtat(long voice) const;
    BufferAudio* GetAdrOutput(long type, long voice);
    void LibereAdrOutput(long type, long voice);
    void SetAdrBufferInput(BufferAudio* d, long voice);
    void LibereAdrInput(long voice);
    void ReStart() {}
    long OnOff() const { return utilisateurs_.Actif(); }

private:
    void CalculeCoefficients();
    void RendVoix(long v);
    long VoixBornee(long v) const;

    float fs_ = 44100.0f;
    long nbVoix_ = 1;
    // Time constants in ms, already raised to their minimums; the coefficients
    // are derived from them at every parameter or sample-rate change.
    float tauAttaque_ = 0.3f, tauPente_ = 1.0f, tauDecroissance_ = 1.0f, tauRelachement_ = 10.0f;
    float kAttaque_ = 1.0f, kPente_ = 1.0f, kDecroissance_ = 1.0f, kRelachement_ = 1.0f;
    float kMaintien_ = 1.0f;  // 2 ms sustain smoother
    bool regle_ = false;      // times received: until then every segment is instantaneous
    float pic_ = 1.0f;
    float maintien_ = 1.0f;
    vyr::CUtilisateurs utilisateurs_;

    long etat_[vyr::kMaxVoices] = {};
    long porte_[vyr::kMaxVoices] = {};
    float echelle_[vyr::kMaxVoices] = {};
    long demarre_[vyr::kMaxVoices] = {};
    BufferAudio* entree_[vyr::kMaxVoices] = {};
    vyr::CBanqueSorties sorties_;
};
