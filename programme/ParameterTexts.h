// Parameter names and value texts: the short names, labels and displays the
// host asks for, and the long names and engine-unit value texts the editor
// shows. Every text is written with a bounded copy and formatted without
// regard to the process locale.
//
// Thread-safety: pure functions writing into the caller's buffer; any
// thread (no allocation).
#pragma once

#include "ParamProgramme.h"

#include <cstddef>

namespace vyr {
/// Host buffers: parameter name, label and display hold 8 characters and a
/// terminator; a programme name 23 characters and a terminator.
constexpr size_t kHostParameterTextSize = 9;
constexpr size_t kHostProgramNameSize = 24;
/// The plug-in's text buffer for long names and value texts.
constexpr size_t kParameterTextBufferSize = 1024;

/// The host name of an index: the table's 8-character name for 0..117,
/// "VoicDetu" for 171, "Param <index>" otherwise.
void hostParameterName(int index, char* out, size_t size);

/// The host label: " %" for every index.
void hostParameterLabel(int index, char* out, size_t size);

/// The host display: the normalised value with four decimals.
void hostParameterDisplay(float value, char* out, size_t size);

/// The editor's long name of an index; "" where none is given and above 255.
const char* parameterLongName(int index);

/// The value text of an index in engine units, computed from the stored
/// values of `programme`. Writes "" and returns false for indices without a
/// text (and above 255).
bool parameterValueText(int index, const ParamProgramme& programme, char* out, size_t size);

/// Whether MIDI learn may target an index: the host parameters and
/// switches 0..177.
bool isMidiLearnable(int index);
}  // namespace vyr
