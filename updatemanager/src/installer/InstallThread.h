// The process-wide install thread: takes installers from its input ring, runs
// them one after the other and hands them back through its output ring.
//
// The input ring's producer is the message thread (Installer::StartInstall),
// its consumer the install thread; the output ring's producer is the install
// thread, its consumer the message thread (the update manager). Installers
// stay alive and in place from the moment they are queued until they are
// taken from the output ring.
#pragma once

#include "Singleton.h"
#include "SpscRing.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Tembrix {
namespace UpdateManager {
class Installer;

class InstallThread : public CSingleton<InstallThread>
{
public:
    /// 33 slots: 32 entries at once.
    static constexpr std::uint64_t kRingSlots = 33;

    /// Sets the exit flag and joins: queued installs all run first.
    virtual ~InstallThread();

    /// Queues `installer` (null is ignored); dropped when the ring is full.
    /// Message thread.
    void ScheduleInstall(Installer* installer);
    /// Message thread.
    bool HasOutputCommand() const;
    /// A finished installer, or null. Message thread.
    Installer* PopOutputCommand();
    void ExitAndJoin();

private:
    friend class CSingleton<InstallThread>;
    InstallThread();
    void Run();

    std::thread mThread;
    std::atomic<bool> mExit{false};
    std::mutex mWakeMutex;  // lets the exit cut the idle wait short
    std::condition_variable mWake;
    SpscRing<Installer*, kRingSlots> mInput;
    SpscRing<Installer*, kRingSlots> mOutput;
};
}  // namespace UpdateManager
}  // namespace Tembrix
