// The vsthost program end to end: identity print, declining hosts, notes and
// MIDI files to WAV, chunk files, vendor calls and its exit statuses.
#include "SmfReader.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace {
namespace fs = std::filesystem;

// Holds the exit status and the merged output of one command. The status stays -1 when popen fails
// or the command did not exit normally, for instance when a signal killed it.
struct CliRun
{
    int status = -1;
    std::string out;
};

// Appending 2>&1 captures the error messages the tests look for along with the normal output. The
// output is read to end of file before pclose, which waits for the command and returns its wait
// status.
CliRun runShell(const std::string& command)
{
    CliRun r;
    const std::string cmd = command + " 2>&1";
    FILE* f = popen(cmd.c_str(), "r");
    if (f == nullptr)
        return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        r.out.append(buf, n);
    const int st = pclose(f);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// The arguments reach the shell unquoted, so each path in them must not contain spaces. run("")
// starts vsthost with no arguments at all.
CliRun run(const std::string& args)
{
    return runShell(std::string(VYR_VSTHOST) + " " + args);
}

// Files go under $VYR7391_ROOT/cli, which is created on demand. Tests that reuse a name overwrite
// the file left by an earlier run.
fs::path scratch(const std::string& name)
{
    const fs::path dir = fs::path(std::getenv("VYR7391_ROOT")) / "cli";
    fs::create_directories(dir);
    return dir / name;
}
}  // namespace

TEST(VsthostCli, PrintsIdentityOfBothBuilds)
{
    const struct
    {
        const char* path;
        const char* lines[4];
    } cases[] = {
        {VYR_INSTRUMENT_SO,
         {"name: VYR 7391 V2\n", "unique id: VYR2 (0x56595232)\n",
          "flags: 0x139 (editor mono replacing chunks synth)\n", "parameters: 118\n"}},
        {VYR_EFFECT_SO,
         {"name: VYR 7391 V2 Efx\n", "unique id: VYE2 (0x56594532)\n", "flags: 0x39 (editor mono replacing chunks)\n",
          "vendor: Tembrix\n"}},
    };
    // Each expected line may appear anywhere in the output. Only their presence is checked, not
    // their order.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        const CliRun r = run(c.path);
        ASSERT_EQ(r.status, 0) << r.out;
        for (const char* line : c.lines)
            EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
        // The parameters' names and displays are part of the identity.
        EXPECT_NE(r.out.find("\nparam 117: "), std::string::npos) << r.out;
        // Finding param 117 but not param 118 means the listing covers indices 0..117, which is
        // 118 parameters. This holds for the effect build too, even though its expected lines do
        // not include the count.
        EXPECT_EQ(r.out.find("\nparam 118: "), std::string::npos) << r.out;
    }
}

TEST(VsthostCli, ExitStatuses)
{
    // The expected statuses are 2 when the host version is refused or the module is missing, 1 for
    // a bad option, a note of 200 (MIDI notes stop at 127) or no arguments, and 4 for a missing
    // input file.
    EXPECT_EQ(run(std::string(VYR_INSTRUMENT_SO) + " --host-version 0").status, 2);
    EXPECT_EQ(run("/nonexistent.so").status, 2);
    EXPECT_EQ(run(std::string(VYR_INSTRUMENT_SO) + " --bogus").status, 1);
    EXPECT_EQ(run(std::string(VYR_INSTRUMENT_SO) + " --note 200,0,1").status, 1);
    EXPECT_EQ(run(std::string(VYR_INSTRUMENT_SO) + " --in /nonexistent.wav --out x.wav").status, 4);
    EXPECT_EQ(run("").status, 1);
}

