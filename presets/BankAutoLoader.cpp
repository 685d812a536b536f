// The autoload pass of the preset store.
//
// Bank files in the autoload folder come from anyone who can write there:
// only regular files are taken (a FIFO named like a bank file would block
// the plug-in's construction), and the same bytes are imported once: the
// record holds the identity of every file version the pass was done with
// (imported, or found to be no bank file): its name, size and time, which
// a later pass compares without reading the file, and the digest of the
// bytes read, which tells a file moved or copied back from a new one. Each
// imported bank also keeps that digest in its folder (its source mark), so
// that a record damaged or rewritten by another program, which is set
// aside and made again, never brings a bank in the folders in twice.
//
// A file is read whole, and imported only when it stayed the version the
// first look saw for the whole pass: one still being copied, or replaced
// meanwhile, is left for a later pass. The import goes in this order, so
// that a kill, a close or a full disk at any step never leaves a bank
// without its record nor a record without its bank: the bank is read and
// named, its temporary folder made, the record written with the import
// "pending" in that folder, the bank and its mark written into the folder,
// put in place in one rename, and the record marks it done. A later pass
// finds a pending import's folder still there (then it was cut: the folder
// is removed once the record no longer names it) or gone (then it was put
// in place, whatever other processes did with the bank since). A bank the
// disk has no room for is told (log and box, naming the full disk); what
// was written of it goes before the record is written, its emptied folder
// staying as the trace until then, so the disk holds what it held; the file
// is left for a later pass. The last instance's close leaves its import as
// a kill does.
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
#include "TemporaryFiles.h"
#include "TreeDisk.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <filesystem>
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
/// The same when the data folder's disk has (next to) no room left.
const char* const kBankNotWrittenFullText =
    "was not imported: the data folder's disk is full. Nothing of the bank was kept; a later start with room "
    "imports it.";
const char* const kNotPutInPlaceText =
    "was not imported: its bank could not be added to the presets. A later start imports it.";
const char* const kNotRecordedText =
    "was imported, but the autoload record could not be written (is the disk full?); a later start records it.";
const char* const kNoticeNotKeptText =
    "is no bank file, and its message could not be kept in the data folder for a later start (is the disk full?).";
const char* const kNoticeNotKeptFullText =
    "is no bank file, and its message could not be kept in the data folder for a later start: the data folder's "
    "disk is full.";
/// The bound of the kept notices, not the disk, kept a message out.
std::string AtBoundText()
{
    return "the data folder keeps " + std::to_string(autoloadnotices::kMaxNotices)
        + " such messages at most, and that many wait to be shown.";
}
const char* const kRecordNotSavedText =
    "The autoload record could not be written into the data folder (is the disk full?); a later start writes it.";
const char* const kNoRoomText = "was not imported: the presets hold the most banks they can.";
const char* const kNoRoomTitle = "Import failed";
/// A step that held the data folder this long lets it go for kTurn before
/// the next, longer than another process's edit pauses between its tries
/// (50 ms at most), so that the edit gets its turn.
constexpr auto kLongHold = std::chrono::milliseconds(200);
constexpr auto kTurn = std::chrono::milliseconds(60);
/// A bank's source mark is read only up to this.
constexpr std::size_t kMaxMarkBytes = 256;
/// Files a no-room message names at most; the rest are counted.
constexpr std::size_t kMostNamedFiles = 10;
const char* const kDamagedTitle = "Autoload record";
const char* const kImportFailedTitle = "Import failed";

void Log(const std::string& text)
{
    juce::Logger::writeToLog(juce::String::fromUTF8(text.c_str()));
}

void LogFile(const juce::File& file, const char* what)
{
    Log("The bank file \"" + file.getFileName().toStdString() + "\" " + what);
}

std::string DataPath(PluginSpecific* specific, const std::string& path)
{
    return treedisk::AbsolutePath(specific, path);
}

// A record the system would not read now: without it no file's import can
// be decided, so the pass imports nothing and leaves it for a later one.
void LogUnreadableRecord(PluginSpecific* specific, const AutoloadRecord& record)
{
    Log("The autoload record \"" + DataPath(specific, AutoloadRecord::kFileName) + "\" could not be read ("
        + std::strerror(record.readError()) + "); no bank file was imported, a later start tries again.");
}

