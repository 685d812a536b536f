// The autoload pass's notices not yet told (AutoloadNotices.h). A notice's
// file holds a first line naming the form, then the file's name, the title
// and the text, each as lower-case hex of its bytes on a line of its own.
// The files come from the data folder but are read as untrusted text.
#include "AutoloadNotices.h"

#include "CCPFileIO.h"
#include "FileIdentity.h"
#include "HexText.h"
#include "TreeDisk.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace autoloadnotices {
const char* const kFolderName = "autoload-notices";

namespace {
const char* const kHeader = "vyr-autoload-notice 1";
constexpr std::size_t kKeyLength = 64;
/// Lines after the header: file, title, text.
constexpr std::size_t kFields = 3;

bool IsKey(const std::string& name)
{
    return name.size() == kKeyLength
        && std::all_of(name.begin(), name.end(), [](char c) { return hextext::Digit(c) >= 0; });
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
    if (lines.size() != kFields + 1 || lines[0] != kHeader)
        return false;
    return hextext::From(lines[1], notice.file, kMaxNoticeBytes) && !notice.file.empty()
        && hextext::From(lines[2], notice.title, kMaxNoticeBytes) && !notice.title.empty()
        && hextext::From(lines[3], notice.text, kMaxNoticeBytes);
}

int Keep(PluginSpecific* specific, const AutoloadNotice& notice)
{
    if (specific == nullptr || !IsKey(notice.key))
        return CCPFileIO::kErrOpen;
    int rc = treedisk::MakeFolder(specific, "", kFolderName);
    if (rc != 0)
        return rc;
    // A write a kill cut leaves its temporary, which no writer holds now.
    treedisk::SweepTemporaries(specific, kFolderName, 0);
    const std::string path = NoticePath(specific, notice.key);
    // At the cap only a notice kept before is written again.
    if (treedisk::CountFiles(specific, kFolderName) >= kMaxNotices && !treedisk::CanOpen(specific, path))
        return CCPFileIO::kErrOpen;
    const std::string text = Format(notice);
    return treedisk::WriteFile(specific, path, "wb", text.data(), static_cast<int>(text.size()));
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

void Told(PluginSpecific* specific, const std::string& key)
{
    if (specific != nullptr && IsKey(key))
        treedisk::DeleteFile(specific, NoticePath(specific, key));
}
}  // namespace autoloadnotices
