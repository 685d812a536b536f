// The autoload record: what earlier passes did with the bank files of the
// autoload folder (AutoloadRecord.h). Its text, one line each:
//   vyr-autoload 2
//   3
//   SIZE TIME NAME                          (a file in the folder now)
//   STATE SIZE TIME DIGEST NAME BANK        (an entry)
//   + KEY VALUE                             (more of the entry above)
//   end LENGTH DIGEST
// STATE "done", "pending" or "noroom", SIZE in bytes, TIME in milliseconds
// since 1970, DIGEST 64 hex digits or "-", NAME and BANK (or "-") as
// lower-case hex of their bytes. "+ folder NAME" names a pending import's
// temporary folder, "+ told 0" an entry the user was not yet told of. The
// last line holds the length of the text before it and its digest.
//
// The earlier builds read this text as well and find what they need in it:
// the build before reads the entries of the first line's form (and skips
// every other line); the earliest one reads the text as words three by
// three, size, time and name, which the three-word lines give it for every
// file in the folder that was dealt with (every line holds a multiple of
// three words, so that its reading stays in step). What they write back,
// this build reads.
//
// The record comes from the data folder but is read as untrusted text.
#include "AutoloadRecord.h"

#include "CCPFileIO.h"
#include "FileIdentity.h"
#include "HexText.h"
#include "Sha256.h"
#include "TreeDisk.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <set>

#include <sys/stat.h>

const char* const AutoloadRecord::kFileName = "autoload.dat";
const char* const AutoloadRecord::kSetAsideName = "autoload.dat.damaged";