const char* NoticeNotKeptText(PluginSpecific* specific)
{
    const juce::File notices(juce::String::fromUTF8(DataPath(specific, autoloadnotices::kFolderName).c_str()));
    return vyr::diskNearlyFull(notices.isDirectory() ? notices : notices.getParentDirectory()) ? kNoticeNotKeptFullText
                                                                                               : kNoticeNotKeptText;
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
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
        {
            file.earlierTime = entry.getLastModificationTime().toMilliseconds();
            files.push_back(file);
        }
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

int CountBanks(PluginSpecific* specific)
{
    return treedisk::CountElements(specific, treedisk::UserFolder(specific), CCPFileIO::FICHIER_STRING,
                                   CCPFileIO::PRESET_NAME);
}

// Whether a pass that holds the folders has anything to do: a damaged
// record to set aside, a pending import to settle, a record of an earlier
// form to write again, or a file whose base name is no loaded bank and
// whose version the record does not know whole, or did not find room for
// while the presets have room now.
bool WorthAPass(IAutoloaderSupport& support, const std::vector<AutoloadFile>& files, AutoloadRecord& record)
{
    if (record.damaged() || record.HasPending())
        return true;
    const bool earlierForm =
        record.form() == AutoloadRecord::Form::previous || record.form() == AutoloadRecord::Form::earlier;
    if (earlierForm && !files.empty())
        return true;
    int room = -1;  // 1: the presets have room; counted once, when asked
    return std::any_of(files.begin(), files.end(), [&](const AutoloadFile& f) {
        if (support.isBankLoaded(BaseName(f.file).c_str()))
            return false;
        const AutoloadRecord::Entry* known =
            record.Find(f.file.getFileName().toStdString(), f.version.size, f.version.modifiedMs());
        if (known != nullptr && known->state == AutoloadRecord::State::noRoom)
        {
            if (room < 0)
                room = CountBanks(support.getPlugSpecific()) < treedisk::kMaxTreeCount ? 1 : 0;
            return room == 1 || !known->told;  // recorded by a pass that ended before telling
        }
        return known == nullptr || !KnownWhole(*known);
    });
}
}  // namespace

// ---- the pass

BankAutoLoader::~BankAutoLoader() = default;

BankAutoLoader::BankAutoLoader(IAutoloaderSupport* support_, const std::vector<AutoloadFile>* files_, int newFiles_,
                               AutoloadRecord* record_)
    : juce::Thread("autoload")
    , support(support_)
    , files(files_)
    , newFiles(newFiles_)
    , record(record_)
{
    for (const AutoloadFile& f : *files)
        present.push_back({f.file.getFileName().toStdString(), f.version.size, f.version.modifiedMs(), f.earlierTime});
}

void BankAutoLoader::run()
{
    if (record->damaged())
        SetAsideDamaged();
    else if (record->form() != AutoloadRecord::Form::present && record->form() != AutoloadRecord::Form::none)
        changed = true;  // written again in this build's form, which the earlier builds read as well
    SettlePending();
    for (const AutoloadFile& entry : *files)
    {
        if (support->stopping())
            break;
        if (readInStep >= std::max<int>(kStepFiles, static_cast<int>(record->Entries().size() / 4)) && !NextStep())
        {
            TellCounts();
            return;  // the rest, and telling of its steps' files, is left for a later pass
        }
        Take(entry);
    }
    TellNoRoom();
    if (changed && !SaveRecord() && !saveFailureLogged)
        Log(kRecordNotSavedText);
    TellCounts();
}

void BankAutoLoader::TellCounts()
{
    for (const auto& [group, count] : counts)
        support->tellUser(count);  // its files were logged one by one
    counts.clear();
}

void BankAutoLoader::SetAsideDamaged()
{
    PluginSpecific* specific = support->getPlugSpecific();
    const std::string path = DataPath(specific, AutoloadRecord::kFileName);
    const bool setAside = record->SetAside() == 0;
    const std::string text = "The autoload record \"" + path + "\" could not be read. "
        + (setAside ? "It was set aside as \"" + DataPath(specific, AutoloadRecord::kSetAsideName) + "\" and made again"
                    : std::string("It could not be set aside; a new one is made"))
        + " from what it still held and the banks of the presets, so that no bank this version imported comes in "
          "twice; a bank file whose bank was deleted may be imported again.";
    Log(text);
    Tell(nullptr, kDamagedTitle, text);
    changed = true;
}

