// The engine's mailbox: the plug-in core writes the fields a code reads, then
// calls CVyr7391::Parametrage(mailbox, code). Fields keep their last value.
#pragma once

struct ParamVyr7391
{
    float sampleRate;         // Hz (code 20)
    long outputChannelCount;  // 2 = stereo (Init only)
    long flag;                // selector or switch word, meaning per code
    long note;                // codes 0, 25
    long velocity;            // code 0
    float envelopeTimes[4];   // codes 1, 2, 51, 66, 67
    long oscillatorIndex;     // 0..2 (codes 3, 4)
    long range;               // oscillator range 0..5 (code 3); dB switch (code 9)
    float pulseWidth;         // code 3; sequencer gate width (code 37)
    float fine;               // fine-tune ratio (code 3); amount of codes 54, 55, 56
    float fixedFrequency;     // Hz in range 0, coarse position 0..1 in ranges 1..5 (code 3)
    long syncMode;            // code 3
    long voiceCount;          // 1..32 (code 48)
    long voiceMode;           // 0 mono, 1 unison, 2 poly (code 19)
    long legato;              // code 21
    long sequencerSelect;     // code 37
    long portamentoOn;        // code 21
    float portamentoTime;     // code 21
    long filterType;          // code 5
    float resonance;          // code 5
    float notchRatio;         // code 5
    float cutoffFrequency;    // Hz (code 5)
    float filterAux;          // filter gain (code 5)
    float bendRange;          // 0..1 (code 22)
    float bend;               // -1..1 (code 23)
    float modWheel;           // code 24
    float aftertouch;         // code 25
    long channelIndex;        // mixer channel 0..7 or tracking generator 0..3
    float gain;               // codes 9, 16; master level in dB (code 56)
    long channelValue;        // second switch word (codes 17, 18, 37)
    float levels[5];          // levels and amounts
    float delayTimeLeft;      // ms (code 33)
    float delayTimeRight;
    float delayFeedbackLeft;
    float delayFeedbackRight;
    long tempoSync;  // codes 33, 35, 37, 52, 66
    float tempo;     // beats per minute
    long tempoMultiplier;
    long delaySyncRight;  // code 33
    float wetLevel;       // codes 33, 34
    long chorusMode;      // code 34
    float chorusDepth;
    float chorusRate;  // Hz
    float rate;        // codes 35, 37, 52, 66
    float lfoValue2;   // LFO symmetry (code 35)
    float lfoValue3;   // LFO delay time, ms
    float lfoValue4;   // LFO fade time
    long stepIndex;    // sequencer step 0..15 (codes 36, 41)
    float stepValue;   // code 36
    long stepGate;     // codes 37, 41
};
