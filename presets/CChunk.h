// One tagged record of the bank files and the tree cache.
//
// On disk: 4 tag bytes, the data length as unsigned 16 bits (most
// significant byte first), then that many data bytes (at most 512); no
// padding, no terminator. Numbers travel as decimal text in the data.
//
// A record is reused by its owner (a bank or the preset tree): SetFile once
// per pass, then SetID + SetDatas + Write, or Read + Get...Value.
// Thread-safety: one thread at a time (its owner's).
#pragma once

class CCPFileIO;

class CChunk
{
public:
    static constexpr int kMaxData = 512;

    /// Result codes.
    enum : int
    {
        kOk = 0,
        kErrArgument = -1,  ///< null argument, no file set
        kErrRead = -2,      ///< tag, length or data missing, or a record over 512 bytes
        kErrWrite = -3,     ///< a write failed
        kErrCount = -5,     ///< a count read is out of range (raised by the record readers)
        kErrTooLong = -6,   ///< SetDatas given more than 512 bytes
        kErrNotOpen = -8,   ///< SetFile given a file that is not open
    };

    CChunk();
    ~CChunk();
    CChunk(const CChunk&) = delete;
    CChunk& operator=(const CChunk&) = delete;

    /// Takes the first four bytes of `tag` as the tag of the next write.
    int SetID(const char* tag);
    /// Copies `length` (at most 512) bytes as the data of the next write.
    int SetDatas(const char* data, unsigned short length);
    /// Keeps `file` (not owned); -8 when it is not open (it is kept anyway).
    int SetFile(CCPFileIO* file);
    /// Writes 6 + length bytes: tag, length, data.
    int Write();
    /// Reads the next record; a different tag is not an error (see
    /// IsIdCorrect). A record longer than 512 bytes is refused with -2 and
    /// its data is not read.
    int Read(const char* tag);
    /// Whether the tag of the record read last equalled the expected tag.
    bool IsIdCorrect() const { return tagMatched; }

    /// Copies the data and a terminating zero into `text` (length + 1 bytes).
    int GetStringValue(char* text) const;
    /// The data's leading decimal integer ("%d"-like, locale-independent);
    /// the value is unchanged when there is no number; -5 (unchanged) when
    /// the number does not fit.
    int GetIntValue(int* value) const;
    /// The same for an unsigned decimal into a long.
    int GetLongValue(long* value) const;
    /// The data's leading decimal floating-point number, locale-independent.
    int GetFloatValue(float* value) const;
    /// The first two data bytes, most significant first.
    int GetShortValue(unsigned short* value) const;
    unsigned short GetSize() const { return length; }
    /// Copies the tag set by SetID and a terminating zero (5 bytes).
    int GetID(char* text) const;
    int ToString(char*) const { return kOk; }
    void Flush();

private:
    char tag[4] = {};
    unsigned short length = 0;
    unsigned char* scratch;
    CCPFileIO* file = nullptr;
    bool tagMatched = false;
    char* data;
};
