/*
 * Keeps a numbered folder tree of banks, sub-banks and presets under the user folder consistent on
 * disk: it builds the paths, counts elements by probing their name files, creates and removes
 * elements, sweeps leftover temporaries and repairs levels whose numbering was broken. Every file
 * operation takes a fresh CCPFileIO from NewIO with a path relative to the data folder, while
 * std::filesystem is used on the absolute path only to test existence, emptiness and links.
 * Creation and removal both pass through hidden names (".new-", ".gone-"), so a numbered name
 * shows only finished elements. Renumbering passes through bare numbers, which RecoverBareFolders
 * and SettleLevel turn back into prefixed ones. Deletion, sweeping and level repair check
 * GetLinkState and do not work through a linked folder below the top level.
 */
#include "TreeDisk.h"

#include "CCPFileIO.h"
#include "PluginSpecific.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

#include <unistd.h>

namespace treedisk {
namespace {
// Wraps the object GetFileIO returns in a unique_ptr, so it is deleted when the caller's handle
// goes out of scope; each helper here takes a fresh one per call and keeps none between calls.
std::unique_ptr<CCPFileIO> NewIO(const PluginSpecific* specific)
{
    return std::unique_ptr<CCPFileIO>(CCPFileIO::GetFileIO(const_cast<PluginSpecific*>(specific)));
}

// The file layer's save path; every relative path made absolute in this file is joined onto it,
// while the CCPFileIO calls are given the relative paths.
std::filesystem::path DataFolder(const PluginSpecific* specific)
{
    std::string text;
    NewIO(specific)->GetSavePath(text);
    return std::filesystem::path(text);
}

// An empty text is rejected, so a name made of the prefix alone never parses as a number.
bool AllDigits(const char* text)
{
    if (*text == 0)
        return false;
    for (const char* p = text; *p != 0; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}
}  // namespace

// Joins with the plugin's own separator: with a separator of "/", Join(s, "a", "b") gives "a/b".
std::string Join(const PluginSpecific* specific, const std::string& a, const std::string& b)
{
    return a + specific->pathSeparator + b;
}

// Numbered("x", 3) gives "x3"; ParseCanonical reads such names back.
std::string Numbered(const char* prefix, int n)
{
    return std::string(prefix) + std::to_string(n);
}

std::string UserFolder(const PluginSpecific* specific)
{
    return specific->userFolder;
}

std::string BankPath(const PluginSpecific* specific, int i)
{
    return Join(specific, specific->userFolder, Numbered(CCPFileIO::FICHIER_STRING, i));
}

std::string SubBankPath(const PluginSpecific* specific, const std::string& bankPath, int j)
{
    return Join(specific, bankPath, Numbered(CCPFileIO::BANQUE_STRING, j));
}

// The sub-bank folder from SubBankPath joined with the instrument prefix and k, so a preset sits
// three levels below the user folder.
std::string PresetPath(const PluginSpecific* specific, const std::string& bankPath, int j, int k)
{
    return Join(specific, SubBankPath(specific, bankPath, j), Numbered(CCPFileIO::INSTRUMENT_STRING, k));
}

// std::filesystem's operator/ replaces the data folder when path is itself absolute.
std::string AbsolutePath(const PluginSpecific* specific, const std::string& path)
{
    return (DataFolder(specific) / std::filesystem::path(path)).string();
}

// Tests existence by opening for reading; the file is closed only when the open succeeded.
bool CanOpen(const PluginSpecific* specific, const std::string& path)
{
    auto io = NewIO(specific);
    const bool ok = io->Open(path.c_str(), "rb") == 0;
    if (ok)
        io->Close();
    return ok;
}

// Counts from 0 the elements whose name file opens, stopping at the first missing one, at
// kMaxTreeCount, or once stop is set. With x0, x1 and x3 present it returns 2 and x3 stays unseen,
// which is why SettleLevel and RecoverBareFolders close gaps.
int CountElements(const PluginSpecific* specific, const std::string& parent, const char* prefix, const char* nameFile,
                  const std::atomic<bool>* stop)
{
    int n = 0;
    while (n < kMaxTreeCount && (stop == nullptr || !stop->load(std::memory_order_acquire))
           && CanOpen(specific, Join(specific, Join(specific, parent, Numbered(prefix, n)), nameFile)))
        ++n;
    return n;
}

int MakeFolder(const PluginSpecific* specific, const std::string& parent, const std::string& name)
{
    return NewIO(specific)->Mkdir(parent.c_str(), name.c_str());
}

// Frees the name prefix+n. An empty slot gives 0 and an empty folder is deleted. Anything else is
// renamed one past the highest canonical number in the folder, so no other element is overwritten:
// with x0 to x5 present and n = 2, x2 becomes x6. Failures return -21.
int MoveAsideElement(const PluginSpecific* specific, const std::string& parent, const char* prefix, int n)
{
    namespace fs = std::filesystem;
    const std::string name = Numbered(prefix, n);
    const fs::path folder = DataFolder(specific) / fs::path(parent);
    std::error_code ec;
    const fs::path existing = folder / name;
    if (!fs::exists(fs::symlink_status(existing, ec)))
        return 0;
    // symlink_status makes a link to an empty folder count as not a folder, so a link is moved
    // aside rather than deleted.
    const bool emptyFolder = fs::is_directory(fs::symlink_status(existing, ec)) && fs::is_empty(existing, ec) && !ec;
    if (emptyFolder)
        return DeleteFile(specific, Join(specific, parent, name)) == 0 ? 0 : -21;
    int last = n;
    // A failing scan ends early with last still at n or above, so the move target stays above n.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        int number = 0;
        if (ParseCanonical(it->path().filename().string().c_str(), prefix, number))
            last = std::max(last, number);
    }
    // Guards last + 1 from overflowing.
    if (last >= INT_MAX || RenameEntry(specific, parent, name, Numbered(prefix, last + 1)) != 0)
        return -21;
    return 0;
}

// An empty folder already at prefix+n stays where it is and is handed to MakeFolder unchanged; any
// other occupant is moved aside first.
int MakeElementFolder(const PluginSpecific* specific, const std::string& parent, const char* prefix, int n)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path existing = DataFolder(specific) / fs::path(parent) / Numbered(prefix, n);
    const bool emptyFolder = fs::is_directory(fs::symlink_status(existing, ec)) && fs::is_empty(existing, ec) && !ec;
    if (!emptyFolder && MoveAsideElement(specific, parent, prefix, n) != 0)
        return -21;
    return MakeFolder(specific, parent, Numbered(prefix, n));
}

