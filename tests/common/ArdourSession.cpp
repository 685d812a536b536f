/*
 * Drives Ardour's headless Lua tool from tests through the shell. capture runs a command and
 * collects its combined output, and quoted turns each path or name into one shell word for the
 * commands the other functions build. prepareArdour must come before runArdourExport: it points
 * HOME, the XDG folders and the VST paths at the test's root through this process's environment,
 * which every later shell inherits. Each export attempt gets its own session and export folder, so
 * a retry never meets an earlier run's files.
 */
#include "ArdourSession.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

namespace vyrtest {
namespace {
const char* const kLua = "ardour7-lua";
const char* const kScanner = "/usr/lib/ardour7/ardour-vst-scanner";
const char* const kProgrammeLua = VYR_ARDOUR_PROGRAMME_LUA;
}  // namespace

Captured capture(const std::string& command)
{
    Captured c;
    // The appended 2>&1 sends standard error into the same pipe, so out holds both streams; when
    // popen fails, status stays -1 and out stays empty.
    FILE* f = popen((command + " 2>&1").c_str(), "r");
    if (f == nullptr)
        return c;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        c.out.append(buf, n);
    // pclose gives the shell's wait status, not a bare exit code, but 0 still means a clean exit.
    c.status = pclose(f);
    return c;
}

std::string quoted(const std::string& s)
{
    std::string q = "'";
    for (char ch : s)
        q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return q + "'";
}

bool haveArdour()
{
    // command -v exits with 0 only when the Lua tool is found on PATH.
    return capture(std::string("command -v ") + kLua).status == 0 && fs::exists(kScanner);
}

std::string prepareArdour(const fs::path& root, const fs::path& module, const fs::path& script,
                          const std::string& scriptName)
{
    const fs::path config = root / "config", cache = root / "cache", plugins = root / "lxvst";
    fs::create_directories(config / "ardour7" / "scripts");
    fs::create_directories(cache);
    fs::create_directories(plugins);
    // The option turns off hiding of the Dummy backend, whose port names inputFrequency later
    // reads.
    std::ofstream(config / "ardour7" / "config")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>\n"
           "    <Option name=\"hide-dummy-backend\" value=\"0\"/>\n  </Config>\n</Ardour>\n";
    fs::copy_file(script, config / "ardour7" / "scripts" / scriptName, fs::copy_options::overwrite_existing);
    // Set in this process, so every later capture, and Ardour under it, works only below root.
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("LXVST_PATH", plugins.c_str(), 1);
    setenv("VST_PATH", plugins.c_str(), 1);

    // The scanner treats a module modified in the last moments as stale.
    const fs::path copy = plugins / module.filename();
    fs::copy_file(module, copy, fs::copy_options::overwrite_existing);
    // Backdating the copy by two minutes is what lets the scan below accept it.
    fs::last_write_time(copy, fs::file_time_type::clock::now() - std::chrono::minutes(2));
    // The scanner is run with Ardour's own library folder on LD_LIBRARY_PATH; only its output is
    // returned, and its exit status is dropped.
    return capture(std::string("LD_LIBRARY_PATH=/usr/lib/ardour7 ") + kScanner + " -f "
                   + quoted(fs::absolute(copy).string()))
        .out;
}

ArdourRun runArdourExport(const fs::path& root, int attempt, const std::string& lua, const std::string& pluginName,
                          double seconds, const std::string& extraEnv, const fs::path& chunkFile)
{
    std::string env = extraEnv;
    // A chunk file alone adds CHUNK_FILE and PROGRAMME_LUA, the pair that makes the script restore
    // the plug-in before exporting.
    if (!chunkFile.empty())
        env += " CHUNK_FILE=" + quoted(fs::absolute(chunkFile).string()) + " PROGRAMME_LUA=" + quoted(kProgrammeLua);
    ArdourRun run;
    // Attempt 2, for example, uses session2 and export2 below root.
    const fs::path session = root / ("session" + std::to_string(attempt));
    run.exportDir = root / ("export" + std::to_string(attempt));
    fs::create_directories(run.exportDir);
    // timeout 180 ends a hung run after three minutes with a nonzero status, and </dev/null keeps
    // the tool from waiting on the test's input.
    run.result = capture("SESSION_DIR=" + quoted(session.string()) + " PLUGIN_NAME=" + quoted(pluginName)
                         + " EXPORT_DIR=" + quoted(run.exportDir.string()) + " SECONDS=" + std::to_string(seconds)
                         + (env.empty() ? "" : " " + env) + " timeout 180 " + kLua + " " + quoted(lua) + " </dev/null");
    return run;
}

double inputFrequency(const std::string& out)
{
    const std::string tag = "\nINPUT Sine ";
    // The added newline lets the tag match on the first line too; an offset in the prefixed text
    // is one more than in out, which the -1 below takes back.
    const size_t at = ("\n" + out).find(tag);
    if (at == std::string::npos)
        return 0.0;
    const char* text = out.c_str() + at + tag.size() - 1;
    char* end = nullptr;
    // For "Sine 1.26kHz" strtod reads 1.26 and stops at "kHz", giving 1260; "Sine 396.9Hz" gives
    // 396.9; any other unit gives 0.
    const double value = std::strtod(text, &end);
    // No number after the tag counts as absent.
    if (end == text)
        return 0.0;
    if (std::strncmp(end, "kHz", 3) == 0)
        return value * 1000.0;
    return std::strncmp(end, "Hz", 2) == 0 ? value : 0.0;
}
}  // namespace vyrtest
