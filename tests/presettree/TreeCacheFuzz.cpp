// libFuzzer target: any bytes as the tree cache "ambt.dat". The reader must
// never read or write outside its buffers, never allocate without bound, and
// whatever it accepts must give a tree whose every name can be queried.
#include "CBank.h"
#include "CCPFileIO.h"
#include "PluginSpecific.h"
#include "PresetTree.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {
namespace fs = std::filesystem;

// Made once in LLVMFuzzerInitialize and shared by every input, so each run must leave gTree empty
// for the next.
PluginSpecific* gSpecific = nullptr;
PresetTree* gTree = nullptr;
fs::path gInput;

// A tag, then the data's length as two bytes (high byte first), then the data: Record("NBBK",
// "02") gives "NBBK", 0x00, 0x02, "02". Only lengths below 65536 fit.
std::string Record(const std::string& tag, const std::string& data)
{
    std::string bytes = tag;
    bytes.push_back(static_cast<char>(data.size() >> 8));
    bytes.push_back(static_cast<char>(data.size() & 0xff));
    return bytes + data;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Sets VYR7391_ROOT to a fresh mkdtemp directory only when it is unset; if mkdtemp fails,
    // initialization returns 1.
    if (std::getenv("VYR7391_ROOT") == nullptr)
    {
        std::string root = (fs::temp_directory_path() / "vyr-fuzz-XXXXXX").string();
        if (mkdtemp(root.data()) == nullptr)
            return 1;
        setenv("VYR7391_ROOT", root.c_str(), 1);
    }
    gSpecific = new PluginSpecific(PluginSpecific::kProductName, PluginSpecific::kShortName);
    gSpecific->FillProductValues();
    const fs::path data(PluginDataDirectory::getPath(PluginSpecific::kProductName).getFullPathName().toStdString());
    // BuildTreeCache reads from a file object, so each input is written here and opened again
    // through CCPFileIO.
    gInput = data.parent_path() / "fuzz-cache.dat";
    gTree = new PresetTree(gSpecific);  // an empty user folder: no bank
    gTree->ClearAll();
    // With VYR_FUZZ_SEED_DIR set, writes a well-formed seed there: two banks, each with one sub
    // bank, holding two presets and one.
    if (const char* dir = std::getenv("VYR_FUZZ_SEED_DIR"))
    {
        const std::string seed = Record("VYR7", "0000") + Record("NBBK", "02") + Record("BANK", "Bass")
            + Record("TYPE", "FACTORY") + Record("NBSB", "01") + Record("SBNK", "Hard") + Record("NBPR", "02")
            + Record("PRST", "One") + Record("PRST", "Two") + Record("BANK", "Keys") + Record("TYPE", "USER")
            + Record("NBSB", "01") + Record("SBNK", "Soft") + Record("NBPR", "01") + Record("PRST", "Three");
        std::ofstream(fs::path(dir) / "seed-cache", std::ios::binary) << seed;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        // Truncating keeps a longer earlier input from leaving its tail, and the block closes the
        // stream before it is opened for reading.
        std::ofstream input(gInput, std::ios::binary | std::ios::trunc);
        input.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(gSpecific));
    if (file->OpenAbsolute(gInput.string().c_str(), "rb") != 0)
        return 0;
    gTree->BuildTreeCache(file.get());
    file->Close();
    gTree->RefreshBankAll();
    // Every name the tree answers must be a terminated text.
    std::size_t total = 0;
    for (int i = 0; i <= gTree->GetNbBank(); ++i)
        for (int j = 0; j < gTree->GetNbrBanque(i); ++j)
            for (int k = 0; k < gTree->GetNbrInstrument(i, j); ++k)
                total += std::string(gTree->lectureNomInstrument(i, j, k)).size();
    // A 100-byte input allows at most 464 bytes of names; more aborts, so libFuzzer keeps the
    // input as a crash.
    if (total > size * 4 + 64)
    {
        std::fprintf(stderr, "tree cache fuzz: more names than the file holds\n");
        std::abort();
    }
    gTree->ClearAll();
    return 0;
}
