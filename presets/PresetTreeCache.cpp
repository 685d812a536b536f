// The tree cache "ambt.dat" and the session markers of the preset tree.
//
// The cache is a sequence of tagged records: the product tag with the cache
// stamp, the number of banks, then per bank its name, type and number of
// sub-banks, per sub-bank its name and number of presets, per preset its
// name. It is read only when the clean-exit marker says the last session
// ended cleanly and vouches for it: the marker holds the cache's checksum
// and size and the number of bank folders it was written from, so a cache
// damaged or changed since, or one of other folders, is not trusted.
// Anything wrong in a trusted cache (short, hostile counts, empty levels)
// still makes the tree build again from the folders.
#include "PresetTree.h"

#include "AutoloadRecord.h"
#include "CBank.h"
#include "CCPFileIO.h"
#include "CPreset.h"
#include "CSubBank.h"
#include "FolderLock.h"
#include "PluginSpecific.h"
#include "PresetTreeListener.h"
#include "TemporaryFiles.h"

#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
const char* const kTypeFactory = "FACTORY";
const char* const kTypeUser = "USER";
constexpr int kCountOutOfRange = -5;
// Names given to a folder found without its name file (the folder check's
// repair names), made when needed: a tree written at the process's end (a
// last close from a host's exit handler) comes after the static objects
// are destroyed.
std::string defaultName(const char* level)
{
    return std::string(CCPFileIO::DEFAULT_NAME) + level;
}
/// A clean-exit marker is one short line; a cache larger than this is not
/// read back to be checked (and so not trusted).
constexpr std::size_t kMaxMarkerBytes = 64;
constexpr std::size_t kMaxCheckedCacheBytes = std::size_t{64} << 20;

/// CRC-32 as zip and PNG compute it (reflected polynomial, all bits set
/// before and inverted after).
constexpr std::uint32_t kCrc32Polynomial = 0xEDB88320u;
constexpr std::uint32_t kCrc32AllBits = 0xFFFFFFFFu;

std::uint32_t Crc32(const std::string& bytes)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < entries.size(); ++n)
        {
            std::uint32_t c = n;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 1) != 0 ? kCrc32Polynomial ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    std::uint32_t crc = kCrc32AllBits;
    for (const char c : bytes)
        crc = table[(crc ^ static_cast<unsigned char>(c)) & 0xFFu] ^ (crc >> 8);
    return crc ^ kCrc32AllBits;
}

/// The bytes of a file of the data folder; false when it cannot be opened
/// or holds more than maxBytes.
bool ReadWhole(PluginSpecific* specific, const std::string& path, std::size_t maxBytes, std::string& bytes)
{
    bytes.clear();
    std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(specific));
    if (file->Open(path.c_str(), "rb") != 0)
        return false;
    char c = 0;
    while (bytes.size() <= maxBytes && file->Read(&c, 1, 1) == 1)
        bytes.push_back(c);
    file->Close();
    return bytes.size() <= maxBytes;
}
}  // namespace

void PresetTree::WriteRecord(const char* tag, const char* data, int size)
{
    // A cache that cannot be written does not stop the walk of the folders.
    if (!tidying)
        return;
    chunk.SetID(tag);
    if (chunk.SetDatas(data, static_cast<unsigned short>(size)) != 0 || chunk.Write() != 0)
        cacheWriteFailed = true;
}

void PresetTree::WriteNumberRecord(const char* tag, int value)
{
    char text[16];
    const int size = std::snprintf(text, sizeof text, "%.2d", value);
    WriteRecord(tag, text, size);
}

int PresetTree::BuildTreeFile(bool addToTree)
{
    // The folders are settled and the cache written only under the lock;
    // while another process edits them they are only read.
    const FolderHold hold(*this, std::chrono::milliseconds(0));
    tidying = hold.held();
    std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(specific));
    cacheWriteFailed = !tidying || file->Open(specific->treeCacheFile.c_str(), "wb") != 0;
    chunk.SetFile(file.get());

    char tag[5] = {};
    std::strncpy(tag, specific->shortName.c_str(), 4);
    WriteRecord(tag, cacheStamp, 4);

    const std::string userFolder = treedisk::UserFolder(specific);
    SettleLevel(userFolder, CCPFileIO::FICHIER_STRING, CCPFileIO::PRESET_NAME, defaultName("_Bank"));
    const int count = CBank::GetNbBank(specific);
    WriteNumberRecord("NBBK", count);

    int result = 0;
    for (int i = 0; i < count && result == 0; ++i)
        result = BuildBankCacheFile(i, addToTree);

    // Only a cache written whole may be trusted by a later session: any
    // failure discards the new file and removes the old one.
    if (tidying)
    {
        if (result != 0 || cacheWriteFailed)
            file->Discard();
        cacheWritten = file->Close() == 0 && result == 0 && !cacheWriteFailed;
        if (!cacheWritten)
            treedisk::DeleteFile(specific, specific->treeCacheFile);
    }
    else
        cacheWritten = false;
    chunk.SetFile(nullptr);
    tidying = false;
    return result;
}

