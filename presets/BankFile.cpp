// Bank files: a whole bank, one sub-bank or one preset as a sequence of
// tagged records (the product tag with the bank's stamp, "BANK", "NBSB",
// then per sub-bank "SBNK", "NBPR", per preset "PRST", "NBPA" and the
// "PARA"/"PARV" pairs of its patch text).
//
// Names travel encoded, so that a whole name comes back as it was while the
// layout stays the one older readers know, which keep only the first run of
// bytes 33..122 of a name record, and at most 120 bytes of it: every byte of
// a name outside 33..122, and '%' itself, is written as '%' and two
// upper-case hex digits ("Pad One" is "Pad%20One", "été" is
// "%C3%A9t%C3%A9"). An older reader thus shows the encoded text: whole
// when it fits in 120 bytes, else cut there (an escape takes three bytes,
// so a name of 41 bytes or more may not fit), and then two names that
// differ only past the cut look alike to it. A name longer than an import
// keeps (kMaxImportedName bytes) cannot travel: the export says so and
// writes nothing.
//
// Bank files come from other people. The reader therefore caps every count
// before it reads what the count announces, keeps only the first token of
// every name, keyword and value (a value never carries a line break),
// decodes a name's escapes except those of bytes that would end a name file
// (NUL, line breaks) and, for a bank, escapes that would make its name read
// as a factory bank's, and writes the new bank into a temporary folder that
// is moved into place only when every file of it was written. The export
// reads everything before it writes, and a failed export discards its
// file, so that a file being replaced keeps its old content.
#include "CBank.h"

#include "CCPFileIO.h"
#include "CChunk.h"
#include "CPreset.h"
#include "CSubBank.h"
#include "PluginSpecific.h"
#include "TreeDisk.h"
#include "UntrustedText.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {
constexpr int kErrMissing = -1;
constexpr int kErrWrite = CChunk::kErrWrite;
constexpr int kErrCount = CChunk::kErrCount;
constexpr int kErrNameTooLong = CChunk::kErrTooLong;
/// Starts an encoded byte: '%' and two hex digits.
constexpr char kEscape = '%';
constexpr int kEscapeLength = 3;
const char* const kHexDigits = "0123456789ABCDEF";
const char* const kExportFailedTitle = "Export failed";
/// Tokens of a patch text are kept up to this many bytes; longer ones are
/// stored as empty texts, as CParam refuses them.
constexpr int kTokenBufferSize = static_cast<int>(CParam::kMaxText) + 1;
/// The stem of the temporary folder an import is written into.
const char* const kImportStem = "import";

bool IsTokenByte(unsigned char c)
{
    return c >= 33 && c <= 122;
}

int HexValue(char c)
{
    const char* found = c != 0 ? std::strchr(kHexDigits, std::toupper(static_cast<unsigned char>(c))) : nullptr;
    return found != nullptr ? static_cast<int>(found - kHexDigits) : -1;
}

// A name as a name record carries it: one token of bytes 33..122.
std::string EncodeName(const std::string& name)
{
    std::string encoded;
    for (const char c : name)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (IsTokenByte(byte) && c != kEscape)
        {
            encoded.push_back(c);
            continue;
        }
        encoded.push_back(kEscape);
        encoded.push_back(kHexDigits[byte >> 4]);
        encoded.push_back(kHexDigits[byte & 0x0F]);
    }
    return encoded;
}

// The name an encoded token stands for. An escape of a byte that ends a
// name file's name (NUL, line breaks), or that is no escape, stays as it is.
std::string DecodeName(const std::string& token)
{
    std::string name;
    for (std::size_t n = 0; n < token.size(); ++n)
    {
        const int high = token[n] == kEscape && n + 2 < token.size() ? HexValue(token[n + 1]) : -1;
        const int low = high >= 0 ? HexValue(token[n + 2]) : -1;
        const int byte = high >= 0 && low >= 0 ? high * 16 + low : -1;
        if (byte < 0 || byte == 0 || byte == '\n' || byte == '\r')
        {
            name.push_back(token[n]);
            continue;
        }
        name.push_back(static_cast<char>(byte));
        n += kEscapeLength - 1;
    }
    return name;
}

// Cuts a name to at most maxLength bytes without splitting a UTF-8 sequence.
void CutName(std::string& name, std::size_t maxLength)
{
    if (name.size() <= maxLength)
        return;
    std::size_t end = maxLength;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    name.resize(end);
}

