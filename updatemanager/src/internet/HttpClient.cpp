/*
 * Runs one HTTP GET at a time over a session that can be reused. Setup sends the request, reads
 * the answer's headers, works out how the body is framed and picks the stream to read it through.
 * Callers then loop on HasBytesToRead and Read until the body ends, then look at the result code.
 * A RequestInterrupt shared with the socket carries stop requests and the deadline that Setup
 * sets, and afterwards it tells whether a failure came from a stop, the deadline or silence.
 * Failures before the body go through FailSetup, and failures while reading set the result and
 * reset the session. HttpResourceClient::Get builds a size-bounded JSON fetch on top of this.
 */
#include "HttpClient.h"

#include "ChunkedBody.h"
#include "InterruptibleSocket.h"
#include "JsonAnswer.h"
#include "Log.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPBasicCredentials.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/String.h>
#include <Poco/Timespan.h>
#include <Poco/URI.h>

#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace Tembrix {
namespace UpdateManager {
namespace {
namespace trivial = boost::log::trivial;

const char* const kHttpPrefix = "http://";
/// The one transfer coding this client decodes.
const char* const kChunked = "chunked";
/// The coding that changes nothing: the body then ends with the connection.
const char* const kIdentity = "identity";
/// A Content-Length of more digits is no size this client can hold.
constexpr std::size_t kMaxLengthDigits = 18;
/// How much of a malformed chunk header a record shows.
constexpr std::size_t kShownHeaderLength = 64;

bool startsWithNoCase(const std::string& text, const std::string& prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Digits only: no sign, blank or empty text. This lets std::stoll parse the value without skipping
// or rejecting anything.
bool isDecimal(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// A body read as it comes until the connection ends.
class BodyToClose : public std::streambuf
{
public:
    using ReadBytes = std::function<int(char*, std::streamsize)>;
    explicit BodyToClose(ReadBytes readBytes)
        : mReadBytes(std::move(readBytes))
        , mBuffer(HttpClient::kDownloadBufferSize)
    {}

protected:
    // A read of 0 or less is the body's end. Exceptions from the connection pass through to the
    // stream.
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        const int count = mReadBytes(mBuffer.data(), static_cast<std::streamsize>(mBuffer.size()));
        if (count <= 0)
            return traits_type::eof();
        setg(mBuffer.data(), mBuffer.data(), mBuffer.data() + count);
        return traits_type::to_int_type(*gptr());
    }

private:
    ReadBytes mReadBytes;
    std::vector<char> mBuffer;
};

// The URI's parts, one per line (a debug record), as logs may show them.
std::string describe(const Poco::URI& uri, const std::string& user)
{
    // Each line is passed through LogField on its own. The user arrives already passed through it,
    // and the password is never part of this text.
    std::ostringstream text;
    text << "URI:" << uri.toString() << "\nURI Authority:" << uri.getAuthority()
         << "\nURI Fragment:" << uri.getFragment() << "\nURI Host:" << uri.getHost() << "\nURI Path:" << uri.getPath()
         << "\nURI PathAndQuery:" << uri.getPathAndQuery() << "\nURI PathEtc:" << uri.getPathEtc()
         << "\nURI Port:" << uri.getPort() << "\nURI Query:" << uri.getQuery() << "\nURI RawQuery:" << uri.getRawQuery()
         << "\nURI Scheme:" << uri.getScheme() << "\nURI UserInfo:" << user;
    std::string lines;
    std::istringstream in(text.str());
    for (std::string line; std::getline(in, line);)
        lines += (lines.empty() ? "" : "\n") + LogField(line);
    return lines;
}

std::string percentDecoded(const std::string& text)
{
    try
    {
        std::string decoded;
        Poco::URI::decode(text, decoded);
        return decoded;
    }
    catch (const Poco::Exception&)
    {
        // For example, "%zz" fails to decode and stays "%zz".
        return text;  // not valid percent-encoding: taken as it stands
    }
}

// An http address split into its user information and the address without
// it. The user information runs from "//" to the last "@" before the next
// "/", "?" or "#", so that a raw "@" or blank in a password stays in it.
struct SplitAddress
{
    std::string address;
    bool hasUserInfo = false;
    std::string user;
    std::string password;
};

SplitAddress splitUserInfo(const std::string& url)
{
    SplitAddress split;
    split.address = url;
    const std::size_t marker = url.find("://");
    if (marker == std::string::npos)
        return split;
    const std::size_t start = marker + 3;
    std::size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos)
        end = url.size();
    // An empty authority would make end - 1 point before it; this return also keeps rfind from
    // starting before start.
    if (end == start)
        return split;
    const std::size_t at = url.rfind('@', end - 1);
    // An "@" found before start lies outside the authority and is not user information.
    if (at == std::string::npos || at < start)
        return split;
    const std::string userInfo = url.substr(start, at - start);
    split.address = url.substr(0, start) + url.substr(at + 1);
    split.hasUserInfo = true;
    // Only the first ":" separates user from password, so a password may contain colons.
    const std::size_t colon = userInfo.find(':');
    split.user = percentDecoded(userInfo.substr(0, colon));
    if (colon != std::string::npos)
        split.password = percentDecoded(userInfo.substr(colon + 1));
    return split;
}

// Only a whole positive decimal number counts. Empty, "10ms", "0" or "-5" give 0, which
// DeadlineFor takes as no setting.
std::chrono::milliseconds deadlineFromEnvironment()
{
    const char* value = std::getenv("VYR7391_REQUEST_DEADLINE_MS");
    if (value == nullptr || *value == '\0')
        return std::chrono::milliseconds(0);
    char* end = nullptr;
    const long long ms = std::strtoll(value, &end, 10);
    return *end == '\0' && ms > 0 ? std::chrono::milliseconds(ms) : std::chrono::milliseconds(0);
}
}  // namespace

HttpClient::HttpClient()
    : HttpClient(std::make_shared<RequestInterrupt>())
{}

// The socket implementation and this client hold the same RequestInterrupt, so Interrupt and the
// deadline set in Setup act on the connection's waits. The timeout bounds each single wait, not
// the whole request.
HttpClient::HttpClient(std::shared_ptr<RequestInterrupt> interrupt)
    : Poco::Net::HTTPClientSession(Poco::Net::StreamSocket(new InterruptibleSocketImpl(interrupt)))
    , mInterrupt(std::move(interrupt))
    , mRequestDeadline(DeadlineFor(0))
{
    setTimeout(Poco::Timespan(kTimeoutSeconds, 0));
}

HttpClient::~HttpClient() = default;

// A setting in the environment wins, capped at kLongestDeadline. Otherwise the deadline is
// kRequestDeadline plus one second for each kMinimumBytesPerSecond bytes expected; for example, 10
// * kMinimumBytesPerSecond bytes add 10 s.
std::chrono::milliseconds HttpClient::DeadlineFor(std::int64_t bytes)
{
    const std::chrono::milliseconds longest = kLongestDeadline;
    const std::chrono::milliseconds configured = deadlineFromEnvironment();
    if (configured.count() > 0)
        return std::min(configured, longest);
    const std::int64_t transfer = bytes > 0 ? bytes / kMinimumBytesPerSecond : 0;
    // Compared in whole seconds before adding, so the sum can neither overflow nor pass
    // kLongestDeadline.
    if (transfer >= std::chrono::duration_cast<std::chrono::seconds>(longest - kRequestDeadline).count())
        return longest;
    return kRequestDeadline + std::chrono::seconds(transfer);
}

void HttpClient::SetRequestDeadline(std::chrono::milliseconds deadline)
{
    mRequestDeadline = std::min<std::chrono::milliseconds>(deadline, kLongestDeadline);
}

void HttpClient::Interrupt()
{
    mInterrupt->Interrupt();
}

void HttpClient::ClearInterrupt()
{
    mInterrupt->Clear();
}

bool HttpClient::WasInterrupted() const
{
    return mInterrupt->Interrupted();
}

bool HttpClient::DeadlinePassed() const
{
    return mInterrupt->DeadlinePassed();
}

bool HttpClient::WentSilent() const
{
    return mInterrupt->WentSilent();
}

std::string HttpClient::SchemeOf(const std::string& url)
{
    if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0])))
        return {};
    std::size_t at = 1;
    while (at < url.size()
           && (std::isalnum(static_cast<unsigned char>(url[at])) || url[at] == '+' || url[at] == '-' || url[at] == '.'))
        ++at;
    if (at + 1 < url.size() && url[at] == ':' && url[at + 1] == '/')
        return url.substr(0, at);
    return {};
}

