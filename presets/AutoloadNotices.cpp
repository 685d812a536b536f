// The autoload pass's notices not yet told (AutoloadNotices.h). A notice's
// file holds a first line naming the form, then the file's name, the title
// and the text, each as lower-case hex of its bytes on a line of its own.
// A count file holds its form, the number of files it counts without their
// keys, the title and the text, then the names of the count files it
// replaced and the keys of the files it counts, each list on a line of its
// own (the build before wrote the number, title and text only). The files
// come from the data folder but are read as untrusted text.
#include "AutoloadNotices.h"

#include "CCPFileIO.h"
#include "FileBatch.h"
#include "FileIdentity.h"
#include "HexText.h"
#include "Sha256.h"
#include "TemporaryFiles.h"
#include "TreeDisk.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_set>

namespace autoloadnotices {
const char* const kFolderName = "autoload-notices";

namespace {
const char* const kHeader = "vyr-autoload-notice 1";
/// A count file: its header, then the count, the title and the text.
const char* const kCountHeader = "vyr-autoload-count 2";
/// The count files the build before wrote: no keys, nothing replaced.
const char* const kCountHeaderBefore = "vyr-autoload-count 1";
/// A count file's name: this, then the digest of its bytes.
const char* const kCountStem = "count-";
constexpr std::size_t kKeyLength = 64;
/// Lines after the header: file, title, text.
constexpr std::size_t kFields = 3;
/// Lines after a count's header: the count, title, text, replaced, keys.
constexpr std::size_t kCountFields = 5;
/// A count is at most this many digits.
constexpr std::size_t kMostCountDigits = 12;
/// A count file larger than this is none: its keys, and a little more.
constexpr std::size_t kMaxCountBytes = kMostCountedKeys * (kKeyLength + 1) + (std::size_t{1} << 20);

bool IsKey(const std::string& name)
{
    return name.size() == kKeyLength
        && std::all_of(name.begin(), name.end(), [](char c) { return hextext::Digit(c) >= 0; });
}

bool IsCountKey(const std::string& name)
{
    const std::size_t stem = std::strlen(kCountStem);
    return name.size() == stem + kKeyLength && name.compare(0, stem, kCountStem) == 0 && IsKey(name.substr(stem));
}

std::vector<std::string> Lines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size())
    {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

/// The words of a line, split at single spaces; false when one is refused.
bool Words(const std::string& line, bool (*accepted)(const std::string&), std::vector<std::string>& words)
{
    std::size_t at = 0;
    while (at < line.size())
    {
        std::size_t end = line.find(' ', at);
        if (end == std::string::npos)
            end = line.size();
        const std::string word = line.substr(at, end - at);
        if (!accepted(word))
            return false;
        words.push_back(word);
        at = end + 1;
    }
    return true;
}

std::string Joined(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& word : words)
        line += (line.empty() ? "" : " ") + word;
    return line;
}

/// A count file as read.
struct CountFile
{
    std::string name;  ///< kCountStem and the digest of its bytes
    std::string title;
    std::string text;
    /// Files counted without their keys (the build before's counts; the
    /// oldest past kMostCountedKeys).
    std::size_t unnamed = 0;
    std::vector<std::string> keys;      ///< the files counted by their keys, oldest first
    std::vector<std::string> replaced;  ///< the count files whose files it counts too
    std::size_t Total() const { return unnamed + keys.size(); }
};

std::string FormatCount(const CountFile& count)
{
    return std::string(kCountHeader) + "\n" + std::to_string(count.unnamed) + "\n" + hextext::Of(count.title) + "\n"
        + hextext::Of(count.text) + "\n" + Joined(count.replaced) + "\n" + Joined(count.keys) + "\n";
}

bool ParseCount(const std::string& bytes, CountFile& count)
{
    const std::vector<std::string> lines = Lines(bytes);
    const bool before = lines.size() == kFields + 1 && !lines.empty() && lines[0] == kCountHeaderBefore;
    if ((!before && (lines.size() != kCountFields + 1 || lines[0] != kCountHeader)) || lines[1].empty()
        || lines[1].size() > kMostCountDigits
        || !std::all_of(lines[1].begin(), lines[1].end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    count.unnamed = static_cast<std::size_t>(std::stoull(lines[1]));
    if (!hextext::From(lines[2], count.title, kMaxNoticeBytes) || count.title.empty()
        || !hextext::From(lines[3], count.text, kMaxNoticeBytes))
        return false;
    if (!before
        && (!Words(
                lines[4], [](const std::string& w) { return IsCountKey(w); }, count.replaced)
            || !Words(
                lines[5], [](const std::string& w) { return IsKey(w); }, count.keys)
            || count.keys.size() > kMostCountedKeys))
        return false;
    return count.Total() > 0;
}

/// The count file `name` of the folder, read; false when it is none.
bool ReadCount(PluginSpecific* specific, const std::string& name, CountFile& count)
{
    std::string bytes;
    vyr::FileVersion version;
    const std::string path = treedisk::AbsolutePath(specific, treedisk::Join(specific, kFolderName, name));
    if (!IsCountKey(name) || vyr::readWholeFile(path.c_str(), kMaxCountBytes, bytes, version) != vyr::WholeRead::read
        || !ParseCount(bytes, count))
        return false;
    count.name = name;
    return true;
}

/// The count files of the folder that read as counts.
std::vector<CountFile> ReadCounts(PluginSpecific* specific, const std::vector<std::string>& names)
{
    std::vector<CountFile> counts;
    for (const std::string& name : names)
    {
        CountFile count;
        if (ReadCount(specific, name, count))
            counts.push_back(std::move(count));
    }
    return counts;
}

/// Whether `later` may stand for `earlier`, which it names as replaced: of
/// the same title and text, it counts every file `earlier` counts (by its
/// key, or among its own files counted without keys) and more. A pass's
/// new count always does; a count file from elsewhere cannot make a reader
/// remove what it does not count, and no two counts stand for each other.
bool StandsFor(const CountFile& later, const CountFile& earlier)
{
    if (later.title != earlier.title || later.text != earlier.text || later.Total() <= earlier.Total())
        return false;
    const std::unordered_set<std::string> keys(later.keys.begin(), later.keys.end());
    std::size_t elsewhere = earlier.unnamed;
    for (const std::string& key : earlier.keys)
        elsewhere += keys.count(key) == 0 ? 1 : 0;
    return elsewhere <= later.unnamed;
}

/// The names of the count files of `counts` that another one names as
/// replaced and stands for.
std::set<std::string> Replaced(const std::vector<CountFile>& counts)
{
    std::map<std::string, const CountFile*> byName;
    for (const CountFile& count : counts)
        byName.emplace(count.name, &count);
    std::set<std::string> replaced;
    for (const CountFile& count : counts)
        for (const std::string& name : count.replaced)
            if (const auto it = byName.find(name); it != byName.end() && StandsFor(count, *it->second))
                replaced.insert(name);
    return replaced;
}

/// The count files in the folder, by name.
std::vector<std::string> CountNames(PluginSpecific* specific)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(treedisk::AbsolutePath(specific, kFolderName), ec), end;
         !ec && it != end; it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        if (IsCountKey(name))
            names.push_back(name);
    }
    return names;
}

std::string NoticePath(const PluginSpecific* specific, const std::string& key)
{
    return treedisk::Join(specific, kFolderName, key);
}
}  // namespace

