/*
 * Pairs a stop signal, an eventfd, with an overall deadline, and routes every socket wait through
 * them. RequestInterrupt::Wait polls the socket and the signal together: it throws when the
 * request is stopped or past its deadline, and returns false when only its own time-out ran out.
 * InterruptibleSocketImpl sends connect, receiveBytes, sendBytes and poll through Wait. Clear
 * resets the signal and flags before a new request, and SetDeadline arms its deadline.
 */
#include "InterruptibleSocket.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Tembrix {
namespace UpdateManager {
namespace {
// A socket time-out of 0 waits without limit: a year stands for that.
constexpr std::chrono::milliseconds kNoTimeout = std::chrono::hours(24 * 365);

// The deadline is stored atomically as this count, with 0 meaning no deadline.
std::int64_t toNanoseconds(RequestInterrupt::Clock::time_point time)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

std::chrono::milliseconds toWait(const Poco::Timespan& timeout)
{
    // Microseconds are rounded up to milliseconds, so 1500 µs gives (1500+999)/1000 = 2 ms. A Poco
    // time-out of 0 or less means no limit.
    return timeout.totalMicroseconds() > 0 ? std::chrono::milliseconds((timeout.totalMicroseconds() + 999) / 1000)
                                           : kNoTimeout;
}
}  // namespace

RequestInterrupt::RequestInterrupt()
    : mWakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (mWakeFd < 0)
        throw Poco::SystemException("cannot create the request's stop signal");
}

RequestInterrupt::~RequestInterrupt()
{
    ::close(mWakeFd);
}

void RequestInterrupt::Interrupt()
{
    // Adding to the counter makes the eventfd readable until Clear drains it, so this wait and
    // every later one throw.
    const std::uint64_t one = 1;
    // A full counter still wakes every wait: nothing to do on failure.
    [[maybe_unused]] const ssize_t written = ::write(mWakeFd, &one, sizeof one);
}

void RequestInterrupt::Clear()
{
    std::uint64_t count = 0;
    // A non-blocking eventfd read takes the whole counter and resets it; the loop stops at the
    // read that fails with nothing left.
    while (::read(mWakeFd, &count, sizeof count) > 0)
    {}
    mDeadline.store(0);
    mDeadlinePassed.store(false);
    mWentSilent.store(false);
}

bool RequestInterrupt::Interrupted() const
{
    pollfd wake{mWakeFd, POLLIN, 0};
    // Polling with a zero wait checks the counter without consuming it.
    return ::poll(&wake, 1, 0) > 0 && (wake.revents & POLLIN) != 0;
}

void RequestInterrupt::SetDeadline(Clock::time_point deadline)
{
    mDeadline.store(toNanoseconds(deadline));
    mDeadlinePassed.store(false);
    mWentSilent.store(false);
}

// Returns true once the socket reports any event. A spurious wake-up or EINTR before either limit
// loops and waits again.
bool RequestInterrupt::Wait(int fd, short events, std::chrono::milliseconds timeout)
{
    const Clock::time_point timeoutEnd = Clock::now() + timeout;
    for (;;)
    {
        const Clock::time_point now = Clock::now();
        const std::int64_t deadline = mDeadline.load();
        if (deadline != 0 && toNanoseconds(now) >= deadline)
        {
            mDeadlinePassed.store(true);
            throw Poco::TimeoutException("the request passed its deadline");
        }
        // The wait ends at the earlier limit. With a 10 s time-out and a deadline 3 s away, poll
        // waits 3000 ms, and the next pass throws.
        Clock::time_point waitEnd = timeoutEnd;
        if (deadline != 0)
            waitEnd = std::min(waitEnd, Clock::time_point(std::chrono::nanoseconds(deadline)));
        // Rounded up, so that a wait never ends just short of its limit.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(waitEnd - now);
        // A limit already passed becomes a zero wait, never a negative one, which poll would treat
        // as waiting forever.
        const int waitMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        pollfd fds[2] = {{mWakeFd, POLLIN, 0}, {fd, events, 0}};
        const int ready = ::poll(fds, 2, waitMs);
        if (ready < 0 && errno != EINTR)
            throw Poco::Net::NetException("poll failed");
        if ((fds[0].revents & POLLIN) != 0)
            throw Poco::Net::NetException("the request was stopped");
        // revents can hold POLLERR or POLLHUP even when not asked for, so the caller's next call
        // surfaces the error.
        if (ready > 0 && fds[1].revents != 0)
            return true;
        const Clock::time_point after = Clock::now();
        const bool deadlineReached = deadline != 0 && toNanoseconds(after) >= deadline;
        // When the deadline is reached, the loop goes round again and the check at the top throws,
        // so the deadline wins over the time-out.
        if (!deadlineReached && after >= timeoutEnd)
            return false;
    }
}

InterruptibleSocketImpl::InterruptibleSocketImpl(std::shared_ptr<RequestInterrupt> interrupt)
    : mInterrupt(std::move(interrupt))
{}

void InterruptibleSocketImpl::connect(const Poco::Net::SocketAddress& address, const Poco::Timespan& timeout)
{
    // connectNB leaves the socket non-blocking. The POLLOUT wait replaces a blocking connect, and
    // blocking mode is restored on both paths.
    connectNB(address);
    try
    {
        if (!mInterrupt->Wait(sockfd(), POLLOUT, toWait(timeout)))
            throw Poco::TimeoutException("connect timed out", address.toString());
        const int err = socketError();
        if (err != 0)
            error(err, address.toString());
    }
    catch (const Poco::Exception&)
    {
        setBlocking(true);
        throw;
    }
    setBlocking(true);
}

int InterruptibleSocketImpl::receiveBytes(void* buffer, int length, int flags)
{
    if (!mInterrupt->Wait(sockfd(), POLLIN, toWait(getReceiveTimeout())))
    {
        // Only a receive time-out counts as silence, which drives WentSilent.
        mInterrupt->NoteSilence();
        throw Poco::TimeoutException("no data received in time");
    }
    return StreamSocketImpl::receiveBytes(buffer, length, flags);
}

int InterruptibleSocketImpl::sendBytes(const void* buffer, int length, int flags)
{
    if (!mInterrupt->Wait(sockfd(), POLLOUT, toWait(getSendTimeout())))
        throw Poco::TimeoutException("the request could not be sent in time");
    return StreamSocketImpl::sendBytes(buffer, length, flags);
}

bool InterruptibleSocketImpl::poll(const Poco::Timespan& timeout, int mode)
{
    short events = 0;
    if ((mode & SELECT_READ) != 0)
        events |= POLLIN;
    if ((mode & SELECT_WRITE) != 0)
        events |= POLLOUT;
    if ((mode & SELECT_ERROR) != 0)
        events |= POLLPRI;
    // Here a time-out of 0 asks whether the socket is ready now.
    return mInterrupt->Wait(sockfd(), events, std::chrono::milliseconds((timeout.totalMicroseconds() + 999) / 1000));
}
}  // namespace UpdateManager
}  // namespace Tembrix
