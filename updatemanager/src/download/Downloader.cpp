#include "Downloader.h"

#include "Check.h"
#include "Log.h"

#include <Poco/URI.h>

#include <boost/filesystem/operations.hpp>

#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <future>

namespace Tembrix {
namespace UpdateManager {
namespace {
namespace trivial = boost::log::trivial;

// The test hook, or none.
DownloaderBackgrounder::JobHook sJobHook;
void tell(DownloaderBackgrounder::JobPoint point)
{
    if (sJobHook)
        sJobHook(point);
}

// Why a download failed, as the updater's window shows it.
const char* const kReasonUnreachable = "The server could not be reached.";
const char* const kReasonNoAnswer = "The server did not answer.";
const char* const kReasonSilent = "The server stopped answering.";
const char* const kReasonMalformed = "The server's answer could not be understood.";
const char* const kReasonNotHttp = "The package address is not an http address.";
const char* const kReasonTooSlow = "The download took too long.";
const char* const kReasonBrokenOff = "The download broke off.";
const char* const kReasonTooLarge = "The package is larger than its description says.";
const char* const kReasonDiskFull = "Not enough free disk space.";
const char* const kReasonNotWritten = "The package could not be written.";
const char* const kReasonIncomplete = "The package is incomplete.";
const char* const kReasonDamaged = "The package is damaged.";
const char* const kReasonNoDescription = "The product description gives no size or checksum.";

// Why a request got no usable answer, as the window shows it.
const char* SetupFailureReason(HttpClient::SetupFailure failure)
{
    switch (failure)
    {
    case HttpClient::SetupFailure::NoAnswer:
        return kReasonNoAnswer;
    case HttpClient::SetupFailure::MalformedAnswer:
        return kReasonMalformed;
    case HttpClient::SetupFailure::UnsupportedScheme:
        return kReasonNotHttp;
    case HttpClient::SetupFailure::Silent:
        return kReasonSilent;
    case HttpClient::SetupFailure::None:
    case HttpClient::SetupFailure::Unreachable:
    case HttpClient::SetupFailure::Other:
        break;
    }
    return kReasonUnreachable;
}

bool startsWithNoCase(const std::string& text, const char* prefix)
{
    for (std::size_t i = 0; prefix[i] != '\0'; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// The package file, opened for appending (or emptied) without following a
// link planted at its path, and closed on exec. Throws when it cannot be
// opened.
std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> openPackage(const boost::filesystem::path& file, bool truncate)
{
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | (truncate ? O_TRUNC : 0), 0644);
    if (fd < 0)
        throw std::runtime_error("cannot open " + file.string() + ": " + std::strerror(errno));
    // The put position starts at the end, where the appended bytes go.
    ::lseek(fd, 0, SEEK_END);
    return std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::out);
}
}  // namespace

DownloaderBackgrounder::DownloaderBackgrounder(const std::string& name)
    : mActive(ActiveDownloader::createActive(name))
{}

DownloaderBackgrounder::~DownloaderBackgrounder()
{
    StopDownload(true);
    // Ends the thread while every member a job uses is still alive.
    mActive.reset();
}

void DownloaderBackgrounder::StartDownload(const Data& data)
{
    auto request = std::make_shared<Data>(data);
    mState.store(Idle);
    if (startsWithNoCase(request->url, "ftp"))
    {
        // FTP is not supported: nothing is downloaded and the state stays Idle.
        mActive->Send([] {});
        return;
    }
    // Only an address without scheme is an http one; any other scheme is
    // left to the client, which refuses it.
    if (HttpClient::SchemeOf(request->url).empty())
        request->url = "http://" + request->url;
    const unsigned int stops = mStops.load();
    mActive->Send([this, request, stops] {
        tell(JobPoint::Start);
        // A stop asked for since the job was queued drops it.
        if (mStops.load() == stops)
            RunJob(*request, stops);
    });
}

void DownloaderBackgrounder::StopDownload(bool wait)
{
    // Counted before the state is read: a job that says Downloading after
    // this read sees the count (both atomics are sequentially consistent).
    ++mStops;
    if (mState.load() == Downloading)
    {
        mStopRequests.Push(1);
        // A read or connection that waits for the server ends at once.
        mClient.Interrupt();
    }
    if (wait)
    {
        // Every job queued before has run or been dropped once a job sent
        // now runs: the jobs run in order on the one thread.
        auto passed = std::make_shared<std::promise<void>>();
        std::future<void> done = passed->get_future();
        mActive->Send([passed] { passed->set_value(); });
        done.wait();
    }
}

bool DownloaderBackgrounder::HasStopped() const
{
    const DownloadState state = mState.load();
    return state == Verified || state == Failed;
}

std::string DownloaderBackgrounder::CreatePath(const Data& data)
{
    // The user information (up to the last "@" of the authority) is kept as
    // it stands: the URI class would cut it at its first "@" and lose the
    // rest of a password.
    std::string address = data.url;
    const std::size_t marker = address.find("://");
    const std::size_t start = marker == std::string::npos ? 0 : marker + 3;
    const std::size_t end = std::min(address.find_first_of("/?#", start), address.size());
    const std::size_t at = end > start ? address.rfind('@', end - 1) : std::string::npos;
    std::string userInfo;
    if (at != std::string::npos && at >= start)
    {
        userInfo = address.substr(start, at + 1 - start);
        address.erase(start, at + 1 - start);
    }
    Poco::URI uri(address);
    if (uri.getScheme().empty())
        uri.setScheme(kDefaultScheme);
    std::string path = uri.toString();
    const std::size_t authority = path.find("://");
    if (!userInfo.empty() && authority != std::string::npos)
        path.insert(authority + 3, userInfo);
    return path;
}

std::string DownloaderBackgrounder::GetFailureReason() const
{
    std::lock_guard<std::mutex> lock(mReasonMutex);
    return mState.load() == Failed ? mFailureReason : std::string();
}

void DownloaderBackgrounder::Fail(const std::string& reason)
{
    {
        std::lock_guard<std::mutex> lock(mReasonMutex);
        mFailureReason = reason;
    }
    mEnd = Failed;
}

void DownloaderBackgrounder::RemoveLateStopRequest()
{
    // A stop that came too late for this job must not stop the next one.
    int request = 0;
    mStopRequests.TryPop(request);
}

bool DownloaderBackgrounder::AdmitBody(const Data& data, const boost::filesystem::path& file)
{
    if (data.expectedSize > 0 && mTotal > data.expectedSize)
    {
        BOOST_LOG_SEV(download::get(), trivial::error)
            << "Refused " << LogPath(file) << ": the server announces " << mTotal
            << " bytes while the description gives " << data.expectedSize;
        mTooLarge = true;
        Fail(kReasonTooLarge);
        return false;
    }
    const std::int64_t needed = mTotal - mClient.GetStartingPosition();
    boost::system::error_code ec;
    const boost::filesystem::space_info space = boost::filesystem::space(file.parent_path(), ec);
    if (!ec && needed > 0 && static_cast<std::uintmax_t>(needed) > space.available)
    {
        BOOST_LOG_SEV(download::get(), trivial::error)
            << "Refused " << LogPath(file) << ": " << needed << " bytes needed, " << space.available << " bytes free";
        Fail(kReasonDiskFull);
        return false;
    }
    return true;
}

void DownloaderBackgrounder::ReadBody(const Data& data, std::ostream& out)
{
    // Without an announced length the client knows no progress: it is the
    // share of the expected total on disk.
    const auto progress = [this] {
        return mClient.IsLengthKnown() || mTotal <= 0
            ? mClient.GetProgress()
            : std::min(1.0, static_cast<double>(mClient.GetPosition()) / static_cast<double>(mTotal));
    };
    mProgress.store(progress());
    int request = 0;
    while (mClient.HasBytesToRead())
    {
        mClient.Read(out);
        mProgress.store(progress());
        mPosition = mClient.GetPosition();
        if (data.expectedSize > 0 && mPosition > data.expectedSize)
        {
            // Never more than the description allows, whatever was announced.
            BOOST_LOG_SEV(download::get(), trivial::error)
                << "Stopped at " << mPosition << " bytes: the description gives " << data.expectedSize;
            mTooLarge = true;
            Fail(kReasonTooLarge);
            return;
        }
        if (mStopRequests.TryPop(request))
        {
            mEnd = Stopped;
            return;
        }
    }
    if (mClient.GetResult() == HttpClient::kResultComplete)
        return;
    if (mClient.WasInterrupted() && mStopRequests.TryPop(request))
        mEnd = Stopped;
    else if (mClient.DeadlinePassed())
        Fail(kReasonTooSlow);
    else if (mClient.GetResult() == HttpClient::kResultOutputFailed)
        Fail(kReasonNotWritten);
    else if (mClient.GetResult() == HttpClient::kResultMalformed)
        Fail(kReasonMalformed);
    else if (mClient.WentSilent())
        Fail(kReasonSilent);
    // A body that broke off is left to the size check, which says so.
}

void DownloaderBackgrounder::SetTestHook(JobHook hook)
{
    sJobHook = std::move(hook);
}

void DownloaderBackgrounder::RunJob(Data& data, unsigned int stops)
{
    // Requests left by an earlier job's stop: this job has not said
    // Downloading yet, so none is meant for it.
    int request = 0;
    while (mStopRequests.TryPop(request))
    {}
    mEnd = Downloading;
    HttpDownload(data, stops);
    // The end shows only now that the job has done all it does (a refused
    // package removed, a damaged one too).
    mState.store(mEnd);
    RemoveLateStopRequest();
}

void DownloaderBackgrounder::HttpDownload(Data& data, unsigned int stops)
{
    const std::string shownUrl = LogAddress(data.url);
    BOOST_LOG_SEV(download::get(), trivial::info) << "HttpDownload:";
    BOOST_LOG_SEV(download::get(), trivial::info) << "  * download url:" << shownUrl;
    BOOST_LOG_SEV(download::get(), trivial::info) << "  * output file:" << LogField(data.outputFile);
    BOOST_LOG_SEV(download::get(), trivial::info) << "  * expected checksum:" << LogField(data.expectedChecksum);
    BOOST_LOG_SEV(download::get(), trivial::info) << "  * expected size:" << data.expectedSize;
    const boost::filesystem::path file(data.outputFile);
    mTooLarge = false;
    try
    {
        const std::string path = CreatePath(data);
        BOOST_LOG_SEV(download::get(), trivial::info) << "Http request to path:" << LogAddress(path);
        // Cleared before the state says Downloading: every stop request from
        // then on reaches the request.
        mClient.ClearInterrupt();
        mState.store(Downloading);
        if (mStops.load() != stops)
        {
            // A stop came after the job's start and may have looked at the
            // state before it said Downloading, and so sent no request: the
            // job stops itself. Both atomics are sequentially consistent, so
            // either the stop sees Downloading or this sees its count.
            mEnd = Stopped;
            return;
        }

        const std::int64_t onDisk = static_cast<std::int64_t>(Check::ComputeSize(file));
        if (onDisk != data.resumeOffset)
        {
            // Only a partial file of exactly the resume offset is continued.
            data.resumeOffset = 0;
            boost::filesystem::remove(file);
        }

        auto buffer = openPackage(file, false);
        std::ostream out(buffer.get());
        mClient.SetRequestDeadline(HttpClient::DeadlineFor(data.expectedSize));
        mClient.StartingAt(data.resumeOffset).Setup(path);
        mTotal = mClient.GetTotalLenght();
        if (mClient.HasSetupSucceeded() && !mClient.IsLengthKnown())
        {
            // Sent in chunks or up to the connection's end: the description's
            // size is the length to expect, and the most that is read.
            BOOST_LOG_SEV(download::get(), trivial::info)
                << "The server announces no length: " << data.expectedSize << " bytes are expected";
            mTotal = data.expectedSize;
        }
        int request = 0;
        if (mClient.HasSetupSucceeded())
        {
            if (data.resumeOffset > 0 && mClient.GetStartingPosition() == 0)
            {
                // The server sent the whole package instead of the rest:
                // start the file again rather than append it to the part.
                BOOST_LOG_SEV(download::get(), trivial::info)
                    << "The server sent the whole file: " << LogField(data.outputFile)
                    << " starts again from the beginning";
                buffer = openPackage(file, true);
                out.rdbuf(buffer.get());
                data.resumeOffset = 0;
            }
            if (AdmitBody(data, file))
                ReadBody(data, out);
        }
        else if (mClient.WasInterrupted() && mStopRequests.TryPop(request))
            mEnd = Stopped;
        else if (mClient.DeadlinePassed())
            Fail(kReasonTooSlow);
        else if (mClient.GetStatus() != 0)
            Fail("The server answered " + std::to_string(mClient.GetStatus()) + ".");
        else
            Fail(SetupFailureReason(mClient.GetSetupFailure()));
        out.flush();
        buffer.reset();
        BOOST_LOG_SEV(download::get(), trivial::info) << "File transfer complete";
        if (mTooLarge)
        {
            tell(JobPoint::Removal);
            boost::system::error_code ec;
            boost::filesystem::remove(file, ec);
            BOOST_LOG_SEV(download::get(), trivial::info) << "Removed " << LogPath(file);
        }
        if (mEnd == Downloading)
            mEnd = CheckDownload(data, file);
    }
    catch (const std::exception& e)
    {
        BOOST_LOG_SEV(download::get(), trivial::error)
            << "Error occurred while downloading " << shownUrl << " to " << LogField(data.outputFile);
        BOOST_LOG_SEV(download::get(), trivial::error) << "Error is " << LogField(e.what());
        Fail(kReasonNotWritten);
    }
}

DownloadState DownloaderBackgrounder::CheckDownload(const Data& data, const boost::filesystem::path& file)
{
    DownloadState result = Verified;
    std::string reason;
    const std::string shownFile = LogField(file.string());
    if (mTotal <= 0)
    {
        BOOST_LOG_SEV(download::get(), trivial::error)
            << "Invalid expected size for " << LogField(data.outputFile) << " (" << mTotal << ")";
        reason = kReasonIncomplete;
        result = Failed;
    }
    else
    {
        mPosition = static_cast<std::int64_t>(Check::ComputeSize(file));
        if (mPosition != mTotal)
        {
            BOOST_LOG_SEV(download::get(), trivial::error)
                << "The size of " << shownFile << " is " << mPosition << " while " << mTotal << " is expected";
            reason = mPosition < mTotal ? kReasonBrokenOff : kReasonIncomplete;
            result = Failed;
        }
    }
    mComputedChecksum.clear();
    if (data.expectedChecksum.empty())
    {
        BOOST_LOG_SEV(download::get(), trivial::error)
            << "Invalid expected checksum for " << shownFile << " (" << LogField(data.expectedChecksum) << ")";
        reason = kReasonNoDescription;
        result = Failed;
    }
    else
    {
        mComputedChecksum = Check::ComputeChecksum(file);
        const bool differ = mComputedChecksum != data.expectedChecksum;
        BOOST_LOG_SEV(download::get(), trivial::info)
            << "Expected checksum is : '" << LogField(data.expectedChecksum) << "'";
        BOOST_LOG_SEV(download::get(), trivial::info) << "Computed checksum is : '" << mComputedChecksum << "'";
        BOOST_LOG_SEV(download::get(), trivial::info) << "Comparison :" << (differ ? 1 : 0);
        if (differ)
        {
            BOOST_LOG_SEV(download::get(), trivial::error)
                << "The checksum of " << shownFile << " is " << mComputedChecksum << " while "
                << LogField(data.expectedChecksum) << " is expected";
            if (result == Verified)
            {
                // A file of the full size with the wrong content can never be
                // completed by resuming it: it goes, and the next download
                // starts afresh.
                boost::system::error_code ec;
                boost::filesystem::remove(file, ec);
                BOOST_LOG_SEV(download::get(), trivial::info) << "Removed " << shownFile;
                reason = kReasonDamaged;
            }
            result = Failed;
        }
    }
    if (result == Failed)
    {
        std::lock_guard<std::mutex> lock(mReasonMutex);
        mFailureReason = reason;
    }
    return result;
}
}  // namespace UpdateManager
}  // namespace Tembrix
