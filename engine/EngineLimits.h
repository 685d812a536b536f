// Fixed sizes of the synthesis engine. Every buffer of the engine and of its
// modules is sized from these constants; nothing grows after Init.
#pragma once

#include <cstdint>

namespace vyr {

// The engine's records use `long` for their 64-bit integer words.
static_assert(sizeof(long) == 8, "engine records need a 64-bit long");

constexpr long kBlockLength = 44;                              // samples rendered per block
constexpr long kHistoryLength = 9;                             // samples of the previous block kept in front
constexpr long kBufferLength = kBlockLength + kHistoryLength;  // floats per signal buffer
constexpr long kMaxVoices = 32;                                // voices every module keeps state for
constexpr long kInitialVoices = 3;                             // voices in use right after Init
constexpr double kInitSampleRate = 44100.0;                    // modules are always initialised at this rate

constexpr long kTablePoints = 8192;   // points of the sine, power and tangent tables
constexpr long kVelocitySteps = 127;  // entries of the velocity table
constexpr long kSemitoneSteps = 49;   // entries of the coarse-tuning table (4 octaves)

constexpr long kNoteRingSize = 256;  // note events waiting for the next block (one slot stays free)
constexpr long kHeldNotes = 128;     // notes held down at most
constexpr long kTriggerPulse = 10;   // samples of 1.0 at the start of a keyboard trigger

constexpr long kOutputQueueCapacity = 2 * kBlockLength;  // rendered samples per channel
constexpr long kInputQueueCapacity = 8192;               // queued external input samples

constexpr long kOutputIds = 63;          // jack output identifiers 0..62
constexpr long kInputIds = 77;           // jack input identifiers 0..76
constexpr long kEngineSlots = 10;        // engine input slot arrays
constexpr long kEngineOutputTypes = 23;  // engine output types 0..22

// Voice states as every module receives them.
constexpr long kVoiceRunning = 16;
constexpr long kVoiceIdle = 18;
// Envelope segment state meaning "idle".
constexpr long kEnvelopeIdle = 72;

static_assert(kHistoryLength < kBlockLength, "the history move reads from inside the block");
static_assert(kBlockLength % 4 == 0, "vector loops take four samples at a time");
static_assert(kOutputQueueCapacity >= 2 * kBlockLength, "a call hands out up to one block plus a remainder");
static_assert(kInputQueueCapacity > 2 * kBlockLength, "the input queue starts two blocks ahead");
static_assert(kNoteRingSize > 128, "one block boundary may bring 127 events and an all-notes-off");
static_assert((kTablePoints & (kTablePoints - 1)) == 0, "table sizes are powers of two");

}  // namespace vyr
