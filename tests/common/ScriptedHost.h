// The command-line host (tools/vsthost) run as a child process with its
// editor open and its script read from a pipe, so a test sends commands one
// at a time and reads the answers, and an xdotool helper to find windows by
// name on the private display of tools/with-display.sh. Header only; test
// thread.
#pragma once

#include "PipedProcess.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace vyrtest {
/// Output of a shell command (stderr dropped).
inline std::string shellOutput(const std::string& command)
{
    std::string out;
    if (FILE* f = popen((command + " 2>/dev/null").c_str(), "r"))
    {
        char buffer[512];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            out.append(buffer, n);
        pclose(f);
    }
    return out;
}

/// The first mapped top-level window whose whole name is `name`, 0 when none.
inline unsigned long visibleWindow(const std::string& name)
{
    const std::string ids = shellOutput("xdotool search --onlyvisible --name '^" + name + "$'");
    return ids.empty() ? 0ul : std::strtoul(ids.c_str(), nullptr, 10);
}

/// `vsthost PLUGIN --editor SECONDS --script -` with pipes to its standard
/// input and from its standard output. The host ends when the pipe closes.
class ScriptedHost : public PipedProcess
{
public:
    ScriptedHost(const std::string& vsthost, const std::string& plugin, double seconds)
        : PipedProcess({vsthost, plugin, "--editor", std::to_string(seconds), "--script", "-"})
    {}

    /// Parameter `index` as the plug-in reports it (NaN when no answer
    /// within ms).
    float get(int index, int ms = 10000)
    {
        const std::string value = ask("get " + std::to_string(index), "param " + std::to_string(index) + ": ", ms);
        return value.empty() ? std::numeric_limits<float>::quiet_NaN() : std::strtof(value.c_str(), nullptr);
    }
};
}  // namespace vyrtest
