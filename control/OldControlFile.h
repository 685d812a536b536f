// The old MIDI controller file ("save/controlMidi" in the data folder): one
// line "KEYWORD NUMBER" per parameter, the keyword from the patch-text
// vocabulary and the number a controller (0..127) or an NRPN numbered
// 128 + MSB x 128 + LSB (128..16511). It is read once per machine into the
// configuration "Imported old-style MIDI template"; the preference
// "configimported" records that it happened.
//
// Threads: the plug-in's constructor thread (never the audio thread).
#pragma once

#include "ControlMapClient.h"

#include <functional>

class CCPFileIO;
class PluginSpecific;

namespace OldControlFile {
/// Name of the configuration the import fills.
extern const char* const kImportedName;
/// Tokens longer than this are cut.
constexpr int kMaxTokenBytes = 31;
/// Highest control number the file may give (NRPN 16383).
constexpr long kLastControlNumber = 16511;
/// Control numbers from here on are NRPNs.
constexpr long kFirstNrpnNumber = 128;

/// The patch-text keyword lookup: sets *index to the keyword's parameter
/// index (-1 when unknown) and returns 0 or more for a jack keyword.
using KeywordLookup = std::function<long(char* keyword, long* index)>;

/// Reads the assignments of an open file into the client's current map, in
/// file order. A jack keyword is skipped without its value, an unknown
/// keyword or a parameter no controller may drive (above 177) and numbers
/// outside 0..16511 assign nothing; a number that cannot be read ends it.
void readAssignments(CCPFileIO& file, ControlMapClient& client, const KeywordLookup& lookup);

/// The file opened for reading, or null (the caller deletes the object).
CCPFileIO* openForReading(PluginSpecific* specific);

/// The one-time import: nothing when "configimported" is true; otherwise
/// the preference is set, and when the file opens, the configuration is
/// created (or emptied) and made current, filled and handed to the
/// repository. Returns 0.
int importOnce(PluginSpecific* specific, ControlMapClient& client, const KeywordLookup& lookup);
}  // namespace OldControlFile
