// vsthost: a command-line VST 2.x host for Linux plug-in modules.
// Prints a plug-in's identity, sets and gets parameters, saves and restores
// chunks, makes vendor-specific calls, and renders MIDI (notes given on the
// command line or a Standard MIDI File) and audio (a WAV file or silence)
// through the plug-in to a WAV file.
#include "PluginHost.h"
#include "Renderer.h"
#include "SmfReader.h"
#include "WavFile.h"
#ifdef VYR_VSTHOST_EDITOR
#include "EditorWindow.h"

#include <fcntl.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace vsthost;

namespace {
// Usage text, printed to standard error with status 1 when no plug-in is given, to standard output
// with status 0 for --help or -h, and after every bad option; the statuses it lists are the ones
// main returns.
const char* const kUsage = R"(usage: vsthost PLUGIN.so [options]
  --info                     print identity: name, vendor, product, version, id, flags,
                             pins, and every parameter's name, display and label
                             (the default when nothing else is asked)
  --params                   print every parameter's name, display and label
  --rate HZ                  sample rate (default: the input's, else 44100)
  --block N                  block size (512)
  --random-blocks[=SEED]     render with random block sizes 1..4096
  --seconds S                length to render (default: input or MIDI length + 1 s, else 2 s)
  --tempo BPM                tempo answered in the time information (120)
  --host-version N           answer to the plug-in's version query (2400)
  --note N,START,LEN[,VEL]   play a note (times in seconds); repeatable
  --midi FILE.mid            play a Standard MIDI File
  --in FILE                  input audio: WAV, AIFF, FLAC, Ogg ... (default: silence)
  --out FILE.wav             render to this WAV file (32-bit float)
  --pcm16                    write 16-bit PCM instead
  --set I=V                  set parameter I to V before rendering; repeatable
  --get I                    print parameter I after rendering; repeatable
  --load-chunk FILE          restore the plug-in's chunk before rendering
  --save-chunk FILE          save the plug-in's chunk after rendering
  --vendor IDX,VALUE,OPT[,TEXT]  vendor-specific call; IDX is four characters or a
                             number; TEXT fills the pointer buffer; prints the result
  --editor S                 open the plug-in's editor in an X window for S seconds
                             (needs a display: tools/with-display.sh); prints
                             "editor: shown WINDOW" once it is on the screen; closing
                             the window closes the editor
  --script FILE              while the editor is open, run the commands of FILE ('-':
                             standard input, as they arrive) and close the editor when
                             they end: wait SECONDS, set I=V, get I, program,
                             midi B1 B2 B3 (one message, one block rendered),
                             close editor, open editor (again, after a close),
                             close plugin (effClose now), quit
Exit status: 0 success, 1 usage, 2 load failure, 3 render fault (non-finite output),
4 file error, 5 editor could not be shown.
)";

// One --vendor request, parsed by parseVendor and sent after the editor has run and before the
// parameters are printed and the rendering starts.
struct VendorCall
{
    VstInt32 index = 0;
    VstIntPtr value = 0;
    float opt = 0.0f;
    // Copied into a zeroed 4096-byte buffer whose address goes to the plug-in as the pointer
    // argument; empty when the option has only three fields.
    std::string text;
};

// Splits at the first three commas only, so TEXT may itself hold commas: "abcd,1,0.5,a,b" gives
// index "abcd", value 1, opt 0.5 and text "a,b". Fewer than three fields fails.
bool parseVendor(const std::string& s, VendorCall& v)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (int i = 0; i < 3; ++i)
    {
        const size_t comma = s.find(',', start);
        if (comma == std::string::npos)
        {
            // A missing first or second comma fails; a missing third ends OPT at the string's end
            // and leaves no text.
            if (i < 2)
                return false;
            parts.push_back(s.substr(start));
            // Pushes start past the end so that the check below leaves the text empty.
            start = s.size() + 1;
            break;
        }
        parts.push_back(s.substr(start, comma - start));
        start = comma + 1;
    }
    // With three commas found, everything after the third is the text, even when it is empty.
    if (start <= s.size())
        v.text = s.substr(start);
    if (!parseFourCC(parts[0], v.index))
        return false;
    char* end = nullptr;
    // Base 0 takes decimal, 0x hex and leading-0 octal; trailing characters make the parse fail.
    v.value = static_cast<VstIntPtr>(std::strtoll(parts[1].c_str(), &end, 0));
    if (*end != 0)
        return false;
    v.opt = std::strtof(parts[2].c_str(), &end);
    return *end == 0;
}

