// The hand-off of a host's MIDI to the engine: the instance's one MIDI list,
// and the loader thread that carries out the preset selections (program
// change, bank and sub-bank select) whose preset the audio thread cannot
// apply in place because it is not in memory (PresetMemory).
//
// Rules: what a note after a program change meets.
// 1. Every channel message the host sends goes into one list of kSlots
//    messages, each with its host time: the frames of every audio call
//    before its own plus its offset. A message that is no note (controller,
//    bend, pressure, selection) acts in the processEvents call that carries
//    it unless something waits before it; a note, and an all-notes-off, act
//    at their sub-block of the render, in order (an offset beyond the buffer
//    at its end).
// 2. A selection whose preset is not in memory is left to the loader thread
//    (leave). The list is then held: nothing in it acts until the loader has
//    carried the selection out and the audio thread has applied the
//    programme it read, at the start of its next entry. What waited then
//    acts as much later as the hold lasted, keeping its spacing; that delay
//    ends once nothing waits and no note that sounds late is down, after
//    kLateSeconds at the latest (what still waits is then due at once).
// 3. A host that is not live waits for the loader instead, holding no lock,
//    for at most kLongestWaitNs, so that its MIDI acts where it put it: one
//    that says it renders offline, and one whose audio time runs ahead of
//    the wall clock by more than a live host's buffers can (kLiveLead, or
//    kLiveBuffers of its buffers), whatever it says (real time, unknown).
//    Waiting costs such a host nothing audible.
// 4. MIDI of a call that cannot enter the engine waits in the list; a call
//    that renders nothing delays what waits by its length.
// 5. A full list drops note-ons only. Releases, and the last value of each
//    controller, of bend, channel pressure and program per channel and of
//    poly pressure per note, are kept aside and follow, in the order they
//    last came, once the list has played out; the loader thread logs the
//    first overflow.
// 6. While the host does not process (switched off, or no audio call for
//    kIdleAfterNs), the loader thread applies the programme it read and lets
//    the selections and controllers that wait act; notes wait for the next
//    call. The process clock (ProcessClock) wakes it for that (idleDue).
//
// Threads:
// - The audio thread (the one that last called processEvents, process or
//   processReplacing) alone adds to the list (admit), keeps the messages
//   set aside and counts the host's time (beginCall, endCall). It takes the
//   list's messages with the engine gate held (actNow, deliver) and waits
//   for the loader holding nothing (waitForLoader).
// - The loader thread, one per instance, started and stopped here, sleeps
//   until a request, a wake or its stop: it never wakes on a timer. It
//   carries out the requests through the Client (which takes the tree lock)
//   and hands the programme it read over (handed). While the host does not
//   process it takes the engine gate, only ever tried, to apply it and to
//   let what waits act; when it leaves something waiting it pokes the
//   process clock, whose thread asks idleDue when that is due.
// - Whoever holds the engine gate owns the list's head, the hold and the
//   delay; leave is called with the gate held (from the selection step of
//   the parameter setter), on any thread.
// On the audio thread nothing here allocates, takes a lock or does I/O; it
// waits only as rule 3 says.
#pragma once

#include "ParamProgramme.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include <semaphore.h>

class MidiHandOff
{
public:
    /// Messages the list holds.
    static constexpr int kSlots = 1024;
    /// The longest the MIDI after a selection left to the loader stays late.
    static constexpr double kLateSeconds = 1.0;
    /// The longest a host that is not live waits for the loader.
    static constexpr int64_t kLongestWaitNs = 2'000'000'000;
    /// A live host's audio time runs ahead of the wall clock by its buffers
    /// and its scheduling at most: a host further ahead than this, and than
    /// kLiveBuffers of its buffers, is not live.
    static constexpr double kLiveLead = 0.03;
    static constexpr int kLiveBuffers = 3;
    /// The host counts as processing while its last audio call is at most
    /// this old (and it has not switched the plug-in off).
    static constexpr int64_t kIdleAfterNs = 250'000'000;
    /// The loader thread's name (as the system lists threads).
    static constexpr const char* kLoaderThreadName = "vyr loader";

    /// What a request asks the loader for (bits).
    enum Request : int
    {
        kBank = 1,     ///< bank select: the position from the bank level on
        kSubBank = 2,  ///< sub-bank select: from the sub-bank level on
        kPreset = 4,   ///< preset select
        kLoad = 8,     ///< load the selected preset
    };

