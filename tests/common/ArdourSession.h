// Running Ardour's headless Lua tool from a test: shell capture, the session
// folders and environment, the plug-in scan and one export run. Everything
// Ardour reads or writes lives below the root the test gives.
// Test thread only (it sets the process environment).
#pragma once

#include <filesystem>
#include <string>

namespace vyrtest {
struct Captured
{
    int status = -1;
    std::string out;  // standard output and error together
};

// Runs a shell command and collects what it prints.
Captured capture(const std::string& command);

// `s` as one single-quoted shell word.
std::string quoted(const std::string& s);

// True when the Lua tool and the VST scanner are installed.
bool haveArdour();

// Makes `root` Ardour's home, configuration (Dummy backend shown), cache and
// VST search path; installs `script` as the script `scriptName`; copies
// `module` into the plug-in folder and scans it. Returns the scanner's output.
std::string prepareArdour(const std::filesystem::path& root, const std::filesystem::path& module,
                          const std::filesystem::path& script, const std::string& scriptName);

struct ArdourRun
{
    Captured result;
    std::filesystem::path exportDir;  // holds out.wav when the export worked
};

// Runs the Lua script `lua` with a session and an export folder of attempt
// `attempt` below `root`, the plug-in `pluginName` and `seconds` of export;
// `extraEnv` is put before the command as it stands (e.g. "MODE=midi").
// With a `chunkFile` (base64), the script restores the plug-in from it
// through the saved session (ardour_programme.lua) before it exports.
ArdourRun runArdourExport(const std::filesystem::path& root, int attempt, const std::string& lua,
                          const std::string& pluginName, double seconds, const std::string& extraEnv = "",
                          const std::filesystem::path& chunkFile = {});

// The frequency in a Dummy backend port name such as "Sine 396.9Hz" or
// "Sine 1.26kHz" on the script's "INPUT " line of `out`; 0 when absent.
double inputFrequency(const std::string& out);
}  // namespace vyrtest
