#include "Downloader.h"

#include "Check.h"
#include "Log.h"
#include "StlUtils.h"

#include <Poco/URI.h>

#include <boost/filesystem/operations.hpp>

#include <cctype>
#include <fstream>

namespace Tembrix {
namespace UpdateManager {
namespace {
namespace trivial = boost::log::trivial;

bool startsWithNoCase(const std::string& text, const char* prefix)
{
    for (std::size_t i = 0; prefix[i] != '\0'; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}
}  // namespace

DownloaderBackgrounder::DownloaderBackgrounder(const std::string& name)
    : mActive(ActiveDownloader::createActive(name))
{}

DownloaderBackgrounder::~DownloaderBackgrounder()
{
    mClosing.store(true);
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
    if (!startsWithNoCase(request->url, "http"))
        request->url = "http://" + request->url;
    mActive->Send([this, request] {
        if (!mClosing.load())
            HttpDownload(*request);
    });
}

void DownloaderBackgrounder::StopDownload(bool wait)
{
    if (mState.load() == Downloading)
        mStopRequests.Push(1);
    if (wait)
    {
        // The job holds this mutex for its whole run.
        std::lock_guard<std::mutex> lock(mDownloadMutex);
    }
}

bool DownloaderBackgrounder::HasStopped() const
{
    const DownloadState state = mState.load();
    return state == Verified || state == Failed;
}

std::string DownloaderBackgrounder::CreatePath(const Data& data)
{
    Poco::URI uri(data.url);
    if (uri.getScheme().empty())
        uri.setScheme(kDefaultScheme);
    return uri.toString();
}

void DownloaderBackgrounder::RemoveLateStopRequest()
{
    // A stop that came too late for this job must not stop the next one.
    int request = 0;
    mStopRequests.TryPop(request);
}

void DownloaderBackgrounder::HttpDownload(Data& data)
{
    std::lock_guard<std::mutex> lock(mDownloadMutex);
    const std::string shownUrl = stlutils::hide_passwords(data.url);
    BOOST_LOG_SEV(download::get(), trivial::info) << "HttpDownload:";
    BOOST_LOG_SEV(download::get(), trivial::info) << "  * download url:" << shownUrl;
    BOOST_LOG_SEV(download::get(), trivial::info) << "  * output file:" << data.outputFile;
    BOOST_LOG_SEV(download::get(), trivial::info) << "  * expected checksum:" << data.expectedChecksum;
    BOOST_LOG_SEV(download::get(), trivial::info) << "  * expected size:" << data.expectedSize;
    try
    {
        const std::string path = CreatePath(data);
        BOOST_LOG_SEV(download::get(), trivial::info) << "Http request to path:" << stlutils::hide_passwords(path);
        mState.store(Downloading);

        const boost::filesystem::path file(data.outputFile);
        const std::int64_t onDisk = static_cast<std::int64_t>(Check::ComputeSize(file));
        if (onDisk != data.resumeOffset)
        {
            // Only a partial file of exactly the resume offset is continued.
            data.resumeOffset = 0;
            boost::filesystem::remove(file);
        }

        std::ofstream out(data.outputFile, std::ios::out | std::ios::app | std::ios::binary);
        mClient.StartingAt(data.resumeOffset).Setup(path);
        mTotal = mClient.GetTotalLenght();
        if (mClient.HasSetupSucceeded())
        {
            if (data.resumeOffset > 0 && mClient.GetStartingPosition() == 0)
            {
                // The server sent the whole package instead of the rest:
                // start the file again rather than append it to the part.
                BOOST_LOG_SEV(download::get(), trivial::info)
                    << "The server sent the whole file: " << data.outputFile << " starts again from the beginning";
                out.close();
                out.open(data.outputFile, std::ios::out | std::ios::trunc | std::ios::binary);
                data.resumeOffset = 0;
            }
            mProgress.store(mClient.GetProgress());
            while (mClient.HasBytesToRead())
            {
                mClient.Read(out);
                mProgress.store(mClient.GetProgress());
                mPosition = mClient.GetPosition();
                int request = 0;
                if (mStopRequests.TryPop(request))
                {
                    mState.store(Stopped);
                    break;
                }
            }
        }
        else
        {
            mState.store(Failed);
        }
        out.close();
        BOOST_LOG_SEV(download::get(), trivial::info) << "File transfer complete";
        if (mState.load() == Downloading)
            mState.store(CheckDownload(data, file));
    }
    catch (const std::exception& e)
    {
        BOOST_LOG_SEV(download::get(), trivial::error)
            << "Error occurred while downloading " << shownUrl << " to " << data.outputFile;
        BOOST_LOG_SEV(download::get(), trivial::error) << "Error is " << stlutils::hide_passwords(e.what());
        mState.store(Failed);
    }
    RemoveLateStopRequest();
}

DownloadState DownloaderBackgrounder::CheckDownload(const Data& data, const boost::filesystem::path& file)
{
    DownloadState result = Verified;
    if (mTotal <= 0)
    {
        BOOST_LOG_SEV(download::get(), trivial::error)
            << "Invalid expected size for " << data.outputFile << " (" << mTotal << ")";
        result = Failed;
    }
    else
    {
        mPosition = static_cast<std::int64_t>(Check::ComputeSize(file));
        if (mPosition != mTotal)
        {
            BOOST_LOG_SEV(download::get(), trivial::error)
                << "The size of " << file.string() << " is " << mPosition << " while " << mTotal << " is expected";
            result = Failed;
        }
    }
    mComputedChecksum.clear();
    if (data.expectedChecksum.empty())
    {
        BOOST_LOG_SEV(download::get(), trivial::error)
            << "Invalid expected checksum for " << file.string() << " (" << data.expectedChecksum << ")";
        return Failed;
    }
    mComputedChecksum = Check::ComputeChecksum(file);
    const bool differ = mComputedChecksum != data.expectedChecksum;
    BOOST_LOG_SEV(download::get(), trivial::info) << "Expected checksum is : '" << data.expectedChecksum << "'";
    BOOST_LOG_SEV(download::get(), trivial::info) << "Computed checksum is : '" << mComputedChecksum << "'";
    BOOST_LOG_SEV(download::get(), trivial::info) << "Comparison :" << (differ ? 1 : 0);
    if (differ)
    {
        BOOST_LOG_SEV(download::get(), trivial::error)
            << "The checksum of " << file.string() << " is " << mComputedChecksum << " while " << data.expectedChecksum
            << " is expected";
        if (result == Verified)
        {
            // A file of the full size with the wrong content can never be
            // completed by resuming it: it goes, and the next download
            // starts afresh.
            boost::system::error_code ec;
            boost::filesystem::remove(file, ec);
            BOOST_LOG_SEV(download::get(), trivial::info) << "Removed " << file.string();
        }
        result = Failed;
    }
    return result;
}
}  // namespace UpdateManager
}  // namespace Tembrix
