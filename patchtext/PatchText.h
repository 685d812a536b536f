// The patch text file "Parametres" of a preset: its vocabulary (one keyword
// per stored parameter and tracking curve, one name per engine output), the
// writing pass and the reading pass.
//
// Layout: three informative header lines, one "@ATTR name=value" line per
// attribute of the preset, then every index 0..263 that has a keyword in
// ascending order: plain numbers as "KEYWORD %e", the eleven scrambled
// indices (multiples of 11 up to 110) as four "KEYWORD %d" lines of the value
// scrambler, jacks as "KEYWORD OUTPUT_NAME", curves as "KEYWORD %e " with the
// point count and then one "%e" line per point. Numbers are written and read
// with a decimal point whatever the process locale.
//
// Jacks are written from the stored jack parameter, so what is saved loads
// back as the same parameter: "None" for the normalled source, the output's
// name for a cable (whatever its amount), "DUMMY_PLUG" for a dummy plug and
// "OUTPUT_SYNC_OSC1".."3" for the oscillators' sync outputs. Readers that do
// not know the last four names take them as "None".
//
// The reader fills a record that holds the defaults: a value that is not
// finite is not stored, and the record is made safe afterwards as a chunk
// restore makes it (jack ranges, voice count, channel, terminators). Tokens
// are at most 31 bytes; nothing is read or written beyond the buffers.
//
// Thread-safety: pure functions on a file object and a record the caller
// owns; any thread but the audio thread (file I/O).
#pragma once

#include "ParamProgramme.h"

class CCPFileIO;
class CPreset;

namespace vyr {
/// Working buffer of one written line (111 bytes and the terminator).
constexpr int kPatchLineSize = 112;
/// Token buffer of the reader (31 bytes and the terminator).
constexpr int kPatchTokenSize = 32;
/// Points written per curve, and the most a curve count in a file may ask.
constexpr int kPatchCurvePoints = kTrackingCurvePoints;

/// Kinds answered by patchParameter for a writer.
enum : long
{
    kPatchNumber = 0,
    kPatchJack = 1,
    kPatchCurve = 255,
};

/// The keyword written for an index, or null for an index without one
/// (114, 115, 166..168, 173, 176, 256..258, 264 and anything outside 0..263).
const char* patchKeyword(int index);

/// The reader's lookup: sets `index` to the keyword's parameter index (-1 for
/// an unknown keyword) and returns -1 for a number or an unknown keyword, 0
/// for a jack, -2..-5 for the curve keywords of curves 1..4. Accepts the
/// selection keywords of 256..258, which are never written.
long patchKeywordType(const char* keyword, long& index);

/// Whether the value of an index is written in the scrambled four-line form.
bool isScrambledPatchIndex(int index);

/// Output identifier of a name; -1 for "None" and every unknown name, -2 for
/// "DUMMY_PLUG".
long patchOutputIndex(const char* name);

/// Name of an output identifier: "None" for -1 and every identifier outside
/// 0..62, "DUMMY_PLUG" for -2.
const char* patchOutputName(long output);

/// The name written for a stored jack value.
const char* patchJackName(float value);

/// Header names of a written file.
struct PatchNames
{
    const char* bank;
    const char* subBank;
    const char* preset;
};

/// Writes the whole patch text of `programme` into `file` (open for
/// writing); `attributes` may be null. Write results are not checked: the
/// caller's Close reports a failed file.
void writePatchText(CCPFileIO& file, const ParamProgramme& programme, const PatchNames& names,
                    const CPreset* attributes);

/// Reads a patch text from `file` (open for reading) into `programme`, which
/// holds the defaults the file is laid over. "@ATTR" lines of the header go
/// to `attributes` when it is not null. Stops at the end of the data or at
/// the first value that cannot be read; what was read before stays.
void readPatchText(CCPFileIO& file, ParamProgramme& programme, CPreset* attributes);
}  // namespace vyr
