// Bank of eight voltage processors: each channel scales its input by a gain
// (linear or dB, optionally inverted) that a control input modulates, slews
// its output with a lag, and can add into the channel before it, so that the
// bank also serves as a small mixer.
#pragma once

#include "BufferAudio.h"
#include "EtatModule.h"
#include "OutilsSignal.h"

struct ParamSuperMixe
{
    long voiceCount;  // voices in use (Init, kCodeVoiceCount)
    long blockLength;
    long historyLength;
    long voice;       // kCodeVoiceState
    long channel;     // 0..7 (the channel codes)
    long voiceState;  // kCodeVoiceState
    float gain;       // kCodeChannelGain: gain; kCodeChannelModulation: modulation amount
    long chained;     // kCodeChannelChain
    long decibels;    // non-zero: gain in dB (kCodeChannelGain)
    long inverted;    // non-zero: sign -1 (kCodeChannelGain)
    float lagTime;    // ms, 0: no lag (kCodeChannelLag)
};

class CSuperMixe
{
public:
    // Parametrage codes.
    static constexpr long kCodeVoiceCount = 116;
    static constexpr long kCodeVoiceState = 118;
    static constexpr long kCodeChannelGain = 119;  ///< gain, sign and dB switch of a channel
    static constexpr long kCodeChannelModulation = 120;
    static constexpr long kCodeChannelChain = 121;
    static constexpr long kCodeChannelLag = 128;

    static constexpr long kCanaux = 8;

    // All calls: audio thread, or a thread serialised with rendering.
    // Init allocates every buffer for 8 channels of 32 voices; returns 0.
    long Init(ParamSuperMixe* record, long initCode, long sampleRate);
    void Fin();
    void ChgtFreq(float sampleRate);
    long Parametrage(ParamSuperMixe* record, long code);
    // The mixer has no on/off gate: the engine runs it every block.
    long OnOff() const { return 1; }
    // Block routine.
    void GestionSuperMixe();
    BufferAudio* GetAdrOutput(long channel, long voice);
    void LibereAdrOutput(long channel, long voice);
    void SetAdrBufferInput(long channel, BufferAudio* source, long voice);
    void LibereAdrInput(long channel, long voice);
    void SetAdrBufferModulation(long channel, BufferAudio* source, long voice);
    void LibereAdrMod(long channel, long voice);
    void ReStart() {}

private:
    struct Canal
    {
        float signe = 1.0f;
        float gain = 1.0f;        // linear factor
        float modulation = 1.0f;  // modulation amount
        float modulationLissee = 1.0f;
        long chaine = 0;           // adds into the channel before it
        float tempsRetard = 0.0f;  // lag time in ms, 0 = none
        float kRetard = 1.0f;
        long utilisateurs = 0;
        long pris = 0;  // outputs handed out: cleared once when no longer needed
        BufferAudio* entree[vyr::kMaxVoices] = {};
        BufferAudio* mod[vyr::kMaxVoices] = {};
        float gainLisse[vyr::kMaxVoices] = {};
        float retard[vyr::kMaxVoices] = {};
    };

    static long Canal0(long c) { return c < 0 ? 0 : (c >= kCanaux ? kCanaux - 1 : c); }
    bool Necessaire(long c) const;
    void CalculeBloc(long c, long v, float* out);
    void CalculeCoefficients();

    vyr::CBanqueSorties sorties_;
    vyr::CEtatVoix voix_;  // one voice state for all channels
    float sampleRate_ = 44100.0f;
    float k03_ = 1.0f;      // 0.3 ms smoother, per sample
    float k03Bloc_ = 1.0f;  // the same per block
    Canal canaux_[kCanaux];
    long tete_[vyr::kMaxVoices] = {};  // chain head of each voice while a block is computed
    bool necessaire_[kCanaux] = {};
};