void BankAutoLoader::SettlePending()
{
    PluginSpecific* specific = support->getPlugSpecific();
    const std::string userFolder = treedisk::UserFolder(specific);
    std::vector<std::string> cut;  // folders of imports that did not happen
    std::vector<AutoloadRecord::Entry>& entries = record->Entries();
    for (auto it = entries.begin(); it != entries.end();)
    {
        if (it->state != AutoloadRecord::State::pending)
        {
            ++it;
            continue;
        }
        changed = true;
        bool imported = false;
        if (!it->folder.empty())
        {
            // The import's own trace: its folder is renamed into place whole.
            imported = !Exists(DataPath(specific, treedisk::Join(specific, userFolder, it->folder)));
            if (!imported)
                cut.push_back(it->folder);
        }
        else
            imported = support->isBankLoaded(it->bank.c_str());  // an earlier build's import
        if (imported)
        {
            it->state = AutoloadRecord::State::done;
            it->folder.clear();
            ++it;
        }
        else
            it = entries.erase(it);
    }
    // Folders of imports cut before their record named them.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(DataPath(specific, userFolder), ec), end; !ec && it != end;
         it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        if (treedisk::IsAutoloadFolder(name.c_str()) && std::find(cut.begin(), cut.end(), name) == cut.end())
            cut.push_back(name);
    }
    // Their content goes first, so a full disk has the room back for the
    // record, while their names still tell a later pass they were cut (a
    // link named like one is no copy of ours: nothing goes through it); the
    // folders go once the record no longer names them.
    for (const std::string& folder : cut)
        treedisk::EmptyFolder(specific, treedisk::Join(specific, userFolder, folder));
    if (cut.empty() || (changed && !SaveRecord()))
        return;
    for (const std::string& folder : cut)
        treedisk::RemoveFolder(specific, treedisk::Join(specific, userFolder, folder));
}

void BankAutoLoader::Take(const AutoloadFile& entry)
{
    if (support->isBankLoaded(BaseName(entry.file).c_str()))
        return;
    const std::string name = entry.file.getFileName().toStdString();
    AutoloadRecord::Entry* known = record->Find(name, entry.version.size, entry.version.modifiedMs());
    if (known != nullptr && known->state == AutoloadRecord::State::noRoom)
    {
        if (TreeFull())
        {
            // Told by this pass when a pass that recorded it ended first.
            if (!known->told)
                noRoomFor.push_back(name);
            return;
        }
        // Room now: taken as a new file.
        std::vector<AutoloadRecord::Entry>& entries = record->Entries();
        entries.erase(entries.begin() + (known - entries.data()));
        known = nullptr;
        changed = true;
    }
    if (known != nullptr && KnownWhole(*known))
        return;
    ++readInStep;
    std::string bytes;
    vyr::FileVersion read;
    const vyr::WholeRead got =
        vyr::readWholeFile(entry.file.getFullPathName().toRawUTF8(), kMaxBankFileBytes, bytes, read);
    if (got == vyr::WholeRead::tooLarge)
    {
        if (known == nullptr)
        {
            LogFile(entry.file, kTooLargeText);
            record->Add({AutoloadRecord::State::done, read.size, read.modifiedMs(), {}, name, {}, {}, true});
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
    AutoloadRecord::Entry identity{
        AutoloadRecord::State::done, read.size, read.modifiedMs(), vyr::Sha256::of(bytes), name, {}, {}, true};
    if (known != nullptr)
    {
        // An entry of the earlier form, completed.
        known->digest = identity.digest;
        known->modified = identity.modified;
        changed = true;
        return;
    }
    if (record->HoldsContent(identity.size, identity.digest) || Marked(identity.size, identity.digest))
    {
        // Bytes imported before under another name or time (moved, copied
        // back), or a bank of the folders came from them: known by this
        // version too from now on.
        record->Add(identity);
        changed = true;
        return;
    }
    if (TreeFull())
    {
        // Looked at again only once the presets have room.
        identity.state = AutoloadRecord::State::noRoom;
        identity.told = false;  // told at the pass's end
        LogFile(entry.file, kNoRoomText);
        noRoomFor.push_back(name);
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
                if (keeper == nullptr)
                    keeper = std::make_unique<autoloadnotices::Keeper>(specific);
                const int kept = keeper->Keep(notice);
                if (kept == autoloadnotices::kAtBound)
                {
                    // Only the log names it; the boxes count it (the keeper's counts).
                    LogFile(entry.file,
                            ("is no bank file (" + notice.title + ": " + notice.text
                             + "), and its message was not kept for a later start: " + AtBoundText())
                                .c_str());
                }
                else
                {
                    if (kept != 0)
                        LogFile(entry.file, NoticeNotKeptText(specific));
                    support->tellUser(notice);
                }
            }
            record->Add(identity);
            changed = true;
            return;
        }
    }
    bank->SetName(support->freeBankName(bank->GetName()).c_str());

    const std::string userFolder = treedisk::UserFolder(specific);
    const std::string temporary = treedisk::MakeTemporaryFolder(specific, userFolder, treedisk::kAutoloadStem);
    if (temporary.empty())
    {
        TellNotWritten(entry.file, userFolder);
        return;
    }
    const std::string folder = treedisk::Join(specific, userFolder, temporary);
    // The record first: from here a cut leaves an import a later pass settles.
    AutoloadRecord::Entry pending = identity;
    pending.state = AutoloadRecord::State::pending;
    pending.bank = bank->GetName();
    pending.folder = temporary;
    record->Add(pending);
    if (!SaveRecord())
    {
        record->Settle(identity.digest, false);
        treedisk::RemoveFolder(specific, folder);
        LogFile(entry.file, kNoRoomForRecordText);
        saveFailureLogged = true;
        return;
    }
    const int written = bank->WriteInto(temporary, [this] { return support->stopping(); });
    if (written == CBank::kErrImportStopped)
        return;  // the process ends: the next start's pass removes what was written
    const std::string mark = std::to_string(identity.size) + " " + identity.digest + "\n";
    bool added = false;
    if (written != 0
        || treedisk::WriteFile(specific, treedisk::Join(specific, folder, treedisk::kAutoloadSourceFile), "wb",
                               mark.data(), static_cast<int>(mark.size()))
            != 0)
        TellNotWritten(entry.file, folder);
    else
    {
        // Still the bytes read: a file written to meanwhile is left for later
        // (read again, as a write within the clock's tick leaves the times).
        std::string again;
        vyr::FileVersion now;
        if (vyr::readWholeFile(entry.file.getFullPathName().toRawUTF8(), kMaxBankFileBytes, again, now)
                != vyr::WholeRead::read
            || now != read || again != bytes)
            LogFile(entry.file, kChangedText);
        else if (!(added = support->addBank(std::move(bank), temporary)))
            LogFile(entry.file, kNotPutInPlaceText);
    }
    record->Settle(identity.digest, added);
    changed = true;
    if (added)
    {
        if (banks >= 0)
            ++banks;
        marks.insert(mark);
    }
    // A record left pending on disk is settled by a later pass either way;
    // the folder of an import that did not happen goes once the record no
    // longer names it.
    if (!added)
        treedisk::EmptyFolder(specific, folder);  // the room back first: the record may need it
    if (SaveRecord())
    {
        if (!added)
            treedisk::RemoveFolder(specific, folder);
    }
    else if (added)
    {
        LogFile(entry.file, kNotRecordedText);
        saveFailureLogged = true;
    }
}

