// The VST 2.x binary interface between a host and a plug-in, as Linux hosts
// expect it on x86-64 (and any LP64 target): the effect structure, the
// dispatcher and host-callback opcodes, events, time information, pin
// properties, the editor rectangle and key codes.
//
// Written for this project from the public description of the interface.
// Only the layout and the numbers matter: every structure here is a plain
// C layout, checked by static_asserts at the end of the file.
#pragma once

#include <cstddef>
#include <cstdint>

using VstInt16 = int16_t;
using VstInt32 = int32_t;
using VstIntPtr = intptr_t;

/// Four characters packed into a 32-bit value, the first in the top byte.
constexpr VstInt32 vstFourCC(char a, char b, char c, char d)
{
    return static_cast<VstInt32>((static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24)
                                 | (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16)
                                 | (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8)
                                 | static_cast<uint32_t>(static_cast<unsigned char>(d)));
}

/// Magic number in AEffect::magic.
constexpr VstInt32 kEffectMagic = vstFourCC('V', 's', 't', 'P');

struct AEffect;

/// Host callback: every request from the plug-in to its host.
using audioMasterCallback = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                          float opt);
using AEffectDispatcherProc = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                            void* ptr, float opt);
using AEffectProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs, VstInt32 sampleFrames);
using AEffectSetParameterProc = void (*)(AEffect* effect, VstInt32 index, float parameter);
using AEffectGetParameterProc = float (*)(AEffect* effect, VstInt32 index);

/// The structure a plug-in hands to its host.
struct AEffect
{
    VstInt32 magic;                    // kEffectMagic
    AEffectDispatcherProc dispatcher;  // every operation by opcode
    AEffectProcessProc process;        // accumulating process (old hosts)
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;          // VstAEffectFlags
    VstIntPtr resvd1;        // reserved for the host
    VstIntPtr resvd2;        // reserved for the host
    VstInt32 initialDelay;   // latency in samples
    VstInt32 realQualities;  // unused
    VstInt32 offQualities;   // unused
    float ioRatio;           // unused
    void* object;            // the plug-in's own object (AudioEffect*)
    void* user;              // free for the plug-in
    VstInt32 uniqueID;
    VstInt32 version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    char future[56];
};

/// AEffect::flags bits.
enum VstAEffectFlags : VstInt32
{
    effFlagsHasEditor = 1 << 0,
    effFlagsHasClip = 1 << 1,  // old: clip indication
    effFlagsHasVu = 1 << 2,    // old: VU meter
    effFlagsCanMono = 1 << 3,  // old: mono capability
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsExtIsAsync = 1 << 10,    // old
    effFlagsExtHasBuffer = 1 << 11,  // old
    effFlagsCanDoubleReplacing = 1 << 12,
};

