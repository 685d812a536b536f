// The helper-tool message client against the fake helper, a separate
// process on the service's socket.
#include <gtest/gtest.h>

#include "FakeHelper.h"
#include "MessageClient.h"
#include "ServiceConnection.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace Tembrix::IPC;

namespace {
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path recordFile()
{
    const fs::path path = fs::path(std::getenv("VYR7391_ROOT"))
        / ("helper-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove(path);
    return path;
}
}  // namespace

TEST(IPCErrorCode, TextsAndComparison)
{
    const char* const texts[] = {"",
                                 "Unknown error.",
                                 "Connection to server process failed. ",
                                 "Timeout while waiting for a reply.",
                                 "Another operation is in progress.",
                                 "Tried to receive a reply but not message was sent.",
                                 "The received message is malformed."};
    for (int v = 0; v <= 6; ++v)
    {
        SCOPED_TRACE(v);
        const auto value = static_cast<IPCErrorCodeEnum>(v);
        EXPECT_EQ(IPCErrorCode::GetErrorMessage(value), texts[v]);
        EXPECT_EQ(IPCErrorCode(value, "").GetErrorMessage(), texts[v]);
        EXPECT_EQ(IPCErrorCode(value, " (x)").GetErrorMessage(), std::string(texts[v]) + " (x)");
        EXPECT_EQ(static_cast<bool>(IPCErrorCode(value, "")), v != 0);
    }
    EXPECT_EQ(IPCErrorCode::GetErrorMessage(static_cast<IPCErrorCodeEnum>(7)), "");
    EXPECT_TRUE(IPCErrorCode(ConnectionFailed, "a") == IPCErrorCode(ConnectionFailed, "b"));
    EXPECT_FALSE(IPCErrorCode(ConnectionFailed, "a") == IPCErrorCode(UnknownError, "a"));
    EXPECT_EQ(IPCErrorCode::ok.GetValue(), NoError);
    EXPECT_EQ(kWinDomainName.size(), 17u);
    EXPECT_EQ(CreateMessage("upd\0ater", "run x").Count(), 2u);
}

// The request carries the client's name and the text; the reply's
// "message" is the answer.
TEST(MessageClient, RequestAndReplyThroughTheHelper)
{
    const fs::path record = recordFile();
    FakeHelper helper({"--mode", "ok", "--record", record.string()});
    ASSERT_TRUE(helper.Ready());
    IPCClient client("updater", "UpdaterHelper", 0, true);
    std::string reply;
    EXPECT_EQ(client.SyncSendWithReply("run /bin/true", reply), IPCErrorCode::ok);
    EXPECT_EQ(reply, "ok");
    client.SetClientName("renamed");
    EXPECT_EQ(client.Send("no reply wanted"), IPCErrorCode::ok);
    EXPECT_EQ(client.SyncSendWithReply("again", reply), IPCErrorCode::ok);
    EXPECT_EQ(readFile(record), "updater\trun /bin/true\nrenamed\tno reply wanted\nrenamed\tagain\n");
}

// An exchange that cannot get its reply ends at once, or at its time-out:
// one that waited for the reply would never end. The bound is far above what
// a busy machine adds.
constexpr auto kEndsAtOnce = std::chrono::seconds(30);

// Result codes of the exchange, each against a helper that behaves so.
TEST(MessageClient, ResultCodes)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> helperArgs;  // empty: no helper runs
        unsigned timeoutMs;
        IPCErrorCodeEnum expected;
        const char*
            reply;  // the caller's text afterwards: set when an answer or error came, untouched after a time-out
    };
    const Case cases[] = {
        {"no service", {}, 0, ConnectionFailed, ""},
        {"reply without message", {"--mode", "nomessage"}, 0, NoError, ""},
        {"other reply text", {"--mode", "reply:OK"}, 0, NoError, "OK"},
        {"helper dies before answering", {"--mode", "die"}, 0, ConnectionFailed, ""},
        {"reply lost (connection closed)", {"--mode", "ok", "--lose", "1"}, 0, ConnectionFailed, ""},
        {"no reply within the time-out", {"--mode", "silent"}, 200, ConnectionFailed, "untouched"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FakeHelper> helper;
        if (!c.helperArgs.empty())
        {
            helper = std::make_unique<FakeHelper>(c.helperArgs);
            ASSERT_TRUE(helper->Ready());
        }
        IPCClient client("updater", "UpdaterHelper", c.timeoutMs, true);
        std::string reply = "untouched";
        const auto start = std::chrono::steady_clock::now();
        const IPCErrorCode code = client.SyncSendWithReply("run /bin/true", reply);
        EXPECT_EQ(code.GetValue(), c.expected) << code.GetErrorMessage();
        EXPECT_EQ(reply, c.reply);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kEndsAtOnce);
    }
}