void BankAutoLoader::TellNotWritten(const juce::File& file, const std::string& folder)
{
    // Whether the disk is full is asked before the cut copy gives its room back.
    const bool full =
        vyr::diskNearlyFull(juce::File(juce::String::fromUTF8(DataPath(support->getPlugSpecific(), folder).c_str())));
    const char* const text = full ? kBankNotWrittenFullText : kBankNotWrittenText;
    LogFile(file, text);
    AutoloadNotice notice{
        {}, file.getFileName().toStdString(), kImportFailedTitle, std::string("The bank file ") + text};
    notice.logged = true;
    support->tellUser(notice);
}

bool BankAutoLoader::Marked(std::int64_t size, const std::string& digest)
{
    if (!marksRead)
    {
        marksRead = true;
        PluginSpecific* specific = support->getPlugSpecific();
        const int count = CountBanks(specific);
        for (int i = 0; i < count; ++i)
        {
            std::string text;
            vyr::FileVersion version;
            const std::string path = DataPath(
                specific, treedisk::Join(specific, treedisk::BankPath(specific, i), treedisk::kAutoloadSourceFile));
            if (vyr::readWholeFile(path.c_str(), kMaxMarkBytes, text, version) == vyr::WholeRead::read)
                marks.insert(text);
        }
    }
    return marks.count(std::to_string(size) + " " + digest + "\n") > 0;
}

bool BankAutoLoader::TreeFull()
{
    if (banks < 0)
        banks = CountBanks(support->getPlugSpecific());
    return banks >= treedisk::kMaxTreeCount;
}