// The offset becomes a Range header at the next Setup. Returns *this so the call can be chained.
HttpClient& HttpClient::StartingAt(std::int64_t offset)
{
    mStartOffset.store(offset);
    return *this;
}

// Resetting the session drops any half-read answer so the next request cannot read it as its own.
void HttpClient::FailSetup(int result, SetupFailure failure)
{
    mSetupSucceeded = false;
    mSetupFailure = failure;
    mResponseStream = nullptr;
    reset();
    mResult = result;
}

// Ends a body the caller no longer wants, after a successful setup, without marking the setup
// failed.
void HttpClient::AbandonBody(int result)
{
    mResponseStream = nullptr;
    reset();
    mResult = result;
}

// Progress is the output stream's position (set in Read) over the total, and 0 whenever the total
// is not known or is 0.
void HttpClient::UpdateProgress()
{
    const std::int64_t total = GetTotalLenght();
    mProgress.store(IsLengthKnown() && total > 0 ? static_cast<double>(mPosition.load()) / static_cast<double>(total)
                                                 : 0.0);
}

// Every per-request field is cleared first, so a failed or half-read earlier request leaves no
// stream, result or status behind. The deadline counts from this call.
void HttpClient::Setup(const std::string& url)
{
    mResult = kResultNone;
    mProgress.store(0.0);
    mBytesRead = 0;
    mStatus = 0;
    mResponseStream = nullptr;
    mOwnBodyStream.reset();
    mChunkedBody.reset();
    mBodyToClose.reset();
    mSetupSucceeded = false;
    mSetupFailure = SetupFailure::None;
    mShownAddress = LogAddress(url);
    mInterrupt->SetDeadline(RequestInterrupt::Clock::now() + mRequestDeadline);

    std::string address = url;
    const std::string scheme = SchemeOf(address);
    // Only a four-letter scheme equal to "http" in any case passes; "https" or "ftp" fail here
    // instead of being parsed further.
    if (!scheme.empty() && !(scheme.size() == 4 && startsWithNoCase(scheme, "http")))
    {
        // Only plain HTTP is spoken; another scheme must not turn into a host name.
        BOOST_LOG_SEV(internet::get(), trivial::error)
            << "Unsupported scheme \"" << LogField(scheme) << "\" in " << mShownAddress << ": only http is supported";
        FailSetup(kResultNoConnection, SetupFailure::UnsupportedScheme);
        return;
    }
    if (scheme.empty())
    {
        address = kHttpPrefix + address;
        mShownAddress = LogAddress(address);
    }

    try
    {
        // User information is split off before Poco::URI parses the address, so a raw "@" or blank
        // in the password cannot change the host.
        const SplitAddress split = splitUserInfo(address);
        const Poco::URI uri(split.address);
        BOOST_LOG_SEV(internet::get(), trivial::debug) << describe(uri, LogField(split.user));

        // The connection is reset only when host or port change, so consecutive requests to one
        // server can reuse it.
        if (uri.getHost() != getHost() || uri.getPort() != getPort())
        {
            reset();
            setHost(uri.getHost());
            setPort(uri.getPort());
        }

        std::string target = uri.getPathAndQuery();
        if (target.empty())
            target = "/";
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, target, Poco::Net::HTTPMessage::HTTP_1_1);

        if (split.hasUserInfo)
        {
            BOOST_LOG_SEV(internet::get(), trivial::info) << "Query: " << LogAddress(target);
            BOOST_LOG_SEV(internet::get(), trivial::info) << "Authenticate with: " << LogField(split.user);
            Poco::Net::HTTPBasicCredentials(split.user, split.password).authenticate(request);
        }

        const std::int64_t start = mStartOffset.load();
        if (start > 0)
            request.set("Range", "bytes=" + std::to_string(start) + "-");

        BOOST_LOG_SEV(internet::get(), trivial::debug) << "HTTPRequest:";
        for (const auto& header : request)
            BOOST_LOG_SEV(internet::get(), trivial::debug) << LogField(header.first + ": " + header.second);

        try
        {
            sendRequest(request);
        }
        catch (const Poco::Exception& e)
        {
            BOOST_LOG_SEV(internet::get(), trivial::error)
                << "Connection to server error:" << LogField(e.displayText()) << " (" << mShownAddress << ")";
            // A send failure counts as Unreachable unless a stop or the deadline caused it.
            FailSetup(kResultNoConnection,
                      mInterrupt->Interrupted() || mInterrupt->DeadlinePassed() ? SetupFailure::Other
                                                                                : SetupFailure::Unreachable);
            return;
        }
        Poco::Net::HTTPResponse response;
        std::istream* received = nullptr;
        try
        {
            // On a SyntaxException received stays null, and the framing decides below whether that
            // was fatal.
            received = &receiveResponse(response);
        }
        catch (const Poco::SyntaxException&)
        {
            // The session parses a Content-Length as it takes the headers,
            // also one that a Transfer-Encoding overrides: the framing below
            // says which it was.
        }
        if (received != nullptr && received->fail())
        {
            FailSetup(kResultNoConnection, SetupFailure::NoAnswer);
            return;
        }
        std::int64_t bodyLength = -1;
        Framing framing = Framing::Length;
        // ReadFraming has already called FailSetup when it returns false.
        if (!ReadFraming(response, bodyLength, framing))
            return;
        // With Length framing the rejected Content-Length really framed the body. The exception is
        // caught below and gives kResultMalformed.
        if (received == nullptr && framing == Framing::Length)
            throw Poco::Net::MessageException("the session refused the answer's framing");
        mResponseStream = received;
        // Both read here, so that a malformed chunk header is told from a
        // body that broke off (the session takes either for its end), and a
        // body sent as it is reaches the connection's close (the session
        // would stop at a Content-Length).
        const auto readBytes = [this](char* buffer, std::streamsize length) { return read(buffer, length); };
        if (framing == Framing::Chunked)
        {
            mChunkedBody = std::make_unique<ChunkedBody>(
                [this]() -> int {
                    if (buffered() == 0)
                        refill();
                    char byte = 0;
                    return buffered() > 0 && read(&byte, 1) == 1 ? static_cast<unsigned char>(byte) : -1;
                },
                readBytes);
            mOwnBodyStream = std::make_unique<std::istream>(mChunkedBody.get());
            mResponseStream = mOwnBodyStream.get();
        }
        else if (framing == Framing::ToClose)
        {
            mBodyToClose = std::make_unique<BodyToClose>(readBytes);
            mOwnBodyStream = std::make_unique<std::istream>(mBodyToClose.get());
            mResponseStream = mOwnBodyStream.get();
        }
        mStatus = static_cast<int>(response.getStatus());

        BOOST_LOG_SEV(internet::get(), trivial::debug) << "HTTPResponse:";
        BOOST_LOG_SEV(internet::get(), trivial::debug) << "Response: Status:" << mStatus;
        BOOST_LOG_SEV(internet::get(), trivial::debug) << "Response: Reason:" << LogField(response.getReason());
        for (const auto& header : response)
            BOOST_LOG_SEV(internet::get(), trivial::debug) << LogField(header.first + ": " + header.second);

        mContentLength.store(bodyLength);
        // Only 200 and 206 start a body to read.
        mSetupSucceeded =
            mStatus == Poco::Net::HTTPResponse::HTTP_OK || mStatus == Poco::Net::HTTPResponse::HTTP_PARTIAL_CONTENT;
        if (mStatus == Poco::Net::HTTPResponse::HTTP_OK && start > 0)
        {
            // The server sent the whole resource instead of the range asked
            // for: the body starts at byte 0.
            mStartOffset.store(0);
        }
        if (mStatus == Poco::Net::HTTPResponse::HTTP_REQUESTED_RANGE_NOT_SATISFIABLE)
        {
            const std::string range = response.get("Content-Range");
            const std::size_t slash = range.rfind('/');
            if (slash != std::string::npos)
            {
                const std::string complete = range.substr(slash + 1);
                if (isDecimal(complete) && complete.size() < 19)
                {
                    mContentLength.store(static_cast<std::int64_t>(std::stoll(complete)) - start);
                    mSetupSucceeded = mContentLength.load() == 0;
                }
                else
                {
                    BOOST_LOG_SEV(internet::get(), trivial::error)
                        << "Bad response header: Content-Range: " << LogField(range);
                }
            }
        }
        else if (!mSetupSucceeded)
        {
            // Say which answer ended the request, and where a redirect
            // (which is not followed) pointed.
            const std::string location = response.get("Location", "");
            BOOST_LOG_SEV(internet::get(), trivial::error)
                << "Server answered " << mStatus << " " << LogField(response.getReason()) << " for " << mShownAddress
                << (location.empty() ? "" : ", redirecting to " + LogAddress(location));
        }
        UpdateProgress();
    }
    catch (const Poco::Net::MessageException& e)
    {
        // An answer came, but it is not HTTP.
        BOOST_LOG_SEV(internet::get(), trivial::error)
            << "Malformed answer:" << LogField(e.displayText()) << " (" << mShownAddress << ")";
        FailSetup(kResultMalformed, SetupFailure::MalformedAnswer);
    }
    catch (const Poco::Net::NoMessageException& e)
    {
        BOOST_LOG_SEV(internet::get(), trivial::error)
            << "No answer:" << LogField(e.displayText()) << " (" << mShownAddress << ")";
        FailSetup(kResultNoConnection, SetupFailure::NoAnswer);
    }
    catch (const Poco::Exception& e)
    {
        BOOST_LOG_SEV(internet::get(), trivial::error)
            << "Connection to server error:" << LogField(e.displayText()) << " (" << mShownAddress << ")";
        // A wait for its answer that passed its time-out: the server was
        // reached, then went silent.
        FailSetup(kResultNoConnection,
                  mInterrupt->WentSilent() && !mInterrupt->DeadlinePassed() ? SetupFailure::Silent
                                                                            : SetupFailure::Other);
    }
    catch (const std::exception& e)
    {
        BOOST_LOG_SEV(internet::get(), trivial::error)
            << "Connection to server error:" << LogField(e.what()) << " (" << mShownAddress << ")";
        FailSetup(kResultNoConnection, SetupFailure::Other);
    }
}