// One reply at a time: a second send while one is awaited is refused and
// sends nothing; after the reply a new send goes out. A client that never
// sent has nothing to receive.
TEST(MessageClient, OneReplyAtATime)
{
    const fs::path record = recordFile();
    FakeHelper helper({"--mode", "ok", "--record", record.string()});
    ASSERT_TRUE(helper.Ready());
    IPCClient client("updater", "UpdaterHelper", 0, true);
    std::string reply = "untouched";
    EXPECT_EQ(client.ReceiveReply(reply).GetValue(), NoMessageSent);
    EXPECT_EQ(reply, "untouched");

    EXPECT_EQ(client.AsyncSendWithReply("first"), IPCErrorCode::ok);
    EXPECT_EQ(client.AsyncSendWithReply("second").GetValue(), OperationInProgress);
    EXPECT_EQ(client.Send("third").GetValue(), OperationInProgress);
    EXPECT_EQ(client.ReceiveReply(reply), IPCErrorCode::ok);
    EXPECT_EQ(reply, "ok");
    EXPECT_EQ(client.SyncSendWithReply("fourth", reply), IPCErrorCode::ok);
    EXPECT_EQ(readFile(record), "updater\tfirst\nupdater\tfourth\n");
}

// After a time-out the client connects again for the next request.
TEST(MessageClient, TimeOutThenAnotherRequest)
{
    FakeHelper helper({"--mode", "silent"});
    ASSERT_TRUE(helper.Ready());
    // Long enough for the second request's reply on a busy machine.
    constexpr unsigned kTimeOutMs = 2000;
    IPCClient client("updater", "UpdaterHelper", kTimeOutMs, true);
    std::string reply;
    EXPECT_EQ(client.SyncSendWithReply("one", reply).GetValue(), ConnectionFailed);
    helper.Stop();
    FakeHelper answering({"--mode", "ok"});
    ASSERT_TRUE(answering.Ready());
    EXPECT_EQ(client.SyncSendWithReply("two", reply), IPCErrorCode::ok);
    EXPECT_EQ(reply, "ok");
}

// Destroying a client whose reply is still awaited returns promptly.
TEST(MessageClient, DestructionWithAReplyPending)
{
    FakeHelper helper({"--mode", "silent"});
    ASSERT_TRUE(helper.Ready());
    const auto start = std::chrono::steady_clock::now();
    {
        IPCClient client("updater", "UpdaterHelper", 0, true);
        EXPECT_EQ(client.AsyncSendWithReply("never answered"), IPCErrorCode::ok);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, kEndsAtOnce);
}

// The socket's frames and dictionaries refuse malformed input.
TEST(MessageDictionary, RoundTripAndMalformedInput)
{
    vyr::macos::MessageDictionary d;
    d.SetString("source", "updater");
    d.SetData("message", std::string("run\0x", 5));
    vyr::macos::MessageDictionary back;
    ASSERT_TRUE(vyr::macos::MessageDictionary::Decode(d.Encode(), back));
    std::string text;
    EXPECT_TRUE(back.GetData("message", text));
    EXPECT_EQ(text, std::string("run\0x", 5));
    EXPECT_FALSE(back.GetString("message", text));
    EXPECT_TRUE(back.GetString("source", text));
    EXPECT_EQ(text, "updater");

    const std::string good = d.Encode();
    for (std::size_t cut = 0; cut < good.size(); ++cut)
    {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(vyr::macos::MessageDictionary::Decode(good.substr(0, cut), back));
    }
    EXPECT_FALSE(vyr::macos::MessageDictionary::Decode(good + "x", back));
    EXPECT_FALSE(vyr::macos::MessageDictionary::Decode(std::string("\xff\xff\xff\xff", 4), back));
}
