// The parameter index space 0..264: for each index its host name, long
// name, the programme word that stores it, its kind, the module group that
// a change of it re-sends to the engine and the curve its value takes
// there. Plus reading a stored value, the store step of the parameter setter
// (with its snaps and sanitising), and band reading of switches.
//
// The word order is a stored format (records and host automation rely on
// it); the table is constant data.
//
// Thread-safety: constant data and pure functions on a record the caller
// owns; any thread, the audio thread included (no allocation, no locks).
#pragma once

#include "ParamProgramme.h"

#include <cstdint>

namespace vyr {
/// Counts and fixed indices of the parameter space.
enum : int
{
    kParameterCount = 265,      ///< indices 0..264
    kHostParameterCount = 118,  ///< 0..117 are declared to the host
    kFirstSwitchParameter = 118,
    kFirstJackParameter = 178,
    kLastJackParameter = 252,
    kFirstLongNameless = 256,  ///< indices from here on have no long name or text
    kFirstEditorCommand = 266,
};

/// Parameter indices, named after their long names. Groups of like
/// parameters are named by their first member and reached by a stride.
enum : int
{
    // Oscillators 1..3: the same eight knobs, kOscParamStride apart.
    kParamOsc1Width = 0,
    kParamOsc1FineTune = 1,
    kParamOsc1CoarseTune = 2,
    kParamOsc1Fm1Amount = 3,
    kParamOsc1Fm2Amount = 4,
    kParamOsc1Fm3Amount = 5,
    kParamOsc1Fm4Amount = 6,
    kParamOsc1PwmAmount = 7,
    kParamOsc2Width = 8,
    kParamOsc2FineTune = 9,
    kParamOsc2CoarseTune = 10,
    kParamOsc2Fm1Amount = 11,
    kParamOsc2Fm2Amount = 12,
    kParamOsc2Fm3Amount = 13,
    kParamOsc2Fm4Amount = 14,
    kParamOsc2PwmAmount = 15,
    kParamOsc3Width = 16,
    kParamOsc3FineTune = 17,
    kParamOsc3CoarseTune = 18,
    kParamOsc3Fm1Amount = 19,
    kParamOsc3Fm2Amount = 20,
    kParamOsc3Fm3Amount = 21,
    kParamOsc3Fm4Amount = 22,
    kParamOsc3PwmAmount = 23,
    kOscParamStride = 8,

    kParamFilterFineTune = 24,
    kParamFilterCoarseTune = 25,
    kParamFilterResonance = 26,
    kParamFilterNotch = 27,
    kParamFilterIn1Amount = 28,
    kParamFilterIn2Amount = 29,
    kParamFilterIn3Amount = 30,
    kParamFilterIn4Amount = 31,
    kParamFilterIn5Amount = 32,
    kParamFilterFm1Amount = 33,
    kParamFilterFm2Amount = 34,
    kParamFilterFm3Amount = 35,

    kParamEnv1Attack = 36,
    kParamEnv1Decay = 37,
    kParamEnv1Sustain = 38,
    kParamEnv1Release = 39,
    kParamEnv2Attack = 40,
    kParamEnv2Release = 41,

    kParamVcaIn1Amount = 42,
    kParamVcaIn2Amount = 43,
    kParamVcaAmLinAmount = 44,
    kParamVcaAmExpAmount = 45,
    kParamMixerIn1Amount = 46,
    kParamMixerIn2Amount = 47,
    kParamMixerPan = 48,
    kParamReverbLeft = 49,
    kParamReverbRight = 50,
    kParamFollowerAmount = 51,
    kParamRingIn1Amount = 52,
    kParamRingIn2Amount = 53,
    kParamNoiseTimbre = 54,
    kParamNoiseLevel = 55,
    kParamSampleHoldLevel = 56,
    kParamSampleHoldRate = 57,

