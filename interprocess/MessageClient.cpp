/*
 * Sends requests to a named service over a connection owned by the client's Implementation, and
 * turns each awaited reply into a future that ReceiveReply waits on. AsyncSendWithReply arms one
 * reply slot shared between the client and the reply handler. The future stays valid until
 * ReceiveReply takes it, which is what refuses a second request. A connection event handler clears
 * a shared connected flag when the connection becomes invalid, and the next send builds a new
 * connection through ReconnectIfNeeded.
 */
#include "MessageClient.h"

#include "ServiceConnection.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

namespace Tembrix {
namespace IPC {
const std::string kMacDomainName = "com.Tembrix.";
const std::string kWinDomainName = "\\\\.\\pipe\\Tembrix.";
const std::string kPropertySource = "source";
const std::string kPropertyMessage = "message";
const std::string kPropertyRequest = "request";

namespace {
using vyr::macos::ConnectionError;

// Waiting for the connection to report its end when the client goes.
constexpr int kDisconnectPolls = 10;
constexpr auto kDisconnectPoll = std::chrono::milliseconds(10);

// One awaited reply: the handler writes the text, then fulfils the promise.
struct ReplySlot
{
    std::promise<IPCErrorCode> promise;
    std::string text;
};
}  // namespace

vyr::macos::MessageDictionary CreateMessage(const std::string& source, const std::string& message)
{
    vyr::macos::MessageDictionary request;
    request.SetString(kPropertySource, std::string(source.c_str()));
    request.SetData(kPropertyMessage, message);
    return request;
}

IMessageClient::IMessageClient(const std::string& clientName, const std::string& serverName)
    : mClientName(clientName)
    , mServerName(serverName)
{}

IMessageClient::~IMessageClient() = default;

void IMessageClient::SetClientName(const std::string& name)
{
    mClientName = name;
}

IPCErrorCode IMessageClient::SyncSendWithReply(const std::string& message, std::string& reply)
{
    const IPCErrorCode sent = AsyncSendWithReply(message);
    if (sent)
        return sent;
    // A failed send returns at once without waiting for a reply.
    return ReceiveReply(reply);
}

class IPCClient::Implementation
{
public:
    std::unique_ptr<vyr::macos::ServiceConnection> connection;
    // Shared with the connection's event handler.
    std::shared_ptr<std::atomic<bool>> connected = std::make_shared<std::atomic<bool>>(false);
    // Valid from an armed request until its result is taken; future::get then leaves it invalid,
    // which frees the client for its next request.
    std::future<IPCErrorCode> pendingReply;
    std::shared_ptr<ReplySlot> slot;
    unsigned timeoutMilliseconds = 0;
    bool privileged = false;
    std::string requestIdentifier;

    vyr::macos::MessageDictionary Request(const std::string& source, const std::string& message) const
    {
        vyr::macos::MessageDictionary request = CreateMessage(source, message);
        // An empty identifier adds no request entry.
        if (!requestIdentifier.empty())
            request.SetString(kPropertyRequest, requestIdentifier);
        return request;
    }

    bool HasPendingReply() const { return pendingReply.valid(); }

