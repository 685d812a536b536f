// A client socket whose every wait (connecting, sending, receiving) ends at
// the first of: the socket is ready, the wait's own time-out, the request's
// overall deadline, or a stop request from another thread. So a server that
// sends one byte every few seconds cannot hold a request past its deadline,
// and a stop does not wait for a blocked read to time out.
#pragma once

#include <Poco/Net/StreamSocketImpl.h>
#include <Poco/Timespan.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace Tembrix {
namespace UpdateManager {
/// Shared by a client and its socket: the stop signal and the deadline of
/// the request under way.
class RequestInterrupt
{
public:
    using Clock = std::chrono::steady_clock;

    RequestInterrupt();
    ~RequestInterrupt();
    RequestInterrupt(const RequestInterrupt&) = delete;
    RequestInterrupt& operator=(const RequestInterrupt&) = delete;

    /// Wakes every wait of the socket and fails the waits that follow, until
    /// Clear. Any thread.
    void Interrupt();
    /// Takes back a stop and forgets a passed deadline. The client's thread.
    void Clear();
    bool Interrupted() const;

    /// The request's waits end at `deadline`; forgets a silence. The
    /// client's thread.
    void SetDeadline(Clock::time_point deadline);
    /// True once a wait ended because the deadline had passed.
    bool DeadlinePassed() const { return mDeadlinePassed.load(); }
    /// Notes that a wait for data passed its own time-out: the server went
    /// silent. The client's thread.
    void NoteSilence() { mWentSilent.store(true); }
    /// True once a wait for data of this request passed its time-out.
    bool WentSilent() const { return mWentSilent.load(); }

    /// Waits until `fd` is ready for `events` (poll flags) or `timeout` has
    /// passed; true when it is ready, false on the time-out. Throws
    /// Poco::TimeoutException when the deadline passes and
    /// Poco::Net::NetException when a stop is requested.
    bool Wait(int fd, short events, std::chrono::milliseconds timeout);

private:
    int mWakeFd = -1;                        // an eventfd, readable while a stop is requested
    std::atomic<std::int64_t> mDeadline{0};  // steady clock, nanoseconds; 0: none
    std::atomic<bool> mDeadlinePassed{false};
    std::atomic<bool> mWentSilent{false};
};

/// The socket of an HttpClient's session.
class InterruptibleSocketImpl : public Poco::Net::StreamSocketImpl
{
public:
    /// The waits for data use the socket's receive and send time-outs (0:
    /// none), as the session sets them.
    explicit InterruptibleSocketImpl(std::shared_ptr<RequestInterrupt> interrupt);

    using Poco::Net::StreamSocketImpl::receiveBytes;
    using Poco::Net::StreamSocketImpl::sendBytes;
    void connect(const Poco::Net::SocketAddress& address, const Poco::Timespan& timeout) override;
    int receiveBytes(void* buffer, int length, int flags = 0) override;
    int sendBytes(const void* buffer, int length, int flags = 0) override;
    bool poll(const Poco::Timespan& timeout, int mode) override;

private:
    std::shared_ptr<RequestInterrupt> mInterrupt;
};
}  // namespace UpdateManager
}  // namespace Tembrix
