// Standard MIDI Files for the command-line host, read by the GUI framework's
// MIDI file reader: formats 0 and 1 (format 2 tracks are merged too),
// metrical or SMPTE time division, tempo changes, running status. Channel
// messages come out in time order, timed in seconds; system-exclusive and
// meta events are left out. A damaged file gives an error, never a crash.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vsthost {
struct MidiMessage
{
    double seconds = 0.0;
    uint8_t bytes[3] = {0, 0, 0};
    int size = 0;
};

/// A three-byte message (status and two data bytes) at `seconds`.
inline MidiMessage shortMessage(double seconds, int status, int d1, int d2)
{
    MidiMessage m;
    m.seconds = seconds;
    m.bytes[0] = static_cast<uint8_t>(status);
    m.bytes[1] = static_cast<uint8_t>(d1);
    m.bytes[2] = static_cast<uint8_t>(d2);
    m.size = 3;
    return m;
}

bool readSmf(const std::string& path, std::vector<MidiMessage>& out, std::string& error);
bool readSmfBytes(const std::vector<unsigned char>& bytes, std::vector<MidiMessage>& out, std::string& error);

/// A note as given on the command line: note number, start and length in
/// seconds, velocity 1..127, channel 0..15.
struct NoteSpec
{
    int note = 60;
    double start = 0.0;
    double length = 0.5;
    int velocity = 100;
    int channel = 0;
};

/// Parses "NOTE,START,LENGTH[,VELOCITY]".
bool parseNoteSpec(const std::string& text, NoteSpec& out);
/// Adds the note's on and off messages.
void appendNote(const NoteSpec& note, std::vector<MidiMessage>& out);
/// Stable sort by time.
void sortMessages(std::vector<MidiMessage>& messages);
}  // namespace vsthost
