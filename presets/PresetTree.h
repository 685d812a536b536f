// The shared preset tree: the in-memory model of the preset folders (banks,
// their sub-banks, their presets) that every plug-in instance of a process
// uses, with the virtual All bank, listeners, edits, the tree cache and
// session markers, and the folder check.
//
// Index space: real banks are 0..n-1; index n designates the All bank, whose
// sub-banks merge the real sub-banks of the same name; a bank index above n
// or negative designates nothing. Sub-banks and presets are numbered from 0
// in list order, which after every edit equals their folder numbers.
//
// Crash safety: no crash, kill or full disk at any file operation hides or
// loses a preset that the edit did not target. The rules, one design for
// every edit:
// - Every file is written to a temporary sibling, synced and renamed over
//   its target (the file layer); the folder is synced after the rename.
// - A new element (bank, sub-bank or preset, with the sub-bank and preset a
//   new bank or sub-bank holds) is written whole into a temporary folder
//   and appears in one rename at the end of its level; a crash before that
//   rename leaves only a hidden temporary. An autoload import's temporary
//   (".autoload-...") is left to the autoload pass, whose record names it.
// - A deleted element leaves its level in one rename to a hidden name and is
//   removed afterwards; a crash after that rename leaves a gap, never a
//   numbered folder without its name file.
// - Renumbering goes through bare numbers ("3"); a rename that fails in its
//   first pass is undone.
// - Building from the folders settles each level first (treedisk::
//   SettleLevel): bare folders are taken back, a numbered folder without a
//   name file is removed only when it holds nothing, otherwise it is adopted
//   under a default name, and gaps are closed. Counting then sees every
//   folder; nothing holding data is deleted.
// - An edit whose file operations fail reports -1 and leaves the model as
//   the folders are: a failed creation is taken back, a failed rename keeps
//   the old name, a failed deletion keeps the element; when that is not
//   possible the tree is read again from the folders. A rename whose old
//   name cannot be written back, or whose renumbering left folders it
//   could not move back, keeps its new name and reports 0: the folders
//   bear it, and the next build puts the level in order.
// - The cache is trusted only when it was written completely in the session
//   that left the clean-exit marker, and the marker vouches for it (its
//   checksum and size, and the number of bank folders it was written from);
//   a cache write that fails removes the cache and writes no marker. The
//   start removes the temporaries that cut writes of the cache, the markers
//   and the autoload record leave.
// - A kill between a name's write and the renumbering that follows, or
//   within it, can leave a level out of name order: the start sorts every
//   level found so and renumbers its folders.
// - The folder check removes only the temporaries named as ours, and never a
//   folder that holds a user's preset.
//
// Several processes (two hosts open at once) may share the data folder, each
// with its own tree. Their edits, the tidy and sweep of a start and the
// cache writes are serialised by one lock on the file "tree.lock" in the
// data folder (vyr::FolderLock, which the system lets go when a holder
// dies). That file also keeps a change stamp: a process renews it right
// before it first changes the folders under the lock, so another process
// learns that the folders changed when the stamp it finds under the lock
// differs from the one it last saw (or wrote). Every edit takes the lock
// (FolderEdit), reads the tree again when the stamp changed (the listeners
// hear of it as of any change) and then acts on the element its caller
// named by the names along its path, not by the indices of the old tree; an
// element that is gone or no longer told apart refuses the edit, which then
// changes nothing. The editor's idle re-read (UpdateSessionTree) follows
// the stamp too. A start that finds the lock held leaves the folders alone:
// it only reads them, and its first edit or re-read reads them again. Work
// of a start that changes the folders (the autoload pass) takes them only
// when they are free at once (TryFolders), and is left for later otherwise.
// A lock file that is a link or no regular file is never used (see
// vyr::FolderLock): the folders are then only read, and every edit refused.
// Temporaries that no live process holds are swept at every start that
// holds the lock, in "save" too.
//
// Lifetime: one tree per process, built and deleted under the plug-in core's
// process-wide start-up lock.
//
// Thread-safety: the tree takes no lock of its own within the process.
// Edits come from the GUI thread, queries from the GUI and audio threads;
// callers keep edits and reads from overlapping. Listeners are called
// synchronously on the editing thread.
#pragma once

