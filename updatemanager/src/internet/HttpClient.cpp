#include "HttpClient.h"

#include "Log.h"
#include "StlUtils.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPBasicCredentials.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Timespan.h>
#include <Poco/URI.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cctype>
#include <sstream>
#include <vector>

namespace Tembrix {
namespace UpdateManager {
namespace {
namespace trivial = boost::log::trivial;

const char* const kHttpPrefix = "http://";

bool startsWithNoCase(const std::string& text, const std::string& prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The scheme of an address that begins "scheme:/", empty when it has none.
std::string schemeOf(const std::string& url)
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

bool isDecimal(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// The URI's parts, one per line, with the password of its user information
// left out.
std::string describe(const Poco::URI& original)
{
    Poco::URI uri(original);
    const std::string userInfo = uri.getUserInfo();
    const std::string user = userInfo.substr(0, userInfo.find(':'));
    uri.setUserInfo(user);
    std::ostringstream text;
    text << "URI:" << uri.toString() << "\nURI Authority:" << uri.getAuthority()
         << "\nURI Fragment:" << uri.getFragment() << "\nURI Host:" << uri.getHost() << "\nURI Path:" << uri.getPath()
         << "\nURI PathAndQuery:" << uri.getPathAndQuery() << "\nURI PathEtc:" << uri.getPathEtc()
         << "\nURI Port:" << uri.getPort() << "\nURI Query:" << uri.getQuery() << "\nURI RawQuery:" << uri.getRawQuery()
         << "\nURI Scheme:" << uri.getScheme() << "\nURI UserInfo:" << user;
    return text.str();
}
}  // namespace

HttpClient::HttpClient()
{
    setTimeout(Poco::Timespan(kTimeoutSeconds, 0));
}

HttpClient::~HttpClient() = default;

HttpClient& HttpClient::StartingAt(std::int64_t offset)
{
    mStartOffset.store(offset);
    return *this;
}

void HttpClient::FailSetup(int result)
{
    mSetupSucceeded = false;
    mResponseStream = nullptr;
    reset();
    mResult = result;
}

void HttpClient::UpdateProgress()
{
    const std::int64_t total = GetTotalLenght();
    mProgress.store(total > 0 ? static_cast<double>(mPosition.load()) / static_cast<double>(total) : 0.0);
}

void HttpClient::Setup(const std::string& url)
{
    mResult = kResultNone;
    mProgress.store(0.0);
    mBytesRead = 0;
    mStatus = 0;
    mResponseStream = nullptr;
    mSetupSucceeded = false;

    std::string address = url;
    const std::string scheme = schemeOf(address);
    if (!scheme.empty() && !(scheme.size() == 4 && startsWithNoCase(scheme, "http")))
    {
        // Only plain HTTP is spoken; another scheme must not turn into a host name.
        BOOST_LOG_SEV(internet::get(), trivial::error) << "Unsupported scheme \"" << scheme << "\" in "
                                                       << stlutils::hide_passwords(url) << ": only http is supported";
        FailSetup(kResultNoConnection);
        return;
    }
    if (scheme.empty())
        address = kHttpPrefix + address;

    try
    {
        const Poco::URI uri(address);
        BOOST_LOG_SEV(internet::get(), trivial::debug) << describe(uri);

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

        const std::string userInfo = uri.getUserInfo();
        if (!userInfo.empty())
        {
            BOOST_LOG_SEV(internet::get(), trivial::info) << "Query: " << target;
            const std::size_t colon = userInfo.find(':');
            const std::string user = userInfo.substr(0, colon);
            const std::string password = colon == std::string::npos ? std::string() : userInfo.substr(colon + 1);
            BOOST_LOG_SEV(internet::get(), trivial::info) << "Authenticate with: " << user;
            Poco::Net::HTTPBasicCredentials(user, password).authenticate(request);
        }

        const std::int64_t start = mStartOffset.load();
        if (start > 0)
            request.set("Range", "bytes=" + std::to_string(start) + "-");

        BOOST_LOG_SEV(internet::get(), trivial::debug) << "HTTPRequest:";
        for (const auto& header : request)
            BOOST_LOG_SEV(internet::get(), trivial::debug)
                << stlutils::hide_passwords(header.first + ": " + header.second);

        sendRequest(request);
        Poco::Net::HTTPResponse response;
        std::istream& body = receiveResponse(response);
        if (body.fail())
        {
            FailSetup(kResultNoConnection);
            return;
        }
        mResponseStream = &body;
        mStatus = static_cast<int>(response.getStatus());

        BOOST_LOG_SEV(internet::get(), trivial::debug) << "HTTPResponse:";
        BOOST_LOG_SEV(internet::get(), trivial::debug) << "Response: Status:" << mStatus;
        BOOST_LOG_SEV(internet::get(), trivial::debug) << "Response: Reason:" << response.getReason();
        for (const auto& header : response)
            BOOST_LOG_SEV(internet::get(), trivial::debug) << header.first << ": " << header.second;

        mContentLength.store(response.getContentLength64());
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
                    BOOST_LOG_SEV(internet::get(), trivial::error) << "Bad response header: Content-Range: " << range;
                }
            }
        }
        UpdateProgress();
    }
    catch (const Poco::Exception& e)
    {
        BOOST_LOG_SEV(internet::get(), trivial::error)
            << "Connection to server error:" << stlutils::hide_passwords(e.displayText());
        FailSetup(kResultNoConnection);
    }
    catch (const std::exception& e)
    {
        BOOST_LOG_SEV(internet::get(), trivial::error)
            << "Connection to server error:" << stlutils::hide_passwords(e.what());
        FailSetup(kResultNoConnection);
    }
}

bool HttpClient::HasBytesToRead()
{
    if (mResponseStream == nullptr)
        return false;
    const std::int64_t length = mContentLength.load();
    if (mResponseStream->eof() || mBytesRead >= length)
    {
        // A body that ends before its announced length is not complete.
        const bool complete = length < 0 || mBytesRead >= length;
        mResult = complete ? kResultComplete : kResultStreamFailed;
        mResponseStream = nullptr;
        if (!complete)
            reset();
        return false;
    }
    if (mResponseStream->fail())
    {
        mResult = kResultStreamFailed;
        mResponseStream = nullptr;
        reset();
        return false;
    }
    return true;
}

std::size_t HttpClient::Read(std::ostream& out)
{
    if (mResponseStream == nullptr)
        return 0;
    std::vector<char> buffer(kDownloadBufferSize);
    mResponseStream->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::size_t count = static_cast<std::size_t>(mResponseStream->gcount());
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
    if (mResponseStream->fail())
        reset();
    return count;
}

bool HttpResourceClient::Get(const std::string& url, boost::property_tree::ptree& tree, const ProgressCallback&)
{
    std::stringstream text;
    Setup(url);
    if (!HasSetupSucceeded())
        return false;
    while (HasBytesToRead())
        Read(text);
    if (GetResult() != kResultComplete)
        return false;
    try
    {
        boost::property_tree::read_json(text, tree);
    }
    catch (const boost::property_tree::json_parser_error& e)
    {
        BOOST_LOG_SEV(internet::get(), trivial::error) << "Invalid json format Response";
        BOOST_LOG_SEV(internet::get(), trivial::error) << "Error: " << e.message();
        return false;
    }
    return true;
}
}  // namespace UpdateManager
}  // namespace Tembrix