std::string Format(const AutoloadNotice& notice)
{
    return std::string(kHeader) + "\n" + hextext::Of(notice.file) + "\n" + hextext::Of(notice.title) + "\n"
        + hextext::Of(notice.text) + "\n";
}

bool Parse(const std::string& bytes, AutoloadNotice& notice)
{
    const std::vector<std::string> lines = Lines(bytes);
    if (lines.size() != kFields + 1 || lines[0] != kHeader)
        return false;
    return hextext::From(lines[1], notice.file, kMaxNoticeBytes) && !notice.file.empty()
        && hextext::From(lines[2], notice.title, kMaxNoticeBytes) && !notice.title.empty()
        && hextext::From(lines[3], notice.text, kMaxNoticeBytes);
}

namespace {
/// The notice kept under `key`; false when its file reads as none.
bool ReadNotice(PluginSpecific* specific, const std::string& key, AutoloadNotice& notice)
{
    std::string bytes;
    vyr::FileVersion version;
    const std::string path = treedisk::AbsolutePath(specific, NoticePath(specific, key));
    return vyr::readWholeFile(path.c_str(), kMaxNoticeBytes, bytes, version) == vyr::WholeRead::read
        && Parse(bytes, notice);
}
}  // namespace

Keeper::Keeper(PluginSpecific* specific_)
    : specific(specific_)
    , batch(std::make_unique<vyr::FileBatch>())
{}