#include "CChunk.h"
#include "FileIdentity.h"
#include "TreeDisk.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CBank;
class CCPFileIO;
class CPreset;
class CSubBank;
class PluginSpecific;
class PresetTreeListener;
namespace vyr {
class FolderLock;
}

class PresetTree
{
public:
    /// Builds the tree from the cache when it is trusted, else from the
    /// folders (writing a fresh cache), then the All bank.
    explicit PresetTree(PluginSpecific* specific);
    /// Rewrites the cache from the folders, leaves the clean-exit marker when
    /// exactly one session is counted, frees the banks. Never deletes listeners.
    ~PresetTree();
    PresetTree(const PresetTree&) = delete;
    PresetTree& operator=(const PresetTree&) = delete;

    /// Drops every bank and every listener; called right before deletion.
    void ClearAll();

    // Name queries: pointers into the model, valid until the next edit.
    const char* lectureNomFichier(int bank) const;
    const char* lectureNomBanque(int bank, int subBank) const;
    const char* lectureNomInstrument(int bank, int subBank, int preset) const;
    const char* GetSubBankName(int bank, int subBank) const;
    const char* GetPresetName(int bank, int subBank, int preset) const;

    /// Grows with every change of the tree: each rebuild of the All bank
    /// (which every edit and every re-read makes) and each patch file opened
    /// for writing. Any thread.
    uint64_t GetChangeCount() const { return changeCount.load(std::memory_order_acquire); }

    // Counts.
    int GetNbrFichiers() const;  ///< real banks + the All bank
    int GetNbBank() const;       ///< real banks
    int GetNbrBanque(int bank) const;
    int GetNbrInstrument(int bank, int subBank) const;
    int GetNbPresets(int bank, int subBank) const;

    /// The identity of a real bank's or sub-bank's folder, which stays its
    /// own whatever it is renamed or renumbered to, by this process or
    /// another (unknown for the All bank, or when the folder at the
    /// element's place no longer bears its name). Read the first time it is
    /// asked and kept with the element. Tree lock held.
    vyr::FolderIdentity BankIdentity(int bank) const;
    vyr::FolderIdentity SubBankIdentity(int bank, int subBank) const;

    // Lookups.
    CBank* GetBankAt(int bank) const;
    int SearchBankName(const char* text) const;
    bool IsBankWritable(int bank) const;

    // Building and ordering (the bank-file import uses these directly).
    void AddBank(CBank* bank, bool createFiles);
    /// The name an imported bank gets: `name`, or `name` with the first
    /// counter 0, 1, 2, ... that no real bank bears.
    std::string FreeBankName(const std::string& name) const;
    /// Puts a bank an import wrote into the temporary folder `temporary` of
    /// the user folder (CBank::WriteTemporary) in place as a new bank folder
    /// and into the tree, sorted, and tells the listeners; takes the bank.
    /// False when a real bank bears its name by now or it could not be put
    /// in place: the bank is deleted and the temporary folder removed (left
    /// when `removeOnFailure` is false). The caller holds a FolderEdit.
    bool AddImportedBank(CBank* bank, const std::string& temporary, bool removeOnFailure = true);
    /// Sorts the banks and renumbers their folders; false when the folders
    /// could not be renumbered (the list then keeps the folders' order).
    bool Sort();
    void RefreshBankAll();
    void NotifyBankList();

    // Listeners: appended in order, duplicates allowed, never owned.
    void AddPresetTreeListener(PresetTreeListener* listener);
    void RemovePresetTreeListener(PresetTreeListener* listener);

