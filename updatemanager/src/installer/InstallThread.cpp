/*
 * Runs one background thread, started when the singleton is built, that takes installers from the
 * input ring one at a time, runs their Install and pushes each onto the output ring before storing
 * its status. When the input ring is empty the thread waits up to kIdlePoll on a condition
 * variable that ExitAndJoin wakes. Once the loop is running it leaves only when the input ring is
 * found empty, so installs queued before the exit still run.
 */
#include "InstallThread.h"

#include "Installer.h"
#include "Log.h"

#include <chrono>

namespace Tembrix {
namespace UpdateManager {
namespace {
namespace trivial = boost::log::trivial;
// Push does not signal mWake, so an installer queued while the thread idles is picked up after at
// most this pause.
constexpr auto kIdlePoll = std::chrono::milliseconds(500);
}  // namespace

InstallThread::InstallThread()
{
    BOOST_LOG_SEV(install::get(), trivial::info) << "Request for installer thread to start";
    mThread = std::thread([this] { Run(); });
}

InstallThread::~InstallThread()
{
    ExitAndJoin();
    BOOST_LOG_SEV(install::get(), trivial::info) << "Exit installer thread";
}

void InstallThread::ExitAndJoin()
{
    {
        // The flag is set under the wait mutex so the waiting thread cannot test the predicate and
        // then miss the notify that follows.
        std::lock_guard<std::mutex> lock(mWakeMutex);
        mExit.store(true);
    }
    mWake.notify_all();
    // Skips the join when called on the install thread itself, since joining the current thread
    // throws.
    if (mThread.joinable() && mThread.get_id() != std::this_thread::get_id())
        mThread.join();
}

void InstallThread::ScheduleInstall(Installer* installer)
{
    if (installer == nullptr)
        return;
    if (!mInput.Push(installer))
        BOOST_LOG_SEV(install::get(), trivial::error)
            << "Install queue full: " << LogPath(installer->GetFile()) << " dropped";
}

bool InstallThread::HasOutputCommand() const
{
    return !mOutput.Empty();
}

Installer* InstallThread::PopOutputCommand()
{
    Installer* installer = nullptr;
    return mOutput.Pop(installer) ? installer : nullptr;
}

void InstallThread::Run()
{
    BOOST_LOG_SEV(install::get(), trivial::info) << "Start install thread";
    // An exit requested before the thread starts leaves it at once, before any queued installer
    // runs.
    if (mExit.load())
        return;
    for (;;)
    {
        Installer* installer = nullptr;
        if (!mInput.Pop(installer))
        {
            std::unique_lock<std::mutex> lock(mWakeMutex);
            mWake.wait_for(lock, kIdlePoll, [this] { return mExit.load(); });
            if (mExit.load())
                return;
            continue;
        }
        if (installer == nullptr)
            continue;
        BOOST_LOG_SEV(install::get(), trivial::info) << "run " << LogPath(installer->GetFile());
        // Runs on this thread, so any later installer waits until this one has finished.
        const UpdateStatus result = installer->Install();
        // Handed back before the result shows as its status: whoever sees
        // the status finds the installer in the output ring.
        if (!mOutput.Push(installer))
            BOOST_LOG_SEV(install::get(), trivial::error)
                << "Output queue full: " << LogPath(installer->GetFile()) << " not reported";
        installer->SetStatus(result);
    }
}
}  // namespace UpdateManager
}  // namespace Tembrix