/// Dispatcher opcodes: host to plug-in.
enum AEffectOpcodes : VstInt32
{
    effOpen = 0,
    effClose,       // 1: the plug-in deletes itself
    effSetProgram,  // value: program
    effGetProgram,
    effSetProgramName,   // ptr: text
    effGetProgramName,   // ptr: text out
    effGetParamLabel,    // index, ptr: text out
    effGetParamDisplay,  // index, ptr: text out
    effGetParamName,     // index, ptr: text out
    effGetVu,            // 9 (old)
    effSetSampleRate,    // opt: rate
    effSetBlockSize,     // value: size
    effMainsChanged,     // value: 0 off (suspend), 1 on (resume)
    effEditGetRect,      // ptr: ERect** out
    effEditOpen,         // ptr: parent window
    effEditClose,
    effEditDraw,   // 16 (old)
    effEditMouse,  // 17 (old)
    effEditKey,    // 18 (old)
    effEditIdle,
    effEditTop,                  // 20 (old)
    effEditSleep,                // 21 (old)
    effIdentify,                 // 22 (old): answers 'NvEf'
    effGetChunk,                 // index: preset?, ptr: void** out; returns size
    effSetChunk,                 // index: preset?, value: size, ptr: data
    effProcessEvents,            // 25, ptr: VstEvents*
    effCanBeAutomated,           // index
    effString2Parameter,         // index, ptr: text
    effGetNumProgramCategories,  // old
    effGetProgramNameIndexed,    // value: category, index: program, ptr: text out
    effCopyProgram,              // 30 (old), index: destination
    effConnectInput,             // old
    effConnectOutput,            // old
    effGetInputProperties,       // index, ptr: VstPinProperties*
    effGetOutputProperties,      // index, ptr: VstPinProperties*
    effGetPlugCategory,          // 35
    effGetCurrentPosition,       // old
    effGetDestinationBuffer,     // old
    effOfflineNotify,
    effOfflinePrepare,
    effOfflineRun,  // 40
    effProcessVarIo,
    effSetSpeakerArrangement,
    effSetBlockSizeAndSampleRate,  // old
    effSetBypass,                  // value: on/off
    effGetEffectName,              // 45, ptr: text out (32)
    effGetErrorText,               // old
    effGetVendorString,            // ptr: text out (64)
    effGetProductString,           // ptr: text out (64)
    effGetVendorVersion,
    effVendorSpecific,  // 50: index, value, ptr, opt
    effCanDo,           // ptr: text
    effGetTailSize,
    effIdle,             // old
    effGetIcon,          // old
    effSetViewPosition,  // 55 (old)
    effGetParameterProperties,
    effKeysRequired,  // old
    effGetVstVersion,
    effEditKeyDown,             // index: character, value: virtual key, opt: modifiers
    effEditKeyUp,               // 60
    effSetEditKnobMode,         // value: mode
    effGetMidiProgramName,      // index: channel, ptr: MidiProgramName*
    effGetCurrentMidiProgram,   // index: channel, ptr: MidiProgramName*
    effGetMidiProgramCategory,  // index: channel, ptr: MidiProgramCategory*
    effHasMidiProgramsChanged,  // 65, index: channel
    effGetMidiKeyName,          // index: channel, ptr: MidiKeyName*
    effBeginSetProgram,
    effEndSetProgram,
    effGetSpeakerArrangement,
    effShellGetNextPlugin,  // 70
    effStartProcess,
    effStopProcess,
    effSetTotalSampleToProcess,
    effSetPanLaw,
    effBeginLoadBank,  // 75
    effBeginLoadProgram,
    effSetProcessPrecision,  // value: 0 single, 1 double
    effGetNumMidiInputChannels,
    effGetNumMidiOutputChannels,
    kVstNumEffectOpcodes  // 80: first opcode past the known ones
};

/// Host-callback opcodes: plug-in to host.
enum AudioMasterOpcodes : VstInt32
{
    audioMasterAutomate = 0,  // index, opt: value
    audioMasterVersion,       // answers the host's VST version (2400); 0 = too old
    audioMasterCurrentId,
    audioMasterIdle,
    audioMasterPinConnected,  // old
    audioMasterUnused5,
    audioMasterWantMidi,                     // old; value: filter
    audioMasterGetTime,                      // value: VstTimeInfoFlags request; answers VstTimeInfo*
    audioMasterProcessEvents,                // ptr: VstEvents*
    audioMasterSetTime,                      // old
    audioMasterTempoAt,                      // 10 (old)
    audioMasterGetNumAutomatableParameters,  // old
    audioMasterGetParameterQuantization,     // old
    audioMasterIOChanged,
    audioMasterNeedIdle,    // old
    audioMasterSizeWindow,  // 15: index width, value height
    audioMasterGetSampleRate,
    audioMasterGetBlockSize,
    audioMasterGetInputLatency,
    audioMasterGetOutputLatency,
    audioMasterGetPreviousPlug,          // 20 (old)
    audioMasterGetNextPlug,              // old
    audioMasterWillReplaceOrAccumulate,  // old
    audioMasterGetCurrentProcessLevel,
    audioMasterGetAutomationState,
    audioMasterOfflineStart,  // 25
    audioMasterOfflineRead,
    audioMasterOfflineWrite,
    audioMasterOfflineGetCurrentPass,
    audioMasterOfflineGetCurrentMetaPass,
    audioMasterSetOutputSampleRate,          // 30 (old)
    audioMasterGetOutputSpeakerArrangement,  // old
    audioMasterGetVendorString,              // ptr: text out (64)
    audioMasterGetProductString,             // ptr: text out (64)
    audioMasterGetVendorVersion,
    audioMasterVendorSpecific,  // 35
    audioMasterSetIcon,         // old
    audioMasterCanDo,           // ptr: text
    audioMasterGetLanguage,
    audioMasterOpenWindow,   // old
    audioMasterCloseWindow,  // 40 (old)
    audioMasterGetDirectory,
    audioMasterUpdateDisplay,
    audioMasterBeginEdit,         // index
    audioMasterEndEdit,           // index
    audioMasterOpenFileSelector,  // 45
    audioMasterCloseFileSelector,
    audioMasterEditFile,                    // old
    audioMasterGetChunkFile,                // old
    audioMasterGetInputSpeakerArrangement,  // old
};

