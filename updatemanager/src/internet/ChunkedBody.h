// The body of an answer sent in chunks ("Transfer-Encoding: chunked"),
// decoded strictly from the connection's bytes as an input stream buffer.
//
// Each chunk starts with a size line: 1 to 16 hexadecimal digits of a value
// below 2^63, optionally followed by blanks and ";" extensions; its data is
// followed by a line end. A size of 0 ends the body; the trailer lines up to
// the first empty one are read and dropped. A size line that is no such
// number, chunk data without its line end or a line longer than
// kMaxLineLength ends the body as Malformed, keeping the offending line for
// the log; a connection that ends before the last chunk ends it as
// BrokenOff. Either way the stream then reports its end (a failed read of
// the connection, e.g. a time-out, is thrown through to the stream).
//
// Thread-safety: used by the thread that reads the answer.
#pragma once

#include <cstdint>
#include <functional>
#include <streambuf>
#include <string>
#include <vector>

namespace Tembrix {
namespace UpdateManager {
class ChunkedBody : public std::streambuf
{
public:
    enum class State
    {
        Reading,    ///< the last chunk has not been read yet
        Complete,   ///< the last chunk and the trailer were read
        BrokenOff,  ///< the connection ended before the last chunk
        Malformed   ///< a size line or a chunk's end is not as it must be
    };

    static constexpr std::size_t kMaxLineLength = 4096;
    static constexpr int kMaxTrailerLines = 64;
    static constexpr std::size_t kBufferSize = 8192;

    /// `nextByte` returns the connection's next byte, or a negative value at
    /// its end; `readBytes` reads up to the given count and returns how many
    /// it read (0 at the end). Either may throw.
    using NextByte = std::function<int()>;
    using ReadBytes = std::function<int(char*, std::streamsize)>;
    ChunkedBody(NextByte nextByte, ReadBytes readBytes);

    State GetState() const { return mState; }
    /// The line that made the body Malformed (cut at kMaxLineLength).
    const std::string& GetBadLine() const { return mBadLine; }

protected:
    int_type underflow() override;

private:
    enum class LineEnd
    {
        Ended,    ///< a line end was read
        TooLong,  ///< kMaxLineLength passed without one
        NoMore    ///< the connection ended first
    };
    LineEnd ReadLine(std::string& line);
    /// Reads the next size line; false when the body ends there.
    bool StartChunk();
    void Fail(State state, const std::string& line);

    NextByte mNextByte;
    ReadBytes mReadBytes;
    std::vector<char> mBuffer;
    State mState = State::Reading;
    std::int64_t mLeftInChunk = 0;
    bool mFirstChunk = true;
    std::string mBadLine;
};
}  // namespace UpdateManager
}  // namespace Tembrix
