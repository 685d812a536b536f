/*
 * Runs a line-based command script against a hosted plug-in from the host's GUI loop without
 * blocking. step is called again and again: it pulls whatever bytes the descriptor has ready into
 * pending_, cuts off complete lines and hands each to run, returning early while a wait is pending
 * (resumeAt_) or no full line has arrived yet. run splits the command from its argument, acts on
 * the plug-in and prints answers to out_. A line it rejects sets error_ and ends the script for
 * good. editorClosed_ follows the editor across close and open commands, and open editor passes
 * the window given by setWindow.
 */
#include "EditorScript.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>
#include <poll.h>
#include <unistd.h>

namespace vsthost {
namespace {
constexpr std::size_t kReadChunk = 4096;
constexpr std::size_t kNameBuffer = 256;  // room for any programme name a plug-in writes

// Strips spaces, tabs and carriage returns at both ends, so files with CRLF endings work; an
// all-blank string gives an empty one.
std::string trimmed(const std::string& s)
{
    const std::size_t begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    const std::size_t end = s.find_last_not_of(" \t\r");
    return s.substr(begin, end - begin + 1);
}

/// A whole-string integer parameter index.
bool parseIndex(const std::string& s, VstInt32& index)
{
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    // Base 10 only, so "3x" and "-1" are refused. The explicit empty test is needed because strtol
    // on "" leaves end at the terminator, which would otherwise pass the *end check.
    if (s.empty() || *end != 0 || v < 0)
        return false;
    index = static_cast<VstInt32>(v);
    return true;
}
}  // namespace

EditorScript::EditorScript(int fd, std::FILE* out)
    : fd_(fd)
    , out_(out)
{}

bool EditorScript::readAvailable()
{
    while (!inputEnded_)
    {
        // Timeout 0: poll only reports what is already there, so a pipe with no data returns at
        // once instead of stalling the GUI thread.
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, 0);
        // An interrupted poll or read is retried rather than taken as the end of input.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return true;  // nothing more for now
        char buffer[kReadChunk];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes (end of file, or the writer closed the pipe) and a read error both end the
        // input; pending_ keeps what arrived before.
        if (n <= 0)
        {
            inputEnded_ = true;
            break;
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

bool EditorScript::step(HostedPlugin& plugin, Clock::time_point now)
{
    while (!ended_)
    {
        // A wait is still running: return and leave the rest of pending_ for a later call.
        if (now < resumeAt_)
            return true;
        readAvailable();
        const std::size_t newline = pending_.find('\n');
        if (newline == std::string::npos)
        {
            // The last line of a file may lack its newline.
            if (!inputEnded_)
                return true;
            if (trimmed(pending_).empty())
            {
                ended_ = true;
                break;
            }
            // Once input has ended, a last line without a newline gets one so the next pass runs
            // it; a remainder of only blanks ends the script instead.
            pending_ += '\n';
            continue;
        }
        const std::string line = trimmed(pending_.substr(0, newline));
        // The line leaves pending_ before it runs, so a rejected line is never seen again.
        pending_.erase(0, newline + 1);
        if (line.empty() || line[0] == '#')
            continue;
        // A false from run (quit or a bad line) ends the script; the loop then exits, and every
        // later call returns false at once.
        if (!run(plugin, line, now))
            ended_ = true;
    }
    return false;
}

bool EditorScript::run(HostedPlugin& plugin, const std::string& line, Clock::time_point now)
{
    // The command is everything before the first space or tab: "set 3=0.5" gives command "set" and
    // argument "3=0.5".
    const std::size_t space = line.find_first_of(" \t");
    const std::string command = line.substr(0, space);
    const std::string argument = space == std::string::npos ? std::string() : trimmed(line.substr(space));
    // quit with an argument is not recognised here and ends up as a bad line.
    if (command == "quit" && argument.empty())
        return false;
    if (command == "close" && (argument == "editor" || argument == "plugin"))
    {
        if (argument == "editor")
        {
            // effEditClose goes only to an open plug-in whose editor is not yet closed, so
            // repeating "close editor" sends nothing twice; the answer is printed either way.
            if (!editorClosed_ && plugin.isOpen())
                plugin.dispatch(effEditClose);
            editorClosed_ = true;
        }
        else
            plugin.close();
        std::fprintf(out_, "%s: closed\n", argument.c_str());
        std::fflush(out_);
        return true;
    }
    if (command == "open" && argument == "editor" && plugin.isOpen())
    {
        if (!editorClosed_)
        {
            error_ = "the editor is open: " + line;
            return false;
        }
        // A nonzero answer counts as opened; zero leaves the editor marked closed, so "open
        // editor" can be tried again.
        editorClosed_ = plugin.dispatch(effEditOpen, 0, 0, window_) == 0;
        std::fprintf(out_, "editor: %s\n", editorClosed_ ? "not opened" : "opened");
        std::fflush(out_);
        return true;
    }
    // After "close plugin" only wait passes this check; quit and both close commands were handled
    // above, and "open editor" on a closed plug-in ends here as an error.
    if (!plugin.isOpen() && command != "wait")
    {
        error_ = "the plug-in is closed: " + line;
        return false;
    }
    if (command == "wait")
    {
        char* end = nullptr;
        const double seconds = std::strtod(argument.c_str(), &end);
        // Whole-string, non-negative seconds: "wait 0.5" sets resumeAt_ half a second after now.
        // Anything else falls through to the bad-line error.
        if (!argument.empty() && *end == 0 && seconds >= 0.0)
        {
            resumeAt_ = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
            return true;
        }
    }
    else if (command == "set")
    {
        const std::size_t eq = argument.find('=');
        VstInt32 index = 0;
        char* end = nullptr;
        // The index before '=' must be a whole non-negative integer and the value after it a whole
        // float; "set 3=0.5" sets parameter 3 to 0.5.
        if (eq != std::string::npos && parseIndex(argument.substr(0, eq), index))
        {
            const std::string value = argument.substr(eq + 1);
            const float v = std::strtof(value.c_str(), &end);
            if (!value.empty() && *end == 0)
            {
                plugin.setParameter(index, v);
                return true;
            }
        }
    }
    else if (command == "get")
    {
        VstInt32 index = 0;
        if (parseIndex(argument, index))
        {
            std::fprintf(out_, "param %d: %g\n", index, static_cast<double>(plugin.getParameter(index)));
            std::fflush(out_);
            return true;
        }
    }
    else if (command == "program" && argument.empty())
    {
        // Zeroed buffer plus a forced terminator keep an unterminated name within the 256 bytes.
        char name[kNameBuffer] = {};
        plugin.dispatch(effGetProgramName, 0, 0, name);
        name[kNameBuffer - 1] = 0;
        std::fprintf(out_, "program: %s\n", name);
        std::fflush(out_);
        return true;
    }
    else if (command == "midi" && sendMidi(plugin, argument))
        return true;
    // Every unmatched command or argument lands here, including a midi line that sendMidi refuses.
    error_ = "bad script line: " + line;
    return false;
}
bool EditorScript::sendMidi(HostedPlugin& plugin, const std::string& bytes)
{
    constexpr int kMaxBytes = 3;
    constexpr long kByteMax = 255;
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.flags = kVstMidiEventIsRealtime;
    std::istringstream words(bytes);
    std::string word;
    int count = 0;
    while (words >> word)
    {
        char* end = nullptr;
        // Base 0 accepts decimal, 0x hex and leading-zero octal. A value outside 0..255, trailing
        // junk or a fourth byte refuses the whole line.
        const long v = std::strtol(word.c_str(), &end, 0);
        if (*end != 0 || v < 0 || v > kByteMax || count == kMaxBytes)
            return false;
        event.midiData[count++] = static_cast<char>(v);
    }
    // A midi line with no bytes is refused too.
    if (count == 0)
        return false;

    // One block of silence in, the event at its start.
    AEffect* e = plugin.effect();
    // One block of the host's block size, at least one frame, so a zero block size still renders.
    const auto frames = static_cast<std::size_t>(std::max<VstInt32>(1, plugin.host().blockSize));
    // One zero-filled buffer per input and output pin; a negative pin count counts as none.
    std::vector<std::vector<float>> in(static_cast<std::size_t>(std::max(0, e->numInputs)), std::vector<float>(frames));
    std::vector<std::vector<float>> out(static_cast<std::size_t>(std::max(0, e->numOutputs)),
                                        std::vector<float>(frames));
    std::vector<float*> inPtr, outPtr;
    for (auto& b : in)
        inPtr.push_back(b.data());
    for (auto& b : out)
        outPtr.push_back(b.data());
    inPtr.push_back(nullptr);  // room for plug-ins that index one past their pins
    outPtr.push_back(nullptr);
    VstEvents events{};
    events.numEvents = 1;
    // event was value-initialised, so its deltaFrames is 0 and it sits at the start of the block.
    // The events go in before processReplacing so they reach this block.
    events.events[0] = reinterpret_cast<VstEvent*>(&event);
    plugin.dispatch(effProcessEvents, 0, 0, &events);
    // A plug-in without processReplacing only receives the event.
    if (e->processReplacing != nullptr)
        e->processReplacing(e, inPtr.data(), outPtr.data(), static_cast<VstInt32>(frames));
    return true;
}
}  // namespace vsthost