// Returns the name, not the path, of a new hidden folder ".stem-pid-k" under parent, or an empty
// string on failure. The process id keeps the names of two processes apart, and k counts up past
// names already present, for at most kMaxListed tries.
std::string MakeTemporaryFolder(const PluginSpecific* specific, const std::string& parent, const char* stem)
{
    namespace fs = std::filesystem;
    const fs::path folder = DataFolder(specific) / fs::path(parent);
    // The parent itself is made first, relative to the data folder; a non-zero code from the file
    // layer ends with an empty name.
    if (MakeFolder(specific, "", parent) != 0)
        return {};
    for (int n = 0; n < kMaxListed; ++n)
    {
        const std::string name = "." + std::string(stem) + "-" + std::to_string(::getpid()) + "-" + std::to_string(n);
        std::error_code ec;
        if (fs::exists(fs::symlink_status(folder / name, ec)))
            continue;
        if (MakeFolder(specific, parent, name) != 0)
            return {};
        return name;
    }
    return {};
}

namespace {
// Uses the same naming as MakeTemporaryFolder but makes nothing: the caller renames an entry into
// the returned name.
std::string FreeHiddenName(const PluginSpecific* specific, const std::string& parent, const char* stem)
{
    namespace fs = std::filesystem;
    const fs::path folder = DataFolder(specific) / fs::path(parent);
    for (int n = 0; n < kMaxListed; ++n)
    {
        const std::string name = "." + std::string(stem) + "-" + std::to_string(::getpid()) + "-" + std::to_string(n);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(folder / name, ec)))
            return name;
    }
    return {};
}
}  // namespace

