// One bank of the preset tree in its model and folder role: an ordered list
// of sub-banks, the folder save/P<index> that holds them, and whether the
// bank is a factory bank (read-only) or a user bank.
//
// Thread-safety: no locks; used under the preset tree's contract (edits and
// reads do not overlap).
#pragma once

#include "FileIdentity.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class CCPFileIO;
class CChunk;
class CSubBank;
class PluginSpecific;

class CBank
{
public:
    explicit CBank(PluginSpecific* specific);
    ~CBank();
    CBank(const CBank&) = delete;
    CBank& operator=(const CBank&) = delete;

    void SetName(const char* text);
    const char* GetName() const { return name.c_str(); }
    int GetNbSubBank() const { return static_cast<int>(subBanks.size()); }
    /// The sub-bank, or null out of range.
    CSubBank* GetSubBankAt(int j) const;
    /// Index of the first sub-bank named exactly `text`, else -1.
    int SearchSubBankName(const char* text) const;

    /// Appends a sub-bank as the next index; with createFiles also makes its
    /// folder and name file (best effort).
    void AddSubBank(CSubBank* subBank, std::string bankPath, bool createFiles);
    /// Folder B<j> in the bank folder, made whole (treedisk::CreateElement)
    /// with its name file holding the name alone; 0 or the code of the
    /// failing step, and then nothing was made.
    int CreateSubBankFile(const char* text, std::string bankPath, int j);
    /// Deletes the folder of sub-bank j, then removes and deletes it; -1 out
    /// of range; the deletion's code when the folder stays (the sub-bank
    /// then stays in the list).
    int RemoveSubBankAt(std::string bankPath, int j);
    /// Deletes the folder of sub-bank j (treedisk::RemoveElement); -1 when
    /// there is none, else 0 or -21.
    int DeleteSubBankFile(std::string bankPath, int j);
    /// Empties the list without deleting the sub-banks.
    void RemoveAllSubBank();

    /// Stable sort by name, then renumbering of the sub-bank folders. False
    /// when the folders could not be renumbered: the list is then back in
    /// the order of the folders.
    bool Sort(std::string bankPath);
    bool SortFiles(std::string bankPath);

    /// Banks on disk: the first i whose name file cannot be opened (capped).
    /// Once `stop` is set, the count ends before its next file.
    static int GetNbBank(PluginSpecific* specific, const std::atomic<bool>* stop = nullptr);
    /// Sub-banks on disk: the first j whose name file cannot be opened (capped).
    static int GetNbSubBankFile(PluginSpecific* specific, const std::string& bankPath,
                                const std::atomic<bool>* stop = nullptr);
    // --- Bank files (BankFile.cpp) ---
    /// What an export holds: the whole bank, one sub-bank, one preset.
    enum ExportLevel : int
    {
        kExportBank = 0,
        kExportSubBank = 1,
        kExportPreset = 2,
    };
    /// Most sub-banks, presets of a sub-bank and parameter pairs of a preset
    /// a bank file may announce; a larger count is refused with -5 before
    /// anything is read for it.
    static constexpr int kMaxFileSubBanks = 999;
    static constexpr int kMaxFilePresets = 999;
    static constexpr int kMaxFileParams = 8192;
    /// Longest name an import keeps, so that the unique-name rule can still
    /// append a counter within its 128-byte buffer.
    static constexpr int kMaxImportedName = 120;