/// Answers of audioMasterGetCurrentProcessLevel.
enum VstProcessLevels : VstInt32
{
    kVstProcessLevelUnknown = 0,
    kVstProcessLevelUser,
    kVstProcessLevelRealtime,
    kVstProcessLevelPrefetch,
    kVstProcessLevelOffline,
};

/// Answers of effGetPlugCategory.
enum VstPlugCategory : VstInt32
{
    kPlugCategUnknown = 0,
    kPlugCategEffect,
    kPlugCategSynth,
    kPlugCategAnalysis,
    kPlugCategMastering,
    kPlugCategSpacializer,
    kPlugCategRoomFx,
    kPlugSurroundFx,
    kPlugCategRestoration,
    kPlugCategOfflineProcess,
    kPlugCategShell,
    kPlugCategGenerator,
};

/// String lengths the host reserves (without the terminator).
enum VstStringLengths : VstInt32
{
    kVstMaxProgNameLen = 24,
    kVstMaxParamStrLen = 8,
    kVstMaxVendorStrLen = 64,
    kVstMaxProductStrLen = 64,
    kVstMaxEffectNameLen = 32,
    kVstMaxNameLen = 64,
    kVstMaxLabelLen = 64,
    kVstMaxShortLabelLen = 8,
    kVstMaxCategLabelLen = 24,
    kVstMaxFileNameLen = 100,
};

// ---------------------------------------------------------------- events

enum VstEventTypes : VstInt32
{
    kVstMidiType = 1,
    kVstSysExType = 6,
};

/// Any event; a concrete event starts with the same four words.
struct VstEvent
{
    VstInt32 type;
    VstInt32 byteSize;     // size after these two words
    VstInt32 deltaFrames;  // offset within the current audio block
    VstInt32 flags;
    char data[16];
};

/// A list of events, passed with effProcessEvents and audioMasterProcessEvents.
/// The array really holds numEvents pointers.
struct VstEvents
{
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];
};

enum VstMidiEventFlags : VstInt32
{
    kVstMidiEventIsRealtime = 1 << 0,
};

