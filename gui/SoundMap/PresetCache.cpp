/*
 * Reads and writes the preset cache file and holds its small helpers. FormatCacheLine turns each
 * entry into one comma-separated line, and ParseCacheToken turns one token back into an entry,
 * rejecting it or clamping its values. saveCache and loadCache run these over every entry through
 * the plug-in's file layer. The static sWeights are shared by every cache and scale each part of
 * the feature vectors built elsewhere. lookupEntry and assignPositions work on the same entries
 * vector, so pointers they hand out last only until that vector changes.
 */
#include "PresetCache.h"

#include "CCPFileIO.h"
#include "InstrumentTypes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

// Default weights in WeightIndex order: instrument 1, attributes 10, parameters 7, matrix cells 2.
float CPresetCache::sWeights[4] = {1.0f, 10.0f, 7.0f, 2.0f};

namespace {
constexpr int kPositionDecimals = 6;  // digits after the point of "%e"
constexpr int kTokenFirstByte = 33;   // a line is one run of bytes 33..122
constexpr int kTokenLastByte = 122;
constexpr char kFieldSeparator = ',';
constexpr char kReplacement = '_';

bool isTokenByte(unsigned char c)
{
    return c >= kTokenFirstByte && c <= kTokenLastByte;
}

void copyText(char (&dst)[CPresetCacheEntry::kTextSize], const char* src, size_t length)
{
    // Keeps at most 23 bytes and zero-fills the rest, so the array always ends in a terminator. A
    // 30-byte name keeps its first 23 bytes and bytes 23 to 29 become zero.
    const size_t n = std::min(length, static_cast<size_t>(CPresetCacheEntry::kTextSize - 1));
    std::memcpy(dst, src, n);
    std::memset(dst + n, 0, sizeof(dst) - n);
}

// Text of a name or author field as it may stand in a line: the bytes that
// would break the line (or, in a name, the split before the author) become '_'.
void appendField(std::string& line, const char* text, bool isName)
{
    for (const char* p = text; *p != '\0'; ++p)
    {
        const unsigned char c = static_cast<unsigned char>(*p);
        // Commas are replaced only in the name, because the reader splits name from author at the
        // first comma after the flags. Any later comma stays inside the author. For example, the
        // name "A,B C" is written as "A_B_C".
        const bool keep = isTokenByte(c) && !(isName && c == kFieldSeparator);
        line.push_back(keep ? static_cast<char>(c) : kReplacement);
    }
}

void appendInt(std::string& line, long long value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    line.append(buffer, result.ptr);
}

// "%e": the C locale's exponent form with six decimals, whatever the process locale.
void appendExponent(std::string& line, float value)
{
    char buffer[64];
    // For example, 512.0f is written as "5.120000e+02", with a '.' as the point because to_chars
    // ignores the locale.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(value),
                                      std::chars_format::scientific, kPositionDecimals);
    line.append(buffer, result.ptr);
}

// One "%d" (optional sign, digits); false when none converts or it overflows.
bool parseInt(const char*& p, const char* end, int& value)
{
    // from_chars does not accept a leading '+', so it is skipped here. "+12" reads as 12.
    if (p < end && *p == '+')
        ++p;
    const auto result = std::from_chars(p, end, value);
    if (result.ec != std::errc())
        return false;
    p = result.ptr;
    return true;
}

// One "%e" (decimal or exponent form, also inf and nan).
bool parseFloat(const char*& p, const char* end, float& value)
{
    if (p < end && *p == '+')
        ++p;
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    // An out-of-range value still moves past its text but becomes NaN. The token then parses, and
    // clampPosition drops the entry.
    if (result.ec == std::errc::result_out_of_range)
    {
        value = std::numeric_limits<float>::quiet_NaN();
    }
    else if (result.ec != std::errc())
    {
        return false;
    }
    p = result.ptr;
    return true;
}

bool expectSeparator(const char*& p, const char* end)
{
    if (p >= end || *p != kFieldSeparator)
        return false;
    ++p;
    return true;
}

// A finite position is kept on the map; a non-finite one is not.
bool clampPosition(float& value)
{
    if (!std::isfinite(value))
        return false;
    // For example, -5 becomes 0 and 2000 becomes kMapMaxCoordinate.
    value = std::clamp(value, 0.0f, kMapMaxCoordinate);
    return true;
}
}  // namespace

void CPresetCacheEntry::setName(const std::string& text)
{
    copyText(name, text.data(), text.size());
}

void CPresetCacheEntry::setAuthor(const std::string& text)
{
    copyText(author, text.data(), text.size());
}