// Logs the first cause that applies, in this order: deadline, stop, silence, otherwise a plain
// break after the bytes counted so far.
void HttpClient::LogStreamFailure()
{
    if (mInterrupt->DeadlinePassed())
        BOOST_LOG_SEV(internet::get(), trivial::error)
            << "Request for " << mShownAddress << " passed its deadline of " << mRequestDeadline.count() << " ms after "
            << mBytesRead << " bytes";
    else if (mInterrupt->Interrupted())
        BOOST_LOG_SEV(internet::get(), trivial::info) << "Request for " << mShownAddress << " stopped";
    else if (mInterrupt->WentSilent())
        BOOST_LOG_SEV(internet::get(), trivial::error)
            << "Body of " << mShownAddress << " stalled: no data for " << getTimeout().totalMilliseconds()
            << " ms after " << mBytesRead << " bytes";
    else
        BOOST_LOG_SEV(internet::get(), trivial::error)
            << "Body of " << mShownAddress << " broke off after " << mBytesRead << " bytes";
}

// Collects every Transfer-Encoding and Content-Length field. Codings are split on commas, trimmed,
// lowercased, and empty ones are dropped. For example, "identity, chunked" leaves only chunked and
// gives Chunked framing, "gzip, chunked" is malformed, and "identity" alone gives ToClose.
bool HttpClient::ReadFraming(const Poco::Net::HTTPResponse& response, std::int64_t& length, Framing& framing)
{
    // Every field of either name counts, not only the first the session
    // reads: fields that disagree must not decide the framing unseen.
    bool encoded = false;
    std::vector<std::string> codings;
    std::vector<std::string> lengths;
    std::string shownCodings;
    for (const auto& field : response)
    {
        if (Poco::icompare(field.first, Poco::Net::HTTPMessage::TRANSFER_ENCODING) == 0)
        {
            shownCodings += (encoded ? ", " : "") + field.second;
            encoded = true;
            std::istringstream list(field.second);
            for (std::string coding; std::getline(list, coding, ',');)
            {
                coding = Poco::toLower(Poco::trim(coding));
                if (!coding.empty())
                    codings.push_back(coding);
            }
        }
        else if (Poco::icompare(field.first, Poco::Net::HTTPMessage::CONTENT_LENGTH) == 0)
        {
            lengths.push_back(field.second);
        }
    }
    const auto malformed = [this](const std::string& header, const std::string& value) {
        BOOST_LOG_SEV(internet::get(), trivial::error)
            << "Bad response header: " << header << ": " << LogField(value.substr(0, kShownHeaderLength)) << " ("
            << mShownAddress << ")";
        FailSetup(kResultMalformed, SetupFailure::MalformedAnswer);
        return false;
    };
    framing = Framing::Length;
    length = -1;
    if (encoded)
    {
        // A Transfer-Encoding overrides any Content-Length (RFC 9112, 6.3).
        // This client asks for no coding, so only chunks can be decoded;
        // "identity" changes nothing, and a body not chunked last ends with
        // the connection.
        codings.erase(std::remove(codings.begin(), codings.end(), kIdentity), codings.end());
        if (codings.size() > 1 || (codings.size() == 1 && codings.front() != kChunked))
            return malformed(Poco::Net::HTTPMessage::TRANSFER_ENCODING, shownCodings);
        framing = codings.empty() ? Framing::ToClose : Framing::Chunked;
        if (!lengths.empty())
            BOOST_LOG_SEV(internet::get(), trivial::warning)
                << "The answer of " << mShownAddress << " is "
                << (framing == Framing::Chunked ? "chunked" : "read to the connection's close")
                << ": its Content-Length " << LogField(lengths.front().substr(0, kShownHeaderLength)) << " is ignored";
        return true;
    }
    // Each value must be decimal, at most 18 digits, and equal in value to the first; "100" and
    // "0100" agree, "100" and "200" do not. A single field "100, 100" is not decimal and fails.
    // The short-circuit keeps std::stoll from seeing text it would reject.
    for (const std::string& value : lengths)
    {
        // Copies of one length may come in several fields; different ones
        // leave the body's end unknown.
        if (!isDecimal(value) || value.size() > kMaxLengthDigits || std::stoll(value) != std::stoll(lengths.front()))
        {
            std::string shown;
            for (const std::string& each : lengths)
                shown += (shown.empty() ? "" : ", ") + each;
            return malformed(Poco::Net::HTTPMessage::CONTENT_LENGTH, shown);
        }
    }
    if (!lengths.empty())
        length = std::stoll(lengths.front());
    return true;
}

