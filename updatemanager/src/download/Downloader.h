// Downloads one product's installer package into a file on a thread of its
// own, resumes a partial file with a byte range, stops on request and
// verifies the finished file's size and MD5 checksum.
//
// The owner (the update manager, on the message thread) calls StartDownload
// and StopDownload and reads GetState, GetProgress and, once it has seen
// Verified, GetComputedChecksum (Failed: GetFailureReason). The download job
// runs on the downloader's own thread and logs on the download channel; its
// end state (Stopped, Verified, Failed) shows only once the job has done all
// it does, a refused or damaged package removed.
//
// Whatever the server sends, a download ends: its request has a deadline
// that grows with the description's size (HttpClient::DeadlineFor), a stop
// interrupts a blocked read at once, a package that announces or brings more
// than the description's size is refused and its file deleted, and one that
// the free disk space cannot hold is refused before a byte is written. A
// package sent without announced length (chunked, or up to the connection's
// end) is read up to the description's size, which then stands for the
// length the size check expects.
#pragma once

#include "ActiveDownloader.h"
#include "HttpClient.h"
#include "SharedQueue.h"

#include <boost/filesystem/path.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

namespace Tembrix {
namespace UpdateManager {
enum DownloadState
{
    Idle = 0,         ///< nothing ran since construction or the last start
    Downloading = 1,  ///< the download job runs
    Stopped = 2,      ///< the job ended on a stop request; the partial file stays
    Verified = 4,     ///< complete, size and checksum checked
    Failed = 5        ///< request failed, error thrown or a check failed
};

class DownloaderBackgrounder
{
public:
    static constexpr const char* kDefaultScheme = "http";

    /// A download request, copied by value.
    struct Data
    {
        std::string url;                ///< package address
        std::string outputFile;         ///< package path
        std::string expectedChecksum;   ///< MD5 in hexadecimal, from the description
        std::int64_t expectedSize = 0;  ///< from the description (0: none); the most that is accepted
        std::int64_t resumeOffset = 0;  ///< size of the partial file to continue, 0: fresh
    };

    /// Starts the download thread, named `name`. State Idle, progress 0.
    explicit DownloaderBackgrounder(const std::string& name);
    /// Stops a running download after its current block and waits for it; a
    /// job still queued is dropped. Then ends the thread.
    virtual ~DownloaderBackgrounder();

    /// Queues a download job for `data` and returns at once; the state is
    /// Idle until the job starts. Message thread.
    void StartDownload(const Data& data);
    /// Drops the jobs queued and not yet started, asks a running download to
    /// stop, interrupting a read or connection under way; with `wait`
    /// returns once every job queued before has ended or been dropped. A
    /// request made while the state is not Downloading is not queued. Not
    /// from the download thread.
    void StopDownload(bool wait);
    /// True when the state is Verified or Failed.
    bool HasStopped() const;

    DownloadState GetState() const { return mState.load(); }
    double GetProgress() const { return mProgress.load(); }
    /// The MD5 of the finished file; read only after seeing Verified.
    std::string GetComputedChecksum() const { return mComputedChecksum; }
    /// Why the last download failed, in a short sentence for the user; empty
    /// unless the state is Failed. Any thread.
    std::string GetFailureReason() const;

    /// The request's URL as a URI with the scheme "http" put in when it has
    /// none; its user information stays exactly as given.
    static std::string CreatePath(const Data& data);

    /// Where the download thread tells a test hook: a queued job's turn came
    /// (before a stop may drop it), a package larger than its description is
    /// about to be removed.
    enum class JobPoint
    {
        Start,
        Removal
    };
    using JobHook = std::function<void(JobPoint)>;
    /// For tests: `hook` is called on the download thread at each point
    /// (empty: none). Only while no download job runs or waits.
    static void SetTestHook(JobHook hook);
    /// Checks `file` against the reported total and the expected checksum;
    /// Verified or Failed. A file whose checksum does not match is deleted,
    /// so that it is never resumed into the same failure.
    DownloadState CheckDownload(const Data& data, const boost::filesystem::path& file);

private:
    /// A queued job (on the download thread): the download, then its end
    /// state made public. `stops`: the stop count when it was queued.
    void RunJob(Data& data, unsigned int stops);
    void HttpDownload(Data& data, unsigned int stops);
    void RemoveLateStopRequest();
    void Fail(const std::string& reason);
    /// Refuses (with the reason) a body longer than the description's size
    /// or than the free disk space of `file`'s folder can hold.
    bool AdmitBody(const Data& data, const boost::filesystem::path& file);
    void ReadBody(const Data& data, std::ostream& out);

    std::unique_ptr<ActiveDownloader> mActive;
    SharedQueue<int> mStopRequests;
    std::atomic<double> mProgress{0.0};
    std::atomic<DownloadState> mState{Idle};
    HttpClient mClient;
    std::int64_t mPosition = 0;
    std::int64_t mTotal = 0;
    std::string mComputedChecksum;
    std::atomic<unsigned int> mStops{0};  // stop requests ever made
    DownloadState mEnd = Idle;            // the running job's end, until it is public
    mutable std::mutex mReasonMutex;
    std::string mFailureReason;
    bool mTooLarge = false;  // the job's body passed the description's size
};
}  // namespace UpdateManager
}  // namespace Tembrix