    // Voltage processors 1..4 and trackings 1..4: one of each per unit.
    kParamVp1Mix = 58,
    kParamVp2Mix = 59,
    kParamVp3Mix = 60,
    kParamVp4Mix = 61,
    kParamVp1Lag = 62,
    kParamVp2Lag = 63,
    kParamVp3Lag = 64,
    kParamVp4Lag = 65,
    kParamVp1Am = 66,
    kParamVp2Am = 67,
    kParamVp3Am = 68,
    kParamVp4Am = 69,
    kParamTrack1Amount = 70,
    kParamTrack2Amount = 71,
    kParamTrack3Amount = 72,
    kParamTrack4Amount = 73,
    kParamTrack1Smooth = 74,
    kParamTrack2Smooth = 75,
    kParamTrack3Smooth = 76,
    kParamTrack4Smooth = 77,
    kParamTrack1Frequency = 78,
    kParamTrack2Frequency = 79,
    kParamTrack3Frequency = 80,
    kParamTrack4Frequency = 81,

    kParamLfoSpeed = 82,
    kParamVibratoDepth = 83,
    kParamVibratoDelay = 84,
    kParamLfoAmAmount = 85,
    kParamChorusRate = 86,
    kParamChorusDepth = 87,
    kParamChorusDryWet = 88,
    kParamDelayFeedbackLeft = 89,
    kParamDelayFeedbackRight = 90,
    kParamDelayDryWet = 91,

    kParamSeqStep1 = 92,
    kParamSeqStep2 = 93,
    kParamSeqStep3 = 94,
    kParamSeqStep4 = 95,
    kParamSeqStep5 = 96,
    kParamSeqStep6 = 97,
    kParamSeqStep7 = 98,
    kParamSeqStep8 = 99,
    kParamSeqStep9 = 100,
    kParamSeqStep10 = 101,
    kParamSeqStep11 = 102,
    kParamSeqStep12 = 103,
    kParamSeqStep13 = 104,
    kParamSeqStep14 = 105,
    kParamSeqStep15 = 106,
    kParamSeqStep16 = 107,
    kParamSeqRate = 108,
    kParamSeqFmAmount = 109,
    kParamSeqPwmAmount = 110,
    kParamSeqPulseWidth = 111,
    kParamPortamentoTime = 112,
    kParamExtAudioAmount = 113,
    kParamPitchBend = 114,
    kParamModWheel = 115,
    kParamGeneralVolume = 116,
    kParamGeneralTune = 117,

    // Switches.
    kParamOsc1Range = 118,  ///< range then sync, kOscSwitchStride apart
    kParamOsc1Sync = 119,
    kParamOsc2Range = 120,
    kParamOsc2Sync = 121,
    kParamOsc3Range = 122,
    kParamOsc3Sync = 123,
    kOscSwitchStride = 2,
    kParamFilterType = 124,
    kParamEnvStart = 125,
    kParamEnvTrigger = 126,
    kParamRingMode = 128,
    kParamVp2Link = 129,  ///< processors 2..4 have a link
    kParamVp3Link = 130,
    kParamVp4Link = 131,
    kParamVp1Invert = 132,
    kParamVp2Invert = 133,
    kParamVp3Invert = 134,
    kParamVp4Invert = 135,
    kParamDelayTimeLeft = 136,
    kParamDelayTimeRight = 137,
    kParamDelayMode = 138,
    kParamLfoMode = 141,
    kParamSampleHoldMode = 142,
    kParamTrack1Sync = 143,
    kParamTrack2Sync = 144,
    kParamTrack3Sync = 145,
    kParamTrack4Sync = 146,
    kParamSeqBus1 = 147,
    kParamSeqBus2 = 148,
    kParamSeqBus3 = 149,
    kParamSeqBus4 = 150,
    kParamSeqBus5 = 151,
    kParamSeqBus6 = 152,
    kParamSeqBus7 = 153,
    kParamSeqBus8 = 154,
    kParamSeqBus9 = 155,
    kParamSeqBus10 = 156,
    kParamSeqBus11 = 157,
    kParamSeqBus12 = 158,
    kParamSeqBus13 = 159,
    kParamSeqBus14 = 160,
    kParamSeqBus15 = 161,
    kParamSeqBus16 = 162,
    kParamSeqStepSize = 163,
    kParamSeqRandom = 164,
    kParamSeqMidiSync = 165,
    kParamSeqNextStep = 166,
    kParamSeqReset = 167,
    kParamSeqOnOff = 168,
    kParamSeqBus3Mode = 169,
    kParamSeqTrigMode = 170,
    kParamVoiceDetune = 171,
    kParamKeyboardHold = 172,
    kParamPortamentoSwitch = 173,
    kParamPortamento = 174,
    kParamPlayingMode = 175,
    kParamA440 = 176,
    kParamCoarseBender = 177,

