// The autoload pass's notices not yet told (AutoloadNotices.h). A notice's
// file holds a first line naming the form, then the file's name, the title
// and the text, each as lower-case hex of its bytes on a line of its own.
// The files come from the data folder but are read as untrusted text.
#include "AutoloadNotices.h"

#include "CCPFileIO.h"
#include "FileBatch.h"
#include "FileIdentity.h"
#include "HexText.h"
#include "Sha256.h"
#include "TreeDisk.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace autoloadnotices {
const char* const kFolderName = "autoload-notices";

namespace {
const char* const kHeader = "vyr-autoload-notice 1";
/// A count file: its header, then the count, the title and the text.
const char* const kCountHeader = "vyr-autoload-count 1";
/// A count file's name: this, then the digest of its bytes.
const char* const kCountStem = "count-";
constexpr std::size_t kKeyLength = 64;
/// Lines after the header: file, title, text.
constexpr std::size_t kFields = 3;
/// A count is at most this many digits.
constexpr std::size_t kMostCountDigits = 12;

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

std::string FormatCount(const AutoloadNotice& count)
{
    return std::string(kCountHeader) + "\n" + std::to_string(count.loggedOnly) + "\n" + hextext::Of(count.title) + "\n"
        + hextext::Of(count.text) + "\n";
}

bool ParseCount(const std::string& bytes, AutoloadNotice& count)
{
    const std::vector<std::string> lines = Lines(bytes);
    if (lines.size() != kFields + 1 || lines[0] != kCountHeader || lines[1].empty()
        || lines[1].size() > kMostCountDigits
        || !std::all_of(lines[1].begin(), lines[1].end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    count.loggedOnly = static_cast<std::size_t>(std::stoull(lines[1]));
    return count.loggedOnly > 0 && hextext::From(lines[2], count.title, kMaxNoticeBytes) && !count.title.empty()
        && hextext::From(lines[3], count.text, kMaxNoticeBytes);
}

/// The count file `name` of the folder, read; false when it is none.
bool ReadCount(PluginSpecific* specific, const std::string& name, AutoloadNotice& count)
{
    std::string bytes;
    vyr::FileVersion version;
    const std::string path = treedisk::AbsolutePath(specific, treedisk::Join(specific, kFolderName, name));
    if (vyr::readWholeFile(path.c_str(), kMaxNoticeBytes, bytes, version) != vyr::WholeRead::read
        || !ParseCount(bytes, count))
        return false;
    count.key = name;
    return true;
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
        else if (treedisk::IsOwnTemporary(name.c_str()))
            cut.push_back(name);
    }
    for (const std::string& name : cut)
        treedisk::DeleteTemporary(specific, treedisk::Join(specific, kFolderName, name));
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
        ++atBound[{notice.title, notice.text}];  // counted for a later box
        return kAtBound;
    }
    const std::string path = treedisk::AbsolutePath(specific, NoticePath(specific, notice.key));
    if (!batch->add(juce::File(juce::String::fromUTF8(path.c_str())), Format(notice)))
        return CCPFileIO::kErrWrite;
    written.push_back({notice.key, notice.file, !keys.insert(notice.key).second});
    return 0;
}

void Keeper::AddCounts(std::vector<std::string>& replaced)
{
    for (const auto& [group, files] : atBound)
    {
        // One count file for each title and text: the counts kept before
        // are added and their files replaced by one named by its bytes (a
        // box showing an old one removes that one only).
        AutoloadNotice count{{}, {}, group.first, group.second, true, files};
        for (const std::string& name : countFiles)
        {
            AutoloadNotice kept;
            if (ReadCount(specific, name, kept) && kept.title == count.title && kept.text == count.text)
            {
                count.loggedOnly += kept.loggedOnly;
                replaced.push_back(name);
            }
        }
        const std::string bytes = FormatCount(count);
        count.key = kCountStem + vyr::Sha256::of(bytes);
        const std::string path = treedisk::AbsolutePath(specific, treedisk::Join(specific, kFolderName, count.key));
        if (!batch->add(juce::File(juce::String::fromUTF8(path.c_str())), bytes))
            count.key.clear();
        counted.push_back(count);
        added.push_back(files);
    }
    atBound.clear();
}

std::vector<std::string> Keeper::Flush()
{
    std::vector<std::string> failed;
    counted.clear();
    added.clear();
    std::vector<std::string> replaced;
    if (!atBound.empty() && Ready())
        AddCounts(replaced);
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
    }
    // The counts they were added to go, once the new ones are kept.
    const bool allPut =
        std::all_of(counted.begin(), counted.end(), [](const AutoloadNotice& c) { return !c.key.empty(); });
    if (allPut)
        for (const std::string& name : replaced)
        {
            Told(specific, name);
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
        std::string bytes;
        vyr::FileVersion version;
        AutoloadNotice notice;
        const std::string path = treedisk::AbsolutePath(specific, NoticePath(specific, key));
        if (vyr::readWholeFile(path.c_str(), kMaxNoticeBytes, bytes, version) == vyr::WholeRead::read
            && Parse(bytes, notice))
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
    std::error_code ec;
    for (std::filesystem::directory_iterator it(treedisk::AbsolutePath(specific, kFolderName), ec), end;
         !ec && it != end; it.increment(ec))
    {
        AutoloadNotice count;
        const std::string name = it->path().filename().string();
        if (IsCountKey(name) && ReadCount(specific, name, count))
            counts.push_back(count);
    }
    std::sort(counts.begin(), counts.end(),
              [](const AutoloadNotice& a, const AutoloadNotice& b) { return a.key < b.key; });
    return counts;
}

void Told(PluginSpecific* specific, const std::string& key)
{
    if (specific != nullptr && (IsKey(key) || IsCountKey(key)))
        treedisk::DeleteFile(specific, NoticePath(specific, key));
}
}  // namespace autoloadnotices
