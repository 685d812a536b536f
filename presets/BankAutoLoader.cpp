// The autoload pass of the preset store.
//
// Bank files in the autoload folder come from anyone who can write there:
// only regular files are taken (a FIFO named like a bank file would block
// the plug-in's construction), and the same bytes are imported once: the
// record holds the identity of every file version the pass was done with
// (imported, or found to be no bank file): its name, size and time, which
// a later pass compares without reading the file, and the digest of the
// bytes read, which tells a file moved or copied back from a new one.
//
// A file is read whole, and imported only when it stayed the version the
// first look saw for the whole pass: one still being copied, or replaced
// meanwhile, is left for a later pass. The import goes in this order, so
// that a kill or a full disk at any step never leaves a bank without its
// record nor a record without its bank: the bank is read and named, the
// record is written with the import "pending" under that name, the bank
// is written into a temporary folder, put in place in one rename, and the
// record marks it done. A later pass finds a pending import's bank in the
// tree (then it was done) or not (then it is undone and the file is new
// again). A failure on this side (a full disk) is written to the log and
// leaves the file for a later pass.
//
// What is new is decided again while the data folder is held, since another
// process may have imported the file since the first look. The plug-in's
// tree lock is taken only inside the support's operations: reading and
// writing the bank keep none of the host's calls waiting.
#include "BankAutoLoader.h"

#include "AutoloadNotices.h"
#include "CBank.h"
#include "CCPFileIO.h"
#include "PluginSpecific.h"
#include "Sha256.h"
#include "TreeDisk.h"

#include <algorithm>
#include <memory>

namespace {
/// A bank file is read whole; a larger one is not imported.
constexpr std::size_t kMaxBankFileBytes = std::size_t{64} << 20;
const char* const kChangedText = "changed while it was imported; a later start imports it.";
const char* const kTooLargeText = "is larger than 64 MiB and is not imported.";
const char* const kNoRoomForRecordText =
    "was not imported: the autoload record could not be written into the data folder (is the disk full?). A later "
    "start imports it.";
const char* const kBankNotWrittenText =
    "was not imported: its bank could not be written into the data folder (is the disk full?). A later start "
    "imports it.";
const char* const kNotPutInPlaceText =
    "was not imported: its bank could not be added to the presets. A later start imports it.";
const char* const kNotRecordedText =
    "was imported, but the autoload record could not be written (is the disk full?); a later start records it.";
const char* const kNoticeNotKeptText =
    "is no bank file, and its message could not be kept in the data folder for a later start (is the disk full?).";
const char* const kRecordNotSavedText =
    "The autoload record could not be written into the data folder (is the disk full?); a later start writes it.";

void Log(const std::string& text)
{
    juce::Logger::writeToLog(juce::String::fromUTF8(text.c_str()));
}

void LogFile(const juce::File& file, const char* what)
{
    Log("The bank file \"" + file.getFileName().toStdString() + "\" " + what);
}

bool IsBankFileEntry(const juce::File& entry, vyr::FileVersion& version)
{
    return vyr::regularFileVersion(entry.getFullPathName().toRawUTF8(), version);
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
        AutoloadFile file;
        file.file = entry;
        if (IsBankFileEntry(entry, file.version))
            files.push_back(file);
    }
    std::sort(files.begin(), files.end(), [](const AutoloadFile& a, const AutoloadFile& b) {
        return a.file.getFileName().toStdString() < b.file.getFileName().toStdString();
    });
    return files;
}

// Whether an entry needs nothing more: its digest, or a file too large to
// read (an entry of the earlier form gets its digest at the next pass).
bool KnownWhole(const AutoloadRecord::Entry& entry)
{
    return !entry.digest.empty() || entry.size > static_cast<std::int64_t>(kMaxBankFileBytes);
}

// Whether a pass that holds the folders has anything to do: a pending
// import to settle, or a file whose base name is no loaded bank and whose
// version the record does not know whole.
bool WorthAPass(IAutoloaderSupport& support, const std::vector<AutoloadFile>& files, AutoloadRecord& record)
{
    if (record.HasPending())
        return true;
    return std::any_of(files.begin(), files.end(), [&](const AutoloadFile& f) {
        if (support.isBankLoaded(BaseName(f.file).c_str()))
            return false;
        const AutoloadRecord::Entry* known =
            record.Find(f.file.getFileName().toStdString(), f.version.size, f.version.modifiedMs());
        return known == nullptr || !KnownWhole(*known);
    });
}
}  // namespace

// ---- the pass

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
    // Imports a cut pass left: its bank is in the tree, or it never went in.
    std::vector<AutoloadRecord::Entry>& entries = record->Entries();
    for (auto it = entries.begin(); it != entries.end();)
    {
        if (it->state != AutoloadRecord::State::pending)
        {
            ++it;
            continue;
        }
        changed = true;
        if (support->isBankLoaded(it->bank.c_str()))
        {
            it->state = AutoloadRecord::State::done;
            ++it;
        }
        else
            it = entries.erase(it);
    }
    for (const AutoloadFile& entry : *files)
    {
        if (support->stopping())
            break;
        Take(entry);
    }
    if (changed && !SaveRecord() && !saveFailureLogged)
        Log(kRecordNotSavedText);
}

