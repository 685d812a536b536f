/*
 * Holds the parts of the file-access layer that need no stream of their own: the name constants,
 * the factory, and the big-endian short, int and length-prefixed string helpers. The helpers are
 * built only on the virtual Read and Write, so they work on whatever the object has open, file or
 * bytes. The factory always makes a CJuceFileIO. The existence checks go through a second object
 * or through the folder listing, and the data folder is derived from the record's product name
 * under the fixed root.
 */
#include "CCPFileIO.h"

#include "CJuceFileIO.h"
#include "FixedPaths.h"
#include "PluginSpecific.h"

#include <cstring>
#include <memory>

const char* const CCPFileIO::FICHIER_STRING = "P";
const char* const CCPFileIO::BANQUE_STRING = "B";
const char* const CCPFileIO::INSTRUMENT_STRING = "I";
const char* const CCPFileIO::PRESET_NAME = "NomPreset";
const char* const CCPFileIO::BANQUE_NAME = "NomBanque";
const char* const CCPFileIO::INSTRUMENT_NAME = "NomInstrument";
const char* const CCPFileIO::PARAMETERS_NAME = "Parametres";
const char* const CCPFileIO::SINGLE_NAME = "Patch";
const char* const CCPFileIO::DEFAULT_NAME = "Default";
const char* const CCPFileIO::MIDICONTROL = "controlMidi";
const char* const CCPFileIO::PRESETMAPCACHE = "presetCache.dat";
const char* const CCPFileIO::PRESETMAPIMAGE = "mapBackground.png";

CCPFileIO* CCPFileIO::GetFileIO(PluginSpecific* record)
{
    return new CJuceFileIO(record);
}

juce::File CCPFileIO::GetDataFolder() const
{
    if (specific == nullptr)
        return {};
    return PluginDataDirectory::locate(juce::String::fromUTF8(specific->productName.c_str()));
}

int CCPFileIO::WriteShort(short value)
{
    const auto v = static_cast<unsigned short>(value);
    // Most significant byte first: -2 (0xFFFE) is written as 0xFF then 0xFE; the unsigned cast
    // keeps the shift defined for negative values.
    const unsigned char bytes[2] = {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v & 0xff)};
    return Write(bytes, 1, 2);
}

int CCPFileIO::ReadShort(short& value)
{
    unsigned char bytes[2] = {};
    const int r = Read(bytes, 1, 2);
    if (r < 0)
        return r;
    // The two bytes are put back together: 0xFF, 0xFE gives 0xFFFE, which narrows to -2.
    value = static_cast<short>((bytes[0] << 8) | bytes[1]);
    return kOk;
}

int CCPFileIO::WriteInt(int value)
{
    const auto v = static_cast<unsigned int>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>((v >> 16) & 0xff),
                                    static_cast<unsigned char>((v >> 8) & 0xff), static_cast<unsigned char>(v & 0xff)};
    return Write(bytes, 1, 4);
}

int CCPFileIO::ReadInt(int& value)
{
    unsigned char bytes[4] = {};
    const int r = Read(bytes, 1, 4);
    if (r < 0)
        return r;
    // Each byte is shifted as unsigned, so a first byte of 0x80 or more does not overflow a signed
    // int before the final cast.
    value = static_cast<int>((static_cast<unsigned int>(bytes[0]) << 24) | (static_cast<unsigned int>(bytes[1]) << 16)
                             | (static_cast<unsigned int>(bytes[2]) << 8) | static_cast<unsigned int>(bytes[3]));
    return kOk;
}

int CCPFileIO::WriteString(const std::string& text)
{
    // The length goes first even for an empty string, so a reader always finds four bytes and then
    // exactly that many more.
    if (const int r = WriteInt(static_cast<int>(text.size())); r != kOk)
        return r;
    if (text.empty())
        return kOk;
    return Write(text.data(), 1, static_cast<int>(text.size()));
}

int CCPFileIO::ReadString(std::string& text)
{
    int length = 0;
    if (const int r = ReadInt(length); r < 0)
        return r;
    // The bound keeps the text inside the 256-byte buffer below with one byte left for the
    // terminator; a stored length of 300 is refused before any text is read.
    if (length < 0 || length > 255)
        return kErrStringLength;
    char buffer[256] = {};
    if (length > 0)
    {
        if (const int r = Read(buffer, 1, length); r < 0)
            return r;
    }
    buffer[length] = '\0';
    text.assign(buffer, static_cast<std::size_t>(length));
    return kOk;
}

bool CCPFileIO::FileExists(const char* relativePath)
{
    // A separate object, so the probe neither closes nor replaces whatever this object has open.
    std::unique_ptr<CCPFileIO> probe(GetFileIO(specific));
    const bool ok = probe->Open(relativePath, "r") == kOk;
    if (ok)
        probe->Close();
    return ok;
}

bool CCPFileIO::FolderExists(const char* relativeParent, const char* name)
{
    if (name == nullptr)
        return false;
    const int count = GetNbDir(relativeParent);
    if (count <= 0)
        return false;
    auto names = std::make_unique<NameBuffer[]>(static_cast<std::size_t>(count));
    const int total = GetDirList(relativeParent, count, names.get());
    // GetDirList returns the folder's total, which may have grown since GetNbDir counted; only the
    // names it actually copied are compared.
    const int listed = total < count ? total : count;
    for (int i = 0; i < listed; ++i)
        if (std::strcmp(names[static_cast<std::size_t>(i)], name) == 0)
            return true;
    return false;
}

juce::File PluginDataDirectory::locate(const juce::String& productName)
{
    // The maker's folder in the machine's common data folder; on this
    // platform it lies under the fixed root (see FixedPaths.h).
    const std::string machinePath = "/Library/Tembrix/" + productName.toStdString();
    return juce::File(juce::String::fromUTF8(vyr::fixedPath(machinePath).c_str()));
}

juce::File PluginDataDirectory::getPath(juce::String productName, juce::String, juce::String)
{
    const juce::File folder = locate(productName);
    folder.createDirectory();
    return folder;
}
