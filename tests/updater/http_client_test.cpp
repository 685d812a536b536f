// The HTTP client against a scripted server on 127.0.0.1.
#include <gtest/gtest.h>

#include "Eventually.h"
#include "HttpClient.h"
#include "LogCapture.h"
#include "TestHttpServer.h"

#include <Poco/Base64Encoder.h>
#include <Poco/Timespan.h>

#include <boost/property_tree/ptree.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using Tembrix::UpdateManager::HttpClient;
using Tembrix::UpdateManager::HttpResourceClient;

namespace {
std::string body(std::size_t size)
{
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
        text += static_cast<char>('a' + i % 26);
    return text;
}

// Reads the whole answer; returns the number of Read calls.
int readAll(HttpClient& client, std::ostream& out)
{
    int reads = 0;
    while (client.HasBytesToRead())
    {
        client.Read(out);
        ++reads;
    }
    return reads;
}

bool anyRecordHas(const LogCapture& capture, const std::string& text)
{
    for (const auto& r : capture.records())
        if (r.message.find(text) != std::string::npos)
            return true;
    return false;
}

// A time-out long enough that a wait which should end earlier shows.
constexpr long kLongTimeOutSeconds = 60;
// A request that must end early (its deadline, a stop, a refusal) ends
// within this time: far above what a busy machine adds, far below the
// minute it would wait otherwise.
constexpr auto kEndsAtOnce = std::chrono::seconds(10);

class HttpClientTest : public ::testing::Test
{
protected:
    TestHttpServer server;
    LogCapture capture;
};
}  // namespace

// The start offset decides the Range header; the total and the progress
// count the bytes already on disk.
TEST_F(HttpClientTest, RangeHeaderOnlyWhenResuming)
{
    const std::string whole = body(100);
    TestHttpServer::Answer answer;
    answer.body = whole;
    answer.ranges = true;
    server.set("/pkg.dmg", answer);

    HttpClient client;
    std::ostringstream first;
    client.StartingAt(0).Setup(server.url("/pkg.dmg"));
    ASSERT_TRUE(client.HasSetupSucceeded());
    EXPECT_EQ(client.GetStatus(), 200);
    readAll(client, first);
    EXPECT_EQ(client.GetResult(), HttpClient::kResultComplete);
    EXPECT_EQ(first.str(), whole);

    const fs::path file = fs::path(std::getenv("VYR7391_ROOT")) / "resume.part";
    std::ofstream(file, std::ios::binary) << whole.substr(0, 10);
    std::ofstream out(file, std::ios::app | std::ios::binary);
    client.StartingAt(10).Setup(server.url("/pkg.dmg"));
    ASSERT_TRUE(client.HasSetupSucceeded());
    EXPECT_EQ(client.GetStatus(), 206);
    EXPECT_EQ(client.GetTotalLenght(), 100);
    readAll(client, out);
    out.close();
    EXPECT_EQ(client.GetResult(), HttpClient::kResultComplete);
    EXPECT_EQ(client.GetPosition(), 100);
    EXPECT_DOUBLE_EQ(client.GetProgress(), 1.0);
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), whole);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].has("Range"));
    ASSERT_TRUE(requests[1].has("Range"));
    EXPECT_EQ(requests[1].headers.at("Range"), "bytes=10-");
}