// Bad means an exception came from the connection, which counts as a stream failure even if the
// state says otherwise. Only a complete body keeps the session for reuse. Every path clears the
// stream and returns false.
bool HttpClient::EndChunkedBody()
{
    const ChunkedBody::State state = mChunkedBody->GetState();
    const bool broken = mResponseStream->bad();
    mResponseStream = nullptr;
    if (!broken && state == ChunkedBody::State::Complete)
    {
        mResult = kResultComplete;
        return false;
    }
    if (!broken && state == ChunkedBody::State::Malformed)
    {
        BOOST_LOG_SEV(internet::get(), trivial::error)
            << "Bad chunk header: \"" << LogField(mChunkedBody->GetBadLine().substr(0, kShownHeaderLength))
            << "\" after " << mBytesRead << " bytes (" << mShownAddress << ")";
        mResult = kResultMalformed;
    }
    else
    {
        mResult = kResultStreamFailed;
        LogStreamFailure();
    }
    reset();
    return false;
}

// True while more of the body may come. When the body ends it sets the result and returns false,
// and from then on returns false because the stream is cleared.
bool HttpClient::HasBytesToRead()
{
    if (mResponseStream == nullptr)
        return false;
    if (mChunkedBody && (mResponseStream->eof() || mResponseStream->fail()))
        return EndChunkedBody();
    const std::int64_t length = mContentLength.load();
    const bool lengthKnown = length >= 0;
    // For example, a length of 1000 with the end at 600 bytes is a stream failure. A body of
    // unknown length that ends unbroken, such as one read to the connection's close, is complete.
    if (mResponseStream->eof() || (lengthKnown && mBytesRead >= length))
    {
        // A body that ends before its announced length is not complete; one
        // without a length is complete where its stream ends unbroken.
        const bool complete = lengthKnown ? mBytesRead >= length : !mResponseStream->bad();
        mResult = complete ? kResultComplete : kResultStreamFailed;
        mResponseStream = nullptr;
        if (!complete)
        {
            LogStreamFailure();
            reset();
        }
        return false;
    }
    // A failure before the end, such as a stop or time-out inside a read, ends the body as a
    // stream failure.
    if (mResponseStream->fail())
    {
        mResult = kResultStreamFailed;
        mResponseStream = nullptr;
        LogStreamFailure();
        reset();
        return false;
    }
    return true;
}