std::string FormatCacheLine(const CPresetCacheEntry& entry)
{
    std::string line;
    appendInt(line, entry.identifier);
    line.push_back(kFieldSeparator);
    appendInt(line, entry.type);
    line.push_back(kFieldSeparator);
    appendExponent(line, entry.x);
    line.push_back(kFieldSeparator);
    appendExponent(line, entry.y);
    line.push_back(kFieldSeparator);
    appendInt(line, entry.firstFlag ? 1 : 0);
    line.push_back(kFieldSeparator);
    appendInt(line, entry.secondFlag ? 1 : 0);
    line.push_back(kFieldSeparator);
    appendField(line, entry.name, true);
    line.push_back(kFieldSeparator);
    appendField(line, entry.author, false);
    line.push_back('\n');
    return line;
}

bool ParseCacheToken(const char* token, CPresetCacheEntry& entry)
{
    const char* p = token;
    const char* end = token + std::strlen(token);
    // Parses into a fresh local so that `entry` stays untouched when the token fails.
    CPresetCacheEntry e;
    int type = 0, first = 0, second = 0;
    // Six numeric fields, each followed by a comma. There must be at least one byte after the
    // sixth comma, so a token with an empty name and author is rejected.
    if (!parseInt(p, end, e.identifier) || !expectSeparator(p, end) || !parseInt(p, end, type)
        || !expectSeparator(p, end) || !parseFloat(p, end, e.x) || !expectSeparator(p, end) || !parseFloat(p, end, e.y)
        || !expectSeparator(p, end) || !parseInt(p, end, first) || !expectSeparator(p, end) || !parseInt(p, end, second)
        || !expectSeparator(p, end) || p >= end)
        return false;
    if (!clampPosition(e.x) || !clampPosition(e.y))
        return false;
    // Out-of-range types are mapped by ValidInstrumentType rather than rejecting the entry.
    e.type = ValidInstrumentType(type);
    e.firstFlag = first != 0;
    e.secondFlag = second != 0;
    // Example: "7,3,5.12e+02,1.0e+01,0,1,Pad,Joe" gives identifier 7, type 3, x 512, y 10, flags
    // false and true, name "Pad" and author "Joe". With no comma after the name, the author stays
    // empty.
    const char* comma = std::find(p, end, kFieldSeparator);
    copyText(e.name, p, static_cast<size_t>(comma - p));
    if (comma < end)
        copyText(e.author, comma + 1, static_cast<size_t>(end - comma - 1));
    entry = e;
    return true;
}

void CPresetCache::buildInstContrib(int type, float weight, std::vector<float>& vector)
{
    for (int t = 0; t < kInstrumentTypeCount; ++t)
        vector.push_back(t == type ? weight * kInstrumentScale : 0.0f);
}

bool CPresetCache::saveCache(const std::string& path, PluginSpecific* specific) const
{
    std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(specific));
    if (file == nullptr || file->Open(path.c_str(), "w") != CCPFileIO::kOk)
        return false;
    for (const CPresetCacheEntry& entry : entries)
    {
        const std::string line = FormatCacheLine(entry);
        if (file->Write(line.data(), static_cast<int>(line.size()), 1) != CCPFileIO::kOk)
            return false;  // deleting the object unclosed leaves the old file
    }
    // Success depends on Close as well as the writes, since a failed close means the file is not
    // complete.
    return file->Close() == CCPFileIO::kOk;
}

bool CPresetCache::loadCache(const std::string& path, PluginSpecific* specific)
{
    std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(specific));
    if (file == nullptr || file->Open(path.c_str(), "r") != CCPFileIO::kOk)
        return false;
    // The list is cleared only once the file is open, so a file that cannot be opened keeps the
    // old entries.
    entries.clear();
    char token[kCacheTokenSize];
    // kCacheMaxTokens bounds the scan, so a file full of unparseable tokens still ends. A scan
    // failure stops reading but still answers true with whatever was parsed.
    for (int scanned = 0; scanned < kCacheMaxTokens && !file->IsEof(); ++scanned)
    {
        if (file->ScanString(token, kCacheTokenSize) != CCPFileIO::kOk)
            break;
        CPresetCacheEntry entry;
        if (ParseCacheToken(token, entry))
        {
            entries.push_back(entry);
            if (static_cast<int>(entries.size()) >= kCacheMaxEntries)
                break;
        }
    }
    file->Close();
    return true;
}

const CPresetCacheEntry* CPresetCache::lookupEntry(int identifier) const
{
    // Returns a pointer into `entries`, which is no longer valid once the vector is cleared or
    // grows.
    for (const CPresetCacheEntry& entry : entries)
        if (entry.identifier == identifier)
            return &entry;
    return nullptr;
}

void CPresetCache::assignPositions(const std::vector<MapPoint>& points)
{
    const size_t count = std::min(entries.size(), points.size());
    for (size_t k = 0; k < count; ++k)
    {
        entries[k].x = points[k].x;
        entries[k].y = points[k].y;
    }
}