TEST(VsthostCli, RendersNotesAndMidiFileToWav)
{
    // A one-note MIDI file at 1 s (480 ticks per quarter at 120 BPM = 960 ticks/s).
    const fs::path mid = scratch("one.mid");
    {
        const unsigned char bytes[] = {
            'M',  'T',  'h', 'd', 0,    0,    0,    6,   0,    0,    0,    1,  0x01, 0xE0,
            'M',  'T',  'r', 'k', 0,    0,    0,    13,  0x87, 0x40, 0x90, 72, 127,  // 960 ticks: note on, velocity 127
            0x60, 0x80, 72,  0,   0x00, 0xFF, 0x2F, 0x00};
        std::ofstream(mid, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    const fs::path wav = scratch("probe.wav");
    // This combines a MIDI file, a command-line note and random block sizes in one render on the
    // probe module at 48 kHz.
    const CliRun r = run(std::string(VYR_PROBE_SO) + " --rate 48000 --random-blocks=4 --midi " + mid.string()
                         + " --note 60,0.5,0.1,64 --out " + wav.string());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("wrote: " + wav.string()), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("finite: yes"), std::string::npos);
    vsthost::AudioData a;
    std::string error;
    ASSERT_TRUE(vsthost::readWav(wav.string(), a, error)) << error;
    EXPECT_EQ(a.sampleRate, 48000.0);
    ASSERT_EQ(a.channels.size(), 2u);
    // (1.1 s + 1 s) × 48000 = 100800 frames.
    EXPECT_EQ(a.frames(), 100800u);  // last event (note off) at 1.1 s, plus 1 s
    // Frame 24000 is 0.5 s, inside the --note of velocity 64, and frame 48000 is 1.0 s, where the
    // file's velocity-127 note starts. The probe is expected to output velocity/127 there.
    EXPECT_FLOAT_EQ(a.channels[0][24000], 64.0f / 127.0f);
    EXPECT_FLOAT_EQ(a.channels[0][48000], 1.0f);
}

TEST(VsthostCli, ChunkFilesAndVendorCalls)
{
    const fs::path in = scratch("in.chunk");
    const fs::path out = scratch("out.chunk");
    // An arbitrary payload: the probe must hand back exactly these bytes through --save-chunk, and
    // the test compares them whole.
    const std::string payload(5276, 'z');
    std::ofstream(in, std::ios::binary) << payload;
    const CliRun r = run(std::string(VYR_PROBE_SO) + " --tempo 90 --seconds 0.1 --load-chunk " + in.string()
                         + " --save-chunk " + out.string() + " --vendor Prob,5,0,hello --set 1=0.75 --get 1");
    ASSERT_EQ(r.status, 0) << r.out;
    std::ifstream saved(out, std::ios::binary);
    const std::string back((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, payload);
    EXPECT_NE(r.out.find("set chunk: 5276 bytes, result 0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("param 1: 0.75"), std::string::npos) << r.out;
    // This is a second, separate run. The absence of "param 4:" shows the listing ends at index 3,
    // and "(0.5)" shows the --set took effect before listing.
    const CliRun listed = run(std::string(VYR_PROBE_SO) + " --set 3=0.5 --params");
    ASSERT_EQ(listed.status, 0) << listed.out;
    EXPECT_NE(listed.out.find("param 3:"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("(0.5)"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("param 4:"), std::string::npos) << listed.out;
    // The vendor call comes before rendering: no tempo seen yet.
    EXPECT_NE(r.out.find("vendor Prob 5 0: 5 \"probe answer\""), std::string::npos) << r.out;
}

TEST(VsthostCli, InputWavSetsTheRateAndReachesThePlugin)
{
    vsthost::AudioData in;
    // A mono ramp of 2205 frames (0.1 s) at 22050 Hz, repeating 0.00..0.99. It is stored as
    // float32 so the output can be compared exactly.
    in.sampleRate = 22050;
    in.channels.assign(1, std::vector<float>(2205));
    for (size_t i = 0; i < in.channels[0].size(); ++i)
        in.channels[0][i] = static_cast<float>(i % 100) / 100.0f;
    const fs::path inPath = scratch("in.wav"), outPath = scratch("out.wav");
    std::string error;
    ASSERT_TRUE(vsthost::writeWav(inPath.string(), in, vsthost::WavSampleFormat::Float32, error));
    // Block 64 leaves a partial last block, since 34 × 64 = 2176 and 29 frames remain. The output
    // must still match the input's length, with no tail added.
    const CliRun r =
        run(std::string(VYR_PROBE_SO) + " --block 64 --in " + inPath.string() + " --out " + outPath.string());
    ASSERT_EQ(r.status, 0) << r.out;
    vsthost::AudioData out;
    ASSERT_TRUE(vsthost::readWav(outPath.string(), out, error)) << error;
    EXPECT_EQ(out.sampleRate, 22050.0);
    ASSERT_EQ(out.frames(), in.frames());
    // Only channel 1 is compared, and with ==, so the probe must copy input 0 without altering a
    // sample.
    EXPECT_EQ(out.channels[1], in.channels[0]);  // the probe passes input 0 to output 1
}

// A chunk saved by one run of the host restores the sound in another, for
// both builds of the plug-in.
TEST(VsthostCli, PluginChunkRoundTripsThroughFiles)
{
    for (const char* module : {VYR_INSTRUMENT_SO, VYR_EFFECT_SO})
    {
        SCOPED_TRACE(module);
        const fs::path chunk = scratch("plugin.chunk");
        // All runs of both modules reuse the same chunk path, and each module's save overwrites
        // the previous one.
        const CliRun save = run(std::string(module) + " --set 5=0.25 --save-chunk " + chunk.string());
        ASSERT_EQ(save.status, 0) << save.out;
        EXPECT_NE(save.out.find("saved chunk: 5276 bytes"), std::string::npos) << save.out;
        const CliRun fresh = run(std::string(module) + " --get 5");
        // The fresh run must not already show 0.25. Otherwise the later check could pass without
        // the chunk restoring anything.
        EXPECT_EQ(fresh.out.find("param 5: 0.25"), std::string::npos) << fresh.out;
        const CliRun load = run(std::string(module) + " --load-chunk " + chunk.string() + " --get 5");
        ASSERT_EQ(load.status, 0) << load.out;
        EXPECT_NE(load.out.find("set chunk: 5276 bytes, result 0"), std::string::npos) << load.out;
        EXPECT_NE(load.out.find("param 5: 0.25"), std::string::npos) << load.out;
    }
}

// The host opens a plug-in's editor in its own window under a virtual
// display, idles it and closes it.
TEST(VsthostCli, OpensTheEditorInAWindow)
{
    // The test is skipped, not failed, when the virtual display's tools are missing.
    // VYR_WITH_DISPLAY wraps the host command so that it runs under such a display.
    if (std::system("command -v Xvfb >/dev/null && command -v matchbox-window-manager >/dev/null") != 0)
        GTEST_SKIP() << "Xvfb or matchbox-window-manager is not installed";
    const CliRun shown = runShell(std::string("bash ") + VYR_WITH_DISPLAY + " " + VYR_VSTHOST + " " + VYR_PROBE_SO
                                  + " --editor 0.3 --vendor Idle,0,0");
    ASSERT_EQ(shown.status, 0) << shown.out;
    EXPECT_NE(shown.out.find("editor: opened 320x200, "), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find(", 0 X errors"), std::string::npos) << shown.out;
    // The Idle vendor call made while the editor is shown must not answer 0.
    EXPECT_EQ(shown.out.find("vendor Idle 0 0: 0\n"), std::string::npos) << shown.out;
    // Without a display the host says so instead of failing obscurely.
    const CliRun none = runShell(std::string("env -u DISPLAY ") + VYR_VSTHOST + " " + VYR_PROBE_SO + " --editor 0.1");
    // Status 5 is the host's answer to having no display to open the editor on.
    EXPECT_EQ(none.status, 5) << none.out;
    EXPECT_NE(none.out.find("editor: no X display"), std::string::npos) << none.out;
}

// A script runs while the editor is open: its commands in order, the editor
// closing when it ends; a bad line ends it with status 1, and a script
// without an editor is refused.
TEST(VsthostCli, RunsAScriptWhileTheEditorIsOpen)
{
    if (std::system("command -v Xvfb >/dev/null && command -v matchbox-window-manager >/dev/null") != 0)
        GTEST_SKIP() << "Xvfb or matchbox-window-manager is not installed";
    const std::string editor = std::string("bash ") + VYR_WITH_DISPLAY + " " + VYR_VSTHOST + " " + VYR_INSTRUMENT_SO;
    // The script mixes a comment, a blank line, gets around a set, a wait, a program query, MIDI
    // messages, quit, and a final get that must never run.
    const CliRun scripted = runShell("printf '# comment\\nget 116\\nset 116=0.25\\n\\nwait 0.1\\nget 116\\nprogram\\n"
                                     "midi 0x90 60 100\\nmidi 0x80 60 0\\nquit\\nget 116\\n' | "
                                     + editor + " --editor 60 --script -");
    ASSERT_EQ(scripted.status, 0) << scripted.out;
    const std::size_t first = scripted.out.find("param 116: ");
    const std::size_t second = scripted.out.find("param 116: 0.25\n");
    ASSERT_NE(first, std::string::npos) << scripted.out;
    // If the first get had already printed 0.25, first would equal second and this check would
    // fail. So the check also proves the set changed the value.
    EXPECT_LT(first, second) << scripted.out;
    EXPECT_EQ(scripted.out.find("param 116: ", second + 1), std::string::npos) << "ran past quit: " << scripted.out;
    EXPECT_NE(scripted.out.find("program: "), std::string::npos) << scripted.out;
    EXPECT_NE(scripted.out.find("editor: opened 920x"), std::string::npos) << scripted.out;

    struct Bad
    {
        const char* line;
    } const bad[] = {{"set 116"}, {"midi 0x90 300"}, {"jump"}};
    for (const Bad& b : bad)
    {
        SCOPED_TRACE(b.line);
        const CliRun r = runShell("echo '" + std::string(b.line) + "' | " + editor + " --editor 60 --script -");
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find("editor: opened"), std::string::npos) << r.out;
    }
    // --script without --editor is refused with status 1.
    const CliRun alone = run(std::string(VYR_INSTRUMENT_SO) + " --script -");
    EXPECT_EQ(alone.status, 1) << alone.out;
}

// A script closes the editor (the plug-in answers on) and opens it again,
// or deletes the instance with its editor open (nothing but wait and quit
// may follow).
TEST(VsthostCli, AScriptClosesTheEditorOrDeletesTheInstance)
{
    if (std::system("command -v Xvfb >/dev/null && command -v matchbox-window-manager >/dev/null") != 0)
        GTEST_SKIP() << "Xvfb or matchbox-window-manager is not installed";
    const std::string editor = std::string("bash ") + VYR_WITH_DISPLAY + " " + VYR_VSTHOST + " " + VYR_INSTRUMENT_SO;
    // In each case "said" must appear and "after" must appear at or beyond it. An empty "after",
    // as in the last case, is always found at the position of "said".
    struct Script
    {
        const char* lines;
        int status;
        const char* said;  // in this order in the output
        const char* after;
    } const scripts[] = {
        {"wait 0.2\\nclose editor\\nget 116\\nquit\\n", 0, "editor: closed\n", "param 116: "},
        {"wait 0.2\\nclose plugin\\nwait 0.1\\nquit\\n", 0, "plugin: closed\n", "editor: opened 920x"},
        {"close plugin\\nget 116\\n", 1, "plugin: closed\n", "the plug-in is closed: get 116"},
        {"wait 0.2\\nclose editor\\nopen editor\\nget 116\\nquit\\n", 0, "editor: opened\n", "param 116: "},
        {"open editor\\n", 1, "the editor is open: open editor", ""},
    };
    for (const Script& script : scripts)
    {
        SCOPED_TRACE(script.lines);
        const CliRun r = runShell("printf '" + std::string(script.lines) + "' | " + editor + " --editor 60 --script -");
        EXPECT_EQ(r.status, script.status) << r.out;
        const std::size_t said = r.out.find(script.said);
        ASSERT_NE(said, std::string::npos) << r.out;
        EXPECT_NE(r.out.find(script.after, said), std::string::npos) << r.out;
    }
}
