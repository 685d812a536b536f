// The programme record as a VST chunk from the host: byte-order detection
// and conversion, and the restore of a chunk into a scratch record with
// every field made safe. The plug-in applies the scratch record only when
// it is accepted, so a rejected chunk leaves the current programme as it was.
//
// Thread-safety: pure functions on records the caller owns; any thread.
#pragma once

#include "ParamProgramme.h"

#include <cstddef>
#include <string>

namespace vyr {
/// A chunk shorter than this is rejected without being read.
constexpr int kMinimumChunkSize = 256;

/// Byte-order vote of one word: 1 when only its byte-reversed form is a
/// plausible value (0, or 1e-30..1.0), 0 when only the word as read is,
/// -1 when the word does not decide.
int shouldSwapChunk(float word);

/// Reverses the four bytes of a float in place.
void swapFloat(float* word);

/// Reverses the bytes of `version`, of every word from offset 36 up to 5156
/// (parameter words and tracking curves) and of `midiChannel`. Tag, path,
/// name and controller-map id are not touched.
void swapChunk(ParamProgramme& programme);

/// Whether a record was written with the other byte order, decided by the
/// words of parameters 116, 117, 36, 37, 38, 39, 40, 41 in that order.
bool chunkNeedsSwap(const ParamProgramme& programme);

/// Makes every stored field of a record safe to use: parameter words and
/// MIDI channel by the setter's rules, tracking curves that are not finite
/// become 0, and tag, path and name are terminated inside their fields.
void sanitiseProgramme(ParamProgramme& programme);

/// Restores a chunk of `byteSize` bytes at `data` into `scratch`, which the
/// caller has filled with the defaults the chunk is laid over. At most the
/// record's 5276 bytes are read; a shorter chunk leaves the rest of
/// `scratch` as it was. Returns false (reject) for a null pointer, a chunk
/// under 256 bytes or a version other than 1.0; `scratch` then holds
/// nothing useful. On success the record is in machine byte order and
/// sanitised.
bool restoreChunk(const void* data, int byteSize, ParamProgramme& scratch);

/// The select mark: whether a bank or sub-bank select was waiting for its
/// program change when the chunk was saved. The chunk keeps such a select
/// only as its selection words, which may also differ from the saved
/// preset's place because the preset tree changed between the sessions; the
/// mark tells the two apart. It lies in the tag field after the tag's text,
/// in bytes that earlier chunks leave zero, so a chunk's words and size stay
/// as they were and a chunk without it restores as before. It carries a
/// check of the selection words and the path it was written with: an
/// earlier build hands the tag's bytes back as they came, also after a
/// select changed the words, and such a mark reads as absent.
struct SelectMark
{
    bool present = false;  ///< written with the words and path the chunk holds
    int levels = 0;        ///< what was waiting: kSelectMarkBank, kSelectMarkSubBank bits
};
constexpr int kSelectMarkBank = 1;
constexpr int kSelectMarkSubBank = 2;

/// Writes the mark for `levels` (kSelectMark* bits) into a chunk about to
/// be handed out, after its words and path. A tag whose text reaches the
/// mark's bytes gets none.
void writeSelectMark(ParamProgramme& chunk, int levels);

/// The mark a restored chunk carries; absent where its check does not match
/// the chunk's selection words and path.
SelectMark readSelectMark(const ParamProgramme& chunk);

/// Clears the mark's bytes, whether or not its check matches (a restored
/// chunk, before it becomes the current programme: records compared or
/// copied whole never carry it).
void clearSelectMark(ParamProgramme& record);

/// Splits a programme path at its first two "/" into bank, sub-bank and
/// preset name (the preset name keeps any further "/"); missing parts are
/// empty. The path is read up to its terminator or the end of its field.
void splitProgrammePath(const char (&path)[kProgrammePathSize], std::string& bank, std::string& subBank,
                        std::string& preset);

/// Joins bank, sub-bank and preset names with "/" into `path`, cut to 63
/// characters and terminated.
void joinProgrammePath(char (&path)[kProgrammePathSize], const char* bank, const char* subBank, const char* preset);

/// Copies at most size - 1 characters of `text` into `out` and terminates it.
/// A null text gives an empty string; a zero size writes nothing.
void copyBounded(char* out, size_t size, const char* text);
}  // namespace vyr
