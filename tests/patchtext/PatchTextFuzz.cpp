// libFuzzer target: any bytes as a preset's patch text file. The reader must
// never read or write outside its buffers, and whatever it keeps must be what
// the parameter setters allow (finite, jacks and counts in range, normalised
// values in 0..1, terminated texts); writing what it read and reading that
// again gives the same file.
#include "CCPFileIO.h"
#include "ParamProgramme.h"
#include "ParameterTable.h"
#include "PatchText.h"
#include "PluginSpecific.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {
namespace fs = std::filesystem;

// gSpecific is built once in LLVMFuzzerInitialize and handed to every CCPFileIO::GetFileIO call.
// The three paths are fixed files under the root directory, so each input overwrites the same
// files and a long run leaves no trail of them.
PluginSpecific* gSpecific = nullptr;
fs::path gInput, gFirst, gSecond;

// Printing the reason and aborting makes libFuzzer keep the current input as a crash; every failed
// check in this target ends here.
void Fail(const char* what)
{
    std::fprintf(stderr, "patch text fuzz: %s\n", what);
    std::abort();
}

// Binary mode and the whole stream are read, so the comparison of the two written files also sees
// carriage returns and zero bytes.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream is flushed and closed at the end of the statement, before ReadPatch opens
// the same path again.
void Write(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The record starts from setToDefaultV1, so whatever the reader skips keeps its default; passing
// nullptr means no attributes are collected. Failing to open is not a fault of the input, but it
// still aborts, because nothing could be checked.
ParamProgramme ReadPatch(const fs::path& path)
{
    ParamProgramme p{};
    p.setToDefaultV1();
    std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(gSpecific));
    if (file->OpenAbsolute(path.string().c_str(), "rb") != 0)
        Fail("cannot open the input");
    vyr::readPatchText(*file, p, nullptr);
    file->Close();
    return p;
}

// The names are fixed, so the first and second files can differ only through the record itself.
// Close is checked because a failed flush would otherwise show up later as a mismatch.
void WritePatch(const fs::path& path, const ParamProgramme& p)
{
    std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(gSpecific));
    if (file->OpenAbsolute(path.string().c_str(), "wb") != 0)
        Fail("cannot open the output");
    vyr::writePatchText(*file, p, {"Bank", "Sub", "Preset"}, nullptr);
    if (file->Close() != 0)
        Fail("cannot write the output");
}

// True when a zero byte lies within the first size bytes of text.
bool Terminated(const char* text, size_t size)
{
    return std::memchr(text, 0, size) != nullptr;
}

// Each stored word must be finite and come out of sanitiseParameter for its index unchanged, that
// is, already a value a setter would store. Curve points need only be finite, the channel goes
// through the same sanitiser, and the three texts must end inside their arrays.
void CheckSafe(const ParamProgramme& p)
{
    for (int word = 0; word < kProgrammeWordCount; ++word)
    {
        const int index = vyr::parameterOfWord(word);
        const float v = p.params[word];
        if (!std::isfinite(v) || vyr::sanitiseParameter(index, v) != v)
            Fail("a stored value the setters would not allow");
    }
    for (const auto& curve : p.curves)
        for (const float point : curve)
            if (!std::isfinite(point))
                Fail("a curve point that is not finite");
    if (vyr::sanitiseParameter(vyr::kParamMidiChannel, p.midiChannel) != p.midiChannel)
        Fail("a channel out of range");
    if (!Terminated(p.tag, sizeof p.tag) || !Terminated(p.path, sizeof p.path) || !Terminated(p.name, sizeof p.name))
        Fail("an unterminated text");
}
}  // namespace

// mkdtemp replaces the XXXXXX in place, hence root.data(). The new directory is exported so the
// product's own fixed paths and the three work files land there; a root already set in the
// environment is kept.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (std::getenv("VYR7391_ROOT") == nullptr)
    {
        std::string root = (fs::temp_directory_path() / "vyr-fuzz-XXXXXX").string();
        if (mkdtemp(root.data()) == nullptr)
            return 1;
        setenv("VYR7391_ROOT", root.c_str(), 1);
    }
    gSpecific = new PluginSpecific(PluginSpecific::kProductName, PluginSpecific::kShortName);
    gSpecific->FillProductValues();
    // The variable is read again after setenv, so this covers both a preset root and one just
    // created.
    const fs::path base(std::getenv("VYR7391_ROOT"));
    gInput = base / "fuzz-input-Parametres";
    gFirst = base / "fuzz-first-Parametres";
    gSecond = base / "fuzz-second-Parametres";

    // Seeds are written only on request. The second seed has the first 118 values cycling 0.0 to
    // 1.0 in tenths (index 13 gets 13 % 11 / 10 = 0.2), three further indices set outside 0..1,
    // and every curve point filled.
    if (const char* dir = std::getenv("VYR_FUZZ_SEED_DIR"))
    {
        // The defaults and a record with cables, curves and every knob set.
        ParamProgramme p{};
        p.setToDefaultV1();
        WritePatch(fs::path(dir) / "seed-defaults", p);
        for (int index = 0; index < 118; ++index)
            vyr::storeParameter(p, index, static_cast<float>(index % 11) / 10.0f);
        vyr::storeParameter(p, 178, 3.0f);
        vyr::storeParameter(p, 193, -2.0f);
        vyr::storeParameter(p, 240, 60.0f);
        // (k + c) % 21 / 10 - 1 steps from -1.0 to 1.0 in tenths; for example, c = 1, k = 5 gives
        // 6 / 10 - 1 = -0.4.
        for (int c = 0; c < kTrackingCurveCount; ++c)
            for (int k = 0; k < kTrackingCurvePoints; ++k)
                p.curves[c][k] = static_cast<float>((k + c) % 21) / 10.0f - 1.0f;
        WritePatch(fs::path(dir) / "seed-patch", p);
    }
    return 0;
}

// The raw bytes are written and read, and the result is checked. That record is then written,
// read, checked and written again. The written files are compared rather than the input, because
// the input may hold anything the writer normalises away.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Write(gInput, std::string(reinterpret_cast<const char*>(data), size));
    const ParamProgramme read = ReadPatch(gInput);
    CheckSafe(read);
    WritePatch(gFirst, read);
    const ParamProgramme again = ReadPatch(gFirst);
    CheckSafe(again);
    WritePatch(gSecond, again);
    if (ReadAll(gFirst) != ReadAll(gSecond))
        Fail("writing what was read does not give the same file");
    return 0;
}