// The name of a name record: its first token, decoded, at most
// kMaxImportedName bytes. A bank's name that would then read as a factory
// bank's stays encoded, cut the same way (a token holds no blank, so it
// never reads so).
std::string NameOfRecord(const std::string& token, bool bank)
{
    const auto maxLength = static_cast<std::size_t>(CBank::kMaxImportedName);
    std::string name = DecodeName(token);
    CutName(name, maxLength);
    if (bank && treedisk::HasFactoryMark(name))
    {
        name = token;
        CutName(name, maxLength);
    }
    return name;
}

// The first run of token bytes of the data, at most maxLength bytes.
std::string FirstToken(const char* data, int size, int maxLength)
{
    int n = 0;
    while (n < size && !IsTokenByte(static_cast<unsigned char>(data[n])))
        ++n;
    std::string token;
    while (n < size && IsTokenByte(static_cast<unsigned char>(data[n])))
    {
        if (static_cast<int>(token.size()) < maxLength)
            token.push_back(data[n]);
        ++n;
    }
    return token;
}

// The next non-empty token of an open text file; false at the end of the
// data. A token of kTokenBufferSize - 1 bytes or more comes back empty.
bool NextToken(CCPFileIO& file, std::string& token)
{
    char text[kTokenBufferSize + 1];
    for (;;)
    {
        if (file.ScanString(text, sizeof text) != 0)
            return false;
        if (text[0] != 0)
            break;
        if (file.IsEof())
            return false;
    }
    token = std::strlen(text) >= static_cast<std::size_t>(kTokenBufferSize - 1) ? std::string() : std::string(text);
    return true;
}

// The name a name file holds, as the tree reads it (a bank's without its
// factory mark).
int ReadName(PluginSpecific* specific, const std::string& path, bool bank, std::string& name)
{
    char text[treedisk::kNameBufferSize];
    bool factory = false;
    if (treedisk::ReadNameFile(specific, path, text, bank ? &factory : nullptr) != 0)
        return kErrMissing;
    name = text;
    return 0;
}

// Reads a patch text as keyword and value pairs: "Nom" or a token starting
// with '#' makes the rest of its line a comment; a last keyword without a
// value is dropped.
int ReadPairs(PluginSpecific* specific, const std::string& path, CPreset& preset)
{
    std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(specific));
    if (file->Open(path.c_str(), "rb") != 0)
        return kErrMissing;
    std::string keyword;
    std::string value;
    while (NextToken(*file, keyword))
    {
        if (keyword == "Nom" || (!keyword.empty() && keyword[0] == '#'))
        {
            char ignored[1];
            file->Gets(0, ignored);
            continue;
        }
        if (!NextToken(*file, value))
            break;
        if (preset.GetNbParams() >= CBank::kMaxFileParams)
            return kErrCount;
        preset.AddParam(new CParam(keyword.c_str(), value.c_str()));
    }
    file->Close();
    return 0;
}

std::string CountText(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.2d", value);
    return text;
}

int WriteRecord(CChunk& chunk, const char* tag, const std::string& data)
{
    chunk.SetID(tag);
    if (chunk.SetDatas(data.data(), static_cast<unsigned short>(data.size())) != 0)
        return kErrWrite;
    return chunk.Write() != 0 ? kErrWrite : 0;
}

std::string ShortTag(const PluginSpecific* specific)
{
    std::string tag = specific->shortName.substr(0, 4);
    tag.resize(4, ' ');
    return tag;
}
}  // namespace

int CBank::IsBankExisting(PluginSpecific* specific, int i)
{
    return treedisk::CanOpen(specific,
                             treedisk::Join(specific, treedisk::BankPath(specific, i), CCPFileIO::PRESET_NAME))
        ? 0
        : -1;
}

int CBank::IsSubBankExisting(PluginSpecific* specific, const std::string& bankPath, int j)
{
    return treedisk::CanOpen(
               specific, treedisk::Join(specific, treedisk::SubBankPath(specific, bankPath, j), CCPFileIO::BANQUE_NAME))
        ? 0
        : -1;
}

int CBank::IsPresetExisting(PluginSpecific* specific, const std::string& bankPath, int j, int k)
{
    return treedisk::CanOpen(
               specific,
               treedisk::Join(specific, treedisk::PresetPath(specific, bankPath, j, k), CCPFileIO::INSTRUMENT_NAME))
        ? 0
        : -1;
}

void CBank::ErrImportMsg()
{
    message = {"Import failed", "Your file seems to be corrupted !"};
}

