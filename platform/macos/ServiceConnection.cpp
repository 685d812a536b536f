/*
 * Carries dictionary messages to a service over a Unix domain socket and hands replies and errors
 * to callbacks on one worker thread. MessageDictionary turns into length-prefixed bytes,
 * EncodeFrame wraps them with a kind byte, and WriteAll and ReadFrame move whole frames. A
 * ServiceConnection connects on its first send and writes on the caller's thread under mMutex,
 * queueing each wanted reply's handler in mPending. Loop, started by Resume, polls the socket and
 * a wake pipe, pairs each reply frame with the oldest pending handler, and runs the tasks that
 * Post queued. Failures are posted as tasks, so the handlers they call run on that thread, outside
 * the lock.
 */
#include "ServiceConnection.h"

#include "FixedPaths.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vyr {
namespace macos {
namespace {
enum EntryKind : std::uint8_t
{
    kEntryString = 1,
    kEntryData = 2
};

// Lowest byte first: 258 is written as 02 01 00 00.
void putLength(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// Expects at to be no larger than in.size(); on a short buffer it returns false without moving at.
bool getLength(const std::string& in, std::size_t& at, std::uint32_t& value)
{
    if (in.size() - at < 4)
        return false;
    value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    at += 4;
    return true;
}

bool getBytes(const std::string& in, std::size_t& at, std::string& out)
{
    std::uint32_t length = 0;
    if (!getLength(in, at, length) || in.size() - at < length)
        return false;
    out.assign(in, at, length);
    at += length;
    return true;
}

// Loops because a socket read may return fewer bytes than asked. A return of zero (the peer
// closed) or any error other than EINTR gives false.
bool readAll(int fd, char* data, std::size_t size)
{
    while (size > 0)
    {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}
}  // namespace

void MessageDictionary::SetString(const std::string& key, const std::string& value)
{
    mEntries[key] = Value{false, value};
}

void MessageDictionary::SetData(const std::string& key, const std::string& bytes)
{
    mEntries[key] = Value{true, bytes};
}

bool MessageDictionary::GetString(const std::string& key, std::string& value) const
{
    const auto found = mEntries.find(key);
    if (found == mEntries.end() || found->second.isData)
        return false;
    value = found->second.bytes;
    return true;
}

bool MessageDictionary::GetData(const std::string& key, std::string& bytes) const
{
    const auto found = mEntries.find(key);
    if (found == mEntries.end() || !found->second.isData)
        return false;
    bytes = found->second.bytes;
    return true;
}

// std::map iterates in key order, so equal dictionaries encode to equal bytes. Example: one string
// entry "a" = "b" is 01 00 00 00 (count), 01 (kind), 01 00 00 00 'a', 01 00 00 00 'b', fifteen
// bytes in all.
std::string MessageDictionary::Encode() const
{
    std::string out;
    putLength(out, static_cast<std::uint32_t>(mEntries.size()));
    for (const auto& entry : mEntries)
    {
        out += static_cast<char>(entry.second.isData ? kEntryData : kEntryString);
        putLength(out, static_cast<std::uint32_t>(entry.first.size()));
        out += entry.first;
        putLength(out, static_cast<std::uint32_t>(entry.second.bytes.size()));
        out += entry.second.bytes;
    }
    return out;
}

bool MessageDictionary::Decode(const std::string& bytes, MessageDictionary& out)
{
    out.mEntries.clear();
    std::size_t at = 0;
    std::uint32_t count = 0;
    if (!getLength(bytes, at, count))
        return false;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        // Each entry needs at least its kind byte; a count larger than the entries present fails
        // here or in getBytes.
        if (at >= bytes.size())
            return false;
        const auto kind = static_cast<std::uint8_t>(bytes[at++]);
        if (kind != kEntryString && kind != kEntryData)
            return false;
        std::string key;
        Value value;
        value.isData = kind == kEntryData;
        if (!getBytes(bytes, at, key) || !getBytes(bytes, at, value.bytes))
            return false;
        out.mEntries[key] = value;
    }
    // Bytes left after the last counted entry make the whole message malformed.
    return at == bytes.size();
}

std::string EncodeFrame(FrameKind kind, const std::string& payload)
{
    std::string frame;
    // The length counts the kind byte too: payload "abc" of kind 3 becomes 04 00 00 00 03 'a' 'b'
    // 'c'.
    putLength(frame, static_cast<std::uint32_t>(payload.size() + 1));
    frame += static_cast<char>(kind);
    frame += payload;
    return frame;
}

bool WriteAll(int fd, const std::string& bytes)
{
    std::size_t at = 0;
    while (at < bytes.size())
    {
        // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadFrame(int fd, FrameKind& kind, std::string& payload)
{
    char header[4];
    if (!readAll(fd, header, sizeof header))
        return false;
    std::string head(header, sizeof header);
    std::size_t at = 0;
    std::uint32_t length = 0;
    // Cannot fail here, since head holds exactly four bytes.
    getLength(head, at, length);
    // A length of zero would leave no kind byte. The upper bound is checked before a buffer is
    // allocated from a length the peer chose.
    if (length < 1 || length > kMaxFrameSize)
        return false;
    std::string frame(length, '\0');
    if (!readAll(fd, frame.data(), frame.size()))
        return false;
    const auto k = static_cast<std::uint8_t>(frame[0]);
    if (k != kFrameMessage && k != kFrameMessageWithReply && k != kFrameReply)
        return false;
    kind = static_cast<FrameKind>(k);
    payload.assign(frame, 1, std::string::npos);
    return true;
}

std::string ServiceSocketPath(const std::string& serviceName)
{
    return vyr::fixedPath("/var/run/" + serviceName + ".socket");
}

ServiceConnection::ServiceConnection(const std::string& serviceName, bool)
    : mSocketPath(ServiceSocketPath(serviceName))
{
    // The ends are non-blocking so Loop's drain stops once the pipe is empty, and Wake never
    // blocks on a full pipe, whose unread bytes already make poll return. If the pipe cannot be
    // made, both ends stay -1 and Wake does nothing.
    if (::pipe2(mWakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        mWakePipe[0] = mWakePipe[1] = -1;
}

ServiceConnection::~ServiceConnection()
{
    // Cancel runs first so that the failures of awaited replies are queued as tasks before the
    // thread is told to stop.
    Cancel();
    bool started = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
        started = mThread.joinable();
    }
    // Loop returns only after a pass that finds no tasks, so the join waits for every queued
    // handler, including those Cancel just posted.
    if (started)
    {
        Wake();
        mThread.join();
    }
    else
    {
        // Never resumed: the handlers still owed run here.
        for (auto& task : mTasks)
            task();
    }
    if (mSocket >= 0)
        ::close(mSocket);
    for (int fd : mWakePipe)
        if (fd >= 0)
            ::close(fd);
}

void ServiceConnection::SetEventHandler(EventHandler handler)
{
    mEventHandler = std::move(handler);
}

void ServiceConnection::Resume()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mResumed)
        return;
    mResumed = true;
    // The thread captures this, which is why the destructor joins it before the members are
    // destroyed.
    mThread = std::thread([this] { Loop(); });
}

void ServiceConnection::Wake()
{
    if (mWakePipe[1] >= 0)
    {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(mWakePipe[1], &byte, 1);
    }
}

void ServiceConnection::Post(std::function<void()> task)
{
    // Reached only through FailPendingLocked, with mMutex held.
    mTasks.push_back(std::move(task));
    Wake();
}

bool ServiceConnection::ConnectLocked()
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the path and its terminating zero, so a path exactly as long as
    // sun_path is rejected.
    if (mSocketPath.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, mSocketPath.c_str(), mSocketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    {
        ::close(fd);
        return false;
    }
    mSocket = fd;
    return true;
}

void ServiceConnection::FailPendingLocked(ConnectionError error)
{
    // The pending handlers and a copy of the event handler move into the task, so they run later
    // on the loop thread without the lock, apart from handlers queued afterwards.
    std::deque<ReplyHandler> pending;
    pending.swap(mPending);
    EventHandler events = mEventHandler;
    // The event handler hears of the failure before the awaited replies do.
    Post([events, pending, error] {
        if (events)
            events(error);
        for (const auto& handler : pending)
            handler(ReplyEvent{error, {}});
    });
}

void ServiceConnection::Send(const MessageDictionary& message)
{
    SendWithReply(message, nullptr);
}

void ServiceConnection::SendWithReply(const MessageDictionary& message, ReplyHandler handler)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const FrameKind kind = handler ? kFrameMessageWithReply : kFrameMessage;
    // The handler is queued before the cancel and connect checks, so a send that fails still
    // answers its handler once, through FailPendingLocked.
    if (handler)
        mPending.push_back(std::move(handler));
    if (mCancelled)
    {
        FailPendingLocked(ConnectionError::Invalid);
        return;
    }
    if (mSocket < 0 && !ConnectLocked())
    {
        // No such service: the connection is invalid for good.
        mCancelled = true;
        FailPendingLocked(ConnectionError::Invalid);
        return;
    }
    if (!WriteAll(mSocket, EncodeFrame(kind, message.Encode())))
        ::shutdown(mSocket, SHUT_RDWR);  // the reader reports the interruption
    // The loop may still be polling an older descriptor snapshot or only the wake pipe; waking it
    // makes it read mSocket again and poll the current socket.
    Wake();
}

void ServiceConnection::Cancel()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mCancelled)
        return;
    mCancelled = true;
    // Shutdown rather than close: the loop thread may be polling or reading this descriptor, and
    // it closes the socket itself on its failure path.
    if (mSocket >= 0)
        ::shutdown(mSocket, SHUT_RDWR);
    FailPendingLocked(ConnectionError::Invalid);
}