void BankAutoLoader::Take(const AutoloadFile& entry)
{
    if (support->isBankLoaded(BaseName(entry.file).c_str()))
        return;
    const std::string name = entry.file.getFileName().toStdString();
    AutoloadRecord::Entry* known = record->Find(name, entry.version.size, entry.version.modifiedMs());
    if (known != nullptr && KnownWhole(*known))
        return;
    std::string bytes;
    vyr::FileVersion read;
    const vyr::WholeRead got =
        vyr::readWholeFile(entry.file.getFullPathName().toRawUTF8(), kMaxBankFileBytes, bytes, read);
    if (got == vyr::WholeRead::tooLarge)
    {
        if (known == nullptr)
        {
            LogFile(entry.file, kTooLargeText);
            record->Add({AutoloadRecord::State::done, read.size, read.modifiedMs(), {}, name, {}});
            changed = true;
        }
        return;
    }
    if (got == vyr::WholeRead::unreadable)
        return;  // tried again by a later pass
    if (got == vyr::WholeRead::changed || read != entry.version)
    {
        LogFile(entry.file, kChangedText);
        return;
    }
    const AutoloadRecord::Entry identity{AutoloadRecord::State::done, read.size, read.modifiedMs(),
                                         vyr::Sha256::of(bytes),      name,      {}};
    if (known != nullptr)
    {
        // An entry of the earlier form, completed.
        known->digest = identity.digest;
        known->modified = identity.modified;
        changed = true;
        return;
    }
    if (record->HoldsContent(identity.size, identity.digest))
    {
        // Bytes imported before under another name or time (moved, copied
        // back): known by this version too from now on.
        record->Add(identity);
        changed = true;
        return;
    }
    Import(entry, bytes, identity, read);
}

void BankAutoLoader::Import(const AutoloadFile& entry, const std::string& bytes, const AutoloadRecord::Entry& identity,
                            const vyr::FileVersion& read)
{
    PluginSpecific* specific = support->getPlugSpecific();
    auto bank = std::make_unique<CBank>(specific);
    {
        std::unique_ptr<CCPFileIO> io(CCPFileIO::GetFileIO(specific));
        if (io->OpenBytes(bytes.data(), static_cast<int>(bytes.size())) != 0 || bank->ReadBankFile(io.get()) != 0)
        {
            // No bank file: it will not read better later, and the record
            // keeps it from here on. Its message is kept until an editor
            // has shown it, in this process or a later one.
            if (!bank->GetMessage().title.empty())
            {
                const AutoloadNotice notice{identity.digest, identity.name, bank->GetMessage().title,
                                            bank->GetMessage().text};
                if (autoloadnotices::Keep(specific, notice) != 0)
                    LogFile(entry.file, kNoticeNotKeptText);
                support->tellUser(notice);
            }
            record->Add(identity);
            changed = true;
            return;
        }
    }
    bank->SetName(support->freeBankName(bank->GetName()).c_str());

    // The record first: from here a cut leaves an import a later pass settles.
    AutoloadRecord::Entry pending = identity;
    pending.state = AutoloadRecord::State::pending;
    pending.bank = bank->GetName();
    record->Add(pending);
    if (!SaveRecord())
    {
        record->Settle(identity.digest, false);
        LogFile(entry.file, kNoRoomForRecordText);
        saveFailureLogged = true;
        return;
    }
    std::string temporary;
    const int written = bank->WriteTemporary(temporary, [this] { return support->stopping(); });
    bool added = false;
    if (written == CBank::kErrImportNotWritten)
        LogFile(entry.file, kBankNotWrittenText);
    else if (written == 0)
    {
        // Still the bytes read: a file written to meanwhile is left for later
        // (read again, as a write within the clock's tick leaves the times).
        std::string again;
        vyr::FileVersion now;
        if (vyr::readWholeFile(entry.file.getFullPathName().toRawUTF8(), kMaxBankFileBytes, again, now)
                != vyr::WholeRead::read
            || now != read || again != bytes)
        {
            treedisk::RemoveFolder(specific, treedisk::Join(specific, treedisk::UserFolder(specific), temporary));
            LogFile(entry.file, kChangedText);
        }
        else if (!(added = support->addBank(std::move(bank), temporary)))
            LogFile(entry.file, kNotPutInPlaceText);
    }
    record->Settle(identity.digest, added);
    changed = true;
    // A record left pending on disk is settled by a later pass either way.
    if (!SaveRecord() && added)
    {
        LogFile(entry.file, kNotRecordedText);
        saveFailureLogged = true;
    }
}

bool BankAutoLoader::SaveRecord()
{
    if (record->Save() != 0)
        return false;
    changed = false;
    return true;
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
    // A first look without the folders: a start that finds nothing to do
    // never takes them.
    {
        AutoloadRecord first(specific);
        if (!first.readable() || !WorthAPass(*this, files, first))
            return;
    }
    if (!holdFolders())
        return;
    // Held: the tree and the record as the last holder left them.
    AutoloadRecord record(specific);
    if (record.readable())
    {
        const int newFiles = static_cast<int>(std::count_if(files.begin(), files.end(), [&](const AutoloadFile& f) {
            return !isBankLoaded(BaseName(f.file).c_str())
                && record.Find(f.file.getFileName().toStdString(), f.version.size, f.version.modifiedMs()) == nullptr;
        }));
        BankAutoLoader loader(this, &files, newFiles, &record);
        loader.run();
    }
    releaseFolders();
}