// --- Export ------------------------------------------------------------------

int CBank::ExportBank(CCPFileIO* file, int level, std::string userFolder, int bank, int subBank, int preset)
{
    message = {};
    if (level != kExportBank && level != kExportSubBank && level != kExportPreset)
        return 0;
    if (file == nullptr)
        return kErrMissing;
    CChunk chunk;
    int rc = chunk.SetFile(file);
    if (rc == 0)
    {
        const std::string bankPath =
            treedisk::Join(specific, userFolder, treedisk::Numbered(CCPFileIO::FICHIER_STRING, bank));
        rc = ReadExport(level, bankPath, subBank, preset);
        if (rc == 0)
            rc = CheckExportNames();
        if (rc == 0)
            rc = WriteExport(chunk, file);
    }
    if (rc != 0)
        file->Discard();
    return rc;
}

int CBank::ReadExport(int level, const std::string& bankPath, int subBank, int preset)
{
    if (ReadName(specific, treedisk::Join(specific, bankPath, CCPFileIO::PRESET_NAME), true, name) != 0)
        return kErrMissing;
    if (level != kExportBank)
        return ReadExportSubBank(bankPath, subBank, level, preset);
    const int count = GetNbSubBankFile(specific, bankPath);
    for (int j = 0; j < count; ++j)
        if (const int rc = ReadExportSubBank(bankPath, j, level, preset); rc != 0)
            return rc;
    return 0;
}

int CBank::ReadExportSubBank(const std::string& bankPath, int j, int level, int preset)
{
    auto subBank = std::make_unique<CSubBank>(specific);
    const std::string subBankPath = treedisk::SubBankPath(specific, bankPath, j);
    if (ReadName(specific, treedisk::Join(specific, subBankPath, CCPFileIO::BANQUE_NAME), false, subBank->name) != 0)
        return kErrMissing;
    const int count = CSubBank::GetNbPrstFile(specific, bankPath, j);
    const int first = level == kExportPreset ? preset : 0;
    const int end = level == kExportPreset ? preset + 1 : count;
    for (int k = first; k < end; ++k)
    {
        auto entry = std::make_unique<CPreset>();
        const std::string presetPath = treedisk::PresetPath(specific, bankPath, j, k);
        std::string presetName;
        if (ReadName(specific, treedisk::Join(specific, presetPath, CCPFileIO::INSTRUMENT_NAME), false, presetName)
            != 0)
            return kErrMissing;
        entry->SetName(presetName.c_str());
        if (const int rc =
                ReadPairs(specific, treedisk::Join(specific, presetPath, CCPFileIO::PARAMETERS_NAME), *entry);
            rc != 0)
            return rc;
        subBank->AddPreset(entry.release(), bankPath, j, false);
    }
    AddSubBank(subBank.release(), bankPath, false);
    return 0;
}

int CBank::CheckExportNames()
{
    std::vector<std::string> names = {name};
    for (const CSubBank* subBank : subBanks)
    {
        names.push_back(subBank->name);
        for (const CPreset* entry : subBank->presets)
            names.push_back(entry->GetName());
    }
    for (const std::string& text : names)
        if (text.size() > static_cast<std::size_t>(kMaxImportedName))
        {
            ErrExportNameMsg(text);
            return kErrNameTooLong;
        }
    return 0;
}

void CBank::ErrExportNameMsg(const std::string& text)
{
    const juce::String shown = vyr::stringFromUntrustedUtf8(text.data(), text.size());
    message = {kExportFailedTitle,
               ("The name \"" + shown + "\" is too long for a bank file, which keeps " + juce::String(kMaxImportedName)
                + " bytes of a name. Rename it and export again.")
                   .toStdString()};
}