    // Folders of banks and name files.
    std::string getBankPath(int i) const;
    /// Folder P<i> made whole (treedisk::CreateElement) with its name file
    /// holding the name alone; 0, or the failing code and nothing made.
    int CreateBankFile(const char* text, int i);
    int DeleteBankFile(int i);
    int SetBankFileName(char* text, int i);
    int SetSubBankFileName(char* text, int i, int j);
    int SetPresetFileName(char* text, int i, int j, int k);
    bool SortFiles();
    /// A new file object open on the preset's "Parametres" for writing
    /// (replaced) or reading, or null (also for a negative index or one
    /// beyond the int range); the caller closes and deletes it. Writing
    /// holds the folders like an edit (FolderEdit). Reading after another
    /// process changed the folders gives null unless the folders at those
    /// indices still bear the preset's names: a tree read before that
    /// change never loads another preset's patch under this one's name.
    CCPFileIO* OuvrirFichierMultiPatchEcriture(long i, long j, long k);
    CCPFileIO* OuvrirFichierMultiPatchLecture(long i, long j, long k);
    /// Whether another process changed the folders since this tree last
    /// read or wrote them (their stamp moved): its indices may name other
    /// folders until it reads them again. Tree lock held.
    bool FoldersChangedElsewhere();

    // Edits (GUI thread). Names are in-out: the caller's buffer receives the
    // unique name used and must hold it. Edits of the All bank are refused.
    int CreerRepertoireFichier(char* bankName, char* subBankName, char* presetName);
    int CreerRepertoireBanque(char* subBankName, char* presetName, int bank);
    int CreerRepertoireInstrument(char* presetName, int bank, int subBank);
    int EcritureNomFichier(char* text, int bank);
    int EcritureNomBanque(char* text, int bank, int subBank);
    int EcritureNomInstrument(char* text, int bank, int subBank, int preset);
    int SuprimeRepertoireFichier(int bank);
    int SuprimeRepertoireBanque(int bank, int subBank);
    int SuprimeRepertoireInstrument(int bank, int subBank, int preset);

    // Tree cache and session markers.
    /// Walks the folders and writes the cache from them, adding what it
    /// reads to the tree with `addToTree`. Under the folders' lock (taken
    /// here when free) each level is settled first and the cache written;
    /// while another process holds it the folders are only read.
    int BuildTreeFile(bool addToTree);
    int BuildTreeCache();
    int BuildTreeCache(CCPFileIO* file);
    int GetNbSessions();
    void CheckSessionFileLaunch();
    void CheckSessionFileQuit();
    int CreateMSF(int j);
    bool IsMSFExisting(int j);
    /// Re-reads the tree when another session left this session's change
    /// marker, or when another process changed the folders (the stamp);
    /// never waits for the lock (GUI thread, editor idle); always 0.
    int UpdateSessionTree();

    /// Another process's change of the folders followed with the folders
    /// read apart, so that the caller's lock is held only for a moment:
    /// LookAgain (lock held) answers whether the stamp says the folders
    /// changed (markers: the session-marker re-read applies, left to
    /// UpdateSessionTree); ReadApart (without the lock: it touches nothing of
    /// the tree) reads the folders' names under a folder lock of its own,
    /// which this process's edits meanwhile wait for as for another
    /// process's; TakeReread (lock held) takes the result: nothing but the
    /// stamp (and the folders' identities, looked at again) when the folders
    /// bear the tree's names and counts, else the banks read, with the All
    /// bank rebuilt and every listener told; dropped when the tree was read
    /// or edited meanwhile.
    struct Reread
    {
        struct SubBank
        {
            std::string name;
            std::vector<std::string> presets;
        };
        struct Bank
        {
            std::string name;
            bool factory = false;
            std::vector<SubBank> subBanks;
        };
        std::vector<Bank> banks;
        uint64_t stamp = 0;        ///< the stamp the folders bore while read
        uint64_t changeCount = 0;  ///< the tree's when LookAgain answered
    };
    enum class Look
    {
        none,
        markers,
        read,
    };
    Look LookAgain(Reread& reread);
    enum class ReadApartResult
    {
        read,
        busy,    ///< another holder has the folders: the next look reads
        failed,  ///< a name file could not be read
    };
    ReadApartResult ReadApart(Reread& reread) const;
    /// At the process's end: no more reads apart; one under way gives up
    /// before its next file (busy), so that a stalled disk keeps no thread
    /// reading once the process has let its instances go. Any thread.
    void EndReadsApart() { readsApartEnded.store(true, std::memory_order_release); }
    enum class Taken
    {
        unchanged,
        taken,
        dropped,
    };
    Taken TakeReread(const Reread& reread);

