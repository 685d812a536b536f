// libFuzzer target: any bytes as a chunk from the host. The restore must
// never read or write outside the chunk or the record, and whatever it
// accepts must be safe to read back and to show as text.
#include "ParamProgramme.h"
#include "ParameterTable.h"
#include "ParameterTexts.h"
#include "ProgrammeChunk.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
void writeSeed(const std::string& dir, const char* name, const ParamProgramme& p)
{
    const std::string path = dir + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(&p, sizeof(p), 1, f);
        std::fclose(f);
    }
}
}  // namespace

// With VYR_FUZZ_SEED_DIR set, writes valid records in both byte orders
// there, so the fuzzer starts from chunks that pass the version check.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* dir = std::getenv("VYR_FUZZ_SEED_DIR");
    if (dir == nullptr)
        return 0;
    ParamProgramme p;
    std::memset(&p, 0, sizeof(p));
    p.setToDefaultV1();
    std::strcpy(p.path, "Bank/Sub/Preset");
    writeSeed(dir, "seed-default", p);
    for (int index = 0; index < 118; ++index)
        vyr::storeParameter(p, index, static_cast<float>(index) / 117.0f);
    vyr::storeParameter(p, 180, 12.0f);
    vyr::storeParameter(p, 264, 3.0f);
    writeSeed(dir, "seed-values", p);
    vyr::swapChunk(p);
    writeSeed(dir, "seed-swapped", p);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ParamProgramme scratch;
    scratch.setToDefaultV1();
    std::memset(scratch.path, 0, sizeof(scratch.path));
    scratch.midiChannel = 0.0f;
    scratch.controlMapId = 0;
    const int byteSize = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    if (!vyr::restoreChunk(data, byteSize, scratch))
        return 0;

    // What the plug-in does next: every index is read back and stored again
    // through the setter's store step, then shown as text.
    char text[vyr::kParameterTextBufferSize];
    for (int index = -1; index <= 266; ++index)
    {
        const float v = vyr::readParameter(scratch, index);
        if (!std::isfinite(v))
            __builtin_trap();  // a restored record holds only finite values
        const vyr::ParameterInfo* info = vyr::parameterInfo(index);
        if (info != nullptr && info->kind == vyr::ParameterKind::Jack && !(v >= -2.0f && v <= 62.0f))
            __builtin_trap();
        vyr::storeParameter(scratch, index, v);
        vyr::parameterValueText(index, scratch, text, sizeof(text));
        vyr::hostParameterDisplay(v, text, vyr::kHostParameterTextSize);
    }
    const float voices = vyr::readParameter(scratch, vyr::kParamVoiceCount);
    const float channel = vyr::readParameter(scratch, vyr::kParamMidiChannel);
    if (!(voices >= 0.0f && voices <= 31.0f) || !(channel >= 0.0f && channel <= 16.0f))
        __builtin_trap();
    std::string bank, subBank, preset;
    vyr::splitProgrammePath(scratch.path, bank, subBank, preset);
    if (std::strlen(scratch.name) >= sizeof(scratch.name) || std::strlen(scratch.tag) >= sizeof(scratch.tag))
        __builtin_trap();
    return 0;
}