// Takes at most one buffer per call. mBytesRead counts body bytes taken, while mPosition records
// the output stream's own position for progress, or -1 once writing fails.
std::size_t HttpClient::Read(std::ostream& out)
{
    if (mResponseStream == nullptr)
        return 0;
    std::vector<char> buffer(kDownloadBufferSize);
    const std::size_t count = TakeBodyBytes(buffer.data(), buffer.size());
    if (count > 0)
    {
        out.write(buffer.data(), static_cast<std::streamsize>(count));
        mPosition.store(out.fail() ? -1 : static_cast<std::int64_t>(out.tellp()));
        UpdateProgress();
        mBytesRead += static_cast<std::int64_t>(count);
        if (out.fail())
        {
            // Nothing more can be kept: stop reading instead of fetching the
            // rest of the body for nothing.
            mResult = kResultOutputFailed;
            mResponseStream = nullptr;
            reset();
            return count;
        }
    }
    // A failure hit while taking these bytes resets the session now; the next HasBytesToRead
    // reports it.
    if (mResponseStream->fail())
        reset();
    return count;
}

// Copies whatever is already buffered and stops instead of waiting once anything was copied. Only
// with nothing copied does sgetc block in underflow for more. The end sets eof and fail, and an
// exception sets bad while the bytes taken so far are still returned.
std::size_t HttpClient::TakeBodyBytes(char* data, std::size_t size)
{
    // A stream's read would drop the bytes it took before a wait that
    // failed; here they are handed on, and the next call meets the failure.
    using Traits = std::char_traits<char>;
    std::streambuf& body = *mResponseStream->rdbuf();
    std::size_t count = 0;
    try
    {
        while (count < size)
        {
            const std::streamsize held = body.in_avail();
            if (held > 0)
            {
                const std::streamsize wanted =
                    std::min<std::streamsize>(held, static_cast<std::streamsize>(size - count));
                count += static_cast<std::size_t>(body.sgetn(data + count, wanted));
            }
            else if (count > 0)
            {
                break;
            }
            else if (Traits::eq_int_type(body.sgetc(), Traits::eof()))
            {
                mResponseStream->setstate(std::ios::eofbit | std::ios::failbit);
                break;
            }
        }
    }
    catch (...)
    {
        mResponseStream->setstate(std::ios::badbit);
    }
    return count;
}