    /// A programme the loader read for the audio thread, with its names and
    /// the tree's change count when it was read.
    struct Handed
    {
        ParamProgramme programme{};
        std::string bank, subBank, preset;
        uint64_t change = 0;
    };

    /// What the hand-off needs of its plug-in.
    class Client
    {
    public:
        // Engine gate held: the audio thread, or the loader while the host
        // does not process.
        /// A message that is no note acts now; a selection may leave itself
        /// to the loader (leave).
        virtual void handOffMessage(const unsigned char (&message)[3]) = 0;
        /// A note (-1: all notes off; velocity 0 releases) to the engine;
        /// false when it takes no more until its next block.
        virtual bool handOffNote(int note, int velocity) = 0;
        /// Applies the programme the loader read; false, with nothing
        /// changed, when it cannot now.
        virtual bool applyHanded(ParamProgramme& programme) = 0;

        // The loader thread.
        /// Every pass of the loader, before it looks at its requests.
        virtual void loaderPass() = 0;
        /// Carries out a request (Request bits); with kLoad reads the preset
        /// into `handed`: true when it did.
        virtual bool carryOutRequest(int request, Handed& handed) = 0;
        /// The engine gate, tried until taken: false, without it, once the
        /// host processes again.
        virtual bool enterEngineWhileIdle() = 0;
        virtual void leaveEngine() = 0;
        /// Writes a line to the log.
        virtual void handOffLog(const char* text) = 0;

        // The audio thread.
        virtual bool hostRendersOffline() = 0;
        virtual double hostSampleRate() = 0;
        virtual int hostBlockSize() = 0;

    protected:
        ~Client() = default;
    };

    explicit MidiHandOff(Client& client);
    ~MidiHandOff();
    MidiHandOff(const MidiHandOff&) = delete;
    MidiHandOff& operator=(const MidiHandOff&) = delete;

    // ---- the loader thread's life (constructing and closing threads)
    void start();
    /// Idempotent; before the client's parts it uses go.
    void stop();

    // ---- the audio thread
    /// At the start of processEvents and of every process or
    /// processReplacing call.
    void beginCall();
    /// One channel message of processEvents, `offset` frames into the coming
    /// call, whether or not the engine gate is held.
    void admit(const char* message, int offset);
    /// Engine gate held, at every entry: applies a programme the loader
    /// handed over, ends the hold it was waited for, and lets the messages
    /// that are no note and are due act.
    void actNow();
    /// Holding no lock: a host that is not live waits here for the selection
    /// its MIDI waits for. True when it did (or found it carried out): the
    /// caller then enters the engine and calls actNow, and again.
    bool waitForLoader();
    /// Engine gate held, in the render: what is due `done` frames into the
    /// call acts (with `last`, at its end, every note of the call). False
    /// when the engine took no more notes.
    bool deliver(int done, bool last);
    /// At the end of every process or processReplacing call; `rendered`
    /// false for a call that rendered nothing.
    void endCall(int frames, bool rendered);

    // ---- any thread
    /// Engine gate held: a request for the loader (Request bits); with
    /// `hold` (the audio thread) the MIDI after it waits for it.
    void leave(int request, bool hold);
    /// Has the loader look at its work at once.
    void wake() { sem_post(&wake_); }
    /// Whether the host is calling the audio thread (kIdleAfterNs).
    bool processing() const;
    /// The host switched the plug-in off (suspend): the idle rule applies
    /// at once.
    void switchedOff();
    /// The process clock's thread: wakes the loader when the idle rule owes
    /// it work (the host stopped processing while a programme it read or
    /// messages no idle walk saw wait); else answers when to ask again
    /// (ProcessClock::kNever while nothing waits).
    int64_t idleDue(int64_t nowNs);
    /// Messages waiting in the list or kept aside (tests).
    int waiting() const;
    /// Loads left to the loader so far (tests).
    uint64_t loadsLeft() const { return loadsLeft_.load(std::memory_order_relaxed); }