    /// Writes the export of folder userFolder/P<bank> at `level` into the
    /// open file: 0; -1 for a missing file object, name or patch file;
    /// SetFile's code; -3 when a write failed; -5 for a preset with more
    /// pairs than a bank file may hold; -6 for a name longer than an import
    /// keeps (kMaxImportedName bytes), with a message that names it
    /// (ErrExportNameMsg). Names are written whole, encoded into one token
    /// of bytes 33..122 ('%' and two hex digits for any other byte and for
    /// '%'). Everything is read before the first byte is written; on any
    /// failure the file is discarded (Discard), so a file being replaced
    /// keeps its old content. GUI thread.
    int ExportBank(CCPFileIO* file, int level, std::string userFolder, int bank, int subBank, int preset);
    /// Reads the open bank file into this fresh bank and writes it as a new
    /// bank folder: 0; the record read error (-2); -1 with the corrupted-file
    /// message (ErrImportMsg) when the second record is not "BANK"; -5 for a
    /// count out of range; kErrImportNotWritten when the folders could not all be written
    /// (nothing is left on disk then). Every name, keyword and value is reduced to its first
    /// token; a name's escapes are then decoded, except those that would end
    /// a name file's name, and it is cut to kMaxImportedName bytes; a bank's
    /// name that would then read as a factory bank's keeps its escapes (cut
    /// the same way). `userFolder` is not used
    /// (the record's user folder is). On success `index` is the number of
    /// the bank folder written.
    int ImportBank(std::string userFolder, CCPFileIO* file);
    /// ImportBank's steps one by one, for a caller that names the bank, or
    /// holds its locks, in between. ReadBankFile reads the open bank file
    /// into this fresh bank (ImportBank's read codes); nothing is written.
    int ReadBankFile(CCPFileIO* file);
    /// Writes the bank, under its name now, into a new temporary folder of
    /// the user folder, whose name goes to `temporary`: 0;
    /// kErrImportNotWritten, or kErrImportStopped when `stopping` answered
    /// true between two presets, and then nothing is left on disk. Counting
    /// never sees the folder, which PutInPlace then puts in place.
    int WriteTemporary(std::string& temporary, const std::function<bool()>& stopping = {});
    /// Writes the bank into the folder `temporary` of the user folder, made
    /// by the caller: 0, kErrImportNotWritten or kErrImportStopped; what was
    /// written stays on disk either way, for the caller to remove.
    int WriteInto(const std::string& temporary, const std::function<bool()>& stopping = {});
    /// Moves the written temporary folder to the first bank number without
    /// a readable name file (the bank's `index` then): 0, or
    /// kErrImportNotWritten with the temporary folder removed (left when
    /// `removeOnFailure` is false).
    int PutInPlace(const std::string& temporary, bool removeOnFailure = true);
    /// ImportBank's code when the new bank's folders could not be written (a
    /// full or read-only disk): a failure that says nothing about the file.
    static constexpr int kErrImportNotWritten = -3;
    /// WriteTemporary's code when it was asked to stop.
    static constexpr int kErrImportStopped = -9;
    /// What an import or export has for its user: a box's title and text.
    /// The bank shows nothing itself (it runs under the tree's locks, maybe
    /// while a plug-in is being made); its caller passes the message on.
    struct Message
    {
        std::string title;
        std::string text;
    };
    /// The message of the last import or export; an empty title when it had
    /// none.
    const Message& GetMessage() const { return message; }
    /// Notes "Import failed" / "Your file seems to be corrupted !".
    void ErrImportMsg();
    /// Notes "Export failed" and which name a bank file cannot carry.
    void ErrExportNameMsg(const std::string& text);
    /// 0 when the element's name file opens for reading, else -1.
    static int IsBankExisting(PluginSpecific* specific, int i);
    static int IsSubBankExisting(PluginSpecific* specific, const std::string& bankPath, int j);
    static int IsPresetExisting(PluginSpecific* specific, const std::string& bankPath, int j, int k);

    /// Factory banks first, then ascending byte order of names.
    static bool CompareBanks(const CBank* a, const CBank* b);
    static bool CompareSubBanks(const CSubBank* a, const CSubBank* b);

private:
    int ReadExport(int level, const std::string& bankPath, int subBank, int preset);
    int ReadExportSubBank(const std::string& bankPath, int j, int level, int preset);
    /// -6 (and the message) when a name read for the export is too long.
    int CheckExportNames();
    int WriteExport(CChunk& chunk, CCPFileIO* file);
    int ReadImport(CChunk& chunk);

public:
    std::vector<CSubBank*> subBanks;
    char stamp[4] = {'0', '0', '0', '0'};
    int index = -1;
    bool writable = true;
    PluginSpecific* specific;
    std::string name = "Bank?";
    /// The folder's identity once read (PresetTree::BankIdentity).
    vyr::FolderIdentity folder;

private:
    Message message;
};