namespace {
/// The first line, as the build before wrote it and still reads it.
const char* const kHeader = "vyr-autoload 2";
/// The second line of this build's form.
const char* const kFormLine = "3";
const char* const kDoneWord = "done";
const char* const kPendingWord = "pending";
const char* const kNoRoomWord = "noroom";
const char* const kNoneWord = "-";
const char* const kMoreWord = "+";
const char* const kFolderKey = "folder";
const char* const kToldKey = "told";
const char* const kEndWord = "end";
constexpr std::size_t kEntryTokens = 6;
constexpr std::size_t kOlderEntryTokens = 3;
constexpr std::size_t kDigestLength = 64;
/// Longest file name an entry holds.
constexpr std::size_t kMaxNameBytes = 255;
/// Longest bank name (a name record's data).
constexpr std::size_t kMaxBankBytes = treedisk::kNameBufferSize - 1;
/// Tries of a record read that met a rewrite of the record.
constexpr int kRecordReads = 3;
constexpr std::int64_t kMsPerSecond = 1000;

// Lower-case hex of 1..maxBytes bytes.
bool FromHex(const std::string& hex, std::string& text, std::size_t maxBytes)
{
    return !hex.empty() && hextext::From(hex, text, maxBytes);
}

bool IsDigest(const std::string& token)
{
    return token.size() == kDigestLength
        && std::all_of(token.begin(), token.end(), [](char c) { return hextext::Digit(c) >= 0; });
}

// A decimal number, '-' allowed in front when `negative`, within int64.
bool ParseNumber(const std::string& token, bool negative, std::int64_t& value)
{
    std::size_t n = 0;
    const bool minus = negative && !token.empty() && token[0] == '-';
    if (minus)
        ++n;
    if (n == token.size())
        return false;
    std::uint64_t magnitude = 0;
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (minus ? 1 : 0);
    for (; n < token.size(); ++n)
    {
        if (token[n] < '0' || token[n] > '9')
            return false;
        const auto digit = static_cast<std::uint64_t>(token[n] - '0');
        if (magnitude > (limit - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    value = minus ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

std::vector<std::string> Tokens(const std::string& text)
{
    std::vector<std::string> tokens;
    std::string token;
    for (const char c : text)
    {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        {
            if (!token.empty())
                tokens.push_back(token);
            token.clear();
        }
        else
            token.push_back(c);
    }
    if (!token.empty())
        tokens.push_back(token);
    return tokens;
}

// One entry line: state, size, time, digest, name, bank.
bool ParseEntry(const std::vector<std::string>& tokens, AutoloadRecord::Entry& entry)
{
    if (tokens.size() != kEntryTokens)
        return false;
    if (tokens[0] == kDoneWord)
        entry.state = AutoloadRecord::State::done;
    else if (tokens[0] == kPendingWord)
        entry.state = AutoloadRecord::State::pending;
    else if (tokens[0] == kNoRoomWord)
        entry.state = AutoloadRecord::State::noRoom;
    else
        return false;
    if (!ParseNumber(tokens[1], false, entry.size) || !ParseNumber(tokens[2], true, entry.modified))
        return false;
    entry.digest = tokens[3] == kNoneWord ? std::string() : tokens[3];
    if (!entry.digest.empty() && !IsDigest(entry.digest))
        return false;
    if (!FromHex(tokens[4], entry.name, kMaxNameBytes))
        return false;
    entry.bank.clear();
    if (tokens[5] != kNoneWord && !FromHex(tokens[5], entry.bank, kMaxBankBytes))
        return false;
    // A pending import is known by its bytes and its bank's name.
    return entry.state != AutoloadRecord::State::pending || (!entry.digest.empty() && !entry.bank.empty());
}

// One line of the earliest form: size, time, name.
bool ParseEarlierEntry(const std::string& size, const std::string& time, const std::string& name,
                       AutoloadRecord::Entry& entry)
{
    return ParseNumber(size, false, entry.size) && ParseNumber(time, true, entry.modified)
        && FromHex(name, entry.name, kMaxNameBytes);
}

// "+ KEY VALUE" on the entry before it; false when it is no such line.
bool ParseMore(const std::vector<std::string>& tokens, AutoloadRecord::Entry& entry)
{
    if (tokens.size() != kOlderEntryTokens || tokens[0] != kMoreWord)
        return false;
    if (tokens[1] == kFolderKey)
        return entry.state == AutoloadRecord::State::pending && FromHex(tokens[2], entry.folder, kMaxNameBytes)
            && treedisk::IsAutoloadFolder(entry.folder.c_str());
    if (tokens[1] == kToldKey)
    {
        entry.told = tokens[2] != "0";
        return true;
    }
    return true;  // a key of a later build
}

std::vector<std::string> Lines(const std::string& bytes, std::size_t from, std::size_t to)
{
    std::vector<std::string> lines;
    std::size_t at = from;
    while (at < to)
    {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos || end > to)
            end = to;
        lines.push_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The length and digest of the text before the last line, as that line
// holds them: true when they are right and nothing follows it.
bool EndsWhole(const std::string& bytes)
{
    if (bytes.empty() || bytes.back() != '\n')
        return false;
    const std::size_t lastStart = bytes.rfind('\n', bytes.size() - 2);
    if (lastStart == std::string::npos)
        return false;
    const std::size_t length = lastStart + 1;
    const std::vector<std::string> last = Tokens(bytes.substr(length));
    std::int64_t said = 0;
    return last.size() == 3 && last[0] == kEndWord && ParseNumber(last[1], false, said)
        && said == static_cast<std::int64_t>(length) && last[2] == vyr::Sha256::of(bytes.substr(0, length));
}

std::string EntryLine(const AutoloadRecord::Entry& entry)
{
    const char* state = entry.state == AutoloadRecord::State::pending ? kPendingWord
        : entry.state == AutoloadRecord::State::noRoom                ? kNoRoomWord
                                                                      : kDoneWord;
    std::string line = std::string(state) + " " + std::to_string(entry.size) + " " + std::to_string(entry.modified)
        + " " + (entry.digest.empty() ? kNoneWord : entry.digest) + " " + hextext::Of(entry.name) + " "
        + (entry.bank.empty() ? kNoneWord : hextext::Of(entry.bank)) + "\n";
    if (entry.state == AutoloadRecord::State::pending && !entry.folder.empty())
        line += std::string(kMoreWord) + " " + kFolderKey + " " + hextext::Of(entry.folder) + "\n";
    if (!entry.told)
        line += std::string(kMoreWord) + " " + kToldKey + " 0\n";
    return line;
}

// The time of `modified` in whole seconds, as the earliest form kept it.
std::int64_t WholeSeconds(std::int64_t modified)
{
    return modified >= 0 ? modified - modified % kMsPerSecond
                         : modified - (kMsPerSecond + modified % kMsPerSecond) % kMsPerSecond;
}

// Whether the entry is of the version of a file in the folder now.
bool OfPresent(const AutoloadRecord::Entry& entry, const std::map<std::string, const AutoloadRecord::Present*>& byName)
{
    const auto found = byName.find(entry.name);
    if (found == byName.end())
        return false;
    const AutoloadRecord::Present& file = *found->second;
    return entry.size == file.size
        && (entry.modified == file.modified || (entry.digest.empty() && entry.modified == WholeSeconds(file.modified)));
}
}  // namespace

AutoloadRecord::AutoloadRecord(PluginSpecific* specific_)
    : specific(specific_)
{
    if (specific == nullptr)
        return;
    const std::string path = treedisk::AbsolutePath(specific, kFileName);
    for (int attempt = 0; attempt < kRecordReads; ++attempt)
    {
        std::string bytes;
        vyr::FileVersion version;
        switch (vyr::readWholeFile(path.c_str(), kMaxBytes, bytes, version))
        {
        case vyr::WholeRead::read:
            form_ = Read(bytes, entries);
            return;
        case vyr::WholeRead::changed:
            continue;  // another process's pass wrote it right then
        case vyr::WholeRead::unreadable:
        {
            const int readError = errno;
            struct stat named = {};
            if (::lstat(path.c_str(), &named) != 0 && errno == ENOENT)
                return;  // no record yet
            // A regular file the system would not read now (no right to
            // read it, an I/O error, no file descriptor left) is no damage:
            // it stays as it is for a later pass.
            struct stat target = {};
            if (::stat(path.c_str(), &target) == 0 ? S_ISREG(target.st_mode)
                                                   : errno != ENOENT && errno != ELOOP && errno != ENOTDIR)
            {
                readError_ = S_ISREG(target.st_mode) ? readError : errno;
                form_ = Form::unreadable;
                return;
            }
            break;  // a folder, a FIFO, a dangling link
        }
        case vyr::WholeRead::tooLarge:
            break;
        }
        break;
    }
    // Not a file that can be read as a whole (a folder, a FIFO, a dangling
    // link, too large, or rewritten all the time).
    form_ = Form::damaged;
}

AutoloadRecord::Form AutoloadRecord::Read(const std::string& bytes, std::vector<Entry>& parsed)
{
    parsed.clear();
    const std::size_t firstEnd = bytes.find('\n');
    std::string first = bytes.substr(0, firstEnd);
    if (!first.empty() && first.back() == '\r')
        first.pop_back();
    if (first == kHeader && firstEnd != std::string::npos)
    {
        const std::vector<std::string> lines = Lines(bytes, firstEnd + 1, bytes.size());
        const bool ours = !lines.empty() && Tokens(lines[0]) == std::vector<std::string>{kFormLine};
        const bool whole = ours && EndsWhole(bytes);
        bool clean = bytes.back() == '\n';
        for (std::size_t n = ours ? 1 : 0; n < lines.size(); ++n)
        {
            const std::vector<std::string> tokens = Tokens(lines[n]);
            Entry entry;
            if (ParseEntry(tokens, entry))
            {
                parsed.push_back(entry);
                continue;
            }
            if (ours && !parsed.empty() && ParseMore(tokens, parsed.back()))
                continue;
            Entry earlier;
            if (ours && tokens.size() == kOlderEntryTokens
                && ParseEarlierEntry(tokens[0], tokens[1], tokens[2], earlier))
                continue;  // a line for the earliest builds
            if (ours && n + 1 == lines.size() && !tokens.empty() && tokens[0] == kEndWord)
                continue;
            clean = false;
        }
        if (ours)
            return whole ? Form::present : Form::damaged;
        return clean ? Form::previous : Form::damaged;
    }
    // The earliest form: size, time and hex name, three words an entry.
    const std::vector<std::string> tokens = Tokens(bytes);
    bool clean = !tokens.empty() && tokens.size() % kOlderEntryTokens == 0;
    for (std::size_t n = 0; n + kOlderEntryTokens <= tokens.size(); n += kOlderEntryTokens)
    {
        Entry entry;
        if (ParseEarlierEntry(tokens[n], tokens[n + 1], tokens[n + 2], entry))
            parsed.push_back(entry);
        else
            clean = false;
    }
    return clean ? Form::earlier : Form::damaged;
}

std::vector<AutoloadRecord::Entry> AutoloadRecord::Parse(const std::string& bytes)
{
    std::vector<Entry> parsed;
    Read(bytes, parsed);
    return parsed;
}

std::string AutoloadRecord::Format(const std::vector<Entry>& list, const std::vector<Present>& present)
{
    std::map<std::string, const Present*> byName;
    for (const Present& file : present)
        byName[file.name] = &file;
    std::string text = std::string(kHeader) + "\n" + kFormLine + "\n";
    // What the earliest builds look for: each file in the folder now that
    // was dealt with, by its size, time and name.
    std::set<std::string> dealtWith;
    for (const Entry& entry : list)
        if (entry.state == State::done && OfPresent(entry, byName))
            dealtWith.insert(entry.name);
    for (const Present& file : present)
        if (dealtWith.count(file.name) > 0)
            text += std::to_string(file.size) + " " + std::to_string(file.earlierTime) + " " + hextext::Of(file.name)
                + "\n";
    // The entries of files in the folder first: the build before reads the
    // first kMaxEntries entries only.
    for (const bool ofPresent : {true, false})
        for (const Entry& entry : list)
            if (OfPresent(entry, byName) == ofPresent)
                text += EntryLine(entry);
    return text + kEndWord + " " + std::to_string(text.size()) + " " + vyr::Sha256::of(text) + "\n";
}

AutoloadRecord::Entry* AutoloadRecord::Find(const std::string& name, std::int64_t size, std::int64_t modified)
{
    // The earliest form kept the time in whole seconds.
    const std::int64_t second = WholeSeconds(modified);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->name == name && it->size == size
            && (it->modified == modified || (it->digest.empty() && it->modified == second)))
            return &*it;
    return nullptr;
}

bool AutoloadRecord::HoldsContent(std::int64_t size, const std::string& digest) const
{
    return !digest.empty() && std::any_of(entries.begin(), entries.end(), [&](const Entry& entry) {
        return entry.state == State::done && entry.size == size && entry.digest == digest;
    });
}

bool AutoloadRecord::HasPending() const
{
    return std::any_of(entries.begin(), entries.end(),
                       [](const Entry& entry) { return entry.state == State::pending; });
}

void AutoloadRecord::Add(const Entry& entry)
{
    entries.push_back(entry);
}

void AutoloadRecord::Settle(const std::string& digest, bool imported)
{
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->state == State::pending && it->digest == digest)
        {
            if (imported)
            {
                it->state = State::done;
                it->folder.clear();
            }
            else
                entries.erase(std::next(it).base());
            return;
        }
}

int AutoloadRecord::SetAside()
{
    if (specific == nullptr)
        return -1;
    const std::string from = treedisk::AbsolutePath(specific, kFileName);
    const std::string to = treedisk::AbsolutePath(specific, kSetAsideName);
    // What was set aside before makes room for the newer damaged record
    // (a rename could not replace a folder, nor a file by a folder); a link
    // there goes as a link.
    treedisk::RemoveFolder(specific, kSetAsideName);
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : -1;
}

int AutoloadRecord::Save(const std::vector<Present>& present)
{
    if (specific == nullptr)
        return CCPFileIO::kErrOpen;
    std::map<std::string, const Present*> byName;
    for (const Present& file : present)
        byName[file.name] = &file;
    // Entries of files that left the folder: the newest kMaxEntries stay
    // (a file that cannot be added for lack of room is looked at again
    // when it comes back).
    std::vector<Entry> kept;
    int gone = 0;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    {
        const bool stays =
            it->state == State::pending || OfPresent(*it, byName) || (it->state == State::done && gone++ < kMaxEntries);
        if (stays)
            kept.push_back(*it);
    }
    entries.assign(kept.rbegin(), kept.rend());
    const std::string text = Format(entries, present);
    std::unique_ptr<CCPFileIO> io(CCPFileIO::GetFileIO(specific));
    int rc = io->Open(kFileName, "wb");
    if (rc != 0)
        return rc;
    rc = io->Write(text.data(), static_cast<int>(text.size()), 1);
    const int closed = io->Close();
    if (rc == 0 && closed == 0)
        form_ = Form::present;
    return rc != 0 ? rc : closed;
}