// Builds the element completely in a hidden temporary folder, then moves the old occupant of
// prefix+n aside and renames the temporary folder into place. A failed write leaves the existing
// element untouched, since the move aside comes after all writes. Returns 0 or the first failing
// code; on failure the temporary folder is removed.
int CreateElement(const PluginSpecific* specific, const std::string& parent, const char* prefix, int n,
                  const std::vector<ElementFile>& files)
{
    const std::string temporary = MakeTemporaryFolder(specific, parent, "new");
    if (temporary.empty())
        return -21;
    const std::string root = Join(specific, parent, temporary);
    int rc = 0;
    for (const ElementFile& file : files)
    {
        // For a file path holding '/', the part before the last '/' is made as a folder under the
        // temporary root before the write.
        const std::size_t slash = file.path.rfind('/');
        if (slash != std::string::npos)
            rc = MakeFolder(specific, root, file.path.substr(0, slash));
        if (rc == 0)
            rc = WriteFile(specific, Join(specific, root, file.path), "wb", file.bytes.data(),
                           static_cast<int>(file.bytes.size()));
        if (rc != 0)
            break;
    }
    if (rc == 0)
        rc = MoveAsideElement(specific, parent, prefix, n);
    if (rc == 0)
        rc = RenameEntry(specific, parent, temporary, Numbered(prefix, n));
    if (rc != 0)
        RemoveFolder(specific, root);
    return rc;
}

// Links are settled first: a link at the element is removed, and an element below a linked folder
// is refused with -21. Otherwise the element is renamed to a hidden ".gone-" name before deletion,
// so its numbered name vanishes at once and counting stops there even if the removal fails.
int RemoveElement(const PluginSpecific* specific, const std::string& parent, const char* prefix, int n)
{
    const std::string name = Numbered(prefix, n);
    const std::string path = Join(specific, parent, name);
    if (int rc = 0; SettleLinkedDeletion(specific, path, rc))
        return rc;
    const std::string gone = FreeHiddenName(specific, parent, "gone");
    if (gone.empty() || RenameEntry(specific, parent, name, gone) != 0)
        return -21;
    RemoveFolder(specific, Join(specific, parent, gone));  // a leftover is hidden and swept later
    return 0;
}

// True for the hidden work-in-progress names: one ending in ".part" with at least one character
// between the leading dot and that suffix, or one starting with ".import-", ".new-" or ".gone-".
// ".a.part" and ".new-12-0" match, while ".part" does not; ".autoload-" folders never match, so
// sweeping keeps them.
bool IsOwnTemporary(const char* name)
{
    const std::size_t length = std::strlen(name);
    if (length < 2 || name[0] != '.')
        return false;
    static const char* const kPart = ".part";
    const std::size_t partLength = std::strlen(kPart);
    if (length > partLength + 1 && std::strcmp(name + length - partLength, kPart) == 0)
        return true;
    for (const char* stem : {".import-", ".new-", ".gone-"})
        if (std::strncmp(name, stem, std::strlen(stem)) == 0)
            return true;
    return false;
}

const char* const kAutoloadStem = "autoload";
const char* const kAutoloadSourceFile = "AutoloadSource";

// Matches a hidden ".autoload-" name of a single entry; a text holding '/' is refused.
bool IsAutoloadFolder(const char* name)
{
    const std::string prefix = "." + std::string(kAutoloadStem) + "-";
    return std::strncmp(name, prefix.c_str(), prefix.size()) == 0 && std::strchr(name, '/') == nullptr;
}

// Removes leftover temporaries of any process, since IsOwnTemporary ignores the process id. It
// descends depth more levels into ordinary folders, so 0 means the folder alone.
void SweepTemporaries(const PluginSpecific* specific, const std::string& folder, int depth)
{
    namespace fs = std::filesystem;
    // Nothing is swept in a folder reached through a link, nor in the link itself.
    if (GetLinkState(specific, folder) != LinkState::none)
        return;
    // Entries are gathered before any removal so that deleting does not disturb the directory
    // iteration.
    std::vector<std::pair<std::string, bool>> entries;  // name, is a folder
    std::error_code ec;
    for (fs::directory_iterator it(DataFolder(specific) / fs::path(folder), ec), end; !ec && it != end;
         it.increment(ec))
    {
        // symlink_status makes a link to a folder count as a plain entry, so the sweep never
        // recurses through a link.
        const fs::file_status status = fs::symlink_status(it->path(), ec);
        entries.emplace_back(it->path().filename().string(), fs::is_directory(status));
    }
    for (const auto& [name, isFolder] : entries)
    {
        const std::string path = Join(specific, folder, name);
        if (IsOwnTemporary(name.c_str()))
        {
            // Temporary folders go through RemoveFolder, and temporary files through the file
            // layer's DeleteTemporary.
            if (isFolder)
                RemoveFolder(specific, path);
            else
                DeleteTemporary(specific, path);
        }
        else if (isFolder && depth > 0)
            SweepTemporaries(specific, path, depth - 1);
    }
}