void PresetTree::SettleLevel(const std::string& parent, const char* prefix, const char* nameFile,
                             const std::string& defaultName, const char* companionFile)
{
    if (tidying)
        treedisk::SettleLevel(specific, parent, prefix, nameFile, defaultName, fileNames, companionFile,
                              [this] { NoteChanging(); });
}

int PresetTree::BuildBankCacheFile(int i, bool addToTree)
{
    std::unique_ptr<CBank> bank(addToTree ? new CBank(specific) : nullptr);
    const std::string bankPath = getBankPath(i);
    bool factory = false;
    const int rc = treedisk::ReadNameFile(specific, treedisk::Join(specific, bankPath, CCPFileIO::PRESET_NAME),
                                          nameBuffer, &factory);
    if (rc != 0)
        return rc;
    WriteRecord("BANK ", nameBuffer, static_cast<int>(std::strlen(nameBuffer)));
    const char* type = factory ? kTypeFactory : kTypeUser;
    WriteRecord("TYPE", type, static_cast<int>(std::strlen(type)));
    if (bank)
    {
        bank->SetName(nameBuffer);
        bank->writable = !factory;
    }

    SettleLevel(bankPath, CCPFileIO::BANQUE_STRING, CCPFileIO::BANQUE_NAME, defaultName("_SubBank"));
    const int count = CBank::GetNbSubBankFile(specific, bankPath);
    WriteNumberRecord("NBSB", count);
    for (int j = 0; j < count; ++j)
    {
        const int failed = BuildSubBankCacheFile(bank.get(), bankPath, j, addToTree);
        if (failed != 0)
            return failed;
    }
    if (bank)
    {
        bank->index = GetNbBank();
        banks.push_back(bank.release());
    }
    return 0;
}

int PresetTree::BuildSubBankCacheFile(CBank* bank, const std::string& bankPath, int j, bool addToTree)
{
    std::unique_ptr<CSubBank> subBank(addToTree ? new CSubBank(specific) : nullptr);
    const std::string subBankPath = treedisk::SubBankPath(specific, bankPath, j);
    const int rc = treedisk::ReadNameFile(specific, treedisk::Join(specific, subBankPath, CCPFileIO::BANQUE_NAME),
                                          nameBuffer, nullptr);
    if (rc != 0)
        return rc;
    WriteRecord("SBNK", nameBuffer, static_cast<int>(std::strlen(nameBuffer)));
    if (subBank)
        subBank->SetName(nameBuffer);

    SettleLevel(subBankPath, CCPFileIO::INSTRUMENT_STRING, CCPFileIO::INSTRUMENT_NAME, defaultName("_Preset"),
                CCPFileIO::PARAMETERS_NAME);
    const int count = CSubBank::GetNbPrstFile(specific, bankPath, j);
    WriteNumberRecord("NBPR", count);
    for (int k = 0; k < count; ++k)
    {
        const int failed = BuildPresetCacheFile(subBank.get(), bankPath, j, k, addToTree);
        if (failed != 0)
            return failed;
    }
    if (subBank && bank != nullptr)
        bank->AddSubBank(subBank.release(), bankPath, false);
    return 0;
}

int PresetTree::BuildPresetCacheFile(CSubBank* subBank, const std::string& bankPath, int j, int k, bool addToTree)
{
    std::unique_ptr<CPreset> preset(addToTree ? new CPreset() : nullptr);
    const int rc = treedisk::ReadNameFile(
        specific, treedisk::Join(specific, treedisk::PresetPath(specific, bankPath, j, k), CCPFileIO::INSTRUMENT_NAME),
        nameBuffer, nullptr);
    if (rc != 0)
        return rc;
    WriteRecord("PRST", nameBuffer, static_cast<int>(std::strlen(nameBuffer)));
    if (preset && subBank != nullptr)
    {
        preset->SetName(nameBuffer);
        subBank->AddPreset(preset.release(), bankPath, j, false);
    }
    return 0;
}

