// Folder and file helpers of the preset tree.
//
// Every path is relative to the data folder and every access goes through a
// fresh file-access object per operation, deleted afterwards. The helpers add
// what the tree needs beyond single file operations: bounded reading of name
// files, the guard that keeps deletions inside the data folder, and the
// completion of a renumbering that was interrupted between its two passes.
//
// Thread-safety: no locks; callers keep edits and reads of the tree from
// overlapping (the tree's own contract).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class PluginSpecific;

namespace treedisk {
/// Most banks, sub-banks or presets counted on one level. Beyond it the
/// preset identifiers of the sound map (bank, sub-bank and preset packed in
/// steps of 1000) would collide.
constexpr int kMaxTreeCount = 999;

/// Size of a name buffer: the longest record datum (512 bytes) and a terminator.
constexpr int kNameBufferSize = 513;

/// Levels of folders below the user folder: bank, sub-bank, preset.
constexpr int kTreeDepth = 3;

/// Called once before a tidy of the folders first changes something (the
/// tree tells the other processes that its folders change); may be empty.
using BeforeChange = std::function<void()>;

/// Entries of a folder listing examined at most, and the size of one entry.
constexpr int kMaxListed = 1024;
constexpr int kListedNameSize = 256;

/// Working table for folder listings: kMaxListed names of kListedNameSize bytes.
class NameTable
{
public:
    NameTable()
        : entries(new char[kMaxListed][kListedNameSize]())
    {}
    char (*data())[kListedNameSize] { return entries.get(); }
    const char* operator[](int n) const { return entries[n]; }

private:
    std::unique_ptr<char[][kListedNameSize]> entries;
};

/// a + separator + b.
std::string Join(const PluginSpecific* specific, const std::string& a, const std::string& b);
/// prefix + n in decimal ("P3").
std::string Numbered(const char* prefix, int n);
/// The user folder ("save").
std::string UserFolder(const PluginSpecific* specific);
/// save/P<i>
std::string BankPath(const PluginSpecific* specific, int i);
/// bankPath/B<j>
std::string SubBankPath(const PluginSpecific* specific, const std::string& bankPath, int j);
/// bankPath/B<j>/I<k>
std::string PresetPath(const PluginSpecific* specific, const std::string& bankPath, int j, int k);

/// The absolute path of a path relative to the data folder.
std::string AbsolutePath(const PluginSpecific* specific, const std::string& path);
/// True when the file opens for reading.
bool CanOpen(const PluginSpecific* specific, const std::string& path);
/// How many element folders parent/prefix0, prefix1, ... in a row hold their
/// name file (the counting of a level of the tree), at most kMaxTreeCount.
/// Once `stop` is set, the count ends before its next file (those counted).
int CountElements(const PluginSpecific* specific, const std::string& parent, const char* prefix, const char* nameFile,
                  const std::atomic<bool>* stop = nullptr);
/// Creates parent/name; the file layer's code.
int MakeFolder(const PluginSpecific* specific, const std::string& parent, const std::string& name);
/// Creates the folder parent/prefix<n> of a new element. Anything but an
/// empty folder already there lies beyond the counted run (a gap in the
/// numbering hides it): it
/// is first renamed to the first number after every numbered folder of the
/// level, so that nothing in it is written over; -21 when that rename fails.
/// Else the file layer's code of the creation.
int MakeElementFolder(const PluginSpecific* specific, const std::string& parent, const char* prefix, int n);
/// Moves a file or folder standing at parent/prefix<n> (anything but an
/// empty folder, which is removed) to the first number after every
/// numbered folder of the level, so that a new element can take the name.
/// 0 when the name is free afterwards, else -21.
int MoveAsideElement(const PluginSpecific* specific, const std::string& parent, const char* prefix, int n);
/// Creates a new folder parent/.<stem>-<number> that did not exist; its
/// name, or an empty text when it could not be made. Counting never sees it
/// and the folder check removes it when it is left behind.
std::string MakeTemporaryFolder(const PluginSpecific* specific, const std::string& parent, const char* stem);
/// One file of a new element: its path inside the element's folder ("B0/
/// NomBanque") and its bytes. Folders on the way are made.
struct ElementFile
{
    std::string path;
    std::string bytes;
};
/// Creates the element parent/prefix<n> whole: its files are written into a
/// temporary folder, which one rename then puts at prefix<n> (anything
/// standing there first moved aside, see MoveAsideElement). On any failure
/// the temporary folder is removed and nothing of the element appears.
/// 0, or the code of the failing step.
int CreateElement(const PluginSpecific* specific, const std::string& parent, const char* prefix, int n,
                  const std::vector<ElementFile>& files);
/// Deletes the element parent/prefix<n>: one rename takes it out of the
/// numbered sequence, then the renamed folder is removed. The link rule of
/// SettleLinkedDeletion applies first. 0 when the element is gone from the
/// sequence (also when the renamed folder could not be removed), else -21.
int RemoveElement(const PluginSpecific* specific, const std::string& parent, const char* prefix, int n);
/// True for the names of the temporaries the tree and the file layer
/// make: ".NAME.part" files and ".import-", ".new-" and ".gone-" folders.
bool IsOwnTemporary(const char* name);
/// The stem of the temporary folders the autoload pass writes a bank into.
/// The sweeps and the folder check leave them alone: the autoload record
/// names the one of an import under way, and the pass settles it.
extern const char* const kAutoloadStem;  // "autoload"
/// True for the name of such a folder (".autoload-...").
bool IsAutoloadFolder(const char* name);
/// The file an autoload import leaves in its bank's folder: the size and
/// digest of the bank file's bytes. It stays with the bank when the bank is
/// renamed or moved to another number, and goes when the bank is deleted.
extern const char* const kAutoloadSourceFile;  // "AutoloadSource"
/// Removes the temporaries named as ours (IsOwnTemporary) in `folder` and in
/// its folders down to `depth` levels, never through a symbolic link. A file
/// another process's writer still holds stays (DeleteTemporary); the folders
/// are made and removed only by tree edits, which the caller keeps out by
/// holding the folders' lock.
void SweepTemporaries(const PluginSpecific* specific, const std::string& folder, int depth);
/// Puts one level in the state counting expects, as the tree is built from
/// the folders: folders left at bare numbers by an interrupted renumbering
/// are taken back; a numbered folder without its name file is removed when
/// it holds nothing (or only temporaries) and otherwise adopted by writing
/// `defaultName` into its name file; then the numbered folders are renamed
/// to 0..count-1 in the order of their numbers, closing gaps. Nothing that
/// holds a user's data is deleted.
/// `companionFile` (the preset level's patch text), when given, is created
/// empty in an adopted folder that lacks it. `beforeChange` runs before the
/// first change.
void SettleLevel(const PluginSpecific* specific, const std::string& parent, const char* prefix, const char* nameFile,
                 const std::string& defaultName, NameTable& names, const char* companionFile = nullptr,
                 const BeforeChange& beforeChange = {});
/// Opens path with `mode` ("w" or "wb"), writes `size` bytes, closes; the
/// open's code when it fails, else the write's code.
int WriteFile(const PluginSpecific* specific, const std::string& path, const char* mode, const void* data, int size);
/// Deletes a file (or an empty folder); the file layer's code.
int DeleteFile(const PluginSpecific* specific, const std::string& path);
/// Deletes a temporary left by a cut write unless its writer still holds
/// it; the file layer's code.
int DeleteTemporary(const PluginSpecific* specific, const std::string& path);
/// Removes a folder with everything in it, never following a symbolic link
/// (a link at `path` goes as a link); the file layer's code.
int RemoveFolder(const PluginSpecific* specific, const std::string& path);
/// Removes what a folder holds and keeps it; a link at `path`, or on the
/// way to it below the data folder's own folders, is left as it is (-21).
/// The file layer's code.
int EmptyFolder(const PluginSpecific* specific, const std::string& path);
/// Renames folder/oldName to folder/newName; the file layer's code.
int RenameEntry(const PluginSpecific* specific, const std::string& folder, const std::string& oldName,
                const std::string& newName);
/// Number of plain files / folders directly inside the folder (0 when missing).
int CountFiles(const PluginSpecific* specific, const std::string& folder);
int CountFolders(const PluginSpecific* specific, const std::string& folder);
/// Lists at most kMaxListed names into the table; returns
/// how many entries of the table are valid (0 when the listing fails).
int ListFiles(const PluginSpecific* specific, const std::string& folder, NameTable& names);
int ListFolders(const PluginSpecific* specific, const std::string& folder, NameTable& names);

/// True when a bank name file holding `text` reads as a factory bank's
/// (ReadNameFile): without the blanks and control bytes at either end, it
/// ends in a blank and the word "FACTORY" (exact case).
bool HasFactoryMark(const std::string& text);
/// Reads a name file: its bytes up to the first NUL byte, line break or the
/// end of the file, without the blanks and control bytes at either end, so
/// that a name with spaces or accents comes back as it was written. With
/// `factory` given (bank name files), a name with the factory mark
/// (HasFactoryMark) loses that word and sets *factory. `name`
/// receives at most kNameBufferSize - 1 bytes and a terminator; a longer
/// name is cut. Returns the open's code, else 0.
int ReadNameFile(const PluginSpecific* specific, const std::string& path, char* name, bool* factory);

/// Where a symbolic link lies on the way to a path below the data folder's
/// own folders: "save" itself, say, may be kept elsewhere through a link,
/// and is taken as it stands.
enum class LinkState
{
    none,      ///< no component of the path is a link
    self,      ///< the last component is a link (the others are not)
    ancestor,  ///< a component before the last is a link
};
LinkState GetLinkState(const PluginSpecific* specific, const std::string& path);
/// Removes the link at path itself, never what it points to; 0 or -21.
int RemoveLink(const PluginSpecific* specific, const std::string& path);
/// The link rule of every deletion of an element folder: when `path` is
/// reached through a link below "save" (the folder lies elsewhere) nothing
/// is touched and `rc` is -21; when `path` itself is a link only the link is
/// removed (RemoveLink's code in `rc`). True when the rule settled the
/// deletion; false when the folder may be deleted normally.
bool SettleLinkedDeletion(const PluginSpecific* specific, const std::string& path, int& rc);

/// True for a numbered folder name of the tree layout: prefix followed by the
/// decimal number without leading zeros ("B12"); stores the number.
bool ParseCanonical(const char* name, const char* prefix, int& number);

/// Renames the folders of one level after its list was reordered. `indices`
/// holds, in the new order, each element's current folder number; every
/// element whose number differs from its position p goes first to the bare
/// name p, then to prefix + p, so no rename meets a folder of the level that
/// still exists. On success every number becomes its position and the
/// result is true. When a rename of the first pass fails, the renames done
/// are undone, the numbers keep their old values and the result is false
/// (the caller puts its list back in the order of the numbers). A failure
/// in the second pass leaves bare folders that the next build takes back.
bool RenumberFolders(const PluginSpecific* specific, const std::string& parent, const char* prefix,
                     const std::vector<int*>& indices);
/// Whether the `count` elements of a level are at prefix0 .. prefix<count-1>
/// (any entry, a link too) and none was left at a bare number (a
/// renumbering cut, or one whose undo failed, leaves a folder there with
/// the level's `nameFile`; another entry at a plain number is none).
bool LevelInPlace(const PluginSpecific* specific, const std::string& parent, const char* prefix, const char* nameFile,
                  int count);

/// Finishes a renumbering interrupted between its passes: every bare-number
/// folder ("3") inside `parent` that holds the level's name file is renamed
/// to prefix + number, or, when that folder exists already, to the first
/// number after every numbered folder; then, when any was found, the
/// numbered folders are renamed to close the gaps, keeping their order.
/// Nothing is deleted. Returns how many bare folders were taken back.
/// `beforeChange` runs before the first rename.
int RecoverBareFolders(const PluginSpecific* specific, const std::string& parent, const char* prefix,
                       const char* nameFile, NameTable& names, const BeforeChange& beforeChange = {});
}  // namespace treedisk
