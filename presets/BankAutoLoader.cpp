// The autoload pass of the preset store.
//
// Bank files in the autoload folder come from anyone who can write there:
// only regular files are taken (a FIFO named like a bank file would block
// the plug-in's construction), and a file is imported once: the pass records
// every file it imported, or found to be no bank file (name, size,
// modification time), and skips it afterwards even when the bank it holds
// has another name than the file. A file whose import failed on this side (a
// full disk) stays unrecorded and is tried again by a later pass.
// What is new is decided again while the data folder is held, since another
// process may have imported the file since the first look.
#include "BankAutoLoader.h"

#include "CCPFileIO.h"
#include "PluginSpecific.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

const char* const AutoloadRecord::kFileName = "autoload.dat";

namespace {
std::string HexOf(const juce::String& text)
{
    static const char* const kDigits = "0123456789abcdef";
    std::string hex;
    for (const char* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const auto byte = static_cast<unsigned char>(*p);
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0f]);
    }
    return hex;
}

bool IsRegularFile(const juce::File& file)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(file.getFullPathName().toStdString()), ec);
}

std::string BaseName(const juce::File& file)
{
    return file.getFileNameWithoutExtension().toStdString();
}

// The files directly in the folder named "*" + extension that are regular
// files, in byte order of their names.
std::vector<AutoloadFile> ListBankFiles(const juce::File& folder, std::string extension)
{
    if (!extension.empty() && extension[0] != '.')
        extension.insert(0, ".");
    const juce::String pattern = "*" + juce::String::fromUTF8(extension.c_str());
    std::vector<AutoloadFile> files;
    for (const juce::File& entry : folder.findChildFiles(juce::File::findFiles, false, pattern))
    {
        if (!IsRegularFile(entry))
            continue;
        AutoloadFile file;
        file.file = entry;
        file.size = entry.getSize();
        file.modified = entry.getLastModificationTime().toMilliseconds();
        files.push_back(file);
    }
    std::sort(files.begin(), files.end(), [](const AutoloadFile& a, const AutoloadFile& b) {
        return a.file.getFileName().toStdString() < b.file.getFileName().toStdString();
    });
    return files;
}
}  // namespace

std::string AutoloadFile::Key() const
{
    return std::to_string(size) + " " + std::to_string(modified) + " " + HexOf(file.getFileName());
}

AutoloadRecord::AutoloadRecord(PluginSpecific* specific_)
    : specific(specific_)
{
    if (specific == nullptr)
        return;
    std::unique_ptr<CCPFileIO> io(CCPFileIO::GetFileIO(specific));
    if (io->Open(kFileName, "rb") != 0)
        return;
    // Each entry is three tokens: size, modification time, hex name.
    char token[3][CCPFileIO::kNameSize * 2 + 2];
    while (static_cast<int>(keys.size()) < kMaxEntries)
    {
        bool complete = true;
        for (auto& text : token)
            complete = complete && io->ScanString(text, sizeof text) == 0 && text[0] != 0;
        if (!complete)
            break;
        keys.insert(std::string(token[0]) + " " + token[1] + " " + token[2]);
    }
    io->Close();
}

bool AutoloadRecord::Contains(const AutoloadFile& file) const
{
    return keys.count(file.Key()) > 0;
}

void AutoloadRecord::Add(const AutoloadFile& file)
{
    keys.insert(file.Key());
}

int AutoloadRecord::Save(const std::vector<AutoloadFile>& present) const
{
    if (specific == nullptr)
        return CCPFileIO::kErrOpen;
    std::string text;
    for (const AutoloadFile& file : present)
        if (Contains(file))
            text += file.Key() + "\n";
    std::unique_ptr<CCPFileIO> io(CCPFileIO::GetFileIO(specific));
    int rc = io->Open(kFileName, "wb");
    if (rc != 0)
        return rc;
    if (!text.empty())
        rc = io->Write(text.data(), static_cast<int>(text.size()), 1);
    const int closed = io->Close();
    return rc != 0 ? rc : closed;
}

BankAutoLoader::BankAutoLoader(IAutoloaderSupport* support_, const std::vector<AutoloadFile>* files_, int newFiles_,
                               AutoloadRecord* record_)
    : juce::Thread("autoload")
    , support(support_)
    , files(files_)
    , newFiles(newFiles_)
    , record(record_)
{}

void BankAutoLoader::run()
{
    for (const AutoloadFile& entry : *files)
    {
        if (support->isBankLoaded(BaseName(entry.file).c_str()) || record->Contains(entry))
            continue;
        std::unique_ptr<CCPFileIO> io(CCPFileIO::GetFileIO(support->getPlugSpecific()));
        if (io->OpenAbsolute(entry.file.getFullPathName().toRawUTF8(), "rb") != 0)
            continue;  // unreadable: tried again at the next pass
        if (support->importBank(io.get()))
            record->Add(entry);
        io->Close();
    }
}

void IAutoloaderSupport::loadNewBanksIfNeeded()
{
    const juce::String path = juce::String::fromUTF8(getAutoLoadPath().c_str());
    if (!juce::File::isAbsolutePath(path))
        return;
    const juce::File folder(path);
    PluginSpecific* specific = getPlugSpecific();
    if (!folder.isDirectory() || specific == nullptr)
        return;
    const std::vector<AutoloadFile> files = ListBankFiles(folder, specific->exportExtension);
    const auto countNew = [&](const AutoloadRecord& record) {
        return static_cast<int>(std::count_if(files.begin(), files.end(), [&](const AutoloadFile& f) {
            return !isBankLoaded(BaseName(f.file).c_str()) && !record.Contains(f);
        }));
    };
    // A first look without the folders: a start that finds nothing new never
    // takes them.
    if (countNew(AutoloadRecord(specific)) == 0 || !holdFolders())
        return;
    // Held: the tree and the record as the last holder left them.
    AutoloadRecord record(specific);
    const int newFiles = countNew(record);
    if (newFiles > 0)
    {
        {
            BankAutoLoader loader(this, &files, newFiles, &record);
            loader.run();
        }
        record.Save(files);
    }
    releaseFolders();
}
