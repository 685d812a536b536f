/*
 * Holds one tagged record in memory and moves it to or from a CCPFileIO. Writers call SetFile,
 * SetID, SetDatas and Write; readers call SetFile, Read, then a Get...Value accessor on the data
 * just read. The tag, the data buffer and its length serve both directions, so a Read replaces
 * whatever SetDatas stored. The scratch buffer only stages the tag and length bytes for the file
 * calls.
 */
#include "CChunk.h"

#include "CCPFileIO.h"
#include "NumberText.h"

#include <cstring>

CChunk::CChunk()
    : scratch(new unsigned char[kMaxData]())
    , data(new char[kMaxData]())
{}

CChunk::~CChunk()
{
    delete[] scratch;
    delete[] data;
}

int CChunk::SetID(const char* newTag)
{
    if (newTag == nullptr)
        return kErrArgument;
    // Copies up to four bytes; a shorter text is padded with zero bytes.
    std::size_t n = 0;
    // Counting stops at the terminator, so "ab" gives the tag bytes 'a', 'b', 0, 0, and anything
    // past the fourth byte is ignored.
    while (n < 4 && newTag[n] != '\0')
        ++n;
    std::memset(tag, 0, sizeof(tag));
    std::memcpy(tag, newTag, n);
    return kOk;
}

int CChunk::SetDatas(const char* newData, unsigned short newLength)
{
    if (newData == nullptr)
        return kErrArgument;
    if (newLength > kMaxData)
        return kErrTooLong;
    // memmove also copies correctly from a source that overlaps the data buffer.
    std::memmove(data, newData, newLength);
    length = newLength;
    return kOk;
}

int CChunk::SetFile(CCPFileIO* newFile)
{
    if (newFile == nullptr)
        return kErrArgument;
    file = newFile;
    return file->GetStatus() == 0 ? kOk : kErrNotOpen;
}

int CChunk::Write()
{
    if (file == nullptr)
        return kErrArgument;
    std::memcpy(scratch, tag, 4);
    if (file->Write(scratch, 4, 1) != 0)
        return kErrWrite;
    // The length goes out big-endian: 300 is written as the bytes 1 and 44.
    scratch[0] = static_cast<unsigned char>(length >> 8);
    scratch[1] = static_cast<unsigned char>(length & 0xff);
    if (file->Write(scratch, 2, 1) != 0)
        return kErrWrite;
    // An empty record writes only its six header bytes.
    if (length > 0 && file->Write(data, length, 1) != 0)
        return kErrWrite;
    return kOk;
}

int CChunk::Read(const char* expected)
{
    if (file == nullptr)
        return kErrArgument;
    if (file->Read(scratch, 4, 1) != 1)
        return kErrRead;
    // The flag is cleared before the compare, so an unchecked read never reports an earlier match.
    // An expected tag shorter than four bytes never matches.
    tagMatched = false;
    if (expected != nullptr)
    {
        std::size_t n = 0;
        while (n < 4 && expected[n] != '\0')
            ++n;
        tagMatched = n == 4 && std::memcmp(scratch, expected, 4) == 0;
    }
    if (file->Read(scratch, 2, 1) != 1)
        return kErrRead;
    const unsigned int stored = (static_cast<unsigned int>(scratch[0]) << 8) | scratch[1];
    // The check runs before the store, so length never exceeds the buffer. On this refusal, length
    // and data keep their earlier values.
    if (stored > static_cast<unsigned int>(kMaxData))
        return kErrRead;
    length = static_cast<unsigned short>(stored);
    if (length > 0 && file->Read(data, length, 1) != 1)
        return kErrRead;
    return kOk;
}

int CChunk::GetStringValue(char* text) const
{
    if (text == nullptr)
        return kErrArgument;
    std::memcpy(text, data, length);
    text[length] = '\0';
    return kOk;
}

int CChunk::GetIntValue(int* value) const
{
    if (value == nullptr)
        return kErrArgument;
    // Only an out-of-range parse is reported; every other parser outcome returns kOk.
    return vyr::parseLeadingInt(data, length, *value) == vyr::NumberParse::outOfRange ? kErrCount : kOk;
}

int CChunk::GetLongValue(long* value) const
{
    if (value == nullptr)
        return kErrArgument;
    return vyr::parseLeadingLong(data, length, *value) == vyr::NumberParse::outOfRange ? kErrCount : kOk;
}

int CChunk::GetFloatValue(float* value) const
{
    if (value == nullptr)
        return kErrArgument;
    double parsed = 0.0;
    // When no number is parsed, *value is left as it was and kOk is still returned.
    if (vyr::parseLeadingDouble(data, length, parsed))
        *value = static_cast<float>(parsed);
    return kOk;
}

int CChunk::GetShortValue(unsigned short* value) const
{
    if (value == nullptr)
        return kErrArgument;
    *value =
        static_cast<unsigned short>((static_cast<unsigned char>(data[0]) << 8) | static_cast<unsigned char>(data[1]));
    return kOk;
}

int CChunk::GetID(char* text) const
{
    if (text == nullptr)
        return kErrArgument;
    std::memcpy(text, tag, 4);
    // The tag may hold zero bytes, so the copied text can read shorter than four characters.
    text[4] = '\0';
    return kOk;
}

void CChunk::Flush()
{
    if (file != nullptr)
        file->Flush();
}