    int GetSessionNumber() const { return sessionNumber; }
    /// The text of the clean-exit marker that vouches for a cache of these
    /// bytes over a user folder holding `bankFolders` numbered bank folders:
    /// the cache's CRC-32 (eight hex digits), its size and that count.
    static std::string SessionMarkerFor(const std::string& cacheBytes, int bankFolders);

    /// Holds the data folder for one edit of this process: takes the
    /// folders' lock (waiting a while for another process's edit to end),
    /// reads the tree again when another process changed the folders since
    /// this one last read or changed them, and then finds the element the
    /// caller named at (bank, subBank, preset) again by the names along its
    /// path, writing its new indices back (levels not named are null). With
    /// `changes`, the stamp is renewed before anything changes. ok() is
    /// false, with LastRefusal() telling why, when the lock stayed taken or
    /// the element is gone or no longer told apart: nothing may be changed
    /// then. Inside another FolderEdit of this process (the plug-in's save
    /// and the tree edits it makes) it neither waits nor reads again.
    class FolderEdit
    {
    public:
        explicit FolderEdit(PresetTree& tree, int* bank = nullptr, int* subBank = nullptr, int* preset = nullptr,
                            bool changes = true);
        ~FolderEdit();
        FolderEdit(const FolderEdit&) = delete;
        FolderEdit& operator=(const FolderEdit&) = delete;
        bool ok() const { return ok_; }

    private:
        PresetTree& tree_;
        bool held_ = false;
        bool ok_ = false;
    };
    /// How long an edit waits for another process's edit to end.
    static constexpr std::chrono::milliseconds kEditWait{10000};

    /// How a try for the data folder ended.
    enum class FolderTry
    {
        held,      ///< this process holds the folders until LeaveFolders
        busy,      ///< another process holds them
        unusable,  ///< the lock file cannot be made or is refused (see the log)
    };
    /// Holds the data folder for work of a start that must never wait (the
    /// autoload pass): takes the folders' lock only when it is free now and
    /// then, like an edit, reads the tree again when another process changed
    /// the folders since this one last read or changed them. Nothing is held
    /// unless the answer is `held`; each `held` is ended by one LeaveFolders.
    FolderTry TryFolders();
    void LeaveFolders();
    /// Waits, for up to `wait`, until this process holds the folders'
    /// lock, taking `lock` (its caller's lock over the tree) only for each
    /// try: a thread that waits for another process's edit keeps none of
    /// this process's readers of the tree waiting, and the tree stays as its
    /// caller saw it (re-reads wait for the edit). Returns with `lock` held,
    /// true when the folders are held. Until EndFolderWait (under `lock`),
    /// the FolderEdits of this process wait no more: they hold the folders
    /// with it, or are refused at once when the wait ran out.
    bool BeginFolderWait(std::unique_lock<std::recursive_mutex>& lock, std::chrono::milliseconds wait = kEditWait);
    void EndFolderWait(bool held);
    /// BeginFolderWait calls not ended; any thread (tests).
    int FolderWaits() const { return folderWaits.load(std::memory_order_relaxed); }
    /// Why the last edit was refused (also written to JUCE's log); empty
    /// when the last FolderEdit was not.
    const std::string& LastRefusal() const { return refusal; }