// Repairs one level so that CountElements sees every element. It recovers bare folders, names any
// numbered folder lacking a name file or removes it when it holds only temporaries, then closes
// the numbering gaps. beforeChange runs before each change on disk. A link above parent leaves the
// level untouched, and any failure stops the pass, leaving the rest as it is.
void SettleLevel(const PluginSpecific* specific, const std::string& parent, const char* prefix, const char* nameFile,
                 const std::string& defaultName, NameTable& names, const char* companionFile,
                 const BeforeChange& beforeChange)
{
    namespace fs = std::filesystem;
    if (GetLinkState(specific, parent) == LinkState::ancestor)
        return;
    const auto changing = [&beforeChange] {
        if (beforeChange)
            beforeChange();
    };
    RecoverBareFolders(specific, parent, prefix, nameFile, names, beforeChange);
    // Listed again because RecoverBareFolders may have renamed folders; names is reused as the
    // buffer.
    const int listed = ListFolders(specific, parent, names);
    std::vector<int> numbers;
    for (int n = 0; n < listed; ++n)
    {
        int number = 0;
        if (ParseCanonical(names[n], prefix, number))
            numbers.push_back(number);
    }
    // Sorted so that the gaps close in ascending order below.
    std::sort(numbers.begin(), numbers.end());
    std::vector<int> elements;
    for (const int number : numbers)
    {
        const std::string folder = Join(specific, parent, Numbered(prefix, number));
        if (CanOpen(specific, Join(specific, folder, nameFile)))
        {
            elements.push_back(number);
            continue;
        }
        // No name file: left by an interrupted edit of an older version, or
        // by hand. Empty, it is a creation that never finished; otherwise
        // it holds data and gets a name so that nothing after it is hidden.
        bool holdsData = false;
        std::error_code ec;
        const fs::path full = DataFolder(specific) / fs::path(folder);
        for (fs::directory_iterator it(full, ec), end; !ec && it != end; it.increment(ec))
            if (!IsOwnTemporary(it->path().filename().string().c_str()))
                holdsData = true;
        changing();
        // A link at the folder is never removed as empty; like a folder holding data, it gets the
        // default name instead.
        if (!holdsData && GetLinkState(specific, folder) == LinkState::none)
        {
            // A failed removal skips the naming branch and reaches the return below.
            if (RemoveFolder(specific, folder) == 0)
                continue;
        }
        else if (WriteFile(specific, Join(specific, folder, nameFile), "wb", defaultName.data(),
                           static_cast<int>(defaultName.size()))
                 == 0)
        {
            // The companion file is added empty and only where missing, so an existing one is
            // kept.
            if (companionFile != nullptr && !CanOpen(specific, Join(specific, folder, companionFile)))
                WriteFile(specific, Join(specific, folder, companionFile), "wb", nullptr, 0);
            elements.push_back(number);
            continue;
        }
        return;  // a folder that can be neither removed nor named: leave the level as it is
    }
    // Close the gaps: renaming the sorted numbers downwards in ascending
    // order never meets a taken name.
    for (size_t p = 0; p < elements.size(); ++p)
    {
        // With elements 0, 2 and 5, folder 2 becomes 1 and 5 becomes 2, while 0 is skipped.
        if (elements[p] == static_cast<int>(p))
            continue;
        changing();
        if (RenameEntry(specific, parent, Numbered(prefix, elements[p]), Numbered(prefix, static_cast<int>(p))) != 0)
            return;
    }
}

// Opens path in mode, writes size bytes as one item, then closes. A size of 0 or less writes
// nothing and leaves the file as the open made it. A non-zero Write result is returned ahead of
// Close's.
int WriteFile(const PluginSpecific* specific, const std::string& path, const char* mode, const void* data, int size)
{
    auto io = NewIO(specific);
    int rc = io->Open(path.c_str(), mode);
    if (rc != 0)
        return rc;
    if (size > 0)
        rc = io->Write(data, size, 1);
    const int closed = io->Close();  // the file is put in place here
    return rc != 0 ? rc : closed;
}