/// One short MIDI message.
struct VstMidiEvent
{
    VstInt32 type;      // kVstMidiType
    VstInt32 byteSize;  // sizeof (VstMidiEvent)
    VstInt32 deltaFrames;
    VstInt32 flags;       // VstMidiEventFlags
    VstInt32 noteLength;  // in samples, 0 when unknown
    VstInt32 noteOffset;  // in samples into the note
    char midiData[4];     // status, data 1, data 2, 0
    char detune;          // -64..63 cents
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

/// One system-exclusive message.
struct VstMidiSysexEvent
{
    VstInt32 type;  // kVstSysExType
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 dumpBytes;
    VstIntPtr resvd1;
    char* sysexDump;
    VstIntPtr resvd2;
};

// ---------------------------------------------------------------- time

enum VstTimeInfoFlags : VstInt32
{
    kVstTransportChanged = 1,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstAutomationWriting = 1 << 6,
    kVstAutomationReading = 1 << 7,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15,
};

/// The host's transport, answered to audioMasterGetTime.
struct VstTimeInfo
{
    double samplePos;  // position of the current block, in samples
    double sampleRate;
    double nanoSeconds;  // system time
    double ppqPos;       // musical position in quarter notes
    double tempo;        // BPM
    double barStartPos;  // in quarter notes
    double cycleStartPos;
    double cycleEndPos;
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;
    VstInt32 smpteFrameRate;
    VstInt32 samplesToNextClock;
    VstInt32 flags;  // VstTimeInfoFlags: which fields are valid
};

// ---------------------------------------------------------------- pins, parameters

enum VstPinPropertiesFlags : VstInt32
{
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2,
};

struct VstPinProperties
{
    char label[kVstMaxLabelLen];
    VstInt32 flags;  // VstPinPropertiesFlags
    VstInt32 arrangementType;
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

struct VstParameterProperties
{
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[kVstMaxLabelLen];
    VstInt32 flags;
    VstInt32 minInteger;
    VstInt32 maxInteger;
    VstInt32 stepInteger;
    VstInt32 largeStepInteger;
    char shortLabel[kVstMaxShortLabelLen];
    VstInt16 displayIndex;
    VstInt16 category;
    VstInt16 numParametersInCategory;
    VstInt16 reserved;
    char categoryLabel[kVstMaxCategLabelLen];
    char future[16];
};

// ---------------------------------------------------------------- MIDI programs

struct MidiProgramName
{
    VstInt32 thisProgramIndex;
    char name[kVstMaxNameLen];
    char midiProgram;
    char midiBankMsb;
    char midiBankLsb;
    char reserved;
    VstInt32 parentCategoryIndex;
    VstInt32 flags;
};

struct MidiProgramCategory
{
    VstInt32 thisCategoryIndex;
    char name[kVstMaxNameLen];
    VstInt32 parentCategoryIndex;
    VstInt32 flags;
};

struct MidiKeyName
{
    VstInt32 thisProgramIndex;
    VstInt32 thisKeyNumber;
    char keyName[kVstMaxNameLen];
    VstInt32 reserved;
    VstInt32 flags;
};

// ---------------------------------------------------------------- editor

/// Editor rectangle answered to effEditGetRect.
struct ERect
{
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};

/// A key event sent to the editor (effEditKeyDown, effEditKeyUp).
struct VstKeyCode
{
    VstInt32 character;      // ASCII character, 0 when virt is used
    unsigned char virt;      // VstVirtualKey
    unsigned char modifier;  // VstModifierKey bits
};

enum VstVirtualKey : unsigned char
{
    VKEY_BACK = 1,
    VKEY_TAB,
    VKEY_CLEAR,
    VKEY_RETURN,
    VKEY_PAUSE,
    VKEY_ESCAPE,
    VKEY_SPACE,
    VKEY_NEXT,
    VKEY_END,
    VKEY_HOME,
    VKEY_LEFT,
    VKEY_UP,
    VKEY_RIGHT,
    VKEY_DOWN,
    VKEY_PAGEUP,
    VKEY_PAGEDOWN,
    VKEY_SELECT,
    VKEY_PRINT,
    VKEY_ENTER,
    VKEY_SNAPSHOT,
    VKEY_INSERT,
    VKEY_DELETE,
    VKEY_HELP,
    VKEY_NUMPAD0,
    VKEY_NUMPAD1,
    VKEY_NUMPAD2,
    VKEY_NUMPAD3,
    VKEY_NUMPAD4,
    VKEY_NUMPAD5,
    VKEY_NUMPAD6,
    VKEY_NUMPAD7,
    VKEY_NUMPAD8,
    VKEY_NUMPAD9,
    VKEY_MULTIPLY,
    VKEY_ADD,
    VKEY_SEPARATOR,
    VKEY_SUBTRACT,
    VKEY_DECIMAL,
    VKEY_DIVIDE,
    VKEY_F1,
    VKEY_F2,
    VKEY_F3,
    VKEY_F4,
    VKEY_F5,
    VKEY_F6,
    VKEY_F7,
    VKEY_F8,
    VKEY_F9,
    VKEY_F10,
    VKEY_F11,
    VKEY_F12,
    VKEY_NUMLOCK,
    VKEY_SCROLL,
    VKEY_SHIFT,
    VKEY_CONTROL,
    VKEY_ALT,
    VKEY_EQUALS
};

enum VstModifierKey : unsigned char
{
    MODIFIER_SHIFT = 1 << 0,
    MODIFIER_ALTERNATE = 1 << 1,
    MODIFIER_COMMAND = 1 << 2,
    MODIFIER_CONTROL = 1 << 3,
};

// ---------------------------------------------------------------- layout checks (LP64)

static_assert(sizeof(void*) == 8, "this layer describes the 64-bit interface");
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, flags) == 56);
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, future) == 136);
static_assert(sizeof(AEffect) == 192);
static_assert(sizeof(VstEvent) == 32);
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
static_assert(sizeof(VstMidiSysexEvent) == 48);
static_assert(offsetof(VstEvents, events) == 16);
static_assert(sizeof(VstTimeInfo) == 88);
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64);
static_assert(sizeof(VstPinProperties) == 128);
static_assert(sizeof(VstParameterProperties) == 152);
static_assert(sizeof(MidiProgramName) == 80);
static_assert(sizeof(ERect) == 8);
static_assert(sizeof(VstKeyCode) == 8);