// Reads the whole file as bytes; fails only when the file cannot be opened.
bool readFile(const std::string& path, std::vector<uint8_t>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void printIdentity(HostedPlugin& p)
{
    AEffect* e = p.effect();
    std::printf("entry: %s\n", p.entryName().c_str());
    std::printf("name: %s\n", p.text(effGetEffectName).c_str());
    std::printf("vendor: %s\n", p.text(effGetVendorString).c_str());
    std::printf("product: %s\n", p.text(effGetProductString).c_str());
    std::printf("vendor version: %ld\n", static_cast<long>(p.dispatch(effGetVendorVersion)));
    std::printf("unique id: %s (0x%08x)\n", fourCCText(e->uniqueID).c_str(), static_cast<unsigned>(e->uniqueID));
    std::printf("version: %d\n", e->version);
    std::printf("vst version: %ld\n", static_cast<long>(p.dispatch(effGetVstVersion)));
    std::printf("category: %ld\n", static_cast<long>(p.dispatch(effGetPlugCategory)));
    std::printf("flags: 0x%x (%s)\n", static_cast<unsigned>(e->flags), flagNames(e->flags).c_str());
    std::printf("programs: %d\n", e->numPrograms);
    std::printf("parameters: %d\n", e->numParams);
    std::printf("inputs: %d\n", e->numInputs);
    std::printf("outputs: %d\n", e->numOutputs);
}

void printParams(HostedPlugin& p)
{
    // Each line shows the parameter's name, its display and label as the plug-in formats them, and
    // its raw float value.
    for (VstInt32 i = 0; i < p.effect()->numParams; ++i)
        std::printf("param %d: %s = %s %s (%g)\n", i, p.text(effGetParamName, i).c_str(),
                    p.text(effGetParamDisplay, i).c_str(), p.text(effGetParamLabel, i).c_str(),
                    static_cast<double>(p.getParameter(i)));
}
}  // namespace

