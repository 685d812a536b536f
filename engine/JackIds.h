// The two jack identifier spaces of the engine: the outputs a cable can come
// from (0..62) and the inputs it can go to (0..76). The numbers are stored in
// patches (a jack parameter holds an output identifier), so they never move.
#pragma once

namespace vyr {
/// Output identifiers. Oscillators and trackings repeat with a stride.
enum JackOutput : long
{
    kJackOutOsc1Sine = 0,  ///< sine, saw, triangle, square, sync per oscillator
    kJackOutOsc1Sync = 4,
    kJackOutOsc2Sync = 9,
    kOscOutputStride = 5,
    kJackOutOscLast = 14,  ///< last output of oscillator 3
    kJackOutFilter = 15,
    kJackOutAdsr = 16,
    kJackOutAr = 17,
    kJackOutVca = 18,
    kJackOutMixerA = 19,
    kJackOutMixerB = 20,
    kJackOutRight = 21,
    kJackOutLeft = 22,
    kJackOutReverb = 23,
    kJackOutExternal = 24,
    kJackOutFollower = 25,
    kJackOutRingMod = 26,
    kJackOutNoise = 27,
    kJackOutSampleHoldClock = 28,
    kJackOutSampleHoldValue = 29,
    kJackOutSwitch = 30,
    kJackOutVp1 = 31,  ///< voltage processors 1..4
    kJackOutVp4 = 34,
    kJackOutTrack1 = 35,  ///< tracking generators 1..4
    kJackOutTrack4 = 38,
    kJackOutLfoSine = 39,
    kJackOutLfoSaw = 40,
    kJackOutLfoSquare = 41,
    kJackOutLfoSharedSquare = 42,
    kJackOutLfoTriangle = 43,
    kJackOutSeqFirst = 44,  ///< sequencer outputs 44..53
    kJackOutSeqLast = 53,
    kJackOutKeyboard1 = 54,
    kJackOutKeyboard4 = 55,
    kJackOutTrigger = 56,
    kJackOutGate = 57,
    kJackOutVelocity = 58,
    kJackOutAftertouch = 59,
    kJackOutWheel = 60,
    kJackOutBend = 61,
    kJackOutFoot = 62,
    kJackOutputCount = 63,
};

/// Input identifiers. Oscillators repeat with a stride.
enum JackInput : long
{
    kJackInOsc1Fm1 = 0,  ///< FM 1..4, pulse width, sync per oscillator
    kJackInOsc1Pwm = 4,
    kJackInOsc1Sync = 5,
    kOscInputStride = 6,
    kJackInOscLast = 17,       ///< last input of oscillator 3
    kJackInFilterAudio1 = 18,  ///< audio inputs 1..5, then modulations 1..3
    kJackInFilterAudio5 = 22,
    kJackInFilterMod1 = 23,
    kJackInFilterMod3 = 25,
    kJackInAdsrTrigger = 26,
    kJackInArTrigger = 27,
    kJackInVca1 = 28,  ///< amplifier inputs 1..4
    kJackInVca2 = 29,
    kJackInVca3 = 30,
    kJackInVca4 = 31,
    kJackInMixerPan = 32,
    kJackInMixer1 = 33,
    kJackInMixer2 = 34,
    kJackInMixerLeft = 35,
    kJackInMixerRight = 36,
    kJackInVibrato = 37,
    kJackInReverb = 38,
    kJackInFollower = 39,
    kJackInRingMod1 = 40,
    kJackInRingMod2 = 41,
    kJackInSampleHold = 42,
    kJackInSampleHoldClock = 43,
    kJackInSwitchA = 44,
    kJackInSwitchB = 45,
    kJackInSwitchOut = 46,
    kJackInVp1 = 47,  ///< voltage processor inputs 1..8
    kJackInVp8 = 54,
    kJackInTrack1 = 55,  ///< tracking generators 1..4
    kJackInTrack4 = 58,
    kJackInSeqFirst = 59,  ///< sequencer inputs 59..68
    kJackInSeqLast = 68,
    kJackInRepeatClock = 69,
    kJackInLfoAmplitude = 70,
    kJackInVpAm1 = 71,  ///< voltage processor AM inputs 1..4
    kJackInVpAm3 = 73,
    kJackInVpAm4 = 74,
    kJackInPortamento = 75,
    kJackInLatch = 76,
    kJackInputCount = 77,
};
}  // namespace vyr
