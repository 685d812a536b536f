// Plain-HTTP GET over a reusable client session, the body read block by
// block into any output stream, with resume from a byte offset.
//
// Calling order for one body: StartingAt (optional), Setup, then Read while
// HasBytesToRead is true, then GetResult. One request at a time; a client is
// used by one thread at a time. Progress, position, content length and start
// offset are atomic, so another thread may read GetProgress and GetPosition
// while a body is read, and may call Interrupt to stop the request at once.
//
// Every request has an overall deadline besides the time-out of each wait:
// a request, from Setup to the last byte read, that passes it fails. Its
// length is SetRequestDeadline's (by default DeadlineFor(0));
// $VYR7391_REQUEST_DEADLINE_MS, when set, replaces every deadline.
#pragma once

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPResponse.h>

#include <boost/property_tree/ptree_fwd.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace Tembrix {
namespace UpdateManager {
class ChunkedBody;
class RequestInterrupt;

class HttpClient : public Poco::Net::HTTPClientSession
{
public:
    // Result codes (there is no code 2).
    static constexpr int kResultNone = 0;          ///< nothing decided yet
    static constexpr int kResultComplete = 1;      ///< the body is read completely
    static constexpr int kResultStreamFailed = 3;  ///< the body stream failed or ended early
    static constexpr int kResultNoConnection = 4;  ///< request not sent or no answer
    static constexpr int kResultOutputFailed = 5;  ///< the output stream failed; reading stopped
    static constexpr int kResultRefused = 6;       ///< the answer was refused (too large)
    static constexpr int kResultMalformed = 7;     ///< an answer arrived that is not HTTP, or a malformed body

    /// Why the last Setup failed, for a reason a user can read.
    enum class SetupFailure
    {
        None,               ///< it did not fail
        Unreachable,        ///< no connection to the server
        NoAnswer,           ///< the request was sent and the connection ended without an answer
        MalformedAnswer,    ///< what came back is not an HTTP answer
        UnsupportedScheme,  ///< the address is not an http address
        Silent,             ///< the request was sent and the server sent nothing more within the time-out
        Other               ///< anything else (deadline, stop, unreadable header)
    };

    static constexpr std::size_t kDownloadBufferSize = 8192;
    static constexpr long kTimeoutSeconds = 10;
    /// The deadline of a request that brings a small answer.
    static constexpr std::chrono::seconds kRequestDeadline{20};
    /// The slowest transfer a download's deadline allows for, in bytes per
    /// second, over and above kRequestDeadline.
    static constexpr std::int64_t kMinimumBytesPerSecond = 16384;
    /// The longest deadline, whatever the size (it keeps the clock's
    /// arithmetic in range).
    static constexpr std::chrono::hours kLongestDeadline{24 * 30};

    /// A session without host; time-out 10 s for connecting, sending and
    /// receiving.
    HttpClient();
    ~HttpClient() override;

    /// Sets the byte offset of the next request (0: the whole body).
    HttpClient& StartingAt(std::int64_t offset);
    /// Sets the overall time of the next requests (at most kLongestDeadline).
    void SetRequestDeadline(std::chrono::milliseconds deadline);
    /// The deadline of a request that brings `bytes`: kRequestDeadline plus
    /// the time those bytes take at kMinimumBytesPerSecond, or the value of
    /// $VYR7391_REQUEST_DEADLINE_MS when that is set; at most
    /// kLongestDeadline.
    static std::chrono::milliseconds DeadlineFor(std::int64_t bytes);

    /// Stops the request under way: a wait in progress ends at once and every
    /// later one fails, until ClearInterrupt. Any thread.
    void Interrupt();
    /// Takes back a stop before a new request. The client's thread.
    void ClearInterrupt();
    /// Whether a stop was asked for since the last ClearInterrupt.
    bool WasInterrupted() const;
    /// Whether the last request ended because it passed its deadline.
    bool DeadlinePassed() const;
    /// Whether a wait of the last request for the server's data passed its
    /// time-out (the server was reached, then went silent).
    bool WentSilent() const;
    /// The scheme of an address that begins "scheme:/", empty when it has
    /// none ("user:password@host/..." and "host:port/..." have none).
    static std::string SchemeOf(const std::string& url);

    /// Sends the GET request for `url` and receives the status and headers.
    /// A URL without scheme is requested over HTTP; any scheme other than
    /// http fails (result 4) with an error record. User information in the
    /// address is percent-decoded and sent as basic credentials. A status
    /// other than 200, 206 and 416 is logged with the address (and, for a
    /// redirect, where it points). A reply that is no HTTP answer, or whose
    /// body has no clear end (a Content-Length that is no number of bytes,
    /// Content-Lengths that disagree, a Transfer-Encoding other than
    /// "chunked"; a Content-Length beside "chunked" is ignored), fails with
    /// result 7 (the bad header logged), no connection or no answer at all
    /// with result 4; GetSetupFailure tells which. Never throws.
    void Setup(const std::string& url);