void ServiceConnection::Loop()
{
    for (;;)
    {
        std::deque<std::function<void()>> tasks;
        int fd = -1;
        bool stopping = false;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // Tasks are taken out under the lock and run after it is released, so a task may call
            // Send or Cancel, which lock mMutex themselves.
            tasks.swap(mTasks);
            fd = mSocket;
            stopping = mStopping;
        }
        for (auto& task : tasks)
            task();
        // Tasks may have queued more work or changed the socket, so a fresh snapshot is taken
        // before any blocking poll; this also keeps stopping from returning while tasks remain.
        if (!tasks.empty())
            continue;
        if (stopping)
            return;

        pollfd fds[2] = {{mWakePipe[0], POLLIN, 0}, {fd, POLLIN, 0}};
        // With no socket, only the wake pipe is polled.
        const nfds_t count = fd >= 0 ? 2 : 1;
        // A failed poll, such as one interrupted by a signal, just starts the pass over.
        if (::poll(fds, count, -1) < 0)
            continue;
        if (fds[0].revents != 0)
        {
            char drain[64];
            while (::read(mWakePipe[0], drain, sizeof drain) > 0)
            {}
        }
        if (fd < 0 || fds[1].revents == 0)
            continue;

        FrameKind kind = kFrameReply;
        std::string payload;
        MessageDictionary reply;
        const bool ok =
            ReadFrame(fd, kind, payload) && kind == kFrameReply && MessageDictionary::Decode(payload, reply);
        if (ok)
        {
            ReplyHandler handler;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                // A reply with no handler waiting is dropped.
                if (!mPending.empty())
                {
                    handler = std::move(mPending.front());
                    mPending.pop_front();
                }
            }
            // Called after the lock is released, so the handler may itself send or cancel.
            if (handler)
                handler(ReplyEvent{ConnectionError::None, reply});
            continue;
        }
        // The service went away (or spoke nonsense): drop the socket; the
        // next send connects again.
        std::lock_guard<std::mutex> lock(mMutex);
        // Only the loop thread closes the socket; setting mSocket to -1 makes the next send
        // connect afresh.
        if (mSocket == fd)
        {
            ::close(fd);
            mSocket = -1;
        }
        // After a cancel the awaited replies have been failed already.
        if (!mCancelled)
            FailPendingLocked(ConnectionError::Interrupted);
    }
}
}  // namespace macos
}  // namespace vyr