    // The reply handler of one request.
    static void HandleReply(ReplySlot& slot, const vyr::macos::ReplyEvent& event)
    {
        // Errors other than invalid or interrupted stay UnknownError.
        IPCErrorCodeEnum value = UnknownError;
        if (event.error == ConnectionError::None)
        {
            // The text is written before the promise is fulfilled, so ReceiveReply reads it only
            // after get returns.
            event.message.GetData(kPropertyMessage, slot.text);
            value = NoError;
        }
        else if (event.error == ConnectionError::Invalid || event.error == ConnectionError::Interrupted)
        {
            value = ConnectionFailed;
        }
        slot.promise.set_value(IPCErrorCode(value, std::string()));
    }
};

IPCClient::IPCClient(std::string clientName, std::string serverName, unsigned timeoutMilliseconds, bool privileged)
    : IMessageClient(clientName, serverName)
    , mImpl(new Implementation)
{
    mImpl->timeoutMilliseconds = timeoutMilliseconds;
    mImpl->privileged = privileged;
    ReconnectIfNeeded();
}

IPCClient::~IPCClient()
{
    // Cancelling is skipped when the event handler has already marked the connection invalid.
    if (mImpl->connected->load() && mImpl->connection)
        mImpl->connection->Cancel();
    // Waits for an armed reply's handler to fulfil it before the connection is torn down.
    if (mImpl->HasPendingReply())
        mImpl->pendingReply.get();
    // The loop stops early once the handler clears the flag after the cancel.
    for (int i = 0; i < kDisconnectPolls && mImpl->connected->load(); ++i)
        std::this_thread::sleep_for(kDisconnectPoll);
    // Joins the connection's thread: no handler runs after this.
    mImpl->connection.reset();
}

IPCErrorCode IPCClient::ReconnectIfNeeded()
{
    if (mImpl->connected->load())
        return IPCErrorCode::ok;
    // A reply armed on the old connection is awaited before the slot, future and connection are
    // replaced.
    if (mImpl->HasPendingReply())
        mImpl->pendingReply.get();
    mImpl->slot = std::make_shared<ReplySlot>();
    mImpl->pendingReply = std::future<IPCErrorCode>();
    // The old connection is destroyed before the new one is made.
    mImpl->connection.reset();
    mImpl->connection =
        std::make_unique<vyr::macos::ServiceConnection>(kMacDomainName + mServerName, mImpl->privileged);
    // The flag is set before Resume, so any Invalid event reported from then on can clear it.
    mImpl->connected->store(true);
    vyr::macos::ServiceConnection* connection = mImpl->connection.get();
    std::shared_ptr<std::atomic<bool>> connected = mImpl->connected;
    // The handler captures the raw connection and a copy of the shared flag, not the client.
    connection->SetEventHandler([connection, connected](ConnectionError error) {
        switch (error)
        {
        case ConnectionError::None:
        case ConnectionError::Interrupted:
            break;
        case ConnectionError::TerminationImminent:
            connection->Cancel();
            break;
        // Only Invalid clears the flag; an interrupted connection still counts as connected.
        case ConnectionError::Invalid:
            connected->store(false);
            break;
        }
    });
    connection->Resume();
    return IPCErrorCode::ok;
}

void IPCClient::SetRequestIdentifier(const std::string& identifier)
{
    mImpl->requestIdentifier = identifier;
}

IPCErrorCode IPCClient::Send(const std::string& message)
{
    // While a reply is armed, a plain send is refused too.
    if (mImpl->HasPendingReply())
        return IPCErrorCode(OperationInProgress, std::string());
    ReconnectIfNeeded();
    mImpl->connection->Send(mImpl->Request(mClientName, message));
    return IPCErrorCode::ok;
}

IPCErrorCode IPCClient::AsyncSendWithReply(const std::string& message)
{
    if (mImpl->HasPendingReply())
        return IPCErrorCode(OperationInProgress, std::string());
    ReconnectIfNeeded();
    // Each request gets a fresh slot, and the handler's capture keeps it alive however late it
    // runs.
    auto slot = std::make_shared<ReplySlot>();
    mImpl->slot = slot;
    mImpl->pendingReply = slot->promise.get_future();
    mImpl->connection->SendWithReply(mImpl->Request(mClientName, message), [slot](const vyr::macos::ReplyEvent& event) {
        Implementation::HandleReply(*slot, event);
    });
    return IPCErrorCode::ok;
}

IPCErrorCode IPCClient::ReceiveReply(std::string& reply)
{
    if (!mImpl->HasPendingReply())
        return IPCErrorCode(NoMessageSent, std::string());
    // A time-out of 0 skips the deadline and waits without limit.
    if (mImpl->timeoutMilliseconds != 0)
    {
        // Milliseconds are widened to 64 bits before scaling: 2500 ms is 2,500,000,000 ns, past
        // the 32-bit range.
        const auto deadline = std::chrono::steady_clock::now()
            + std::chrono::nanoseconds(static_cast<std::int64_t>(mImpl->timeoutMilliseconds) * 1000000);
        if (mImpl->pendingReply.wait_until(deadline) != std::future_status::ready)
        {
            // Cancelling makes the reply handler report the connection
            // invalid at once.
            mImpl->connection->Cancel();
            // On time-out, reply is left untouched, and the ConnectionFailed code the handler
            // gives after the cancel is returned.
            return mImpl->pendingReply.get();
        }
    }
    const IPCErrorCode code = mImpl->pendingReply.get();
    // The slot's text is copied whatever the code; after a failure it stays empty, since each
    // request has a fresh slot.
    reply = mImpl->slot->text;
    return code;
}
}  // namespace IPC
}  // namespace Tembrix
