// The autoload record: what earlier passes did with the bank files of the
// autoload folder (AutoloadRecord.h). Its text is one line per entry after a
// first line naming the form:
//   vyr-autoload 2
//   STATE SIZE TIME DIGEST NAME BANK
// STATE "done" or "pending", SIZE in bytes, TIME in milliseconds since 1970,
// DIGEST 64 hex digits or "-", NAME and BANK (or "-") as lower-case hex of
// their bytes. The earlier form is three tokens an entry: SIZE TIME NAME,
// the time in whole seconds. The record comes from the data folder but is
// read as untrusted text: a line that is no entry is left out.
#include "AutoloadRecord.h"

#include "CCPFileIO.h"
#include "FileIdentity.h"
#include "TreeDisk.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>

#include <sys/stat.h>

const char* const AutoloadRecord::kFileName = "autoload.dat";

namespace {
/// The first line of a record of this form.
const char* const kHeader = "vyr-autoload 2";
const char* const kDoneWord = "done";
const char* const kPendingWord = "pending";
const char* const kNoneWord = "-";
constexpr std::size_t kEntryTokens = 6;
constexpr std::size_t kOlderEntryTokens = 3;
constexpr std::size_t kDigestLength = 64;
/// Longest file or bank name an entry holds.
constexpr std::size_t kMaxNameBytes = 255;
/// Tries of a record read that met a rewrite of the record.
constexpr int kRecordReads = 3;
constexpr std::int64_t kMsPerSecond = 1000;
const char* const kRecordUnreadableText =
    "cannot be read; no bank file of the autoload folder is imported until it is removed.";

std::string HexOf(const std::string& text)
{
    static const char* const kDigits = "0123456789abcdef";
    std::string hex;
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0f]);
    }
    return hex;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Lower-case hex of 1..maxBytes bytes.
bool FromHex(const std::string& hex, std::string& text, std::size_t maxBytes)
{
    if (hex.empty() || hex.size() % 2 != 0 || hex.size() / 2 > maxBytes)
        return false;
    text.clear();
    for (std::size_t n = 0; n < hex.size(); n += 2)
    {
        const int high = HexDigit(hex[n]);
        const int low = HexDigit(hex[n + 1]);
        if (high < 0 || low < 0)
            return false;
        text.push_back(static_cast<char>(high * 16 + low));
    }
    return true;
}

bool IsDigest(const std::string& token)
{
    return token.size() == kDigestLength
        && std::all_of(token.begin(), token.end(), [](char c) { return HexDigit(c) >= 0; });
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

// One line of the present form: state, size, time, digest, name, bank.
bool ParseEntry(const std::vector<std::string>& tokens, AutoloadRecord::Entry& entry)
{
    if (tokens.size() != kEntryTokens)
        return false;
    if (tokens[0] == kDoneWord)
        entry.state = AutoloadRecord::State::done;
    else if (tokens[0] == kPendingWord)
        entry.state = AutoloadRecord::State::pending;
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
    if (tokens[5] != kNoneWord && !FromHex(tokens[5], entry.bank, kMaxNameBytes))
        return false;
    // A pending import is known by its bytes and its bank's name.
    return entry.state == AutoloadRecord::State::done || (!entry.digest.empty() && !entry.bank.empty());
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
            entries = Parse(bytes);
            return;
        case vyr::WholeRead::changed:
            continue;  // another process's pass wrote it right then
        case vyr::WholeRead::unreadable:
        {
            struct stat named = {};
            if (::lstat(path.c_str(), &named) != 0 && errno == ENOENT)
                return;  // no record yet
            break;
        }
        case vyr::WholeRead::tooLarge:
            break;
        }
        break;
    }
    readable_ = false;
    juce::Logger::writeToLog(
        juce::String::fromUTF8(("The autoload record \"" + path + "\" " + kRecordUnreadableText).c_str()));
}

std::vector<AutoloadRecord::Entry> AutoloadRecord::Parse(const std::string& bytes)
{
    std::vector<Entry> parsed;
    const std::size_t firstEnd = bytes.find('\n');
    std::string first = bytes.substr(0, firstEnd);
    if (!first.empty() && first.back() == '\r')
        first.pop_back();
    if (first == kHeader)
    {
        std::size_t at = firstEnd;
        while (at != std::string::npos && static_cast<int>(parsed.size()) < kMaxEntries)
        {
            const std::size_t end = bytes.find('\n', at + 1);
            Entry entry;
            if (ParseEntry(Tokens(bytes.substr(at + 1, end == std::string::npos ? end : end - at - 1)), entry))
                parsed.push_back(entry);
            at = end;
        }
        return parsed;
    }
    // The earlier form: size, time and hex name, three tokens an entry.
    const std::vector<std::string> tokens = Tokens(bytes);
    for (std::size_t n = 0; n + kOlderEntryTokens <= tokens.size() && static_cast<int>(parsed.size()) < kMaxEntries;
         n += kOlderEntryTokens)
    {
        Entry entry;
        if (ParseNumber(tokens[n], false, entry.size) && ParseNumber(tokens[n + 1], true, entry.modified)
            && FromHex(tokens[n + 2], entry.name, kMaxNameBytes))
            parsed.push_back(entry);
    }
    return parsed;
}

std::string AutoloadRecord::Format(const std::vector<Entry>& list)
{
    std::string text = std::string(kHeader) + "\n";
    for (const Entry& entry : list)
        text += std::string(entry.state == State::pending ? kPendingWord : kDoneWord) + " " + std::to_string(entry.size)
            + " " + std::to_string(entry.modified) + " " + (entry.digest.empty() ? kNoneWord : entry.digest) + " "
            + HexOf(entry.name) + " " + (entry.bank.empty() ? kNoneWord : HexOf(entry.bank)) + "\n";
    return text;
}

AutoloadRecord::Entry* AutoloadRecord::Find(const std::string& name, std::int64_t size, std::int64_t modified)
{
    // The earlier form kept the time in whole seconds.
    const std::int64_t second = modified >= 0 ? modified - modified % kMsPerSecond
                                              : modified - (kMsPerSecond + modified % kMsPerSecond) % kMsPerSecond;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->name == name && it->size == size
            && (it->modified == modified || (it->digest.empty() && it->modified == second)))
            return &*it;
    return nullptr;
}

bool AutoloadRecord::HoldsContent(std::int64_t size, const std::string& digest) const
{
    return !digest.empty() && std::any_of(entries.begin(), entries.end(), [&](const Entry& entry) {
        return entry.size == size && entry.digest == digest;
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
    while (static_cast<int>(entries.size()) > kMaxEntries)
    {
        // The oldest entry that no import under way needs.
        const auto oldest =
            std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.state == State::done; });
        entries.erase(oldest != entries.end() ? oldest : entries.begin());
    }
}

void AutoloadRecord::Settle(const std::string& digest, bool imported)
{
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->state == State::pending && it->digest == digest)
        {
            if (imported)
                it->state = State::done;
            else
                entries.erase(std::next(it).base());
            return;
        }
}

int AutoloadRecord::Save() const
{
    if (specific == nullptr || !readable_)
        return CCPFileIO::kErrOpen;
    const std::string text = Format(entries);
    std::unique_ptr<CCPFileIO> io(CCPFileIO::GetFileIO(specific));
    int rc = io->Open(kFileName, "wb");
    if (rc != 0)
        return rc;
    rc = io->Write(text.data(), static_cast<int>(text.size()), 1);
    const int closed = io->Close();
    return rc != 0 ? rc : closed;
}