    /// True for 200 and 206, and for 416 when nothing is left to read.
    bool HasSetupSucceeded() const { return mSetupSucceeded; }
    /// Why the last Setup failed (None when it succeeded or the server
    /// answered with a status it refused).
    SetupFailure GetSetupFailure() const { return mSetupFailure; }
    /// True while body bytes are expected; when it turns false the result is
    /// 1 (complete), 3 (the stream failed or ended before the announced
    /// length or the last chunk; the record says whether the server went
    /// silent, and after how many bytes) or 7 (a malformed chunk header,
    /// logged). A body without announced length (chunked, or ending when the
    /// server closes) is read to its end.
    bool HasBytesToRead();
    /// Reads at most 8192 body bytes into `out` (waiting for the server only
    /// while it has none), returns the count read; the bytes that came
    /// before a failed wait are kept and counted. An output stream that
    /// fails ends the body at once (result 5).
    std::size_t Read(std::ostream& out);

    double GetProgress() const { return mProgress.load(); }
    /// The output stream's put position after the last write, -1 when it failed.
    std::int64_t GetPosition() const { return mPosition.load(); }
    /// Start offset + content length.
    std::int64_t GetTotalLenght() const { return mStartOffset.load() + mContentLength.load(); }
    /// Whether the answer announced its length; without one, GetTotalLenght
    /// is meaningless and the progress stays 0.
    bool IsLengthKnown() const { return mContentLength.load() >= 0; }
    int GetResult() const { return mResult; }
    /// The answer's status (0 before any answer).
    int GetStatus() const { return mStatus; }
    /// The start offset of the body being read: the offset asked for, or 0
    /// when the server answered a range request with the whole resource (200).
    std::int64_t GetStartingPosition() const { return mStartOffset.load(); }

    /// The address of the last request as logs show it (no password).
    const std::string& GetShownAddress() const { return mShownAddress; }

protected:
    /// Ends the body under way with `result` without reading the rest.
    void AbandonBody(int result);

private:
    explicit HttpClient(std::shared_ptr<RequestInterrupt> interrupt);
    void FailSetup(int result, SetupFailure failure);
    void UpdateProgress();
    void LogStreamFailure();
    /// Ends a chunked body at the end of its stream; false.
    bool EndChunkedBody();
    /// Takes up to `size` bytes of the body into `data`: those the body's
    /// buffer holds, waiting for more only while none was taken. Sets the
    /// stream's end (end and fail) or failure (bad) as its read would.
    std::size_t TakeBodyBytes(char* data, std::size_t size);
    /// How the body's end is found.
    enum class Framing
    {
        Length,   ///< its Content-Length, or the connection's close without one
        Chunked,  ///< its last chunk
        ToClose   ///< the connection's close, whatever Content-Length it gives
    };
    /// The body's framing (RFC 9112, 6.3): a Transfer-Encoding overrides any
    /// Content-Length and must be "chunked" alone, or "identity" (no coding,
    /// the body then ending with the connection); without one, every
    /// Content-Length field must give one and the same number of bytes
    /// (`length` -1: none). Otherwise false, with the bad header logged and
    /// the setup failed as malformed.
    bool ReadFraming(const Poco::Net::HTTPResponse& response, std::int64_t& length, Framing& framing);

    std::istream* mResponseStream = nullptr;
    /// A chunked body, or one read to the connection's close, is read here
    /// from the connection's bytes instead of by the session.
    std::unique_ptr<ChunkedBody> mChunkedBody;
    std::unique_ptr<std::streambuf> mBodyToClose;
    std::unique_ptr<std::istream> mOwnBodyStream;
    std::int64_t mBytesRead = 0;
    std::atomic<double> mProgress{0.0};
    std::atomic<std::int64_t> mPosition{0};
    int mResult = kResultNone;
    bool mSetupSucceeded = false;
    std::atomic<std::int64_t> mContentLength{0};
    std::atomic<std::int64_t> mStartOffset{0};
    int mStatus = 0;
    SetupFailure mSetupFailure = SetupFailure::None;
    std::shared_ptr<RequestInterrupt> mInterrupt;
    std::chrono::milliseconds mRequestDeadline;
    std::string mShownAddress;
};

/// An HttpClient that fetches a small JSON answer whole.
class HttpResourceClient : public HttpClient
{
public:
    using ProgressCallback = std::function<void(double)>;

    /// True when the whole body was read and parsed as JSON into `tree`. An
    /// answer that announces or brings more than kMaxAnswerBytes, or nests
    /// deeper than kMaxAnswerDepth (JsonAnswer.h), is refused before it is
    /// parsed. `progress` is not called. Never throws.
    bool Get(const std::string& url, boost::property_tree::ptree& tree, const ProgressCallback& progress);
};
}  // namespace UpdateManager
}  // namespace Tembrix
