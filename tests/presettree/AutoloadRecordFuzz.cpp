// libFuzzer target: any bytes as the autoload record. The reader must never
// read or write outside its buffers, keep only entries it can write back (a
// name, a digest of 64 hex digits or none, a pending import with its digest
// and bank), read back exactly what it writes (as a whole record), and read
// the record file as it reads its bytes.
#include "BankAutoLoader.h"
#include "CCPFileIO.h"
#include "PluginSpecific.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {
namespace fs = std::filesystem;

PluginSpecific* gSpecific = nullptr;
fs::path gRecord;

void WriteSeed(const char* dir, const char* name, const std::string& bytes)
{
    std::ofstream(fs::path(dir) / name, std::ios::binary) << bytes;
}

void Fail(const char* what)
{
    std::fprintf(stderr, "autoload record fuzz: %s\n", what);
    std::abort();
}
}  // namespace

// Found by the comparisons of entry lists.
static bool operator==(const AutoloadRecord::Entry& a, const AutoloadRecord::Entry& b)
{
    return a.state == b.state && a.size == b.size && a.modified == b.modified && a.digest == b.digest
        && a.name == b.name && a.bank == b.bank && a.folder == b.folder && a.told == b.told;
}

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
    const fs::path data(PluginDataDirectory::getPath(PluginSpecific::kProductName).getFullPathName().toStdString());
    gRecord = data / AutoloadRecord::kFileName;
    if (const char* dir = std::getenv("VYR_FUZZ_SEED_DIR"))
    {
        WriteSeed(dir, "seed-present",
                  "vyr-autoload 2\n"
                  "done 120 1700000000123 "
                      + std::string(64, 'a')
                      + " 612e767972 -\n"
                        "pending 99 -5 "
                      + std::string(64, '0')
                      + " 622e767972 4231\n"
                        "done 7 0 - 632e767972 -\n");
        WriteSeed(dir, "seed-earlier", "120 1700000000000 612e767972\n99 1700000001000 622e767972\n");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<AutoloadRecord::Entry> parsed;
    const AutoloadRecord::Form form = AutoloadRecord::Read(bytes, parsed);
    for (const AutoloadRecord::Entry& entry : parsed)
    {
        if (entry.name.empty() || entry.size < 0 || (!entry.digest.empty() && entry.digest.size() != 64))
            Fail("an entry that cannot be written back");
        if (entry.state == AutoloadRecord::State::pending && (entry.digest.empty() || entry.bank.empty()))
            Fail("a pending import without its digest or bank");
    }
    std::vector<AutoloadRecord::Entry> again;
    if (AutoloadRecord::Read(AutoloadRecord::Format(parsed), again) != AutoloadRecord::Form::present || again != parsed)
        Fail("what is written does not read back the same");
    // The same bytes through the data folder's record file.
    {
        std::ofstream record(gRecord, std::ios::binary | std::ios::trunc);
        record.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    AutoloadRecord record(gSpecific);
    if (record.form() != form || record.Entries() != parsed)
        Fail("the record file reads otherwise than its bytes");
    return 0;
}