    // Jacks: each holds the engine output its cable comes from.
    kParamOsc1Fm1Jack = 178,  ///< FM1..FM4, PWM; kOscJackStride apart
    kParamOsc1PwmJack = 182,
    kOscJackStride = 5,
    kParamFilterIn1Jack = 193,  ///< audio in 1..5
    kParamFilterFm1Jack = 198,
    kParamFilterFm3Jack = 200,
    kParamEnvTrigJackA = 201,
    kParamEnvTrigJackB = 202,
    kParamVcaIn1Jack = 203,
    kParamVcaMode1 = 207,
    kParamVcaMode2 = 208,
    kParamMixerIn1Jack = 209,
    kParamMixerIn2Jack = 210,
    kParamMixerLeftJack = 211,
    kParamMixerRightJack = 212,
    kParamMixerPanJack = 213,
    kParamReverbJack = 214,
    kParamFollowerJack = 215,
    kParamRingIn1Jack = 216,
    kParamRingIn2Jack = 217,
    kParamSampleHoldJack = 218,
    kParamSampleHoldIn2Jack = 219,
    kParamSwitchJackA = 220,
    kParamSwitchJackB = 221,
    kParamSwitchJackOut = 222,
    kParamVpIn1Jack = 223,  ///< processor inputs 1..8
    kParamVpIn8Jack = 230,
    kParamVpAm1Jack = 231,  ///< processor AM inputs 1..4
    kParamVpAm4Jack = 234,
    kParamTrack1Jack = 235,  ///< trackings 1..4
    kParamTrack4Jack = 238,
    kParamVibratoJack = 239,
    kParamLfoInJack = 240,
    kParamSeqIn1Jack = 241,  ///< sequencer inputs 1..10
    kParamSeqIn10Jack = 250,
    kParamPortamentoJack = 251,
    kParamLatchJack = 252,