// Like the helpers below, a thin pass-through to a fresh file layer object that returns its code
// unchanged.
int DeleteFile(const PluginSpecific* specific, const std::string& path)
{
    return NewIO(specific)->Delete(path.c_str());
}

int DeleteTemporary(const PluginSpecific* specific, const std::string& path)
{
    return NewIO(specific)->DeleteTemporary(path.c_str());
}

int RemoveFolder(const PluginSpecific* specific, const std::string& path)
{
    return NewIO(specific)->Rmdir(path.c_str());
}

int EmptyFolder(const PluginSpecific* specific, const std::string& path)
{
    return NewIO(specific)->EmptyFolder(path.c_str());
}

int RenameEntry(const PluginSpecific* specific, const std::string& folder, const std::string& oldName,
                const std::string& newName)
{
    return NewIO(specific)->Rename(folder.c_str(), oldName.c_str(), newName.c_str());
}

// Negative results become 0, so callers always get a count.
int CountFiles(const PluginSpecific* specific, const std::string& folder)
{
    return std::max(0, NewIO(specific)->GetNbFiles(folder.c_str()));
}

int CountFolders(const PluginSpecific* specific, const std::string& folder)
{
    return std::max(0, NewIO(specific)->GetNbDir(folder.c_str()));
}

namespace {
// Fills names with at most kMaxListed entries. A result of 0 or less gives 0, and a total above
// kMaxListed is cut to kMaxListed, the capacity passed to the file layer.
int List(const PluginSpecific* specific, const std::string& folder, NameTable& names, bool folders)
{
    auto io = NewIO(specific);
    const int total = folders ? io->GetDirList(folder.c_str(), kMaxListed, names.data())
                              : io->GetFileList(folder.c_str(), kMaxListed, names.data());
    if (total <= 0)
        return 0;
    return std::clamp(total, 0, kMaxListed);
}
}  // namespace

int ListFiles(const PluginSpecific* specific, const std::string& folder, NameTable& names)
{
    return List(specific, folder, names, false);
}

int ListFolders(const PluginSpecific* specific, const std::string& folder, NameTable& names)
{
    return List(specific, folder, names, true);
}

namespace {
// The unsigned cast keeps bytes of 128 and above, as in UTF-8 text, from counting as blank; every
// control character and space is blank.
bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

// Cuts blanks at both ends in place; an all-blank text ends up empty.
void TrimBlanks(std::string& text)
{
    while (!text.empty() && IsBlank(text.back()))
        text.pop_back();
    std::size_t first = 0;
    while (first < text.size() && IsBlank(text[first]))
        ++first;
    text.erase(0, first);
}

// A text without a destructor: the clock's look may read a name file at
// the process's end, after the static objects are destroyed.
constexpr std::string_view kFactoryWord = "FACTORY";
}  // namespace

// True when the trimmed text ends in the factory word preceded by a blank, with some name before
// it. "Piano FACTORY" matches, while "FACTORY" alone and "PianoFACTORY" do not.
bool HasFactoryMark(const std::string& text)
{
    std::string trimmed = text;
    TrimBlanks(trimmed);
    const std::size_t n = trimmed.size();
    const std::size_t word = kFactoryWord.size();
    return n > word && trimmed.compare(n - word, word, kFactoryWord) == 0 && IsBlank(trimmed[n - word - 1]);
}