int main(int argc, char** argv)
{
    // Help is recognised only as the first argument, where the plug-in path would otherwise be.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)
    {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 1 : 0;
    }
    const std::string pluginPath = argv[1];
    bool info = false, params = false, pcm16 = false, rateGiven = false;
    RenderOptions ro;
    double seconds = -1.0, tempo = 120.0, editorSeconds = -1.0;
    VstIntPtr hostVersion = 2400;
    std::string midiPath, inPath, outPath, loadChunk, saveChunk, scriptPath;
    std::vector<NoteSpec> notes;
    std::vector<std::pair<VstInt32, float>> sets;
    std::vector<VstInt32> gets;
    std::vector<VendorCall> vendorCalls;

    for (int i = 2; i < argc; ++i)
    {
        const std::string a = argv[i];
        // Takes the argument after the option as its value and advances i past it, so the loop
        // does not parse it again; fails when the option is the last argument.
        auto next = [&](std::string& v) {
            if (i + 1 >= argc)
                return false;
            v = argv[++i];
            return true;
        };
        std::string v;
        bool ok = true;
        if (a == "--info")
            info = true;
        else if (a == "--params")
            params = true;
        else if (a == "--pcm16")
            pcm16 = true;
        else if (a == "--random-blocks")
            ro.randomBlocks = true;
        else if (a.rfind("--random-blocks=", 0) == 0)
        {
            ro.randomBlocks = true;
            // Skips the 16 characters of "--random-blocks=" and parses the rest as a decimal seed.
            ro.seed = static_cast<uint32_t>(std::strtoul(a.c_str() + 16, nullptr, 10));
        }
        else if (a == "--rate")
        {
            // The value is stored first, then checked; a rate that is not positive fails the
            // option.
            ok = next(v) && (ro.sampleRate = std::atof(v.c_str())) > 0.0;
            rateGiven = true;
        }
        else if (a == "--block")
            ok = next(v) && (ro.blockSize = std::atoi(v.c_str())) > 0;
        else if (a == "--seconds")
            ok = next(v) && (seconds = std::atof(v.c_str())) >= 0.0;
        else if (a == "--tempo")
            ok = next(v) && (tempo = std::atof(v.c_str())) > 0.0;
        else if (a == "--host-version")
            ok = next(v) && ((hostVersion = std::atol(v.c_str())), true);
        else if (a == "--note")
        {
            NoteSpec n;
            ok = next(v) && parseNoteSpec(v, n);
            if (ok)
                notes.push_back(n);
        }
        else if (a == "--editor")
            ok = next(v) && (editorSeconds = std::atof(v.c_str())) >= 0.0;
        else if (a == "--midi")
            ok = next(midiPath);
        else if (a == "--script")
            ok = next(scriptPath);
        else if (a == "--in")
            ok = next(inPath);
        else if (a == "--out")
            ok = next(outPath);
        else if (a == "--load-chunk")
            ok = next(loadChunk);
        else if (a == "--save-chunk")
            ok = next(saveChunk);
        else if (a == "--set")
        {
            ok = next(v);
            const size_t eq = v.find('=');
            ok = ok && eq != std::string::npos;
            if (ok)
                sets.emplace_back(std::atoi(v.substr(0, eq).c_str()), std::strtof(v.c_str() + eq + 1, nullptr));
        }
        else if (a == "--get")
        {
            ok = next(v);
            if (ok)
                gets.push_back(std::atoi(v.c_str()));
        }
        else if (a == "--vendor")
        {
            VendorCall c;
            ok = next(v) && parseVendor(v, c);
            if (ok)
                vendorCalls.push_back(c);
        }
        else
            ok = false;
        if (!ok)
        {
            std::fprintf(stderr, "vsthost: bad option or value: %s\n%s", a.c_str(), kUsage);
            return 1;
        }
    }

    // A script only runs inside the editor loop, so it is refused without --editor.
    if (!scriptPath.empty() && editorSeconds < 0.0)
    {
        std::fprintf(stderr, "vsthost: --script runs while the editor is open: give --editor too\n%s", kUsage);
        return 1;
    }

    // Inputs first, so that file errors come before the plug-in is loaded.
    AudioData input;
    std::string error;
    if (!inPath.empty() && !readWav(inPath, input, error))
    {
        std::fprintf(stderr, "vsthost: %s: %s\n", inPath.c_str(), error.c_str());
        return 4;
    }
    if (!inPath.empty())
    {
        // An explicit --rate wins over the file's rate, which then only produces a warning.
        if (!rateGiven)
            ro.sampleRate = input.sampleRate;
        else if (input.sampleRate != ro.sampleRate)
            std::fprintf(stderr, "vsthost: warning: %s is at %g Hz, rendering at %g Hz\n", inPath.c_str(),
                         input.sampleRate, ro.sampleRate);
    }
    if (!midiPath.empty() && !readSmf(midiPath, ro.midi, error))
    {
        std::fprintf(stderr, "vsthost: %s: %s\n", midiPath.c_str(), error.c_str());
        return 4;
    }
    // Command-line notes join the messages read from the MIDI file in one list, and that list is
    // sorted before anything reads it.
    for (const NoteSpec& n : notes)
        appendNote(n, ro.midi);
    sortMessages(ro.midi);
    std::vector<uint8_t> chunkIn;
    if (!loadChunk.empty() && !readFile(loadChunk, chunkIn))
    {
        std::fprintf(stderr, "vsthost: cannot read %s\n", loadChunk.c_str());
        return 4;
    }

    auto plugin = HostedPlugin::load(pluginPath, error, hostVersion);
    if (!plugin)
    {
        std::fprintf(stderr, "vsthost: %s: %s\n", pluginPath.c_str(), error.c_str());
        return 2;
    }
    plugin->host().tempo = tempo;
    // The identity is printed on --info or when no other action is asked for. Printing it also
    // turns on the parameter list.
    if (info
        || (outPath.empty() && sets.empty() && gets.empty() && vendorCalls.empty() && loadChunk.empty()
            && saveChunk.empty() && !params && seconds < 0.0 && editorSeconds < 0.0))
    {
        printIdentity(*plugin);
        params = true;  // the parameters' names and displays belong to the identity
    }

    // Rendering happens when --out or --seconds is given; --seconds 0 counts.
    const bool rendering = !outPath.empty() || seconds >= 0.0;
    // In random-block mode the plug-in is started with kMaxRandomBlock as its block size instead
    // of --block, so every random block fits within the size it was started with.
    plugin->start(ro.sampleRate, ro.randomBlocks ? kMaxRandomBlock : ro.blockSize);

    // The chunk is restored before the --set values, so those values override what the chunk
    // holds.
    if (!loadChunk.empty())
        std::printf("set chunk: %zu bytes, result %ld\n", chunkIn.size(), static_cast<long>(plugin->setChunk(chunkIn)));
    for (const auto& [index, value] : sets)
        plugin->setParameter(index, value);
    int status = 0;
    if (editorSeconds >= 0.0)
    {
#ifdef VYR_VSTHOST_EDITOR
        int scriptFd = -1;
        // "-" reads the script from standard input; any other path is opened here and closed after
        // the editor run.
        if (scriptPath == "-")
            scriptFd = STDIN_FILENO;
        else if (!scriptPath.empty() && (scriptFd = ::open(scriptPath.c_str(), O_RDONLY)) < 0)
        {
            std::fprintf(stderr, "vsthost: cannot read %s\n", scriptPath.c_str());
            return 4;
        }
        std::unique_ptr<EditorScript> script;
        if (scriptFd >= 0)
            script = std::make_unique<EditorScript>(scriptFd, stdout);
        const EditorRun e = runEditor(*plugin, editorSeconds, script.get());
        // Standard input is left open; only a descriptor opened here is closed.
        if (scriptFd >= 0 && scriptFd != STDIN_FILENO)
            ::close(scriptFd);
        // A script error sets status 1; an editor failure below replaces it with 5.
        if (script != nullptr && !script->error().empty())
        {
            std::fprintf(stderr, "vsthost: %s\n", script->error().c_str());
            status = 1;
        }
        if (!e.error.empty())
        {
            std::printf("editor: %s\n", e.error.c_str());
            status = 5;
        }
        else if (!e.hasEditor)
            std::printf("editor: none\n");
        else
        {
            if (e.closedByWindowManager)
                std::printf("editor: closed by the window manager\n");
            // Printed whenever the plug-in has an editor, whether or not it opened; a window that
            // never opened gives status 5.
            std::printf("editor: %s %dx%d, %ld idle calls, %d X errors\n", e.opened ? "opened" : "not opened", e.width,
                        e.height, e.idleCalls, e.xErrors);
            if (!e.opened)
                status = 5;
        }
#else
        std::printf("editor: this host was built without X11\n");
        status = 5;
#endif
    }
    // A script deleted the instance: nothing more can be asked of it.
    if (!plugin->isOpen())
        return status;
    for (VendorCall& c : vendorCalls)
    {
        // The buffer is zeroed, and at most 4095 bytes of text are copied, so it starts out
        // terminated.
        std::vector<char> buffer(4096, 0);
        std::memcpy(buffer.data(), c.text.data(), std::min(c.text.size(), buffer.size() - 1));
        const VstIntPtr r = plugin->vendorSpecific(c.index, c.value, buffer.data(), c.opt);
        // Terminates the buffer in case the plug-in filled all of it.
        buffer.back() = 0;
        std::printf("vendor %s %ld %g: %ld", fourCCText(c.index).c_str(), static_cast<long>(c.value),
                    static_cast<double>(c.opt), static_cast<long>(r));
        // The buffer is shown only when the call left something in it that differs from the text
        // passed in.
        if (buffer[0] != 0 && std::string(buffer.data()) != c.text)
            std::printf(" \"%s\"", buffer.data());
        std::printf("\n");
    }
    // Parameters are printed after --set, the chunk, the editor and the vendor calls, so they show
    // the state that rendering starts from.
    if (params)
        printParams(*plugin);

    if (rendering)
    {
        // Without --seconds the length is 2 s. With an input file it is the input's length
        // instead: 88200 frames at 44100 Hz give 2 s. With MIDI it is at least 1 s past the last
        // message's time, which is read from the list's last element.
        if (seconds < 0.0)
        {
            seconds = 2.0;
            if (!inPath.empty())
                seconds = static_cast<double>(input.frames()) / input.sampleRate;
            if (!ro.midi.empty())
                seconds = std::max(seconds, ro.midi.back().seconds + 1.0);
        }
        ro.seconds = seconds;
        // Null input means the render uses silence.
        ro.input = inPath.empty() ? nullptr : &input;
        const auto t0 = std::chrono::steady_clock::now();
        const RenderResult r = render(*plugin, ro);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("rendered: %zu frames, %ld blocks, %ld events\n", r.output.frames(), r.blocks, r.eventsSent);
        // The real-time factor is the rendered length over the wall time: 2 s rendered in 0.1 s
        // prints 20.0 x. A zero wall time prints 0.
        std::printf("render time: %.3f s (%.1f x real time)\n", wall, wall > 0.0 ? seconds / wall : 0.0);
        std::printf("peak: %.6f\n", static_cast<double>(r.peak));
        std::printf("rms: %.6f\n", r.rms);
        std::printf("finite: %s\n", r.finite ? "yes" : "no");
        {
            // The host's automation list and time-info counter are read under the host's lock.
            std::lock_guard<std::mutex> g(plugin->host().lock);
            std::printf("automations: %zu\n", plugin->host().automations.size());
            std::printf("time info calls: %d\n", plugin->host().timeInfoCalls);
        }
        // Non-finite output sets status 3, but the file is still written.
        if (!r.finite)
            status = 3;
        if (!outPath.empty())
        {
            // A write failure returns 4 at once, which skips the --get output and the chunk save.
            if (!writeWav(outPath, r.output, pcm16 ? WavSampleFormat::Pcm16 : WavSampleFormat::Float32, error))
            {
                std::fprintf(stderr, "vsthost: %s\n", error.c_str());
                return 4;
            }
            std::printf("wrote: %s\n", outPath.c_str());
        }
    }
    // --get values are read after rendering, so they include any changes the plug-in made while
    // playing.
    for (VstInt32 index : gets)
        std::printf("param %d: %g\n", index, static_cast<double>(plugin->getParameter(index)));
    if (!saveChunk.empty())
    {
        const std::vector<uint8_t> chunk = plugin->getChunk();
        // Truncates an existing file. The stream's state is checked only after the write, so a
        // failed open and a failed write give the same error.
        std::ofstream out(saveChunk, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
        if (!out)
        {
            std::fprintf(stderr, "vsthost: cannot write %s\n", saveChunk.c_str());
            return 4;
        }
        std::printf("saved chunk: %zu bytes to %s\n", chunk.size(), saveChunk.c_str());
    }
    // Status is 0, or 1 for a script error, 5 for the editor, or 3 for non-finite output,
    // whichever was set last.
    return status;
}
