/*
 * Runs queued jobs on one thread of the object's own: createActive starts Run, Send pushes jobs
 * onto the shared queue, and Run pops and runs them in order until the done job ends its loop.
 */
#include "ActiveDownloader.h"

#include "Log.h"

#include <system_error>

namespace Tembrix {
namespace UpdateManager {
std::unique_ptr<ActiveDownloader> ActiveDownloader::createActive(const std::string& name)
{
    std::unique_ptr<ActiveDownloader> active(new ActiveDownloader(name));
    try
    {
        // The lambda holds a raw pointer while the unique_ptr keeps ownership, so the destructor's
        // join must come before the object goes.
        active->mThread = std::thread([raw = active.get()] { raw->Run(); });
    }
    catch (const std::system_error& e)
    {
        throw std::system_error(e.code(), "thread constructor failed");
    }
    return active;
}

ActiveDownloader::ActiveDownloader(const std::string& name)
    : mName(name)
{}

ActiveDownloader::~ActiveDownloader()
{
    // Queued behind every earlier job, so those still run before Run sees mDone and leaves its
    // loop.
    Send([this] { DoDone(); });
    if (mThread.joinable())
        mThread.join();
}

void ActiveDownloader::Send(Job job)
{
    mQueue.Push(std::move(job));
}

void ActiveDownloader::Run()
{
    BOOST_LOG_SEV(download::get(), boost::log::trivial::info) << "ActiveDownloader Start Thread " << LogField(mName);
    while (!mDone)
    {
        Job job;
        mQueue.WaitAndPop(job);
        // An empty job is skipped, since calling an empty std::function throws.
        if (job)
            job();
    }
    BOOST_LOG_SEV(download::get(), boost::log::trivial::info) << "ActiveDownloader Exit Thread" << LogField(mName);
}
}  // namespace UpdateManager
}  // namespace Tembrix