    /// The names of the last programme handed over and applied are owed to
    /// the plug-in: true once, then they may be read from handed() under the
    /// tree lock (which the loader holds while it writes them).
    bool takeHandedNames() { return namesOwed_.exchange(false, std::memory_order_acquire); }
    bool handedNamesOwed() const { return namesOwed_.load(std::memory_order_acquire); }
    /// A later load made those names out of date.
    void dropHandedNames() { namesOwed_.store(false, std::memory_order_relaxed); }
    const Handed& handed() const { return handed_; }

private:
    struct Entry
    {
        int64_t time;  ///< host time, frames
        unsigned char message[3];
        bool done;  ///< acted on before the entries ahead of it (a note waiting for its sub-block)
    };
    /// How the list is walked: before the render (notes stay), in it, or by
    /// the loader while the host does not process (every message that is no
    /// note acts, due or not).
    enum class Walk
    {
        kEvents,
        kRender,
        kIdle
    };

    int64_t clock() const { return clock_.load(std::memory_order_relaxed); }
    /// Adds a message at the list's end, or keeps it aside (audio thread).
    void add(const unsigned char (&message)[3], int64_t time);
    void keepAside(const unsigned char (&message)[3]);
    /// Moves what was kept aside into the empty list, in the order it came.
    void bringBack();
    /// Lets the due messages act, in order, until a hold or a note the
    /// engine refuses; false for the latter.
    bool walk(int64_t now, Walk how, bool last);
    bool playNote(const unsigned char (&message)[3]);
    void settle();
    void beginHold(uint32_t ticket);
    /// Whether the host's audio time runs ahead of the wall clock by more
    /// than a live host's can.
    bool ahead();

    // The loader thread.
    void run();
    void applyHandedWhileIdle();
    void waitUntilHandedTaken();
    void flushWhileIdle();

    Client& client_;

    // The list: a ring of kSlots entries; the audio thread writes at the
    // tail, the engine gate's holder reads from the head.
    static constexpr uint64_t kMask = kSlots - 1;
    static_assert((kSlots & (kSlots - 1)) == 0, "the list's slots are a power of two");
    Entry ring_[kSlots] = {};
    std::atomic<uint64_t> head_{0}, tail_{0};

    // Messages kept aside while the list is full (audio thread): per
    // channel, each controller, each note's release and poly pressure, bend,
    // channel pressure and program, with the order it last came in (0: none).
    struct Aside
    {
        uint32_t order;
        unsigned char data1, data2;
    };
    static constexpr int kAsideReleases = 128, kAsidePolyPressure = 256, kAsideBend = 384, kAsidePressure = 385,
                         kAsideProgram = 386, kAsidePerChannel = 387, kChannels = 16;
    static constexpr int kAsideSlots = kChannels * kAsidePerChannel;
    Aside aside_[kAsideSlots] = {};
    uint16_t asideOrder_[kAsideSlots] = {};  // scratch of bringBack
    uint32_t asideClock_ = 0;
    std::atomic<int> asideCount_{0};
    std::atomic<uint64_t> droppedNotes_{0};
    bool overflowLogged_ = false;  // loader thread

    // The host's time (audio thread; the clock also read by the gate's
    // holder): frames of the calls so far, frames done in the running call,
    // and how far its audio runs ahead of the wall clock.
    std::atomic<int64_t> clock_{0};
    std::atomic<int> renderDone_{0};
    std::atomic<int64_t> skipped_{0};  // frames of calls that rendered nothing, for the delay
    std::atomic<int64_t> lastCallNs_{0};
    std::atomic<uint64_t> idleSeen_{0};  // the list's tail the loader's last idle walk saw
    int64_t anchorNs_ = 0;
    double anchorAudio_ = 0.0, anchorRate_ = 0.0, lead_ = 0.0;
    int largestCall_ = 0;

    // The hold and the delay (engine gate held).
    bool holding_ = false;
    uint32_t holdTicket_ = 0;
    int64_t holdFrom_ = 0;        // where the hold began, host time
    int64_t delay_ = 0;           // frames what waited acts late
    int64_t delaySince_ = 0;      // host time the delay began
    uint64_t lateNotes_[2] = {};  // notes down that sound late
    bool flushing_ = false;       // the loader lets what waits act

    // Requests to the loader and the programme it hands over.
    std::atomic<int> request_{0};
    std::atomic<uint32_t> asked_{0}, done_{0};
    std::atomic<uint32_t> waitTicket_{0};  // a hold a host that is not live may wait for
    std::atomic<uint64_t> loadsLeft_{0};
    Handed handed_;
    std::atomic<bool> ready_{false};      // handed_ holds a programme to apply
    std::atomic<bool> namesOwed_{false};  // handed_'s names are owed to the plug-in
    std::atomic<bool> stop_{false};
    sem_t wake_{};
    std::thread loader_;
};