void BankAutoLoader::Tell(AutoloadRecord::Entry* entry, const std::string& title, const std::string& text)
{
    // A message about no one file: shown by this process only.
    support->tellUser(AutoloadNotice{{}, {}, title, text});
    if (entry != nullptr)
        entry->told = true;
}

void BankAutoLoader::TellNoRoom()
{
    if (noRoomFor.empty())
        return;
    std::string names;
    for (std::size_t n = 0; n < noRoomFor.size() && n < kMostNamedFiles; ++n)
        names += (n == 0 ? "\"" : ", \"") + noRoomFor[n] + "\"";
    if (noRoomFor.size() > kMostNamedFiles)
        names += " and " + std::to_string(noRoomFor.size() - kMostNamedFiles) + " more";
    const std::string text = "The presets hold " + std::to_string(treedisk::kMaxTreeCount)
        + " banks, the most they can: the bank files " + names
        + " of the autoload folder were not imported. Once banks are deleted, a later start imports them.";
    // One message for them all, kept (by its text) until an editor showed
    // it, as a start that only scans the plug-in never shows it.
    const AutoloadNotice notice{vyr::Sha256::of(text), noRoomFor.front(), kNoRoomTitle, text};
    if (keeper == nullptr)
        keeper = std::make_unique<autoloadnotices::Keeper>(support->getPlugSpecific());
    const int kept = keeper->Keep(notice);
    if (kept == autoloadnotices::kAtBound)
        Log(std::string(kNoRoomTitle) + ": the message was not kept for a later start: " + AtBoundText());
    else if (kept != 0 || !keeper->Flush().empty())
        Log(std::string(kNoRoomTitle) + ": the message could not be kept in the data folder for a later start.");
    support->tellUser(notice);
    for (AutoloadRecord::Entry& entry : record->Entries())
        if (entry.state == AutoloadRecord::State::noRoom && !entry.told)
        {
            entry.told = true;
            changed = true;
        }
}

bool BankAutoLoader::SaveRecord()
{
    // A file the record marks done keeps its notice across a crash.
    FlushNotices();
    if (record->Save(present) != 0)
        return false;
    changed = false;
    return true;
}

void BankAutoLoader::FlushNotices()
{
    if (keeper == nullptr)
        return;
    for (const std::string& file : keeper->Flush())
        Log("The bank file \"" + file + "\" " + NoticeNotKeptText(support->getPlugSpecific()));
    // A step's count holds the earlier steps' (its file replaces theirs):
    // the last one is told, at the pass's end.
    for (const AutoloadNotice& count : keeper->Counted())
        counts[{count.title, count.text}] = count;
}

bool BankAutoLoader::NextStep()
{
    readInStep = 0;
    if (changed && !SaveRecord())
    {
        // Nothing more could be recorded: the rest waits for a later pass.
        if (!saveFailureLogged)
            Log(kRecordNotSavedText);
        saveFailureLogged = true;
        return false;
    }
    // Other processes' edits may go in between.
    support->releaseFolders();
    if (std::chrono::steady_clock::now() - stepBegan >= kLongHold)
        std::this_thread::sleep_for(kTurn);
    holding = support->holdFolders();
    stepBegan = std::chrono::steady_clock::now();
    if (!holding)
        return false;
    AutoloadRecord again(support->getPlugSpecific());
    const bool none = again.form() == AutoloadRecord::Form::none && record->Entries().empty();
    if (again.form() != AutoloadRecord::Form::present && !none)
        return false;  // another program changed it: a later pass reads it from the start
    *record = std::move(again);
    banks = -1;
    marksRead = false;
    marks.clear();
    if (record->HasPending())
        SettlePending();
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
        if (first.form() == AutoloadRecord::Form::unreadable)
        {
            LogUnreadableRecord(specific, first);
            return;
        }
        if (!WorthAPass(*this, files, first))
            return;
    }
    if (!holdFolders())
        return;
    // Held: the tree and the record as the last holder left them.
    AutoloadRecord record(specific);
    if (record.form() == AutoloadRecord::Form::unreadable)
    {
        LogUnreadableRecord(specific, record);
        releaseFolders();
        return;
    }
    const int newFiles = static_cast<int>(std::count_if(files.begin(), files.end(), [&](const AutoloadFile& f) {
        return !isBankLoaded(BaseName(f.file).c_str())
            && record.Find(f.file.getFileName().toStdString(), f.version.size, f.version.modifiedMs()) == nullptr;
    }));
    BankAutoLoader loader(this, &files, newFiles, &record);
    loader.run();
    if (loader.Holding())
        releaseFolders();
}
