/*
 * Writes a benchmark preset tree. Each preset number maps to bank, sub-bank and slot folders, with
 * a name file for each level. Each preset's Parametres file holds the default programme with its
 * first kOwnParameters knobs set from a pseudo-random sequence seeded by the preset number. The
 * file is written through the CCPFileIO that the PluginSpecific supplies, using a path relative to
 * the data folder.
 */
#include "BenchTree.h"

#include "CCPFileIO.h"
#include "ParameterTable.h"
#include "PatchText.h"
#include "PluginSpecific.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace benchtree {
namespace fs = std::filesystem;

namespace {
/// Knobs and switches every preset sets to values of its own.
constexpr int kOwnParameters = 178;

void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}
}  // namespace

void write(PluginSpecific& specific, const fs::path& data, int presets, bool ownCurves)
{
    // Clearing the whole tree first keeps presets left from an earlier, larger run out of the new
    // tree.
    fs::remove_all(data / "save");
    for (int n = 0; n < presets; ++n)
    {
        const int perBank = kPresetsPerSubBank * kSubBanksPerBank;
        // With 1000 presets per bank, n = 2345 gives i = 2, j = 345 / 125 = 2 and k = 95, so
        // P2/B2/I95.
        const int i = n / perBank, j = n % perBank / kPresetsPerSubBank, k = n % kPresetsPerSubBank;
        const fs::path bank = data / "save" / ("P" + std::to_string(i));
        const fs::path sub = bank / ("B" + std::to_string(j));
        const fs::path folder = sub / ("I" + std::to_string(k));
        // Bank and sub-bank names are written only at their first preset, so each is written once.
        if (j == 0 && k == 0)
            writeText(bank / "NomPreset", "Bank " + std::to_string(i));
        if (k == 0)
            writeText(sub / "NomBanque", "Sub " + std::to_string(j));
        writeText(folder / "NomInstrument", "Preset " + std::to_string(n));

        ParamProgramme p{};
        p.setToDefaultV1();
        // No two presets alike.
        uint32_t seed = 2654435761u * static_cast<uint32_t>(n + 1);
        for (int index = 0; index < kOwnParameters; ++index)
        {
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits of the seed divided by 2^24 give a value in [0, 1).
            vyr::storeParameter(p, index, static_cast<float>(seed >> 8) / 16777216.0f);
        }
        if (ownCurves)
            for (int c = 0; c < kTrackingCurveCount; ++c)
                for (int point = 0; point < kTrackingCurvePoints; ++point)
                    p.curves[c][point] = static_cast<float>((point * 13 + c * 7) % 200) / 100.0f - 1.0f
                        + static_cast<float>(n) / 65536.0f;
        const std::string relative = fs::relative(folder / "Parametres", data).string();
        std::unique_ptr<CCPFileIO> io(CCPFileIO::GetFileIO(&specific));
        if (io->Open(relative.c_str(), "wb") != 0)
        {
            std::fprintf(stderr, "cannot write %s\n", relative.c_str());
            std::exit(2);
        }
        vyr::writePatchText(*io, p, {"b", "s", "p"}, nullptr);
        io->Close();
    }
}
}  // namespace benchtree