// Answers to a range request: 206, 416 with and without a matching
// Content-Range, and a 200 that sends the whole resource.
TEST_F(HttpClientTest, AnswersToARangeRequest)
{
    struct Case
    {
        const char* name;
        int status;
        const char* contentRange;  // nullptr: none
        bool succeeded;
        int resultAfterSetup;
        std::int64_t total;
        std::int64_t start;
        const char* logLine;  // expected error record, or ""
    };
    const Case cases[] = {
        {"416 complete", 416, "bytes */40", true, HttpClient::kResultNone, 40, 40, ""},
        {"416 other length", 416, "bytes */100", false, HttpClient::kResultNone, 100, 40, ""},
        {"416 not a number", 416, "bytes */many", false, HttpClient::kResultNone, 40, 40,
         "Bad response header: Content-Range: bytes */many"},
        {"416 no header", 416, nullptr, false, HttpClient::kResultNoConnection, 40, 40, "Connection to server error:"},
        {"200 whole", 200, nullptr, true, HttpClient::kResultNone, 60, 0, ""},
        {"404", 404, nullptr, false, HttpClient::kResultNone, 40, 40, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture records;
        TestHttpServer::Answer answer;
        answer.status = c.status;
        if (c.status == 200)
            answer.body = body(60);
        else
            answer.announcedLength = 0;
        if (c.contentRange != nullptr)
            answer.headers["Content-Range"] = c.contentRange;
        server.set("/r", answer);
        HttpClient client;
        client.StartingAt(40).Setup(server.url("/r"));
        EXPECT_EQ(client.HasSetupSucceeded(), c.succeeded);
        EXPECT_EQ(client.GetResult(), c.resultAfterSetup);
        EXPECT_EQ(client.GetStartingPosition(), c.start);
        if (c.succeeded)
        {
            EXPECT_EQ(client.GetTotalLenght(), c.total);
            std::ostringstream out;
            readAll(client, out);
            EXPECT_EQ(client.GetResult(), HttpClient::kResultComplete);
            EXPECT_EQ(out.str().size(), static_cast<std::size_t>(c.total - c.start));
        }
        if (*c.logLine != '\0')
        {
            EXPECT_TRUE(anyRecordHas(records, c.logLine));
        }
    }
}

// Addresses without scheme are HTTP; the prefix test ignores case; any other
// scheme fails with a clear record and sends nothing; an empty path asks "/".
TEST_F(HttpClientTest, SchemesAndEmptyPath)
{
    TestHttpServer::Answer answer;
    answer.body = "{}";
    server.set("/", answer);
    server.set("/a?b=1", answer);
    struct Case
    {
        std::string url;
        bool succeeded;
        const char* target;  // nullptr: no request
    };
    const Case cases[] = {
        {server.hostAndPort(), true, "/"},
        {"HTTP://" + server.hostAndPort(), true, "/"},
        {server.url("/a?b=1"), true, "/a?b=1"},
        {"https://" + server.hostAndPort() + "/", false, nullptr},
        {"ftp://" + server.hostAndPort() + "/", false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        LogCapture records;
        const std::size_t before = server.requests().size();
        HttpClient client;
        client.Setup(c.url);
        EXPECT_EQ(client.HasSetupSucceeded(), c.succeeded);
        const auto requests = server.requests();
        if (c.target == nullptr)
        {
            EXPECT_EQ(requests.size(), before);
            EXPECT_EQ(client.GetResult(), HttpClient::kResultNoConnection);
            EXPECT_TRUE(anyRecordHas(records, "only http is supported"));
        }
        else
        {
            ASSERT_EQ(requests.size(), before + 1);
            EXPECT_EQ(requests.back().target, c.target);
        }
    }
}

// A body that ends before its announced length is not complete; neither is
// an answer that never comes within the time-out (the server went silent); a
// refused connection is result 4.
TEST_F(HttpClientTest, BrokenBodiesAndConnections)
{
    TestHttpServer::Answer shortBody;
    shortBody.body = body(50000);
    shortBody.cutAfter = 20000;
    server.set("/short", shortBody);
    HttpClient client;
    client.Setup(server.url("/short"));
    ASSERT_TRUE(client.HasSetupSucceeded());
    std::ostringstream out;
    readAll(client, out);
    EXPECT_EQ(client.GetResult(), HttpClient::kResultStreamFailed);
    EXPECT_EQ(out.str().size(), 20000u);

    TestHttpServer::Answer slow;
    slow.body = "late";
    slow.heldUntil = std::make_shared<std::atomic<bool>>(false);
    server.set("/slow", slow);
    HttpClient timed;
    timed.setTimeout(Poco::Timespan(0, 300000));
    timed.Setup(server.url("/slow"));
    EXPECT_FALSE(timed.HasSetupSucceeded());
    EXPECT_EQ(timed.GetResult(), HttpClient::kResultNoConnection);
    EXPECT_EQ(timed.GetSetupFailure(), HttpClient::SetupFailure::Silent);

    // A port that was just free: nothing listens there.
    std::uint16_t freePort = 0;
    {
        Poco::Net::ServerSocket probe(Poco::Net::SocketAddress("127.0.0.1", 0));
        freePort = probe.address().port();
    }
    HttpClient refused;
    refused.Setup("http://127.0.0.1:" + std::to_string(freePort) + "/x");
    EXPECT_FALSE(refused.HasSetupSucceeded());
    EXPECT_EQ(refused.GetResult(), HttpClient::kResultNoConnection);
    EXPECT_EQ(refused.GetSetupFailure(), HttpClient::SetupFailure::Unreachable);
    EXPECT_TRUE(anyRecordHas(capture, "Connection to server error:"));
}

// A body without announced length (chunked, or ending when the server
// closes) is read to its end; a reply that is no HTTP answer, or none at
// all, fails the request and says which it was.
TEST_F(HttpClientTest, AnswersWithoutLengthAndAnswersThatAreNoHttp)
{
    const std::string whole = body(100000);
    struct Case
    {
        const char* name;
        bool chunked;
        const char* raw;  // nullptr: an HTTP answer of `whole` without Content-Length
        int result;
        HttpClient::SetupFailure failure;
        const char* line;
    };
    const Case cases[] = {
        {"chunked", true, nullptr, HttpClient::kResultComplete, HttpClient::SetupFailure::None, nullptr},
        {"until the close", false, nullptr, HttpClient::kResultComplete, HttpClient::SetupFailure::None, nullptr},
        {"no HTTP", false, "HELLO\r\n\r\n", HttpClient::kResultMalformed, HttpClient::SetupFailure::MalformedAnswer,
         "Malformed answer:"},
        {"nothing", false, "", HttpClient::kResultNoConnection, HttpClient::SetupFailure::NoAnswer, "No answer:"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture records;
        TestHttpServer::Answer answer;
        answer.body = whole;
        answer.chunked = c.chunked;
        answer.announcedLength = -1;
        if (c.raw != nullptr)
            answer.raw = std::make_shared<std::string>(c.raw);
        server.set("/a", answer);
        HttpClient client;
        client.Setup(server.url("/a"));
        EXPECT_EQ(client.GetSetupFailure(), c.failure);
        std::ostringstream out;
        if (client.HasSetupSucceeded())
        {
            EXPECT_FALSE(client.IsLengthKnown());
            readAll(client, out);
            EXPECT_EQ(out.str(), whole);
        }
        EXPECT_EQ(client.GetResult(), c.result);
        if (c.line != nullptr)
        {
            EXPECT_TRUE(anyRecordHas(records, c.line));
        }
    }
}

// A server that goes silent, before its answer, in the middle of its
// headers or of a body of either framing, was reached: the request fails as
// silent, not as unreachable or broken off, and every body byte that came
// before the silence is kept and counted in the record.
TEST_F(HttpClientTest, SilentServerIsToldFromAnUnreachableOneAndItsBytesCount)
{
    const std::string whole = body(20000);
    // Less than a read takes: a read that waits for the rest meets the silence.
    constexpr std::size_t kBeforeTheSilence = 5000;
    const std::string sent = whole.substr(0, kBeforeTheSilence);
    const auto silentAfter = [](const std::string& bytes) {
        return [bytes](TestHttpServer::Answer& a) {
            a.raw = std::make_shared<std::string>(bytes);
            a.silentAfterRaw = true;
        };
    };
    struct Case
    {
        const char* name;
        std::function<void(TestHttpServer::Answer&)> answer;
        bool setUp;
        const char* line;
    };
    const Case cases[] = {
        {"before the answer",
         [](TestHttpServer::Answer& a) { a.heldUntil = std::make_shared<std::atomic<bool>>(false); }, false,
         "Connection to server error:"},
        {"in the headers", silentAfter("HTTP/1.1 200 OK\r\nContent-Le"), false, "Connection to server error:"},
        {"in a body of known length", silentAfter("HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n" + sent), true,
         "stalled: no data for 300 ms after 5000 bytes"},
        {"in a chunked body", silentAfter("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4e20\r\n" + sent), true,
         "stalled: no data for 300 ms after 5000 bytes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture records;
        TestHttpServer::Answer answer;
        answer.body = whole;
        c.answer(answer);
        server.set("/silent", answer);
        HttpClient client;
        client.setTimeout(Poco::Timespan(0, 300000));
        client.Setup(server.url("/silent"));
        EXPECT_EQ(client.HasSetupSucceeded(), c.setUp);
        EXPECT_EQ(client.GetSetupFailure(),
                  c.setUp ? HttpClient::SetupFailure::None : HttpClient::SetupFailure::Silent);
        std::ostringstream out;
        readAll(client, out);
        EXPECT_TRUE(client.WentSilent());
        EXPECT_NE(client.GetResult(), HttpClient::kResultComplete);
        EXPECT_EQ(out.str(), c.setUp ? sent : std::string());
        EXPECT_TRUE(anyRecordHas(records, c.line));
    }
}

// Numbers that frame a body must be numbers: a Content-Length that is none
// (or beyond any size) fails the request as a malformed answer, and a chunk
// header that is no size, or chunk data without its line end, ends the body
// as malformed; each names the bad header in its record. Well-formed
// chunks (extensions, capitals, a trailer) read whole, and chunks that end
// before the last one are a broken body.
TEST_F(HttpClientTest, MalformedLengthsAndChunkHeaders)
{
    const std::string whole = body(300);
    const auto chunks = [&whole](const std::string& firstSize, const std::string& between, const std::string& end) {
        return firstSize + "\r\n" + whole.substr(0, 100) + between + "C8\r\n" + whole.substr(100) + "\r\n" + end;
    };
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case
    {
        const char* name;
        std::string raw;
        bool setUp;
        int result;
        const char* line;
        bool allRead;
    };
    const Case cases[] = {
        {"length abc", "HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n" + whole, false, HttpClient::kResultMalformed,
         "Bad response header: Content-Length: abc (http://", false},
        {"length 10^23", "HTTP/1.1 200 OK\r\nContent-Length: 100000000000000000000000\r\n\r\n" + whole, false,
         HttpClient::kResultMalformed, "Bad response header: Content-Length: 100000000000000000000000", false},
        {"length -5", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n" + whole, false, HttpClient::kResultMalformed,
         "Bad response header: Content-Length: -5", false},
        {"chunk size -10", chunked + chunks("64", "\r\n-10\r\n", "0\r\n\r\n"), true, HttpClient::kResultMalformed,
         "Bad chunk header: \"-10\" after 100 bytes", false},
        {"chunk size of 64 bits", chunked + chunks("64", "\r\nFFFFFFFFFFFFFFFF\r\n", "0\r\n\r\n"), true,
         HttpClient::kResultMalformed, "Bad chunk header: \"FFFFFFFFFFFFFFFF\" after 100 bytes", false},
        {"chunk size of 17 digits", chunked + chunks("00000000000000064", "\r\n", "0\r\n\r\n"), true,
         HttpClient::kResultMalformed, "Bad chunk header: \"00000000000000064\" after 0 bytes", false},
        {"chunk size that is no number", chunked + chunks("zz", "\r\n", "0\r\n\r\n"), true,
         HttpClient::kResultMalformed, "Bad chunk header: \"zz\"", false},
        {"chunk data without its line end", chunked + chunks("64", "XY\r\n", "0\r\n\r\n"), true,
         HttpClient::kResultMalformed, "Bad chunk header: \"XY\" after 100 bytes", false},
        {"extension, capitals and a trailer", chunked + chunks("64;name=value", "\r\n", "0\r\nX-Sum: 1\r\n\r\n"), true,
         HttpClient::kResultComplete, nullptr, true},
        {"ends before the last chunk", chunked + chunks("64", "\r\n", ""), true, HttpClient::kResultStreamFailed,
         "broke off after 300 bytes", true},
        {"ends inside a chunk", chunked + "64\r\n" + whole.substr(0, 50), true, HttpClient::kResultStreamFailed,
         "broke off after 50 bytes", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture records;
        TestHttpServer::Answer answer;
        answer.raw = std::make_shared<std::string>(c.raw);
        server.set("/a", answer);
        HttpClient client;
        client.Setup(server.url("/a"));
        EXPECT_EQ(client.HasSetupSucceeded(), c.setUp);
        std::ostringstream out;
        readAll(client, out);
        EXPECT_EQ(client.GetResult(), c.result);
        EXPECT_EQ(out.str() == whole, c.allRead) << out.str().size();
        if (c.line != nullptr)
        {
            EXPECT_TRUE(anyRecordHas(records, c.line));
        }
    }
}

// A Transfer-Encoding overrides a Content-Length beside it, whatever that
// says (RFC 9112, 6.3): the chunks are read to their end, beyond the first
// block too, and a body sent as it is ("identity") to the connection's close;
// another coding cannot be read. Without
// one, Content-Length fields that disagree leave the end unknown: a
// malformed answer, whichever comes first; copies of one length are read.
TEST_F(HttpClientTest, TransferEncodingOverridesContentLengthsMustAgree)
{
    const std::string whole = body(20000);
    std::ostringstream size;
    size << std::hex << whole.size();
    const std::string chunks = size.str() + "\r\n" + whole + "\r\n0\r\n\r\n";
    const std::string length = "Content-Length: " + std::to_string(whole.size()) + "\r\n";
    struct Case
    {
        const char* name;
        std::string headers;
        bool chunked;
        int result;
        const char* line;
    };
    const Case cases[] = {
        {"chunked beside a length that is no number", "Transfer-Encoding: chunked\r\nContent-Length: abc\r\n", true,
         HttpClient::kResultComplete, "is chunked: its Content-Length abc is ignored"},
        {"chunked before a short length", "Transfer-Encoding: chunked\r\nContent-Length: 10\r\n", true,
         HttpClient::kResultComplete, "is chunked: its Content-Length 10 is ignored"},
        {"chunked after a short length", "Content-Length: 10\r\nTransfer-Encoding: chunked\r\n", true,
         HttpClient::kResultComplete, nullptr},
        {"another coding before chunked", "Transfer-Encoding: gzip, chunked\r\n", true, HttpClient::kResultMalformed,
         "Bad response header: Transfer-Encoding: gzip, chunked (http://"},
        {"chunked twice", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", true,
         HttpClient::kResultMalformed, "Bad response header: Transfer-Encoding: chunked, chunked (http://"},
        {"identity alone", "Transfer-Encoding: identity\r\n", false, HttpClient::kResultComplete, nullptr},
        {"identity beside a short length", "Content-Length: 10\r\nTransfer-Encoding: Identity\r\n", false,
         HttpClient::kResultComplete, "is read to the connection's close: its Content-Length 10 is ignored"},
        {"identity beside a length that is no number", "Transfer-Encoding: identity\r\nContent-Length: abc\r\n", false,
         HttpClient::kResultComplete, "is read to the connection's close: its Content-Length abc is ignored"},
        {"identity, then chunked", "Transfer-Encoding: identity, chunked\r\n", true, HttpClient::kResultComplete,
         nullptr},
        {"gzip alone", "Transfer-Encoding: gzip\r\n", false, HttpClient::kResultMalformed,
         "Bad response header: Transfer-Encoding: gzip (http://"},
        {"a short length first", "Content-Length: 10\r\n" + length, false, HttpClient::kResultMalformed,
         "Bad response header: Content-Length: 10, 20000 (http://"},
        {"a short length second", length + "Content-Length: 10\r\n", false, HttpClient::kResultMalformed,
         "Bad response header: Content-Length: 20000, 10 (http://"},
        {"one length twice", length + length, false, HttpClient::kResultComplete, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture records;
        TestHttpServer::Answer answer;
        answer.raw =
            std::make_shared<std::string>("HTTP/1.1 200 OK\r\n" + c.headers + "\r\n" + (c.chunked ? chunks : whole));
        server.set("/a", answer);
        HttpClient client;
        client.Setup(server.url("/a"));
        EXPECT_EQ(client.HasSetupSucceeded(), c.result == HttpClient::kResultComplete);
        std::ostringstream out;
        readAll(client, out);
        EXPECT_EQ(client.GetResult(), c.result);
        EXPECT_EQ(out.str() == whole, c.result == HttpClient::kResultComplete) << out.str().size();
        if (c.line != nullptr)
        {
            EXPECT_TRUE(anyRecordHas(records, c.line));
        }
    }
}

// An output stream that fails ends the body after that block instead of
// reading the rest for nothing.
TEST_F(HttpClientTest, FailingOutputStopsAtOnce)
{
    TestHttpServer::Answer big;
    big.body = body(1 << 20);
    server.set("/big", big);
    HttpClient client;
    client.Setup(server.url("/big"));
    ASSERT_TRUE(client.HasSetupSucceeded());
    std::ofstream broken;  // never opened: every write fails
    EXPECT_EQ(readAll(client, broken), 1);
    EXPECT_EQ(client.GetResult(), HttpClient::kResultOutputFailed);
    EXPECT_EQ(client.GetPosition(), -1);
    EXPECT_LT(client.GetProgress(), 0.0);
}

// Basic credentials reach the server; no record shows the password, and the
// user name appears after "Authenticate with: ".
TEST_F(HttpClientTest, CredentialsAreSentAndNeverLogged)
{
    TestHttpServer::Answer answer;
    answer.body = "{\"a\": 1}";
    server.set("/private?x=1", answer);
    HttpClient client;
    client.Setup("http://kim:it's3cret@" + server.hostAndPort() + "/private?x=1");
    ASSERT_TRUE(client.HasSetupSucceeded());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    std::ostringstream encoded;
    {
        Poco::Base64Encoder encoder(encoded);
        encoder << "kim:it's3cret";
    }
    EXPECT_EQ(requests[0].headers.at("Authorization"), "Basic " + encoded.str());
    EXPECT_TRUE(anyRecordHas(capture, "Authenticate with: kim"));
    EXPECT_TRUE(anyRecordHas(capture, "Query: /private?x=1"));
    EXPECT_TRUE(anyRecordHas(capture, "URI UserInfo:kim"));
    for (const auto& r : capture.records())
    {
        SCOPED_TRACE(r.message);
        EXPECT_EQ(r.message.find("s3cret"), std::string::npos);
        EXPECT_EQ(r.message.find(encoded.str()), std::string::npos);
    }
}

TEST_F(HttpClientTest, ResourceClientParsesJsonOrSaysWhy)
{
    TestHttpServer::Answer json;
    json.body = "{\"total\": 1, \"name\": \"x\"}";
    server.set("/json", json);
    TestHttpServer::Answer text;
    text.body = "not json";
    server.set("/text", text);

    HttpResourceClient client;
    boost::property_tree::ptree tree;
    EXPECT_TRUE(client.Get(server.url("/json"), tree, {}));
    EXPECT_EQ(tree.get<std::string>("name"), "x");

    LogCapture records;
    boost::property_tree::ptree other;
    EXPECT_FALSE(client.Get(server.url("/text"), other, {}));
    const auto logged = records.records();
    ASSERT_GE(logged.size(), 2u);
    EXPECT_TRUE(anyRecordHas(records, "Invalid json format Response"));
    EXPECT_TRUE(anyRecordHas(records, "Error: "));
    EXPECT_FALSE(client.Get(server.url("/missing"), other, {}));
}

// The user information is percent-decoded before the basic credentials are
// built, so any password the address can carry authenticates; its raw "@",
// blanks and quotes stay in it. No record shows the password.
TEST_F(HttpClientTest, CredentialsArePercentDecodedBeforeTheyAreSent)
{
    struct Case
    {
        const char* userInfo;
        const char* credentials;
    };
    const Case cases[] = {
        {"kim:p%40ss%3As3cretP", "kim:p@ss:s3cretP"},
        {"k%69m:s3cret%20x", "kim:s3cret x"},
        {"joe:pa@s3cret", "joe:pa@s3cret"},
        {"kim:pa ss\"s3cret", "kim:pa ss\"s3cret"},
        {"kim", "kim:"},
        {"kim:100%s3cret", "kim:100%s3cret"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.userInfo);
        std::ostringstream encoded;
        {
            Poco::Base64Encoder encoder(encoded);
            encoder << c.credentials;
        }
        TestHttpServer::Answer answer;
        answer.body = "ok";
        answer.authorization = "Basic " + encoded.str();
        server.set("/private", answer);
        LogCapture records;
        HttpClient client;
        client.Setup(std::string("http://") + c.userInfo + "@" + server.hostAndPort() + "/private");
        EXPECT_TRUE(client.HasSetupSucceeded());
        EXPECT_EQ(client.GetStatus(), 200);
        for (const auto& r : records.records())
        {
            SCOPED_TRACE(r.message);
            EXPECT_EQ(r.message.find("s3cret"), std::string::npos);
            EXPECT_EQ(r.message.find(encoded.str()), std::string::npos);
        }
    }
}

// An answer that is not taken (a server error, a redirect, which is not
// followed) is logged with its status and the address, without password;
// a redirect also with where it points.
TEST_F(HttpClientTest, RefusedAnswersAreLoggedWithTheirAddress)
{
    TestHttpServer::Answer failing;
    failing.status = 500;
    server.set("/fail", failing);
    TestHttpServer::Answer loop;
    loop.status = 302;
    loop.headers["Location"] = "http://u:s3cret@" + server.hostAndPort() + "/loop?token=s3cret";
    server.set("/loop?token=s3cret", loop);
    const std::string host = server.hostAndPort();
    struct Case
    {
        std::string url;
        std::string line;
    };
    const Case cases[] = {
        {"http://kim:s3cret@" + host + "/fail",
         "Server answered 500 Internal Server Error for http://kim@" + host + "/fail"},
        {server.url("/loop?token=s3cret"),
         "Server answered 302 Found for http://" + host + "/loop?token=<hidden>, redirecting to http://u@" + host
             + "/loop?token=<hidden>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        LogCapture records;
        HttpClient client;
        client.Setup(c.url);
        EXPECT_FALSE(client.HasSetupSucceeded());
        EXPECT_TRUE(anyRecordHas(records, c.line));
        for (const auto& r : records.records())
            EXPECT_EQ(r.message.find("s3cret"), std::string::npos) << r.message;
    }
}

// A server that holds its answer back or drips its body a byte at a time
// cannot keep a request past its deadline, though every single wait ends
// well within the time-out. Without the deadline each would take a minute
// (the time-out is set that long) or more.
TEST_F(HttpClientTest, DeadlineEndsASlowAnswer)
{
    TestHttpServer::Answer late;
    late.body = "late";
    late.heldUntil = std::make_shared<std::atomic<bool>>(false);
    server.set("/late", late);
    TestHttpServer::Answer drip;
    drip.body = body(2000);
    drip.dripMs = 50;
    server.set("/drip", drip);
    for (const char* path : {"/late", "/drip"})
    {
        SCOPED_TRACE(path);
        LogCapture records;
        HttpClient client;
        client.setTimeout(Poco::Timespan(kLongTimeOutSeconds, 0));
        client.SetRequestDeadline(std::chrono::milliseconds(400));
        const auto start = std::chrono::steady_clock::now();
        client.Setup(server.url(path));
        std::ostringstream out;
        readAll(client, out);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(client.DeadlinePassed());
        EXPECT_GE(took, std::chrono::milliseconds(400));
        EXPECT_LT(took, kEndsAtOnce);
        EXPECT_NE(client.GetResult(), HttpClient::kResultComplete);
        EXPECT_LT(out.str().size(), 2000u);
        EXPECT_TRUE(anyRecordHas(records, "deadline")) << path;
    }
}

// A stop from another thread ends a wait for the server at once; after
// ClearInterrupt the client serves the next request.
TEST_F(HttpClientTest, InterruptEndsABlockedWaitAtOnce)
{
    TestHttpServer::Answer late;
    late.body = "late";
    late.heldUntil = std::make_shared<std::atomic<bool>>(false);
    server.set("/late", late);
    TestHttpServer::Answer quick;
    quick.body = "quick";
    server.set("/quick", quick);
    HttpClient client;
    // Without the stop the wait would last this time-out.
    client.setTimeout(Poco::Timespan(kLongTimeOutSeconds, 0));
    std::thread stopper([this, &client] {
        // Once the server has the request, the client waits for its answer.
        eventually([this] { return !server.requests().empty(); }, kEffectDeadline, std::chrono::milliseconds(1));
        client.Interrupt();
    });
    const auto start = std::chrono::steady_clock::now();
    client.Setup(server.url("/late"));
    const auto took = std::chrono::steady_clock::now() - start;
    stopper.join();
    EXPECT_FALSE(client.HasSetupSucceeded());
    EXPECT_TRUE(client.WasInterrupted());
    EXPECT_LT(took, kEndsAtOnce);

    client.ClearInterrupt();
    client.Setup(server.url("/quick"));
    std::ostringstream out;
    readAll(client, out);
    EXPECT_EQ(out.str(), "quick");
}

// A product answer is refused before it is parsed when it announces or
// brings more than the cap, or nests deeper than the limit; the refusal
// reads nothing more and says why.
TEST_F(HttpClientTest, ResourceAnswersAreBoundedBeforeParsing)
{
    struct Case
    {
        const char* name;
        std::string body;
        std::int64_t announced;
        bool parsed;
        const char* line;
        bool chunked = false;
    };
    const Case cases[] = {
        {"announces 10^12 bytes", "{}", 1000000000000, false, "bytes, more than 65536"},
        {"chunked beyond the cap", std::string(70000, ' ') + "{}", -2, false, "bytes, more than 65536", true},
        {"chunked", "{\"a\": 1}", -2, true, nullptr, true},
        {"200,000 nested arrays", std::string(200000, '['), -2, false, "bytes, more than 65536"},
        {"1,000 nested arrays", std::string(1000, '['), -2, false, "nested deeper than 16 levels"},
        {"17 nested arrays", std::string(17, '[') + std::string(17, ']'), -2, false, "nested deeper than 16 levels"},
        {"16 nested arrays", std::string(16, '[') + std::string(16, ']'), -2, true, nullptr},
        {"brackets in strings", "{\"a\": \"" + std::string(100, '[') + "\\\"[\"}", -2, true, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestHttpServer::Answer answer;
        answer.body = c.body;
        answer.announcedLength = c.announced;
        answer.chunked = c.chunked;
        server.set("/answer", answer);
        LogCapture records;
        HttpResourceClient client;
        // An answer read on to its announced end would wait this long.
        client.setTimeout(Poco::Timespan(kLongTimeOutSeconds, 0));
        boost::property_tree::ptree tree;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(client.Get(server.url("/answer"), tree, {}), c.parsed);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kEndsAtOnce);
        if (c.line != nullptr)
        {
            EXPECT_TRUE(anyRecordHas(records, c.line));
        }
    }
}

// A request's deadline grows with the bytes it brings, stays within the
// longest deadline whatever the size (10^15 bytes included), and
// $VYR7391_REQUEST_DEADLINE_MS replaces it.
TEST(HttpClientDeadline, GrowsWithTheSizeAndStaysInRange)
{
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    unsetenv("VYR7391_REQUEST_DEADLINE_MS");
    EXPECT_EQ(HttpClient::DeadlineFor(0), HttpClient::kRequestDeadline);
    EXPECT_EQ(HttpClient::DeadlineFor(HttpClient::kMinimumBytesPerSecond * 10),
              HttpClient::kRequestDeadline + seconds(10));
    EXPECT_EQ(HttpClient::DeadlineFor(1000000000000000), HttpClient::kLongestDeadline);
    EXPECT_EQ(HttpClient::DeadlineFor(INT64_MAX), HttpClient::kLongestDeadline);
    setenv("VYR7391_REQUEST_DEADLINE_MS", "1500", 1);
    EXPECT_EQ(HttpClient::DeadlineFor(1000000000000000), milliseconds(1500));
    setenv("VYR7391_REQUEST_DEADLINE_MS", "999999999999999999", 1);
    EXPECT_EQ(HttpClient::DeadlineFor(0), HttpClient::kLongestDeadline);
    setenv("VYR7391_REQUEST_DEADLINE_MS", "soon", 1);
    EXPECT_EQ(HttpClient::DeadlineFor(0), HttpClient::kRequestDeadline);
    unsetenv("VYR7391_REQUEST_DEADLINE_MS");
}