// Reads the first line of a name file into name, which must hold kNameBufferSize bytes. name is
// cleared and factory reset first, so a failed open leaves an empty name. A trailing factory mark
// is stripped only when factory is given: "Piano FACTORY" then gives "Piano" with *factory true,
// and stays whole otherwise.
int ReadNameFile(const PluginSpecific* specific, const std::string& path, char* name, bool* factory)
{
    name[0] = 0;
    if (factory != nullptr)
        *factory = false;
    auto io = NewIO(specific);
    const int rc = io->Open(path.c_str(), "rb");
    if (rc != 0)
        return rc;
    // Room for the longest name, a blank and the factory word.
    const std::size_t maxRead = static_cast<std::size_t>(kNameBufferSize) + kFactoryWord.size();
    std::string text;
    char c = 0;
    // Reading stops at the end of the file, a NUL, a line break or maxRead bytes.
    while (text.size() < maxRead && io->Read(&c, 1, 1) == 1 && c != 0 && c != '\n' && c != '\r')
        text.push_back(c);
    io->Close();
    TrimBlanks(text);
    if (factory != nullptr && HasFactoryMark(text))
    {
        *factory = true;
        text.erase(text.size() - kFactoryWord.size());
        TrimBlanks(text);
    }
    // Longer names are cut to kNameBufferSize - 1 bytes, leaving room for the terminator.
    const std::size_t kept = std::min(text.size(), static_cast<std::size_t>(kNameBufferSize - 1));
    std::memcpy(name, text.data(), kept);
    name[kept] = 0;
    return 0;
}

// Walks path from the data folder one component at a time, and the first link past the top
// component decides. A link at the last component gives self, any earlier one gives ancestor, and
// no link gives none. For "a/b/c", a link at b gives ancestor and a link at c gives self, while a
// link at a is ignored.
LinkState GetLinkState(const PluginSpecific* specific, const std::string& path)
{
    namespace fs = std::filesystem;
    const fs::path relative(path);
    fs::path current = DataFolder(specific);
    bool top = true;
    for (auto part = relative.begin(); part != relative.end(); ++part)
    {
        if (part->empty())
            continue;
        current /= *part;
        // The data folder's own folders ("save") may be kept elsewhere
        // through a link: taken as they stand, as the file layer does.
        const bool asItStands = std::exchange(top, false);
        std::error_code ec;
        // A status error counts as not a link.
        if (!asItStands && fs::is_symlink(fs::symlink_status(current, ec)))
        {
            auto next = part;
            ++next;
            return next == relative.end() ? LinkState::self : LinkState::ancestor;
        }
    }
    return LinkState::none;
}

int RemoveLink(const PluginSpecific* specific, const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(DataFolder(specific) / fs::path(path), ec)))
        return -21;
    return DeleteFile(specific, path) == 0 ? 0 : -21;  // the entry itself, whatever it is by now
}

// Returns true with rc set when the link state decides the deletion: refused with -21 below a
// link, or done by removing the link itself. False means no link is involved and the caller
// deletes as usual.
bool SettleLinkedDeletion(const PluginSpecific* specific, const std::string& path, int& rc)
{
    switch (GetLinkState(specific, path))
    {
    case LinkState::ancestor:
        rc = -21;
        return true;
    case LinkState::self:
        rc = RemoveLink(specific, path);
        return true;
    case LinkState::none:
        break;
    }
    return false;
}

// Accepts the prefix followed by 1 to 9 digits with no leading zero, so atoi cannot overflow. With
// prefix "x", "x12" gives 12 and "x0" gives 0, while "x012", "x" and "x1234567890" are refused. An
// empty prefix matches plain numbers, the bare names used during renumbering.
bool ParseCanonical(const char* name, const char* prefix, int& number)
{
    const size_t prefixLength = std::strlen(prefix);
    if (std::strncmp(name, prefix, prefixLength) != 0)
        return false;
    const char* digits = name + prefixLength;
    if (!AllDigits(digits))
        return false;
    if (digits[0] == '0' && digits[1] != 0)
        return false;  // leading zero: not a name the tree ever makes
    if (std::strlen(digits) > 9)
        return false;
    number = std::atoi(digits);
    return true;
}