    /// An element as its user named it: the indices and the names along its
    /// path.
    struct ElementPath
    {
        int levels = 0;  ///< 0 none, 1 bank, 2 sub-bank, 3 preset
        int index[3] = {-1, -1, -1};
        bool all = false;     ///< the bank is the All bank
        bool exists = false;  ///< the element was in the tree
        std::string name[3];  ///< bank, sub-bank, preset
    };
    /// The indices of the element the path names in the tree now: the same
    /// ones when they still bear its names, else the only element that
    /// does. False when none or several do.
    bool Locate(const ElementPath& path, int& bank, int& subBank, int& preset) const;

    /// Called with the tree as it still is right before UpdateSessionTree
    /// reads it again because another process or session changed the
    /// folders, so that a caller may keep what its user was shown; null:
    /// nothing. Set and called under the caller's tree lock.
    void SetBeforeReread(void (*hook)(const PresetTree& tree)) { beforeReread = hook; }

    /// Called when the folders were read again (another process's change
    /// taken in), with the tree already as it is now and before its change
    /// count moves to `count` and the listeners are told, so that what
    /// follows the tree by its count (the presets in memory) is ready for it
    /// first; null: nothing. Set with the tree, before anything reads it
    /// again; called under the caller's tree lock.
    void SetBeforeCounted(void (*hook)(const PresetTree& tree, uint64_t count)) { beforeCounted = hook; }

    // Folder check and repair of the user folder (start-up thread). Skipped,
    // like while another process holds the folders, while this process's
    // autoload pass holds them (TryFolders): its import writes a temporary
    // folder there between the tree lock's short steps.
    int CheckRootDir();
    int CheckBankDir(int i);
    int CheckSubBankDir(int i, int j);
    int CheckPresetDir(int i, int j, int k);

private:
    /// The folders' lock for the life of a scope: taken at once or within
    /// `wait` (see FolderLock::acquire); released on every way out.
    class FolderHold
    {
    public:
        FolderHold(PresetTree& tree, std::chrono::milliseconds wait);
        ~FolderHold();
        FolderHold(const FolderHold&) = delete;
        FolderHold& operator=(const FolderHold&) = delete;
        bool held() const { return held_; }
        /// The outermost hold of this process.
        bool outermost() const;

    private:
        PresetTree& tree_;
        bool held_;
    };
    ElementPath PathOf(int levels, int bank, int subBank, int preset) const;
    /// Whether the element at these indices bears the path's names.
    bool Bears(const ElementPath& path, int bank, int subBank, int preset) const;
    /// Before this process first changes the folders under the lock: a new
    /// stamp for the others. False when the change could not be told.
    bool NoteChanging();
    /// Under the outermost hold: reads the tree again when the stamp is not
    /// the one this process last saw. True when it did.
    bool FollowOtherProcesses();
    /// Builds the banks again from the folders, rebuilds the All bank and
    /// tells every listener of every level; the old banks go afterwards.
    void ReadFoldersAgain();
    /// A rename whose renumbering failed and could not be undone keeps its
    /// new name: the tree is read again from the folders; 0.
    int KeepNewName();
    /// After the banks were read again: rebuilds the All bank, calls the
    /// hook before the count moves, counts the change, tells every listener
    /// of every level, then deletes the banks read before.
    void TellBanksReadAgain(std::vector<CBank*>& previous);
    /// Records why an edit is refused and writes it to JUCE's log.
    void Refuse(const std::string& why);

