// Message client of the privileged helper tool: sends a request (the
// client's name as "source", the text as "message" data) to a named service
// and waits for its reply, whose "message" data is the reply text.
//
// A client has no lock and serves one calling thread; its replies and
// connection events arrive on the connection's own thread and reach the
// caller through a promise. A failure is reported only through the returned
// code; the client writes no log.
#pragma once

#include "IPCErrorCode.h"

#include <memory>
#include <string>

namespace vyr {
namespace macos {
class MessageDictionary;
}
}  // namespace vyr

namespace Tembrix {
namespace IPC {
/// Prefix of every service name.
extern const std::string kMacDomainName;
/// Prefix of named pipes on another platform; unused here.
extern const std::string kWinDomainName;
extern const std::string kPropertySource;
extern const std::string kPropertyMessage;
/// Key of a request's identifier, when the client was given one.
extern const std::string kPropertyRequest;

/// A request: "source" = `source` (up to its first zero byte) as a string,
/// "message" = the bytes of `message` as data.
vyr::macos::MessageDictionary CreateMessage(const std::string& source, const std::string& message);

class IMessageClient
{
public:
    virtual ~IMessageClient();
    /// Later messages carry `name` as their source.
    virtual void SetClientName(const std::string& name);
    /// Sends a request that wants no reply.
    virtual IPCErrorCode Send(const std::string& message) = 0;
    /// Sends a request and arms the reply; returns at once.
    virtual IPCErrorCode AsyncSendWithReply(const std::string& message) = 0;
    /// Waits for the armed reply; `reply` is set only when it arrived.
    virtual IPCErrorCode ReceiveReply(std::string& reply) = 0;
    /// AsyncSendWithReply, then ReceiveReply when that succeeded.
    IPCErrorCode SyncSendWithReply(const std::string& message, std::string& reply);

protected:
    IMessageClient(const std::string& clientName, const std::string& serverName);

    std::string mClientName;
    std::string mServerName;
};

class IPCClient : public IMessageClient
{
public:
    /// Talks to the service kMacDomainName + `serverName`; a time-out of 0
    /// waits for a reply without limit. Connects at once (no contact with
    /// the service yet).
    IPCClient(std::string clientName, std::string serverName, unsigned timeoutMilliseconds, bool privileged);
    /// Cancels the connection, waits for a pending reply (which then fails at
    /// once) and for the connection to report its end (at most 100 ms), and
    /// returns once no handler can reach the client any more.
    ~IPCClient() override;

    IPCErrorCode Send(const std::string& message) override;
    IPCErrorCode AsyncSendWithReply(const std::string& message) override;
    IPCErrorCode ReceiveReply(std::string& reply) override;
    /// (Re)creates the connection when it is not connected.
    virtual IPCErrorCode ReconnectIfNeeded();
    /// Later requests carry `identifier` as their "request" entry (none when
    /// empty). A retry of the same request keeps it, so the service can
    /// answer a repeat without running it again.
    void SetRequestIdentifier(const std::string& identifier);

    class Implementation;

private:
    std::unique_ptr<Implementation> mImpl;
};
}  // namespace IPC
}  // namespace Tembrix