Keeper::~Keeper() = default;

bool Keeper::Ready()
{
    if (folderCode != 1)
        return folderCode == 0;
    folderCode = specific != nullptr ? treedisk::MakeFolder(specific, "", kFolderName) : CCPFileIO::kErrOpen;
    if (folderCode != 0)
        return false;
    // One look at the folder: the notices there, and the temporaries of
    // writes a kill cut, which no writer holds now.
    std::error_code ec;
    std::vector<std::string> cut;
    for (std::filesystem::directory_iterator it(treedisk::AbsolutePath(specific, kFolderName), ec), end;
         !ec && it != end; it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        if (IsKey(name))
            keys.insert(name);
        else if (IsCountKey(name))
            countFiles.push_back(name);
        else if (vyr::isTemporaryOf(name,
                                    [](const std::string& target) { return IsKey(target) || IsCountKey(target); }))
            cut.push_back(name);  // only what a notice's write leaves: the folder may be the user's
    }
    for (const std::string& name : cut)
        treedisk::DeleteTemporary(specific, treedisk::Join(specific, kFolderName, name));
    // Counts a cut pass replaced but left: their files are counted by the
    // count that replaced them.
    for (const std::string& name : Replaced(ReadCounts(specific, countFiles)))
        if (treedisk::DeleteFile(specific, NoticePath(specific, name)) == 0)
            countFiles.erase(std::remove(countFiles.begin(), countFiles.end(), name), countFiles.end());
    return true;
}

int Keeper::Keep(const AutoloadNotice& notice)
{
    if (!IsKey(notice.key))
        return CCPFileIO::kErrOpen;
    if (!Ready())
        return folderCode;
    // At the bound only a notice kept before is written again.
    if (keys.count(notice.key) == 0 && static_cast<int>(keys.size()) >= kMaxNotices)
    {
        atBound[{notice.title, notice.text}].push_back(notice.key);  // counted for a later box
        return kAtBound;
    }
    const std::string path = treedisk::AbsolutePath(specific, NoticePath(specific, notice.key));
    if (!batch->add(juce::File(juce::String::fromUTF8(path.c_str())), Format(notice)))
        return CCPFileIO::kErrWrite;
    written.push_back({notice.key, notice.file, !keys.insert(notice.key).second});
    return 0;
}

void Keeper::AddCounts()
{
    const std::vector<CountFile> kept = ReadCounts(specific, countFiles);
    const std::set<std::string> replacedBefore = Replaced(kept);
    for (const auto& [group, fileKeys] : atBound)
    {
        // One count for each title and text: it counts the files of the
        // counts kept before (each file once, by its key) and this pass's,
        // and names the count files it replaces.
        CountFile count;
        count.title = group.first;
        count.text = group.second;
        std::set<std::string> known;
        for (const CountFile& old : kept)
        {
            if (old.title != count.title || old.text != count.text)
                continue;
            count.replaced.push_back(old.name);
            if (replacedBefore.count(old.name) > 0)
                continue;  // its files are in the count that replaced it
            count.unnamed += old.unnamed;
            for (const std::string& key : old.keys)
                if (known.insert(key).second)
                    count.keys.push_back(key);
        }
        std::size_t fresh = 0;
        for (const std::string& key : fileKeys)
            if (known.insert(key).second)
            {
                count.keys.push_back(key);
                ++fresh;
            }
        if (fresh == 0)
            continue;  // counted by a pass cut before it recorded them
        if (count.keys.size() > kMostCountedKeys)
        {
            const std::size_t oldest = count.keys.size() - kMostCountedKeys;
            count.unnamed += oldest;
            count.keys.erase(count.keys.begin(), count.keys.begin() + static_cast<std::ptrdiff_t>(oldest));
        }
        const std::string bytes = FormatCount(count);
        AutoloadNotice notice{kCountStem + vyr::Sha256::of(bytes), {}, count.title, count.text, true, count.Total()};
        const std::string path = treedisk::AbsolutePath(specific, treedisk::Join(specific, kFolderName, notice.key));
        if (!batch->add(juce::File(juce::String::fromUTF8(path.c_str())), bytes))
            notice.key.clear();
        counted.push_back(notice);
        added.push_back(fresh);
        replaces.push_back(count.replaced);
    }
    atBound.clear();
}