int CBank::WriteExport(CChunk& chunk, CCPFileIO* file)
{
    int rc = WriteRecord(chunk, ShortTag(specific).c_str(), std::string("0000"));
    if (rc == 0)
        rc = WriteRecord(chunk, "BANK", EncodeName(name));
    if (rc == 0)
        rc = WriteRecord(chunk, "NBSB", CountText(GetNbSubBank()));
    for (const CSubBank* subBank : subBanks)
    {
        if (rc == 0)
            rc = WriteRecord(chunk, "SBNK", EncodeName(subBank->name));
        if (rc == 0)
            rc = WriteRecord(chunk, "NBPR", CountText(subBank->GetNbPresets()));
        for (const CPreset* entry : subBank->presets)
        {
            if (rc == 0)
                rc = WriteRecord(chunk, "PRST", EncodeName(entry->GetName()));
            if (rc == 0)
                rc = WriteRecord(chunk, "NBPA", CountText(entry->GetNbParams()));
            for (int n = 0; n < entry->GetNbParams() && rc == 0; ++n)
            {
                rc = WriteRecord(chunk, "PARA", entry->GetParamAt(n)->GetID());
                if (rc == 0)
                    rc = WriteRecord(chunk, "PARV", entry->GetParamAt(n)->GetValue());
            }
            file->Flush();
            // A zero-byte write reports whether the stream has failed so far.
            if (rc == 0 && file->Write(nullptr, 0, 0) != 0)
                rc = kErrWrite;
        }
    }
    return rc;
}

// --- Import ------------------------------------------------------------------

namespace {
// Reads the next record's data as one token.
int ReadToken(CChunk& chunk, const char* tag, int maxLength, std::string& token)
{
    const int rc = chunk.Read(tag);
    if (rc != 0)
        return rc;
    char data[CChunk::kMaxData + 1];
    chunk.GetStringValue(data);
    token = FirstToken(data, chunk.GetSize(), maxLength);
    return 0;
}

// Reads the next record's data as a name (NameOfRecord).
int ReadName(CChunk& chunk, const char* tag, bool bank, std::string& name)
{
    std::string token;
    const int rc = ReadToken(chunk, tag, CChunk::kMaxData, token);
    if (rc == 0)
        name = NameOfRecord(token, bank);
    return rc;
}

// Reads the next record's data as a count in minimum..maximum.
int ReadCount(CChunk& chunk, const char* tag, int minimum, int maximum, int& count)
{
    const int rc = chunk.Read(tag);
    if (rc != 0)
        return rc;
    count = 0;
    if (chunk.GetIntValue(&count) != 0 || count < minimum || count > maximum)
        return kErrCount;
    return 0;
}
}  // namespace

int CBank::ImportBank(std::string, CCPFileIO* file)
{
    if (const int rc = ReadBankFile(file); rc != 0)
        return rc;
    std::string temporary;
    if (const int rc = WriteTemporary(temporary); rc != 0)
        return rc;
    return PutInPlace(temporary);
}

int CBank::ReadBankFile(CCPFileIO* file)
{
    message = {};
    CChunk chunk;
    if (file == nullptr)
        return CChunk::kErrArgument;
    if (const int rc = chunk.SetFile(file); rc != 0)
        return rc;
    return ReadImport(chunk);
}

int CBank::ReadImport(CChunk& chunk)
{
    const std::string tag = ShortTag(specific);
    int rc = chunk.Read(tag.c_str());
    if (rc != 0)
        return rc;
    char data[CChunk::kMaxData + 1];
    chunk.GetStringValue(data);
    std::memcpy(stamp, data, chunk.GetSize() < 4 ? chunk.GetSize() : 4);

    rc = chunk.Read("BANK");
    if (rc != 0)
        return rc;
    if (!chunk.IsIdCorrect())
    {
        ErrImportMsg();
        return kErrMissing;
    }
    chunk.GetStringValue(data);
    name = NameOfRecord(FirstToken(data, chunk.GetSize(), CChunk::kMaxData), true);

    int subBankCount = 0;
    if ((rc = ReadCount(chunk, "NBSB", 1, kMaxFileSubBanks, subBankCount)) != 0)
        return rc;
    for (int j = 0; j < subBankCount; ++j)
    {
        auto subBank = std::make_unique<CSubBank>(specific);
        int presetCount = 0;
        if ((rc = ReadName(chunk, "SBNK", false, subBank->name)) != 0
            || (rc = ReadCount(chunk, "NBPR", 1, kMaxFilePresets, presetCount)) != 0)
            return rc;
        for (int k = 0; k < presetCount; ++k)
        {
            auto entry = std::make_unique<CPreset>();
            std::string presetName;
            int paramCount = 0;
            if ((rc = ReadName(chunk, "PRST", false, presetName)) != 0
                || (rc = ReadCount(chunk, "NBPA", 0, kMaxFileParams, paramCount)) != 0)
                return rc;
            entry->SetName(presetName.c_str());
            for (int n = 0; n < paramCount; ++n)
            {
                std::string keyword;
                std::string value;
                if ((rc = ReadToken(chunk, "PARA", kTokenBufferSize - 1, keyword)) != 0
                    || (rc = ReadToken(chunk, "PARV", kTokenBufferSize - 1, value)) != 0)
                    return rc;
                // A pair without a keyword or a value would shift every
                // later pair of the patch text by one token.
                if (!keyword.empty() && !value.empty() && keyword.size() < CParam::kMaxText
                    && value.size() < CParam::kMaxText)
                    entry->AddParam(new CParam(keyword.c_str(), value.c_str()));
            }
            subBank->AddPreset(entry.release(), std::string(), j, false);
        }
        AddSubBank(subBank.release(), std::string(), false);
    }
    return 0;
}