int PresetTree::BuildTreeCache()
{
    if (specific->treeCacheFile.empty())
        return -1;
    std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(specific));
    if (file->Open(specific->treeCacheFile.c_str(), "rb") != 0 || rebuildCache)
    {
        file->Close();
        file.reset();
        return BuildTreeFile(true);
    }
    const int result = BuildTreeCache(file.get());
    file->Close();
    return result;
}

int PresetTree::ReadRecord(const char* tag)
{
    const int rc = chunk.Read(tag);
    if (rc != 0)
        return rc;
    return chunk.GetStringValue(nameBuffer);
}

int PresetTree::ReadCount(const char* tag, int& count)
{
    count = 0;
    const int rc = chunk.Read(tag);
    if (rc != 0)
        return rc;
    chunk.GetIntValue(&count);
    // A cache never holds an empty level; more than the cap means the file
    // is damaged or hostile.
    return count < 1 || count > treedisk::kMaxTreeCount ? kCountOutOfRange : 0;
}

int PresetTree::BuildTreeCache(CCPFileIO* file)
{
    const int set = chunk.SetFile(file);
    if (set != 0)
        return set;
    char tag[5] = {};
    std::strncpy(tag, specific->shortName.c_str(), 4);
    int rc = ReadRecord(tag);
    if (rc == 0)
    {
        const int size = static_cast<int>(chunk.GetSize());
        std::memcpy(cacheStamp, nameBuffer, static_cast<size_t>(size < 4 ? size : 4));
        int count = 0;
        rc = ReadCount("NBBK", count);
        for (int i = 0; i < count && rc == 0; ++i)
            rc = BuildBankCache();
    }
    chunk.SetFile(nullptr);
    return rc;
}

int PresetTree::BuildBankCache()
{
    auto bank = std::make_unique<CBank>(specific);
    int rc = ReadRecord("BANK ");
    if (rc != 0)
        return rc;
    bank->SetName(nameBuffer);
    if (ReadRecord("TYPE") == 0)
        bank->writable = std::strcmp(nameBuffer, kTypeFactory) != 0;
    int count = 0;
    rc = ReadCount("NBSB", count);
    for (int j = 0; j < count && rc == 0; ++j)
        rc = BuildSubBankCache(bank.get());
    if (rc != 0)
        return rc;
    bank->index = GetNbBank();
    banks.push_back(bank.release());
    return 0;
}

int PresetTree::BuildSubBankCache(CBank* bank)
{
    auto subBank = std::make_unique<CSubBank>(specific);
    int rc = ReadRecord("SBNK");
    if (rc != 0)
        return rc;
    subBank->SetName(nameBuffer);
    int count = 0;
    rc = ReadCount("NBPR", count);
    for (int k = 0; k < count && rc == 0; ++k)
        rc = BuildPresetCache(subBank.get());
    if (rc != 0)
        return rc;
    bank->AddSubBank(subBank.release(), std::string(), false);
    return 0;
}

int PresetTree::BuildPresetCache(CSubBank* subBank)
{
    const int rc = ReadRecord("PRST");
    if (rc != 0)
        return rc;
    auto* preset = new CPreset();
    preset->SetName(nameBuffer);
    subBank->AddPreset(preset, std::string(), 0, false);
    return 0;
}

int PresetTree::GetNbSessions()
{
    const std::string& folder = specific->productName;
    if (treedisk::CountFiles(specific, folder) == 0)
        return 0;
    const int listed = treedisk::ListFiles(specific, folder, fileNames);
    const std::string& prefix = specific->runningPrefix;
    int count = 0;
    for (int n = 0; n < listed; ++n)
        if (std::strncmp(fileNames[n], prefix.c_str(), prefix.size()) == 0)
            ++count;
    return count;
}

std::string PresetTree::SessionMarkerFor(const std::string& cacheBytes, int bankFolders)
{
    char text[kMaxMarkerBytes];
    std::snprintf(text, sizeof text, "%08" PRIx32 " %zu %d\n", Crc32(cacheBytes), cacheBytes.size(), bankFolders);
    return text;
}

int PresetTree::CountBankFolders()
{
    const std::string userFolder = treedisk::UserFolder(specific);
    const int listed = treedisk::ListFolders(specific, userFolder, fileNames);
    int count = 0;
    for (int n = 0; n < listed; ++n)
    {
        int number = 0;
        if (treedisk::ParseCanonical(fileNames[n], CCPFileIO::FICHIER_STRING, number))
            ++count;
    }
    return count;
}

