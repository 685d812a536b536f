// The programme record: every stored setting of one sound. The same bytes
// are the plug-in's VST chunk, so the layout below is a stored format: field
// order, sizes and offsets never change (static_asserts pin them).
//
// All numbers are in the byte order of the machine that wrote them; the
// chunk restore converts a record written with the other byte order.
//
// Thread-safety: a plain record with no locking; whoever owns one keeps reads
// and writes from overlapping.
#pragma once

#include <cstddef>
#include <cstdint>

/// Sizes of the record's fields.
enum : int
{
    kProgrammeTagSize = 32,
    kProgrammeWordCount = 260,  ///< stored parameter words
    kTrackingCurveCount = 4,
    kTrackingCurvePoints = 255,   ///< floats per tracking curve
    kProgrammePathSize = 64,      ///< bank/sub-bank/preset, at most 63 characters
    kProgrammeNameSize = 48,      ///< at most 47 characters
    kProgrammeRecordSize = 5276,  ///< bytes of the record and of the chunk
};

/// The only record version; a chunk with any other version is rejected.
constexpr float kProgrammeVersion = 1.0f;
/// Tag written by the defaults.
constexpr const char* kProgrammeTag = "Vyr7391v2 V2.0";
/// Name written by the defaults.
constexpr const char* kProgrammeDefaultName = "defaut";

/// Version-1 view of the record, with its two operations.
struct ParamProgrammeV1
{
    float version;                                            ///< 1.0
    char tag[kProgrammeTagSize];                              ///< NUL-terminated
    float params[kProgrammeWordCount];                        ///< words in module order
    float curves[kTrackingCurveCount][kTrackingCurvePoints];  ///< tracking curves 0..3
    char path[kProgrammePathSize];                            ///< "bank/sub-bank/preset"
    char name[kProgrammeNameSize];                            ///< programme name
    float midiChannel;                                        ///< 0 = all, 1..16
    int32_t controlMapId;                                     ///< controller-map configuration id

    /// Fills the record with the default sound. Leaves `path`, `midiChannel`,
    /// `controlMapId` and the words of parameters 256..258 as they were.
    /// Bytes after the terminators of `tag` and `name` are set to 0.
    void setToDefaultV1();

    /// Brings a record to the current version; version 1 is the only one, so
    /// this changes nothing.
    void normalizeV1();
};

/// The programme record as the plug-in, the preset store and the sound map
/// use it.
struct ParamProgramme : ParamProgrammeV1
{};

static_assert(sizeof(float) == 4, "the record holds 32-bit floats");
static_assert(sizeof(ParamProgramme) == kProgrammeRecordSize, "record size is a stored format");
static_assert(offsetof(ParamProgramme, version) == 0);
static_assert(offsetof(ParamProgramme, tag) == 4);
static_assert(offsetof(ParamProgramme, params) == 36);
static_assert(offsetof(ParamProgramme, curves) == 1076);
static_assert(offsetof(ParamProgramme, path) == 5156);
static_assert(offsetof(ParamProgramme, name) == 5220);
static_assert(offsetof(ParamProgramme, midiChannel) == 5268);
static_assert(offsetof(ParamProgramme, controlMapId) == 5272);