namespace {
int WriteText(PluginSpecific* specific, const std::string& path, const std::string& text)
{
    return treedisk::WriteFile(specific, path, "wb", text.data(), static_cast<int>(text.size()));
}
}  // namespace

// Writes the bank into a temporary folder of the user folder; any failure
// removes it, so that a partial bank never stays.
int CBank::WriteTemporary(std::string& temporary, const std::function<bool()>& stopping)
{
    const std::string userFolder = treedisk::UserFolder(specific);
    temporary = treedisk::MakeTemporaryFolder(specific, userFolder, kImportStem);
    if (temporary.empty())
        return kErrImportNotWritten;
    const int rc = WriteInto(temporary, stopping);
    if (rc == 0)
        return 0;
    treedisk::RemoveFolder(specific, treedisk::Join(specific, userFolder, temporary));
    temporary.clear();
    return rc;
}

int CBank::WriteInto(const std::string& temporary, const std::function<bool()>& stopping)
{
    const std::string userFolder = treedisk::UserFolder(specific);
    const std::string root = treedisk::Join(specific, userFolder, temporary);
    bool ok = WriteText(specific, treedisk::Join(specific, root, CCPFileIO::PRESET_NAME), name) == 0;
    bool stopped = false;
    for (int j = 0; ok && j < GetNbSubBank(); ++j)
    {
        const CSubBank* subBank = subBanks[static_cast<std::size_t>(j)];
        const std::string subBankPath = treedisk::SubBankPath(specific, root, j);
        ok = treedisk::MakeFolder(specific, root, treedisk::Numbered(CCPFileIO::BANQUE_STRING, j)) == 0
            && WriteText(specific, treedisk::Join(specific, subBankPath, CCPFileIO::BANQUE_NAME), subBank->name) == 0;
        for (int k = 0; ok && k < subBank->GetNbPresets(); ++k)
        {
            stopped = stopping && stopping();
            if (stopped)
            {
                ok = false;
                break;
            }
            const CPreset* entry = subBank->presets[static_cast<std::size_t>(k)];
            const std::string presetPath = treedisk::PresetPath(specific, root, j, k);
            std::string text;
            for (int n = 0; n < entry->GetNbParams(); ++n)
                text += std::string(entry->GetParamAt(n)->GetID()) + " " + entry->GetParamAt(n)->GetValue() + "\n";
            ok = treedisk::MakeFolder(specific, subBankPath, treedisk::Numbered(CCPFileIO::INSTRUMENT_STRING, k)) == 0
                && WriteText(specific, treedisk::Join(specific, presetPath, CCPFileIO::INSTRUMENT_NAME),
                             entry->GetName())
                    == 0
                && WriteText(specific, treedisk::Join(specific, presetPath, CCPFileIO::PARAMETERS_NAME), text) == 0;
        }
    }
    if (ok)
        return 0;
    return stopped ? kErrImportStopped : kErrImportNotWritten;
}

// Moves the written bank to the first bank number without a readable name
// file (a folder still standing there is moved after every numbered folder
// first). A failure removes the temporary folder.
int CBank::PutInPlace(const std::string& temporary, bool removeOnFailure)
{
    const std::string userFolder = treedisk::UserFolder(specific);
    const int target = GetNbBank(specific);
    const bool ok = target < treedisk::kMaxTreeCount
        && treedisk::MoveAsideElement(specific, userFolder, CCPFileIO::FICHIER_STRING, target) == 0
        && treedisk::RenameEntry(specific, userFolder, temporary, treedisk::Numbered(CCPFileIO::FICHIER_STRING, target))
            == 0;
    if (!ok)
    {
        if (removeOnFailure)
            treedisk::RemoveFolder(specific, treedisk::Join(specific, userFolder, temporary));
        return kErrImportNotWritten;
    }
    index = target;
    return 0;
}
