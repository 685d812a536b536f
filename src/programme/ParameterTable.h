// The parameter index space 0..264: for each index its host name, long
// name, the programme word that stores it, its kind and the module group
// that a change of it re-sends to the engine. Plus reading a stored value,
// the store step of the parameter setter (with its snaps and sanitising),
// and band reading of switches.
//
// The word order is a stored format (records and host automation rely on
// it); the table is constant data.
//
// Thread-safety: constant data and pure functions on a record the caller
// owns; any thread, the audio thread included (no allocation, no locks).
#pragma once

#include "ParamProgramme.h"

#include <cstdint>

namespace vyr
{
/// Counts and fixed indices of the parameter space.
enum : int
{
    kParameterCount = 265,      ///< indices 0..264
    kHostParameterCount = 118,  ///< 0..117 are declared to the host
    kFirstSwitchParameter = 118,
    kFirstJackParameter = 178,
    kLastJackParameter = 252,
    kFirstLongNameless = 256,   ///< indices from here on have no long name or text

    kParamFilterFm1Amount = 33,
    kParamSeqFmAmount = 109,
    kParamEnvStart = 125,
    kParamEnvTrigger = 126,
    kParamSeqMidiSync = 165,
    kParamKeyboardHold = 172,
    kParamFilterFm1Jack = 198,
    kParamVcaMode1 = 207,
    kParamVcaMode2 = 208,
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
    kFirstEditorCommand = 266,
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
    Osc1, Osc1Mod, Osc2, Osc2Mod, Osc3, Osc3Mod, Filter, Adsr, Ar, Vca, Mixer,
    Reverb, Follower, Ring, Noise, SampleHold, Vp1, Vp2, Vp3, Vp4,
    Track1, Track2, Track3, Track4, Lfo, Effects, Step, Seq, Porta, ExtIn,
    Bend, Wheel, Master, EnvStart, EnvTrig, None, Bus, SeqButtons, Detune,
    Hold, Sw173, A440, Bender, Jack, SwitchJacks, VoiceMode, Voices, Nav,
    Curve, Midi,
};

struct ParameterInfo
{
    int16_t index;
    const char* hostName;  ///< 8-character host name (0..117), else null
    const char* longName;  ///< editor's display name, null where none
    int16_t word;          ///< word of ParamProgramme::params, -1 if none
    ParameterKind kind;
    uint8_t bands;         ///< positions of a switch, else 0
    ModuleGroup group;
};

/// The entry of index 0..264, or null for any other index.
const ParameterInfo* parameterInfo(int index);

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

} // namespace vyr