std::vector<std::string> Keeper::Flush()
{
    std::vector<std::string> failed;
    counted.clear();
    added.clear();
    replaces.clear();
    if (!atBound.empty() && Ready())
        AddCounts();
    const std::vector<juce::File> notPut = batch->commit();
    for (std::size_t n = 0; n < counted.size(); ++n)
    {
        AutoloadNotice& count = counted[n];
        const bool put = !count.key.empty() && std::none_of(notPut.begin(), notPut.end(), [&](const juce::File& f) {
            return f.getFileName().toStdString() == count.key;
        });
        if (!put)
        {
            // Not kept: the counts kept before stay, this one's files are told here only.
            count.key.clear();
            count.loggedOnly = added[n];
            continue;
        }
        countFiles.push_back(count.key);
        // The counts it replaced go once it is in place; one left by a cut
        // here is left out by every reader and removed later.
        for (const std::string& name : replaces[n])
            if (treedisk::DeleteFile(specific, NoticePath(specific, name)) == 0)
                countFiles.erase(std::remove(countFiles.begin(), countFiles.end(), name), countFiles.end());
    }
    for (const juce::File& target : notPut)
    {
        const std::string key = target.getFileName().toStdString();
        for (const Written& w : written)
            if (w.key == key)
            {
                failed.push_back(w.file);
                if (!w.keptBefore)
                    keys.erase(key);
            }
    }
    written.clear();
    return failed;
}

int Keep(PluginSpecific* specific, const AutoloadNotice& notice)
{
    Keeper keeper(specific);
    const int rc = keeper.Keep(notice);
    if (rc != 0)
        return rc;
    return keeper.Flush().empty() ? 0 : CCPFileIO::kErrWrite;
}

std::vector<AutoloadNotice> List(PluginSpecific* specific)
{
    std::vector<AutoloadNotice> notices;
    if (specific == nullptr)
        return notices;
    const juce::File folder(juce::String::fromUTF8(treedisk::AbsolutePath(specific, kFolderName).c_str()));
    if (!folder.isDirectory())
        return notices;
    std::vector<std::string> keys;
    for (const juce::File& entry : folder.findChildFiles(juce::File::findFiles, false))
    {
        const std::string name = entry.getFileName().toStdString();
        if (IsKey(name))
            keys.push_back(name);
    }
    std::sort(keys.begin(), keys.end());
    if (static_cast<int>(keys.size()) > kMaxNotices)
        keys.resize(kMaxNotices);
    for (const std::string& key : keys)
    {
        AutoloadNotice notice;
        if (ReadNotice(specific, key, notice))
        {
            notice.key = key;
            notices.push_back(notice);
        }
    }
    std::sort(notices.begin(), notices.end(),
              [](const AutoloadNotice& a, const AutoloadNotice& b) { return a.file < b.file; });
    return notices;
}

std::vector<AutoloadNotice> Counts(PluginSpecific* specific)
{
    std::vector<AutoloadNotice> counts;
    if (specific == nullptr)
        return counts;
    const std::vector<CountFile> kept = ReadCounts(specific, CountNames(specific));
    const std::set<std::string> replaced = Replaced(kept);
    for (const CountFile& count : kept)
    {
        if (replaced.count(count.name) > 0)
            treedisk::DeleteFile(specific, NoticePath(specific, count.name));  // its files are in another count
        else
            counts.push_back(AutoloadNotice{count.name, {}, count.title, count.text, true, count.Total()});
    }
    std::sort(counts.begin(), counts.end(),
              [](const AutoloadNotice& a, const AutoloadNotice& b) { return a.key < b.key; });
    return counts;
}

void Told(PluginSpecific* specific, const std::string& key)
{
    if (specific == nullptr)
        return;
    // Only a file that reads as a notice or a count goes: the folder may be
    // kept elsewhere through a link, beside files of the user's.
    if (IsKey(key))
    {
        AutoloadNotice notice;
        if (ReadNotice(specific, key, notice))
            treedisk::DeleteFile(specific, NoticePath(specific, key));
        return;
    }
    CountFile count;
    if (!ReadCount(specific, key, count))
        return;
    // With it go the counts it stands for (left by a pass cut before it
    // removed them): its box counted their files.
    for (const std::string& name : count.replaced)
    {
        CountFile earlier;
        if (ReadCount(specific, name, earlier) && StandsFor(count, earlier))
            treedisk::DeleteFile(specific, NoticePath(specific, name));
    }
    treedisk::DeleteFile(specific, NoticePath(specific, key));
}
}  // namespace autoloadnotices