// Fetches an answer of at most kMaxAnswerBytes and parses it as JSON. The request is refused early
// when the announced length is too large, and otherwise as soon as the text grows past the limit.
bool HttpResourceClient::Get(const std::string& url, boost::property_tree::ptree& tree, const ProgressCallback&)
{
    std::ostringstream text;
    Setup(url);
    if (!HasSetupSucceeded())
        return false;
    const auto refuse = [this](std::int64_t bytes) {
        BOOST_LOG_SEV(internet::get(), trivial::error)
            << "Answer of " << GetShownAddress() << " refused: " << bytes << " bytes, more than " << kMaxAnswerBytes;
        AbandonBody(kResultRefused);
        return false;
    };
    if (GetTotalLenght() > static_cast<std::int64_t>(kMaxAnswerBytes))
        return refuse(GetTotalLenght());
    while (HasBytesToRead())
    {
        Read(text);
        // Checked after each Read, so the text can pass the limit by at most one buffer before the
        // request is abandoned.
        if (text.tellp() > static_cast<std::streamoff>(kMaxAnswerBytes))
            return refuse(static_cast<std::int64_t>(text.tellp()));
    }
    // A broken, malformed or refused body is never parsed.
    if (GetResult() != kResultComplete)
        return false;
    return ParseJsonAnswer(text.str(), tree);
}
}  // namespace UpdateManager
}  // namespace Tembrix
