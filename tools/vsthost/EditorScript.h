// Commands the command-line host runs while the plug-in's editor is open, one
// per line, read from a file or a pipe as they arrive (so a test can drive
// the host step by step and watch the screen in between):
//   wait SECONDS   keep idling the editor this long before the next command
//   set I=V        set parameter I to V
//   get I          print "param I: V"
//   program        print "program: NAME" (the current programme's name)
//   midi B1 B2 B3  send one MIDI message (bytes as numbers, 0x.. for hex)
//                  and render one block with it
//   close editor   close the editor now (effEditClose), as a host does when
//                  the user closes its window; the host's window stays,
//                  empty, and the script goes on; prints "editor: closed"
//   open editor    open the editor closed by "close editor" again in the
//                  host's window (effEditOpen), as a host does when the
//                  user shows it again; prints "editor: opened"
//   close plugin   delete the plug-in instance now (effClose) with its
//                  editor as it is, as a host does when the user removes
//                  the plug-in; prints "plugin: closed"; only wait and quit
//                  may follow
//   quit           end the script (the editor closes)
// Blank lines and lines starting with '#' are skipped. Every answer is
// flushed at once.
//
// Threads: the host's GUI thread (the one idling the editor).
#pragma once

#include "PluginHost.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace vsthost {
class EditorScript
{
public:
    using Clock = std::chrono::steady_clock;

    /// Reads from fd (not owned; a file or a pipe) and answers on out.
    EditorScript(int fd, std::FILE* out);

    /// Runs every command that is due and has arrived. False once the script
    /// has ended: end of input, "quit", or a bad line (error() says which).
    bool step(HostedPlugin& plugin, Clock::time_point now);
    const std::string& error() const { return error_; }
    /// Whether "close editor" ran and no "open editor" after it (the host
    /// must not idle or close it again).
    bool editorClosed() const { return editorClosed_; }
    /// The host's window, which "open editor" opens the editor in.
    void setWindow(void* window) { window_ = window; }

private:
    bool readAvailable();
    bool run(HostedPlugin& plugin, const std::string& line, Clock::time_point now);
    bool sendMidi(HostedPlugin& plugin, const std::string& bytes);

    int fd_;
    std::FILE* out_;
    std::string pending_;  // input read but not yet run (an unfinished line at its end)
    bool inputEnded_ = false;
    bool ended_ = false;
    bool editorClosed_ = false;
    void* window_ = nullptr;
    Clock::time_point resumeAt_{};
    std::string error_;
};
}  // namespace vsthost