bool PresetTree::MarkerVouchesForCache(const std::string& marker)
{
    std::string cache;
    return ReadWhole(specific, specific->treeCacheFile, kMaxCheckedCacheBytes, cache)
        && marker == SessionMarkerFor(cache, CountBankFolders());
}

void PresetTree::SweepCacheTemporaries()
{
    const std::string& modified = specific->modifiedPrefix;
    const auto isOurs = [this, &modified](const std::string& target) {
        if (target == specific->treeCacheFile || target == specific->sessionFile || target == specific->preferencesFile
            || target == AutoloadRecord::kFileName)
            return true;
        if (target.size() <= modified.size() || target.compare(0, modified.size(), modified) != 0)
            return false;
        return target.find_first_not_of("0123456789", modified.size()) == std::string::npos;
    };
    const int listed = treedisk::ListFiles(specific, std::string(), fileNames);
    std::vector<std::string> doomed;
    for (int n = 0; n < listed; ++n)
        if (vyr::isTemporaryOf(fileNames[n], isOurs))
            doomed.emplace_back(fileNames[n]);
    for (const std::string& name : doomed)
        treedisk::DeleteTemporary(specific, name);
}

void PresetTree::CheckSessionFileLaunch()
{
    // Temporaries of cut cache, marker and preferences writes; one another
    // process is writing right now is left alone.
    SweepCacheTemporaries();
    if (treedisk::CanOpen(specific, specific->sessionFile))
    {
        std::string marker;
        const bool read = ReadWhole(specific, specific->sessionFile, kMaxMarkerBytes, marker);
        treedisk::DeleteFile(specific, specific->sessionFile);
        if (read && MarkerVouchesForCache(marker))
            return;  // the cache is trusted
    }
    if (treedisk::CanOpen(specific, specific->treeCacheFile) || rebuildCache)
        treedisk::DeleteFile(specific, specific->treeCacheFile);
}

void PresetTree::CheckSessionFileQuit()
{
    // The marker makes the next session trust the cache: only after a cache
    // written whole in this session, and only the cache as it lies on disk
    // now over the bank folders of now.
    if (GetNbSessions() != 1 || !cacheWritten)
        return;
    std::string cache;
    if (ReadWhole(specific, specific->treeCacheFile, kMaxCheckedCacheBytes, cache))
    {
        const std::string marker = SessionMarkerFor(cache, CountBankFolders());
        treedisk::WriteFile(specific, specific->sessionFile, "wb", marker.data(), static_cast<int>(marker.size()));
    }
}

int PresetTree::CreateMSF(int j)
{
    return treedisk::WriteFile(specific, specific->modifiedPrefix + std::to_string(j), "w", nullptr, 0);
}

bool PresetTree::IsMSFExisting(int j)
{
    return treedisk::CanOpen(specific, specific->modifiedPrefix + std::to_string(j));
}

int PresetTree::UpdateSessionTree()
{
    // An edit of this process waiting for the folders reads them itself.
    if (updating || folderWaits > 0)
        return 0;
    // Never waits: while another process edits, the next pass looks again.
    const FolderHold hold(*this, std::chrono::milliseconds(0));
    if (!hold.held())
        return 0;
    if (GetNbSessions() < 2 || !IsMSFExisting(sessionNumber) || !treedisk::CanOpen(specific, specific->treeCacheFile))
    {
        // Another process's change of the folders, whatever the markers say.
        if (hold.outermost())
        {
            updating = true;
            FollowOtherProcesses();
            updating = false;
        }
        return 0;
    }
    updating = true;
    if (beforeReread != nullptr)
        beforeReread(*this);
    treedisk::DeleteFile(specific, specific->treeCacheFile);
    BuildTreeFile(false);

    std::vector<CBank*> previous;
    previous.swap(banks);
    std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(specific));
    if (file->Open(specific->treeCacheFile.c_str(), "rb") == 0)
    {
        const int rc = BuildTreeCache(file.get());
        file->Close();
        if (rc != 0)
        {
            // A cache the walk just wrote is rejected when a level is empty:
            // take the folders themselves rather than a partial tree.
            DeleteBanks(banks);
            BuildTreeFile(true);
        }
    }
    treedisk::DeleteFile(specific, specific->modifiedPrefix + std::to_string(sessionNumber));
    if (hold.outermost() && !folderLock->renewed())
        seenStamp = folderLock->stamp();  // the folders as they are now were read
    TellBanksReadAgain(previous);
    updating = false;
    return 0;
}
