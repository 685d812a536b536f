#include "InstallThread.h"

#include "Installer.h"
#include "Log.h"

#include <chrono>

namespace Tembrix {
namespace UpdateManager {
namespace {
namespace trivial = boost::log::trivial;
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
    mExit.store(true);
    if (mThread.joinable() && mThread.get_id() != std::this_thread::get_id())
        mThread.join();
}

void InstallThread::ScheduleInstall(Installer* installer)
{
    if (installer == nullptr)
        return;
    if (!mInput.Push(installer))
        BOOST_LOG_SEV(install::get(), trivial::error) << "Install queue full: " << installer->GetFile() << " dropped";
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
    if (mExit.load())
        return;
    for (;;)
    {
        Installer* installer = nullptr;
        if (!mInput.Pop(installer))
        {
            std::this_thread::sleep_for(kIdlePoll);
            if (mExit.load())
                return;
            continue;
        }
        if (installer == nullptr)
            continue;
        BOOST_LOG_SEV(install::get(), trivial::info) << "run " << installer->GetFile();
        installer->Run();
        if (!mOutput.Push(installer))
            BOOST_LOG_SEV(install::get(), trivial::error)
                << "Output queue full: " << installer->GetFile() << " not reported";
    }
}
}  // namespace UpdateManager
}  // namespace Tembrix
