// Stand-in for the macOS inter-process message service (XPC) that the
// updater uses to reach its privileged helper tool.
//
// A service is named like a mach service ("com.Tembrix.UpdaterHelper"); here
// it is a Unix domain socket whose path lies under the fixed root (see
// ServiceSocketPath), so tests move it with VYR7391_ROOT. Messages are
// dictionaries of text keys to string or data values, framed on the socket
// (see MessageDictionary::Encode).
//
// Behaviour kept from the real service: creating a connection does not
// contact the service; a missing service shows only when a message is sent,
// as the "connection invalid" error delivered to the reply handler and to the
// event handler; a service that goes away while replies are awaited gives
// "connection interrupted", and the next send connects again; cancelling
// fails every awaited reply with "connection invalid". Handlers run one after
// the other on the connection's own thread, never on the caller's.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace vyr {
namespace macos {
/// Text keys to string or data values.
class MessageDictionary
{
public:
    void SetString(const std::string& key, const std::string& value);
    void SetData(const std::string& key, const std::string& bytes);
    /// False when the key is missing or holds the other kind of value.
    bool GetString(const std::string& key, std::string& value) const;
    bool GetData(const std::string& key, std::string& bytes) const;
    std::size_t Count() const { return mEntries.size(); }

    /// Wire form: entry count, then per entry a kind byte (1 string, 2 data),
    /// the key and the value, each preceded by its 32-bit length.
    std::string Encode() const;
    /// Reads the wire form; false for anything malformed.
    static bool Decode(const std::string& bytes, MessageDictionary& out);

private:
    struct Value
    {
        bool isData = false;
        std::string bytes;
    };
    std::map<std::string, Value> mEntries;
};

enum class ConnectionError
{
    None,
    Invalid,             ///< no such service, refused, or cancelled
    Interrupted,         ///< the service went away; a later send reconnects
    TerminationImminent  ///< the system is about to end this process
};

/// What a reply handler receives: a reply dictionary, or an error.
struct ReplyEvent
{
    ConnectionError error = ConnectionError::None;
    MessageDictionary message;
};

/// Frame kinds on the socket.
enum FrameKind : std::uint8_t
{
    kFrameMessage = 1,           ///< a message that wants no reply
    kFrameMessageWithReply = 2,  ///< a message that wants one reply
    kFrameReply = 3              ///< the reply to the oldest message that wants one
};
/// Largest frame either side accepts.
constexpr std::uint32_t kMaxFrameSize = 1u << 20;

/// Frames `payload`: 32-bit length (kind byte included), kind, payload.
std::string EncodeFrame(FrameKind kind, const std::string& payload);
/// Writes all of `bytes` to `fd`; false on any failure. Never raises SIGPIPE.
bool WriteAll(int fd, const std::string& bytes);
/// Reads one frame from a blocking `fd`; false at the end of the stream or
/// on a malformed or oversized frame.
bool ReadFrame(int fd, FrameKind& kind, std::string& payload);

/// The socket path of a service: "/var/run/<service name>.socket" under the
/// fixed root. Any thread.
std::string ServiceSocketPath(const std::string& serviceName);

class ServiceConnection
{
public:
    using EventHandler = std::function<void(ConnectionError)>;
    using ReplyHandler = std::function<void(const ReplyEvent&)>;

    /// Names the service; does not contact it. `privileged` asks for the
    /// system domain, which on this platform is the same socket folder.
    ServiceConnection(const std::string& serviceName, bool privileged);
    /// Cancels the connection and returns once every handler has run. Never
    /// from one of this connection's handlers.
    ~ServiceConnection();

    /// Set before Resume.
    void SetEventHandler(EventHandler handler);
    /// Starts the connection's handler thread.
    void Resume();
    /// Sends a message that wants no reply. Caller's thread.
    void Send(const MessageDictionary& message);
    /// Sends a message; `handler` later receives its reply or an error, once.
    void SendWithReply(const MessageDictionary& message, ReplyHandler handler);
    /// Fails every awaited reply with Invalid (after telling the event
    /// handler); later sends fail the same way. Any thread, handlers included.
    void Cancel();

private:
    void Post(std::function<void()> task);
    void Loop();
    bool ConnectLocked();
    void FailPendingLocked(ConnectionError error);
    void Wake();

    const std::string mSocketPath;
    EventHandler mEventHandler;

    std::mutex mMutex;  // guards everything below
    std::condition_variable mTasksChanged;
    int mSocket = -1;
    int mWakePipe[2] = {-1, -1};
    bool mCancelled = false;
    bool mStopping = false;
    bool mResumed = false;
    std::deque<ReplyHandler> mPending;
    std::deque<std::function<void()>> mTasks;
    std::thread mThread;
};
}  // namespace macos
}  // namespace vyr
