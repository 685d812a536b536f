/*
 * Decodes a chunked body on demand. underflow refills the get area from the current chunk and
 * calls StartChunk between chunks to check the previous chunk's line end and parse the next size
 * line. ReadLine pulls single bytes through mNextByte, while chunk data arrives in blocks through
 * mReadBytes, so the decoder never reads past the current chunk. Fail records the first failure
 * and its line, and from then on underflow reports end of stream.
 */
#include "ChunkedBody.h"

#include <algorithm>
#include <limits>

namespace Tembrix {
namespace UpdateManager {
namespace {
// Sixteen hex digits carry at most 64 bits, so the accumulation in parseSize cannot overflow
// uint64 before the int64 range check.
constexpr std::size_t kMaxSizeDigits = 16;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The chunk size of a size line, false when it gives none.
bool parseSize(const std::string& line, std::int64_t& size)
{
    // Chunk extensions after ";" are cut off; without ";" find gives npos and the whole line
    // stays. Trailing blanks are stripped, and leading ones fail in hexValue. For example, "1a
    // ;x=y" gives "1a", which is 26.
    std::string digits = line.substr(0, line.find(';'));
    while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t'))
        digits.pop_back();
    if (digits.empty() || digits.size() > kMaxSizeDigits)
        return false;
    std::uint64_t value = 0;
    for (const char c : digits)
    {
        const int digit = hexValue(c);
        if (digit < 0)
            return false;
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    // Sizes of 2^63 and above, such as "8000000000000000", do not fit the signed size and are
    // rejected.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return false;
    size = static_cast<std::int64_t>(value);
    return true;
}
}  // namespace

ChunkedBody::ChunkedBody(NextByte nextByte, ReadBytes readBytes)
    : mNextByte(std::move(nextByte))
    , mReadBytes(std::move(readBytes))
    , mBuffer(kBufferSize)
{}

ChunkedBody::LineEnd ChunkedBody::ReadLine(std::string& line)
{
    line.clear();
    for (;;)
    {
        const int c = mNextByte();
        if (c < 0)
            return LineEnd::NoMore;
        // A bare LF also ends a line and a CR just before it is dropped; a CR anywhere else stays
        // in the line and fails the size parse.
        if (c == '\n')
        {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return LineEnd::Ended;
        }
        // The limit is tested before appending, so a line may hold exactly kMaxLineLength bytes;
        // the next byte without a line end gives TooLong, and the kept line is cut at that length.
        if (line.size() >= kMaxLineLength)
            return LineEnd::TooLong;
        line += static_cast<char>(c);
    }
}

void ChunkedBody::Fail(State state, const std::string& line)
{
    mState = state;
    mBadLine = line;
}

bool ChunkedBody::StartChunk()
{
    std::string line;
    // Before every chunk but the first, the previous chunk's data must be followed by an empty
    // line; any text there means the data ran past its announced size.
    if (!mFirstChunk)
    {
        // The data of the chunk before ends with a line end.
        const LineEnd end = ReadLine(line);
        if (end == LineEnd::NoMore)
        {
            Fail(State::BrokenOff, line);
            return false;
        }
        if (end == LineEnd::TooLong || !line.empty())
        {
            Fail(State::Malformed, line);
            return false;
        }
    }
    mFirstChunk = false;
    const LineEnd end = ReadLine(line);
    if (end == LineEnd::NoMore)
    {
        Fail(State::BrokenOff, line);
        return false;
    }
    std::int64_t size = 0;
    if (end == LineEnd::TooLong || !parseSize(line, size))
    {
        Fail(State::Malformed, line);
        return false;
    }
    if (size > 0)
    {
        mLeftInChunk = size;
        return true;
    }
    // The last chunk: its trailer goes up to the first empty line. Every
    // byte of the body is in, so a connection that ends meanwhile loses
    // nothing.
    for (int count = 0; count < kMaxTrailerLines; ++count)
    {
        const LineEnd trailerEnd = ReadLine(line);
        if (trailerEnd == LineEnd::TooLong)
        {
            Fail(State::Malformed, line);
            return false;
        }
        if (trailerEnd == LineEnd::NoMore || line.empty())
        {
            mState = State::Complete;
            return false;
        }
    }
    Fail(State::Malformed, line);
    return false;
}

ChunkedBody::int_type ChunkedBody::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    // Once the state has left Reading, every later call reports end, even after Complete.
    if (mState != State::Reading)
        return traits_type::eof();
    // A spent chunk (or none yet) needs the next size line; StartChunk has already set the final
    // state when it returns false.
    if (mLeftInChunk == 0 && !StartChunk())
        return traits_type::eof();
    // Never asks for more than the chunk holds, so the next line end and size line are not taken
    // as data. For example, 20000 bytes left and an 8192-byte buffer ask for 8192.
    const std::int64_t wanted = std::min<std::int64_t>(mLeftInChunk, static_cast<std::int64_t>(mBuffer.size()));
    const int count = mReadBytes(mBuffer.data(), static_cast<std::streamsize>(wanted));
    // A read of 0 or less inside a chunk means the connection ended early. An exception from
    // mReadBytes passes through to the stream instead.
    if (count <= 0)
    {
        Fail(State::BrokenOff, std::string());
        return traits_type::eof();
    }
    mLeftInChunk -= count;
    setg(mBuffer.data(), mBuffer.data(), mBuffer.data() + count);
    return traits_type::to_int_type(*gptr());
}
}  // namespace UpdateManager
}  // namespace Tembrix