// Moves each element to its position p in two phases. First every misplaced folder is renamed to
// the bare name p, apart from the prefixed names; then each bare name becomes prefix+p and the
// caller's index is updated. Swaps work this way: indices 3 and 0 become "0" and "1", then prefix0
// and prefix1. A failure in the first phase moves everything back and returns false.
bool RenumberFolders(const PluginSpecific* specific, const std::string& parent, const char* prefix,
                     const std::vector<int*>& indices)
{
    std::vector<int> moved;  // positions whose folder went to its bare name
    for (size_t p = 0; p < indices.size(); ++p)
    {
        const int number = *indices[p];
        if (number == static_cast<int>(p))
            continue;
        if (RenameEntry(specific, parent, Numbered(prefix, number), std::to_string(p)) != 0)
        {
            // Undo: every moved folder goes back to its old number.
            for (const int q : moved)
                RenameEntry(specific, parent, std::to_string(q), Numbered(prefix, *indices[static_cast<size_t>(q)]));
            return false;
        }
        moved.push_back(static_cast<int>(p));
    }
    bool ok = true;
    for (const int p : moved)
    {
        *indices[static_cast<size_t>(p)] = p;
        // A failed rename here leaves a bare folder, the form RecoverBareFolders renames, and the
        // function returns false without undoing the rest; the index is set to p even then.
        if (RenameEntry(specific, parent, std::to_string(p), Numbered(prefix, p)) != 0)
            ok = false;
    }
    return ok;
}

// Tells whether a renumbering of count elements finished. Every prefix+n below count must exist in
// any form, no bare numbered folder holding the name file may remain, and the folder must scan
// without error.
bool LevelInPlace(const PluginSpecific* specific, const std::string& parent, const char* prefix, const char* nameFile,
                  int count)
{
    namespace fs = std::filesystem;
    const fs::path folder = DataFolder(specific) / fs::path(parent);
    std::error_code ec;
    // Any entry holds an element's place (one kept elsewhere through a link
    // too); a plain number is one a renumbering left only when it is a
    // folder with the level's name file, as RecoverBareFolders takes it.
    for (int n = 0; n < count; ++n)
        if (!fs::exists(fs::symlink_status(folder / Numbered(prefix, n), ec)))
            return false;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        int number = 0;
        std::error_code kind;
        // is_directory follows links here, so a bare link to a folder counts too.
        if (ParseCanonical(name.c_str(), "", number) && fs::is_directory(it->path(), kind)
            && CanOpen(specific, Join(specific, Join(specific, parent, name), nameFile)))
            return false;
    }
    return !ec;
}

// Finishes a renumbering that RenumberFolders left halfway. Bare numbered folders holding the name
// file get their prefix back, moving past the highest numbered folder when their number is taken.
// If every rename succeeded, the level's gaps are closed. Returns how many bare folders were
// found; with none, nothing changes and beforeChange is not called.
int RecoverBareFolders(const PluginSpecific* specific, const std::string& parent, const char* prefix,
                       const char* nameFile, NameTable& names, const BeforeChange& beforeChange)
{
    const int listed = ListFolders(specific, parent, names);
    std::vector<int> bare;
    std::vector<int> numbered;
    for (int n = 0; n < listed; ++n)
    {
        int number = 0;
        if (ParseCanonical(names[n], "", number))
        {
            // Only a whole element is ever moved to a bare name.
            if (CanOpen(specific, Join(specific, Join(specific, parent, names[n]), nameFile)))
                bare.push_back(number);
        }
        else if (ParseCanonical(names[n], prefix, number))
            numbered.push_back(number);
    }
    if (bare.empty())
        return 0;
    if (beforeChange)
        beforeChange();

    // A bare folder is an element on its way to prefix + number. When that
    // folder is still taken (the pass was cut before the element there moved
    // away), the bare one goes after every numbered folder instead.
    std::sort(bare.begin(), bare.end());
    bool renamedAll = true;
    for (const int number : bare)
    {
        int target = number;
        if (std::find(numbered.begin(), numbered.end(), number) != numbered.end())
            target = *std::max_element(numbered.begin(), numbered.end()) + 1;
        if (RenameEntry(specific, parent, std::to_string(number), Numbered(prefix, target)) == 0)
            numbered.push_back(target);
        else
            renamedAll = false;
    }
    // When any rename failed the gaps stay open, and the count of bare folders is still returned.
    if (!renamedAll)
        return static_cast<int>(bare.size());

    // Close the gaps so that counting sees every folder. Renaming the sorted
    // numbers downwards in ascending order never meets a taken name.
    std::sort(numbered.begin(), numbered.end());
    for (size_t p = 0; p < numbered.size(); ++p)
        if (numbered[p] != static_cast<int>(p))
            RenameEntry(specific, parent, Numbered(prefix, numbered[p]), Numbered(prefix, static_cast<int>(p)));
    return static_cast<int>(bare.size());
}
}  // namespace treedisk
