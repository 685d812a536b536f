// The codes of the engine's mailbox: each names which fields of the mailbox
// record the engine reads and which module it sets. The numbers are the
// engine's interface and never move. Also the values some fields carry.
#pragma once

namespace vyr {
enum MailboxCode : long
{
    kMailboxNote = 0,  ///< note on/off into the note ring
    kMailboxAdsr = 1,
    kMailboxAr = 2,
    kMailboxOscTuning = 3,      ///< width, range, frequency, sync of one oscillator
    kMailboxOscModAmounts = 4,  ///< FM 1..4 and pulse-width amounts of one oscillator
    kMailboxFilter = 5,         ///< cutoff, resonance, type, notch
    kMailboxFilterAudioAmounts = 6,
    kMailboxFilterModAmounts = 7,
    kMailboxVpInput = 9,  ///< gain, inversion and scale of one processor channel
    kMailboxVpGain = 16,  ///< gain of one processor channel
    kMailboxVpLink = 17,
    kMailboxVca = 18,
    kMailboxVoiceMode = 19,
    kMailboxSampleRate = 20,
    kMailboxPortamento = 21,
    kMailboxBendRange = 22,
    kMailboxBend = 23,
    kMailboxModWheel = 24,
    kMailboxAftertouch = 25,
    kMailboxNoise = 32,
    kMailboxDelay = 33,
    kMailboxChorus = 34,
    kMailboxLfo = 35,
    kMailboxSeqStep = 36,  ///< value of one sequencer step
    kMailboxSequencer = 37,
    kMailboxSeqNextStep = 38,
    kMailboxSeqReset = 39,
    kMailboxSeqOnOff = 40,
    kMailboxSeqBus = 41,  ///< bus switch of one step
    kMailboxVoices = 48,  ///< voice count and keyboard repeat
    kMailboxTestTone = 49,
    kMailboxHold = 50,
    kMailboxFollower = 51,
    kMailboxSampleHold = 52,
    kMailboxRingMod = 53,
    kMailboxDetune = 54,
    kMailboxDrift = 55,
    kMailboxMaster = 56,  ///< general tune and volume
    kMailboxMixer = 57,
    kMailboxGatesOn = 64,
    kMailboxGatesOff = 65,
    kMailboxTracking = 66,
    kMailboxVpLag = 67,
    kMailboxVibratoDepth = 68,
    kMailboxExternalIn = 69,
    kMailboxReverb = 70,
    kMailboxPortamentoSwitch = 71,
};
/// Codes from here on do nothing.
constexpr long kMailboxCodeCount = 72;

/// The note code's flag of a note-on; any other flag is a note-off.
constexpr long kNoteOnFlag = 3;
/// The flag the plug-in sends for a note-off.
constexpr long kNoteOffFlag = 4;

/// Voice modes of the mailbox's voiceMode field (code kMailboxVoiceMode).
enum MailboxVoiceMode : long
{
    kVoiceModeMono = 0,
    kVoiceModeUnison = 1,
    kVoiceModePoly = 2,
};

/// Filter types of the mailbox's filter field (code kMailboxFilter). The
/// plug-in sends five of them; the filter module also knows the peak and
/// shelf types, a pass-through, and three silent ladder types after 12.
enum FilterType : long
{
    kFilterPeak = 4,
    kFilterHighPass = 5,
    kFilterLowPass = 6,
    kFilterBandPass = 7,
    kFilterHighShelf = 8,
    kFilterLowShelf = 9,
    kFilterNotch = 10,
    kFilterPassThrough = 11,
    kFilterLadder = 12,      ///< 24 dB low-pass ladder
    kFilterLadderLast = 15,  ///< 13..15 take the ladder path and stay silent
};
}  // namespace vyr
