// The host's calls on its audio thread, through the binary interface, make
// none of the system calls the host's other threads' calls make for the
// process's life (the process's identity, the signal mask): a filter on the
// audio thread alone counts each one it meets. A GUI thread's cheap calls
// (a parameter's name, display, label and value, the editor's idle with no
// editor open) make no system call at all.
#include "HostPlayFixture.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <string>
#include <thread>

namespace hostplay {
namespace {
std::atomic<int> gTrapped{0};
std::atomic<long> gLastCall{-1};

/// Puts the filter on the calling thread's system calls.
bool installFilter(sock_filter* filter, std::size_t length)
{
    sock_fprog program{static_cast<unsigned short>(length), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

/// Makes the calling thread trap the system calls it must not make: each one
/// raises SIGSYS, which counts it, instead of running.
bool trapOnThisThread()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getpid, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_rt_sigprocmask, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
    };
    return installFilter(filter, sizeof filter / sizeof filter[0]);
}

/// Makes the calling thread trap every system call but a signal handler's
/// return and the thread's end (a trapped call does not run; the end's
/// other calls may fail unharmed).
bool trapAllOnThisThread()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_rt_sigreturn, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit_group, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    return installFilter(filter, sizeof filter / sizeof filter[0]);
}

/// Counts only while set: the thread's end makes calls of its own.
std::atomic<bool> gCounting{true};

void countTrap(int, siginfo_t* info, void*)
{
    if (!gCounting.load())
        return;
    gTrapped.fetch_add(1);
    gLastCall.store(info->si_syscall);
}

/// Counts the trapped calls while it lives; the handler before comes back.
class TrapCounting
{
public:
    TrapCounting()
    {
        struct sigaction action = {};
        action.sa_flags = SA_SIGINFO;
        action.sa_sigaction = countTrap;
        installed_ = sigaction(SIGSYS, &action, &previous_) == 0;
        gTrapped = 0;
    }
    ~TrapCounting()
    {
        if (installed_)
            sigaction(SIGSYS, &previous_, nullptr);
    }
    TrapCounting(const TrapCounting&) = delete;
    TrapCounting& operator=(const TrapCounting&) = delete;
    bool installed() const { return installed_; }

private:
    struct sigaction previous_ = {};
    bool installed_ = false;
};

/// Rate, block size and processing on, as a host sets them before it plays.
void resume(AEffect* effect)
{
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    effect->dispatcher(effect, effSetBlockSize, 0, 64, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
}
}  // namespace

TEST_F(HostPlay, AudioThreadCallsMakeNoSystemCallOfTheirOwn)
{
    HostHeld<TestPlugin> plugin = hostOpen();
    hold(*plugin);
    AEffect* effect = plugin->getAeffect();
    resume(effect);
    TrapCounting counting;
    ASSERT_TRUE(counting.installed());
    bool filtered = false;
    int trapped = 0;
    std::thread audio([&] {
        float left[64] = {};
        float right[64] = {};
        float* in[2] = {left, right};
        float* out[2] = {left, right};
        // The thread's first render makes it the instance's audio thread.
        effect->processReplacing(effect, in, out, 64);
        filtered = trapOnThisThread();
        if (!filtered)
            return;
        MidiList midi;
        midi.add(0x90, 60, 100);
        for (int block = 0; block < 8; ++block)
        {
            effect->dispatcher(effect, effProcessEvents, 0, 0, midi.list(), 0.0f);
            effect->dispatcher(effect, effGetTailSize, 0, 0, nullptr, 0.0f);
            effect->setParameter(effect, vyr::kParamModWheel, 0.25f * static_cast<float>(block % 4));
            (void)effect->getParameter(effect, vyr::kParamModWheel);
            effect->processReplacing(effect, in, out, 64);
        }
        trapped = gTrapped.load();  // the thread's own end masks signals
    });
    audio.join();
    ASSERT_TRUE(filtered) << "no system call filter on this machine";
    EXPECT_EQ(trapped, 0) << "the last trapped call: " << gLastCall.load();
}

TEST_F(HostPlay, GuiThreadParameterCallsMakeNoSystemCall)
{
#ifdef VYR_SANITIZED
    GTEST_SKIP() << "a sanitizer's runtime makes system calls of its own (its allocator, a thread's end)";
#endif
    HostHeld<TestPlugin> plugin = hostOpen();
    hold(*plugin);
    AEffect* effect = plugin->getAeffect();
    resume(effect);
    TrapCounting counting;
    ASSERT_TRUE(counting.installed());
    bool filtered = false;
    int trapped = 0;
    std::thread gui([&] {
        // What a host refreshing its parameter list and idling asks.
        const auto refresh = [effect] {
            for (int index = 0; index < effect->numParams; ++index)
            {
                char text[kVstMaxParamStrLen * 4] = {};
                effect->dispatcher(effect, effGetParamName, index, 0, text, 0.0f);
                effect->dispatcher(effect, effGetParamDisplay, index, 0, text, 0.0f);
                effect->dispatcher(effect, effGetParamLabel, index, 0, text, 0.0f);
                (void)effect->getParameter(effect, index);
            }
            effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
        };
        refresh();  // what a first call makes once
        filtered = trapAllOnThisThread();
        if (!filtered)
            return;
        refresh();
        refresh();
        gCounting = false;
        trapped = gTrapped.load();
    });
    gui.join();
    gCounting = true;
    ASSERT_TRUE(filtered) << "no system call filter on this machine";
    EXPECT_EQ(trapped, 0) << "the last trapped call: " << gLastCall.load();
}
}  // namespace hostplay