    kParamVoiceMode = 253,
    kParamVoiceCount = 254,
    kParamKeyboardRepeat = 255,
    kParamSelectBank = 256,
    kParamSelectSubBank = 257,
    kParamSelectPreset = 258,
    kParamReloadCurve0 = 259,
    kParamReloadCurve3 = 262,
    kParamEffectsDoor = 263,
    kParamMidiChannel = 264,
};

/// Jack parameter values: an engine output 0..62, or one of these.
constexpr float kCableNotConnected = -1.0f;  ///< the input's normalled source
constexpr float kCableDummyPlug = -2.0f;     ///< no source
constexpr float kLastEngineOutput = 62.0f;
/// Index 254 holds voices minus one; the engine takes 1..32 voices.
constexpr float kMaxVoiceCountValue = 31.0f;
constexpr float kMaxMidiChannel = 16.0f;

enum class ParameterKind : uint8_t
{
    Continuous,  ///< normalised 0..1, converted by a curve or formula
    Switch,      ///< normalised 0..1 read in equal bands
    Jack,        ///< cable source: engine output, -1 or -2
    Integer,     ///< a whole number held in the float
    Selector,    ///< bank, sub-bank or preset position
    Command,     ///< acts on every write, stores nothing
};

/// The set of indices that the setter re-sends together to the engine.
enum class ModuleGroup : uint8_t
{
    Osc1,
    Osc1Mod,
    Osc2,
    Osc2Mod,
    Osc3,
    Osc3Mod,
    Filter,
    Adsr,
    Ar,
    Vca,
    Mixer,
    Reverb,
    Follower,
    Ring,
    Noise,
    SampleHold,
    Vp1,
    Vp2,
    Vp3,
    Vp4,
    Track1,
    Track2,
    Track3,
    Track4,
    Lfo,
    Effects,
    Step,
    Seq,
    Porta,
    ExtIn,
    Bend,
    Wheel,
    Master,
    EnvStart,
    EnvTrig,
    None,
    Bus,
    SeqButtons,
    Detune,
    Hold,
    Sw173,
    A440,
    Bender,
    Jack,
    SwitchJacks,
    VoiceMode,
    Voices,
    Nav,
    Curve,
    Midi,  ///< stays last
};
constexpr int kModuleGroupCount = static_cast<int>(ModuleGroup::Midi) + 1;

/// The curve (ConversionCurves.h) that turns a stored value into what the
/// setter sends to the engine.
enum class Conversion : uint8_t
{
    None,  ///< sent as stored, or read as a switch, jack or count
    Width,
    WidthSeq,
    FineTune,
    CoarseTuneLfo,
    CoarseFreqFiltre,
    ResonnanceFiltre,
    NotchFreq,
    Amount,
    AmountSym,
    EnvAttack,
    EnvDecay,
    EnvRelease,
    Panoramique,
    TempsSuiveur,
    CutOffNoise,
    RateSampleHold,
    DelaiMs,
    DryWet,
    DbGain,
    ChorusDepth,  ///< x * 0.15
    Bipolar,      ///< 2x - 1: pitch bend and sequencer steps
};

struct ParameterInfo
{
    int16_t index;
    const char* hostName;  ///< 8-character host name (0..117), else null
    const char* longName;  ///< editor's display name, null where none
    int16_t word;          ///< word of ParamProgramme::params, -1 if none
    ParameterKind kind;
    uint8_t bands;  ///< positions of a switch, else 0
    ModuleGroup group;
    Conversion conversion;
};

/// The entry of index 0..264, or null for any other index.
const ParameterInfo* parameterInfo(int index);

/// A value of an index through the index's conversion curve; unchanged for
/// indices without one.
float convertParameter(int index, float x);

/// The programme word that stores an index, or -1 (259..262, 264, out of range).
int parameterWord(int index);

/// The index stored in a programme word 0..259, or -1.
int parameterOfWord(int word);

/// Default value of an index in a fresh record (0 for indices without one).
float parameterDefault(int index);

/// The stored value of an index: its word, the MIDI-channel float for 264,
/// 0 for everything that is not stored. Words are read and written as single
/// atomic words, so a reader on one thread may meet a writer on another.
float readParameter(const ParamProgramme& programme, int index);

/// Makes a value safe to store under an index: a jack outside -2..62 (or not
/// a number) becomes its normalled source -1; the voice count is clamped to
/// 0..31 and the MIDI channel truncated to 0..16 (out of range gives 0);
/// any other value that is not finite takes the index's default.
float sanitiseParameter(int index, float value);

/// The store step of the parameter setter: sanitises, applies the tuned
/// filter-FM snap (index 33) and the frequency-ratio snap (index 109), and
/// writes the value into the record. Returns the value stored; indices that
/// are not stored change nothing and give back the value unchanged.
float storeParameter(ParamProgramme& programme, int index, float value);

/// Copies a whole record; its parameter words and MIDI channel word by word
/// as atomic words (see readParameter), the other fields plainly. Whoever
/// writes the other fields of `to` keeps them from overlapping this copy.
void copyProgramme(ParamProgramme& to, const ParamProgramme& from);

/// Index of a stored selection word `x` among `count` items (256..258):
/// trunc(count * x + 0.5) clamped to 0..count - 1; 0 when count is 0 or x
/// is not a number.
int selectionPosition(int count, float x);

/// Position of a switch value among `bands` equal bands of 0..1: below 0 is
/// band 0, 1 or more the last band; not-a-number is band 0.
int switchBand(float value, int bands);

/// Position of switch index `index` holding `value`, by its band count.
/// Index 125 alone reads its upper position only above 0.5.
int readSwitch(int index, float value);

}  // namespace vyr
