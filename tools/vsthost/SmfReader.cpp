/*
 * Turns Standard MIDI File bytes into channel messages timed in seconds through JUCE's MidiFile,
 * and builds messages for notes given as text. readSmf loads a file and hands its bytes to
 * readSmfBytes, which rejects files without a time division or with a track that yields no event,
 * converts ticks to seconds, keeps one- to three-byte channel messages and sorts them. appendNote
 * does not sort, so callers that combine sources use sortMessages afterwards.
 */
#include "SmfReader.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vsthost {
bool readSmfBytes(const std::vector<unsigned char>& bytes, std::vector<MidiMessage>& out, std::string& error)
{
    // The stream reads the bytes in place without a copy, so bytes must stay alive while
    // file.readFrom runs.
    juce::MemoryInputStream stream(bytes.data(), bytes.size(), false);
    juce::MidiFile file;
    if (!file.readFrom(stream, false))
    {
        error = "not a Standard MIDI File, or damaged";
        return false;
    }
    if (file.getTimeFormat() == 0)
    {
        error = "the file gives no time division";
        return false;
    }
    // The reader stops a track at the first event it cannot read (a data
    // byte with no status before it) without saying so: a track that holds
    // bytes but no event is damaged.
    for (int t = 0; t < file.getNumTracks(); ++t)
        if (file.getTrack(t)->getNumEvents() == 0)
        {
            error = "track " + std::to_string(t + 1) + " holds no readable event";
            return false;
        }
    file.convertTimestampTicksToSeconds();

    // Channel messages of every track, in time order (tracks in file order
    // at equal times); system-exclusive and meta events are left out.
    std::vector<MidiMessage> messages;
    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        const juce::MidiMessageSequence& track = *file.getTrack(t);
        for (int i = 0; i < track.getNumEvents(); ++i)
        {
            const juce::MidiMessage& m = track.getEventPointer(i)->message;
            const int size = m.getRawDataSize();
            // Status bytes 0xF0 and above are system messages and are dropped along with sysex and
            // meta events; only 1..3 bytes fit MidiMessage::bytes.
            if (m.isSysEx() || m.isMetaEvent() || size < 1 || size > 3 || m.getRawData()[0] >= 0xF0)
                continue;
            MidiMessage message;
            message.seconds = m.getTimeStamp();
            message.size = size;
            std::memcpy(message.bytes, m.getRawData(), static_cast<size_t>(size));
            messages.push_back(message);
        }
    }
    // Stable, so equal times keep track order, then the order within each track.
    sortMessages(messages);
    out = std::move(messages);
    return true;
}

bool readSmf(const std::string& path, std::vector<MidiMessage>& out, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "cannot open " + path;
        return false;
    }
    // The whole file is read into memory before parsing.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return readSmfBytes(bytes, out, error);
}

bool parseNoteSpec(const std::string& text, NoteSpec& out)
{
    std::vector<std::string> parts;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ','))
        parts.push_back(item);
    if (parts.size() < 3 || parts.size() > 4)
        return false;
    char* end = nullptr;
    NoteSpec n;
    // Each part must be a number up to its end: "60,0.5,1" gives note 60 at 0.5 s for 1 s at
    // velocity 100, while "60x,0,1" fails. out is left untouched on any failure.
    n.note = static_cast<int>(std::strtol(parts[0].c_str(), &end, 10));
    if (*end != 0 || n.note < 0 || n.note > 127)
        return false;
    n.start = std::strtod(parts[1].c_str(), &end);
    // Written as !(x >= 0) so that a NaN is rejected too.
    if (*end != 0 || !(n.start >= 0.0))
        return false;
    n.length = std::strtod(parts[2].c_str(), &end);
    if (*end != 0 || !(n.length >= 0.0))
        return false;
    if (parts.size() == 4)
    {
        n.velocity = static_cast<int>(std::strtol(parts[3].c_str(), &end, 10));
        if (*end != 0 || n.velocity < 1 || n.velocity > 127)
            return false;
    }
    out = n;
    return true;
}

void appendNote(const NoteSpec& note, std::vector<MidiMessage>& out)
{
    MidiMessage on;
    on.seconds = note.start;
    // The channel is masked to 0..15: channel 1, note 60 gives 0x91 0x3C; the off message copies
    // it with 0x81 and release velocity 64.
    on.bytes[0] = static_cast<uint8_t>(0x90 | (note.channel & 0x0F));
    on.bytes[1] = static_cast<uint8_t>(note.note);
    on.bytes[2] = static_cast<uint8_t>(note.velocity);
    on.size = 3;
    MidiMessage off = on;
    off.seconds = note.start + note.length;
    off.bytes[0] = static_cast<uint8_t>(0x80 | (note.channel & 0x0F));
    off.bytes[2] = 64;
    // On before off, so after a stable sort a zero-length note still turns on before it turns off.
    out.push_back(on);
    out.push_back(off);
}

void sortMessages(std::vector<MidiMessage>& messages)
{
    std::stable_sort(messages.begin(), messages.end(),
                     [](const MidiMessage& a, const MidiMessage& b) { return a.seconds < b.seconds; });
}
}  // namespace vsthost
