// Programmes the real-host tests load into the plug-ins, each simple enough
// that the pitch of the output is known: the chunk is made by the plug-in
// itself (parameters set through its binary interface, then its chunk read
// back), as a user's saved programme would be.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vyrtest {
using Settings = std::vector<std::pair<int, float>>;

/// Oscillator 1's sine at the keyboard's pitch (8' range, MIDI note 69 =
/// 440 Hz) into the open 12 dB low-pass filter and the amplifier, opened by
/// the ADSR as a plain gate (no attack, full sustain, no release); one voice,
/// no vibrato, drift, portamento, keyboard hold or effects.
Settings sineVoiceProgramme();

/// The external audio input straight into the open low-pass filter and the
/// amplifier, held open by the mod wheel (set to full) on its linear control
/// input; no note is needed.
Settings externalThroughProgramme();

/// Loads `module`, sets `settings` in order and writes the plug-in's chunk
/// to `path` as base64 text (the way Ardour keeps a chunk in its session
/// file). Returns an empty string or what went wrong.
std::string writeProgrammeChunk(const std::string& module, const Settings& settings, const std::string& path);

/// `data` in base64 (RFC 4648, with padding, no line breaks).
std::string base64(const std::vector<unsigned char>& data);
}  // namespace vyrtest