    CBank* RealBankAt(int bank) const;
    /// Whether another process may have changed the folders since this
    /// tree read them (the stamp differs, or is not known).
    bool foldersMayHaveMoved() const;
    CCPFileIO* OpenPatchFile(long i, long j, long k, const char* mode);
    /// Whether the name files of bank i, sub-bank j and preset k on disk
    /// hold the names the tree gives them.
    bool FoldersBearNames(int i, int j, int k);
    void NotifySubBankList();
    void NotifyPresetList();
    void MarkOtherSessions();
    /// Removes the temporaries that cut writes of the cache, the markers, the
    /// preferences and the autoload record left in the data folder (only
    /// names those writes make), except one a writer holds now.
    void SweepCacheTemporaries();
    /// Numbered bank folders ("P<n>") in the user folder.
    int CountBankFolders();
    /// Whether the clean-exit marker's text vouches for the cache on disk.
    bool MarkerVouchesForCache(const std::string& marker);
    /// Sorts every level found out of order (a renumbering cut by a crash
    /// leaves one so) and renumbers its folders; true when one was sorted.
    bool RestoreOrder();
    void DeleteBanks(std::vector<CBank*>& list);
    int DeleteBank(int bank);
    int DeleteSubBank(int bank, int subBank);
    int DeletePreset(int bank, int subBank, int preset);

    /// treedisk::SettleLevel while tidying; the other processes are told
    /// before it changes anything.
    void SettleLevel(const std::string& parent, const char* prefix, const char* nameFile,
                     const std::string& defaultName, const char* companionFile = nullptr);
    int BuildBankCacheFile(int i, bool addToTree);
    int BuildSubBankCacheFile(CBank* bank, const std::string& bankPath, int j, bool addToTree);
    int BuildPresetCacheFile(CSubBank* subBank, const std::string& bankPath, int j, int k, bool addToTree);
    int BuildBankCache();
    int BuildSubBankCache(CBank* bank);
    int BuildPresetCache(CSubBank* subBank);
    void WriteRecord(const char* tag, const char* data, int size);
    void WriteNumberRecord(const char* tag, int value);
    int ReadRecord(const char* tag);
    int ReadCount(const char* tag, int& count);
    void FillSubBankAll();
    /// Builds the All bank again from the real banks, without counting a
    /// change.
    void RefillBankAll();

    /// Takes back bare folders, removes the folders of `parent` that are not
    /// numbered with `prefix`, renames the numbered ones to 0..count-1 in
    /// the order of their numbers; returns that count.
    int TidyCheckedLevel(const std::string& parent, const char* prefix, const char* nameFile);
    /// The check of a bank or sub-bank folder: only its name file stays
    /// (written with `defaultName` when none is left), a first child folder
    /// is made when it has none, its child folders are tidied. True when
    /// numbered child folders remain.
    bool CheckNamedFolder(const std::string& folder, const char* nameFile, const std::string& defaultName,
                          const char* childPrefix, const char* childNameFile);

    std::vector<CBank*> banks;
    std::vector<PresetTreeListener*> listeners;
    CBank* bankAll;
    int sessionNumber = 1;
    char cacheStamp[4] = {'0', '0', '0', '0'};
    char nameBuffer[treedisk::kNameBufferSize] = {};
    treedisk::NameTable fileNames;
    CChunk chunk;
    bool rebuildCache = false;
    bool cacheWritten = false;      ///< the last cache write completed
    bool cacheWriteFailed = false;  ///< a record of the cache being written failed
    bool updating = false;
    void (*beforeReread)(const PresetTree& tree) = nullptr;
    void (*beforeCounted)(const PresetTree& tree, uint64_t count) = nullptr;
    bool tidying = false;  ///< the folders are walked under the lock: settled, and the cache written
    PluginSpecific* specific;
    std::atomic<uint64_t> changeCount{0};
    std::unique_ptr<vyr::FolderLock> folderLock;
    uint64_t seenStamp = 0;           ///< the stamp as this process last saw or wrote it; 0 unknown
    std::atomic<int> folderWaits{0};  ///< BeginFolderWait calls not ended
    std::atomic<bool> readsApartEnded{false};
    int folderEdits = 0;  ///< FolderEdits alive
    std::string refusal;
};
