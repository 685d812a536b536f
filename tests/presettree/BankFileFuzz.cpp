// libFuzzer target: any bytes as a bank file to import. The reader must
// never read or write outside its buffers, never allocate without bound,
// and keep nothing but single tokens of what it read.
#include "CBank.h"
#include "CCPFileIO.h"
#include "CPreset.h"
#include "CSubBank.h"
#include "FileFaults.h"
#include "PluginSpecific.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {
namespace fs = std::filesystem;

PluginSpecific* gSpecific = nullptr;
fs::path gInput;

std::string Record(const std::string& tag, const std::string& data)
{
    std::string bytes = tag;
    bytes.push_back(static_cast<char>(data.size() >> 8));
    bytes.push_back(static_cast<char>(data.size() & 0xff));
    return bytes + data;
}

void WriteSeed(const char* dir, const char* name, const std::string& bytes)
{
    std::ofstream(fs::path(dir) / name, std::ios::binary) << bytes;
}

void Fail(const char* what)
{
    std::fprintf(stderr, "bank file fuzz: %s\n", what);
    std::abort();
}
}  // namespace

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
    gInput = data.parent_path() / "fuzz-input.vyrbank2";

    if (const char* dir = std::getenv("VYR_FUZZ_SEED_DIR"))
    {
        const std::string head = Record("VYR7", "0000") + Record("BANK", "Bank") + Record("NBSB", "01")
            + Record("SBNK", "Sub") + Record("NBPR", "02");
        WriteSeed(dir, "seed-small",
                  head + Record("PRST", "P") + Record("NBPA", "01") + Record("PARA", "K") + Record("PARV", "V")
                      + Record("PRST", "Q") + Record("NBPA", "00"));
        WriteSeed(dir, "seed-patch",
                  head + Record("PRST", "Lead") + Record("NBPA", "02") + Record("PARA", "WIDTH_OSC1")
                      + Record("PARV", "5.000000e-01") + Record("PARA", "IN_FM1_OSC1") + Record("PARV", "None")
                      + Record("PRST", "Pad") + Record("NBPA", "00"));
        // Names with blanks and accents as the export encodes them.
        WriteSeed(dir, "seed-names",
                  Record("VYR7", "0000") + Record("BANK", "My%20Bank") + Record("NBSB", "01")
                      + Record("SBNK", "%C3%A9t%C3%A9") + Record("NBPR", "01") + Record("PRST", "Pad%20One")
                      + Record("NBPA", "00"));
    }
    return 0;
}

namespace {
// Every change of the disk is refused: the reader runs whole, and an import
// that read its file stops when it starts to write (the writing is tested
// by the unit tests, file operation by file operation).
bool gWriteAttempted = false;

bool RefuseWrites(vyr::FileOp, const char*, void*)
{
    gWriteAttempted = true;
    return true;
}

bool SingleToken(const std::string& text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 33 || static_cast<unsigned char>(c) > 122)
            return false;
    return true;
}

// A name as a name file can hold it: nothing that ends its name early,
// within what an import keeps.
bool GoodName(const std::string& text)
{
    return text.size() <= static_cast<size_t>(CBank::kMaxImportedName)
        && text.find_first_of(std::string("\0\n\r", 3)) == std::string::npos;
}

// Whether a bank name file holding the name would mark a factory bank.
bool ReadsAsFactory(std::string text)
{
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
        text.pop_back();
    const std::string word = "FACTORY";
    return text.size() > word.size() && text.compare(text.size() - word.size(), word.size(), word) == 0
        && static_cast<unsigned char>(text[text.size() - word.size() - 1]) <= 32;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream input(gInput, std::ios::binary | std::ios::trunc);
        input.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(gSpecific));
    if (file->OpenAbsolute(gInput.string().c_str(), "rb") != 0)
        return 0;
    CBank bank(gSpecific);
    gWriteAttempted = false;
    vyr::SetFileFaultHook(&RefuseWrites, nullptr);
    const int rc = bank.ImportBank(gSpecific->userFolder, file.get());
    vyr::SetFileFaultHook(nullptr, nullptr);
    file->Close();
    if (rc == 0)
        Fail("an import succeeded although every write was refused");
    if (!gWriteAttempted)
        return 0;
    // The whole file was read: names fit a name file (a bank's never marks
    // a factory bank), keywords and values are one token each.
    if (!GoodName(bank.GetName()) || ReadsAsFactory(bank.GetName()) || bank.GetNbSubBank() < 1)
        Fail("bad bank");
    for (const CSubBank* subBank : bank.subBanks)
    {
        if (!GoodName(subBank->GetName()) || subBank->GetNbPresets() < 1)
            Fail("bad sub-bank");
        for (const CPreset* preset : subBank->presets)
        {
            if (!GoodName(preset->GetName()))
                Fail("bad preset name");
            for (int n = 0; n < preset->GetNbParams(); ++n)
                if (!SingleToken(preset->GetParamAt(n)->GetID()) || !SingleToken(preset->GetParamAt(n)->GetValue())
                    || preset->GetParamAt(n)->GetID()[0] == 0 || preset->GetParamAt(n)->GetValue()[0] == 0)
                    Fail("bad parameter pair");
        }
    }
    return 0;
}
