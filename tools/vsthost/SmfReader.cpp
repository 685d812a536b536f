#include "SmfReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vsthost
{
namespace
{
struct TimedEvent
{
    uint64_t tick;
    size_t order;       // file order, keeps simultaneous events stable
    bool isTempo;
    uint32_t tempo;     // microseconds per quarter note
    MidiMessage message;
};

struct Reader
{
    const unsigned char* p;
    const unsigned char* end;

    bool has(size_t n) const { return static_cast<size_t>(end - p) >= n; }
    bool byte(uint8_t& b)
    {
        if (!has(1))
            return false;
        b = *p++;
        return true;
    }
    bool varLen(uint32_t& v)
    {
        v = 0;
        for (int i = 0; i < 4; ++i)
        {
            uint8_t b;
            if (!byte(b))
                return false;
            v = (v << 7) | (b & 0x7F);
            if ((b & 0x80) == 0)
                return true;
        }
        return false;  // longer than four bytes
    }
};

uint32_t be32(const unsigned char* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16)
           | (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

int dataBytesFor(uint8_t status)
{
    const uint8_t kind = status & 0xF0;
    return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
}

bool readTrack(Reader r, size_t& order, std::vector<TimedEvent>& events, std::string& error)
{
    uint64_t tick = 0;
    uint8_t running = 0;
    while (r.p < r.end)
    {
        uint32_t delta;
        if (!r.varLen(delta))
        {
            error = "bad delta time";
            return false;
        }
        tick += delta;
        uint8_t status;
        if (!r.byte(status))
        {
            error = "truncated event";
            return false;
        }
        if (status == 0xFF)
        {
            uint8_t type;
            uint32_t len;
            if (!r.byte(type) || !r.varLen(len) || !r.has(len))
            {
                error = "truncated meta event";
                return false;
            }
            if (type == 0x51 && len == 3)
            {
                TimedEvent e{tick, order++, true,
                             (static_cast<uint32_t>(r.p[0]) << 16) | (r.p[1] << 8) | r.p[2], {}};
                events.push_back(e);
            }
            r.p += len;
            if (type == 0x2F)
                return true;  // end of track
            continue;
        }
        if (status == 0xF0 || status == 0xF7)
        {
            uint32_t len;
            if (!r.varLen(len) || !r.has(len))
            {
                error = "truncated system-exclusive event";
                return false;
            }
            r.p += len;
            running = 0;
            continue;
        }
        uint8_t data1;
        if (status < 0x80)
        {
            if (running == 0)
            {
                error = "data byte without status";
                return false;
            }
            data1 = status;
            status = running;
        }
        else
        {
            if (status >= 0xF0)
            {
                error = "unexpected system message";
                return false;
            }
            running = status;
            if (!r.byte(data1))
            {
                error = "truncated channel message";
                return false;
            }
        }
        TimedEvent e{tick, order++, false, 0, {}};
        e.message.bytes[0] = status;
        e.message.bytes[1] = data1 & 0x7F;
        e.message.size = 1 + dataBytesFor(status);
        if (e.message.size == 3)
        {
            uint8_t data2;
            if (!r.byte(data2))
            {
                error = "truncated channel message";
                return false;
            }
            e.message.bytes[2] = data2 & 0x7F;
        }
        events.push_back(e);
    }
    return true;  // a track without end-of-track meta event is accepted
}
} // namespace

bool readSmfBytes(const std::vector<unsigned char>& bytes, std::vector<MidiMessage>& out,
                  std::string& error)
{
    const unsigned char* b = bytes.data();
    const size_t size = bytes.size();
    if (size < 14 || std::memcmp(b, "MThd", 4) != 0 || be32(b + 4) < 6)
    {
        error = "not a Standard MIDI File";
        return false;
    }
    const uint32_t headerLen = be32(b + 4);
    const unsigned tracks = (b[10] << 8) | b[11];
    const unsigned division = (b[12] << 8) | b[13];
    if (division == 0)
    {
        error = "bad time division";
        return false;
    }
    if (headerLen > size - 8)
    {
        error = "truncated header";
        return false;
    }
    std::vector<TimedEvent> events;
    size_t order = 0;
    size_t pos = 8 + headerLen;
    unsigned found = 0;
    while (found < tracks && pos + 8 <= size)
    {
        const uint32_t len = be32(b + pos + 4);
        const size_t body = pos + 8;
        if (len > size - body)
        {
            error = "truncated track";
            return false;
        }
        if (std::memcmp(b + pos, "MTrk", 4) == 0)
        {
            if (!readTrack(Reader{b + body, b + body + len}, order, events, error))
                return false;
            ++found;
        }
        pos = body + len;  // unknown chunks are skipped
    }
    std::stable_sort(events.begin(), events.end(), [](const TimedEvent& x, const TimedEvent& y) {
        return x.tick != y.tick ? x.tick < y.tick : x.order < y.order;
    });

    // Ticks to seconds along the tempo map.
    const bool smpte = (division & 0x8000) != 0;
    double secondsPerTick;
    uint32_t tempo = 500000;
    if (smpte)
    {
        const int fps = -static_cast<int8_t>(division >> 8);
        const int perFrame = division & 0xFF;
        if (fps <= 0 || perFrame == 0)
        {
            error = "bad SMPTE division";
            return false;
        }
        secondsPerTick = 1.0 / (fps * perFrame);
    }
    else
        secondsPerTick = tempo / 1e6 / division;
    double seconds = 0.0;
    uint64_t lastTick = 0;
    out.clear();
    for (const TimedEvent& e : events)
    {
        seconds += static_cast<double>(e.tick - lastTick) * secondsPerTick;
        lastTick = e.tick;
        if (e.isTempo)
        {
            if (!smpte && e.tempo > 0)
            {
                tempo = e.tempo;
                secondsPerTick = tempo / 1e6 / division;
            }
            continue;
        }
        MidiMessage m = e.message;
        m.seconds = seconds;
        out.push_back(m);
    }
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
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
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
    n.note = static_cast<int>(std::strtol(parts[0].c_str(), &end, 10));
    if (*end != 0 || n.note < 0 || n.note > 127)
        return false;
    n.start = std::strtod(parts[1].c_str(), &end);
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
    on.bytes[0] = static_cast<uint8_t>(0x90 | (note.channel & 0x0F));
    on.bytes[1] = static_cast<uint8_t>(note.note);
    on.bytes[2] = static_cast<uint8_t>(note.velocity);
    on.size = 3;
    MidiMessage off = on;
    off.seconds = note.start + note.length;
    off.bytes[0] = static_cast<uint8_t>(0x80 | (note.channel & 0x0F));
    off.bytes[2] = 64;
    out.push_back(on);
    out.push_back(off);
}

void sortMessages(std::vector<MidiMessage>& messages)
{
    std::stable_sort(messages.begin(), messages.end(),
                     [](const MidiMessage& a, const MidiMessage& b) { return a.seconds < b.seconds; });
}
} // namespace vsthost
