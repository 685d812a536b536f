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
//    it unless something waits before it; a note, an all-notes-off and a
//    pedal or switch (controllers 64 to 69) act at their sub-block of the
//    render, in order (an offset beyond the buffer at its end; a pedal or
//    switch whose effect on a note right before it depends on their order
//    an engine block later, unless it was due at an earlier boundary: a
//    dense stream never backs up behind pedals).
// 2. A selection whose preset is not in memory is left to the loader thread
//    (leave). The list is then held: nothing in it acts until the loader has
//    carried the selection out and the audio thread has applied the
//    programme it read, at the start of its next entry. What waited then
//    acts as much later as the hold lasted, keeping its order. From then on
//    the delay shrinks as fast as host time passes, so the MIDI plays at
//    twice its pace until it is on time (a hold of a second is made up
//    within a second of host time), never making a message due before now
//    (a silence before it is halved) and never taking from a late note down
//    more than the time it has sounded, so a late note lasts at least half
//    its length, a held one too; each note keeps its own onset, in order.
//    The delay ends in the call in which nothing is left waiting and no
//    late note is down: a value that took a later one's place (rule 5) acts
//    early, so the list may play out while the delay is still long, and
//    what comes next would be late by the rest of it.
// 3. Only a host that says it renders offline waits for the loader instead,
//    holding no lock, for at most kLongestWaitNs, so that its MIDI acts where
//    it put it; while it waits it applies what the loader hands over. The
//    audio thread of every other host is never held for a read, whatever
//    its calls look like: a live host with deep buffers calls like a
//    renderer. The presets such renderers need are in memory before their
//    first buffer: the host's setup call that switches the plug-in on waits
//    for them (PresetMemory::waitUntilReady), for at most kSetupWaitNs, and
//    they stay in use across a change of the tree until it is read again.
// 4. MIDI of a call that cannot enter the engine waits in the list; a call
//    that renders nothing delays what waits by its length.
// 5. While a hold or the delay after it keeps messages waiting, a value (a
//    controller, bend or pressure; not one of those whose order matters, as
//    below) takes the place of the last one of its kind still waiting, so
//    that no stream of values fills the list (the audio thread, holding the
//    engine gate, processEvents), but only where nothing that may set the
//    same target lies between them, so that the values leave every target
//    where they leave it without a hold. A kind is the message without its
//    channel: the instrument hears every channel alike (what its channel
//    setting leaves out is never admitted). Between them may lie no message
//    whose order matters and no value of another kind that shares a target
//    (Target): the bend and a controller a map routes to the bend
//    parameter; the mod wheel and a controller routed to it; key pressure
//    and channel pressure. A controller whose targets cannot be told (a
//    map's lock busy, MIDI learn on) or that a map routes to a switch
//    (which may change what other values do) counts as one whose order
//    matters.
//    A list that fills while nothing holds it first lets what is due act
//    (processEvents makes room, full). A full list drops note-ons only. The
//    other messages are kept aside in the order they came, up to
//    kAsideSlots: a value replaces the one of its kind kept aside, as in
//    the list (the messages whose order matters: a note or release, pedal or
//    switch, bank select, program change, RPN or NRPN selection or data
//    entry, channel-mode message). Past kAsideSlots only
//    the last value of each controller, bend, pressure and program per
//    channel and each note's release follow, in the order they last came.
//    What was kept aside acts once the list has played out; the loader
//    thread logs the first overflow.
// 6. While the host does not process (switched off, or no audio call for
//    kIdleAfterNs and kIdleCalls times its longest call), the loader thread
//    applies the programme it read and lets the selections and controllers
//    that wait act; notes and pedals wait for the next call. The process
//    clock (ProcessClock) wakes it for that (idleDue).
//
// Threads:
// - The audio thread (the one that last called processEvents, process or
//   processReplacing) alone adds to the list (admit), keeps the messages
//   set aside and counts the host's time (beginCall, endCall). It takes the
//   list's messages with the engine gate held (actNow, deliver) and, for a
//   host rendering offline, waits for the loader holding nothing
//   (waitForLoader).
// - The loader thread, one per instance, started and stopped here, sleeps
//   until a request, a wake or its stop: it never wakes on a timer. It
//   carries out the requests through the Client (which takes the tree lock)
//   and hands the programme it read over (handed), before its pass's other
//   work (Client::loaderPass). While the host does not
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
    /// Messages kept aside in order while the list is full.
    static constexpr int kAsideSlots = 1024;
    /// The longest a host rendering offline waits for the loader: a read
    /// behind the presets' worker on a busy two-core machine takes seconds,
    /// and a bounce must hear every note.
    static constexpr int64_t kLongestWaitNs = 10'000'000'000;
    /// The longest the host's setup call (effMainsChanged on) waits for the
    /// presets to be in memory (rule 3).
    static constexpr int64_t kSetupWaitNs = 10'000'000'000;
    /// The host counts as processing while its last audio call is at most
    /// this old, and at most kIdleCalls times its longest call (and it has
    /// not switched the plug-in off).
    static constexpr int64_t kIdleAfterNs = 250'000'000;
    static constexpr int kIdleCalls = 4;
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

    /// Targets that values of more than one kind set (rule 5): the bend and
    /// mod wheel parameters (their own messages, and controllers a map
    /// routes there), and the voices' pressure (key pressure reaches the
    /// voice of its key, channel pressure every voice).
    enum Target : int
    {
        kBendTarget = 1,
        kWheelTarget = 2,
        kKeyPressure = 4,
        kChannelPressure = 8,
    };
    static constexpr int kTargets = 4;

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
        /// The shared targets (Target bits) a controller or bend may set
        /// besides its own kind's; -1 when that cannot be told now (rule 5).
        virtual int handOffTargets(const unsigned char (&message)[3]) = 0;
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
    /// In a process forked from the one that started the loader: the thread
    /// is not here; its handle is dropped unjoined.
    void abandon();

    // ---- the audio thread
    /// At the start of processEvents and of every process or
    /// processReplacing call.
    void beginCall();
    /// One channel message of processEvents, `offset` frames into the coming
    /// call, whether or not the engine gate is held (`gateHeld`: this thread
    /// holds it, and a held value may be replaced, rule 5).
    void admit(const char* message, int offset, bool gateHeld = false);
    /// Whether the list is full: the caller lets what is due act (actNow)
    /// before it admits more.
    bool full() const
    {
        return tail_.load(std::memory_order_relaxed) - head_.load(std::memory_order_acquire) >= kSlots;
    }
    /// Engine gate held, at every entry: applies a programme the loader
    /// handed over, ends the hold it was waited for, and lets the messages
    /// that are no note and are due act.
    void actNow();
    /// Holding no lock: a host rendering offline waits here for the
    /// selection its MIDI waits for. True when there is something for the
    /// engine: a programme handed over, or the selection carried out; the
    /// caller then enters the engine, calls actNow, and calls this again
    /// until it answers false (the hold ended, or the wait ran out).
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
    /// Loads left to the loader so far, and holds the audio thread waited
    /// for (tests).
    uint64_t loadsLeft() const { return loadsLeft_.load(std::memory_order_relaxed); }
    uint64_t audioWaits() const { return audioWaits_.load(std::memory_order_relaxed); }
    /// Note-ons a full list dropped (tests).
    uint64_t droppedNotes() const { return droppedNotes_.load(std::memory_order_relaxed); }
    /// Tests: while held, the loader carries out no request, as if its reads
    /// took that long.
    void holdReads(bool held)
    {
        readsHeld_.store(held);
        if (!held)
            wake();
    }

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
    /// Adds a message at the list's end, or keeps it aside (audio thread);
    /// with `replace` a value takes the place of a held one of its kind.
    void add(const unsigned char (&message)[3], int64_t time, bool replace);
    void keepAside(const unsigned char (&message)[3], int64_t time);
    /// Past the ordered slots: the last value of each controller and the like.
    void keepLastValue(const unsigned char (&message)[3]);
    /// Moves what was kept aside into the list, in the order it came, as far
    /// as the list has room.
    void bringBack();
    void bringBackLastValues(uint64_t head, uint64_t& tail);
    /// Lets the due messages act, in order, until a hold or a note the
    /// engine refuses; false for the latter.
    bool walk(int64_t now, Walk how, bool last);
    bool playNote(const Entry& entry, int64_t now);
    void settle();
    void beginHold(uint32_t ticket);
    /// Rule 2's shrinking of the delay at host time `now`; true when it
    /// shrank.
    bool relaxDelay(int64_t now);

    // The loader thread.
    void run();
    void applyHandedWhileIdle();
    void waitUntilHandedTaken();
    void flushWhileIdle();
    void logOverflow();

    Client& client_;

    // The list: a ring of kSlots entries; the audio thread writes at the
    // tail, the engine gate's holder reads from the head.
    static constexpr uint64_t kMask = kSlots - 1;
    static_assert((kSlots & (kSlots - 1)) == 0, "the list's slots are a power of two");
    Entry ring_[kSlots] = {};
    std::atomic<uint64_t> head_{0}, tail_{0};

    // Where in a list (its positions counted from 1; 0: none) the last value
    // of each kind and the last message that may set each shared target
    // were put, and the last message whose order matters (rule 5).
    static constexpr int kValueKinds = 258;  // controllers, poly pressure per note, bend, channel pressure
    struct Latest
    {
        uint64_t kind[kValueKinds];
        uint64_t target[kTargets];
        uint64_t barrier;
        /// The place of the last value of `kind`, when nothing whose order
        /// matters and nothing that may set the `shared` targets came after
        /// it; 0 otherwise.
        uint64_t replaceable(int kind, int shared) const;
        /// A value of `kind` that may set the `shared` targets is at `at`.
        void put(uint64_t at, int kind, int shared);
    };
    /// A value's kind, the shared targets it may set and those of the values
    /// it may not pass (Target bits); false for a message that counts as one
    /// whose order matters.
    bool valueOf(const unsigned char (&message)[3], int& kind, int& sets, int& passesNot);

    // Messages kept aside while the list is full (audio thread). First in
    // order with their host times (a ring of kAsideSlots at absolute
    // positions asideHead_ .. asideTail_), a value replacing the last one of
    // its kind (asideLatest_). Past those, per channel, each controller, each
    // note's release and poly pressure, bend, channel pressure and program,
    // with the order it last came in (0: none), due at once.
    static constexpr int kChannels = 16;
    struct Kept
    {
        int64_t time;
        unsigned char message[3];
    };
    Kept kept_[kAsideSlots] = {};
    uint64_t asideHead_ = 1, asideTail_ = 1;
    Latest asideLatest_ = {};
    // The same for the list (position + 1); what was brought back is never
    // replaced (audio thread).
    Latest ringLatest_ = {};
    struct Aside
    {
        uint32_t order;
        unsigned char data1, data2;
    };
    static constexpr int kAsideReleases = 128, kAsidePolyPressure = 256, kAsideBend = 384, kAsidePressure = 385,
                         kAsideProgram = 386, kAsidePerChannel = 387;
    static constexpr int kLastValueSlots = kChannels * kAsidePerChannel;
    Aside aside_[kLastValueSlots] = {};
    uint16_t asideOrder_[kLastValueSlots] = {};  // scratch of bringBack
    uint32_t asideClock_ = 0;
    int lastValues_ = 0;  // slots of aside_ in use
    std::atomic<int> asideCount_{0};
    std::atomic<uint64_t> droppedNotes_{0};
    bool overflowLogged_ = false;  // loader thread

    // The host's time (audio thread; the clock also read by the gate's
    // holder): frames of the calls so far, frames done in the running call,
    // the wall clock of its last call and how long it may be idle before it
    // counts as not processing.
    std::atomic<int64_t> clock_{0};
    std::atomic<int> renderDone_{0};
    std::atomic<int64_t> skipped_{0};  // frames of calls that rendered nothing, for the delay
    std::atomic<int64_t> lastCallNs_{0};
    std::atomic<int64_t> idleAfterNs_{kIdleAfterNs};
    std::atomic<uint64_t> idleSeen_{0};  // the list's tail the loader's last idle walk saw
    int largestCall_ = 0;

    // The hold and the delay (engine gate held).
    bool holding_ = false;
    uint32_t holdTicket_ = 0;
    int64_t holdFrom_ = 0;         // where the hold began, host time
    int64_t delay_ = 0;            // frames what waited acts late
    uint64_t lateNotes_[2] = {};   // notes down that sound late
    int64_t lateSince_[128] = {};  // host time each of them began
    int64_t lateBy_[128] = {};     // and how late it began
    int64_t relaxedAt_ = 0;        // host time the delay was last looked at or grew
    int64_t walkedTo_ = 0;         // host time of the last walk in the render
    bool flushing_ = false;        // the loader lets what waits act

    // Requests to the loader and the programme it hands over.
    std::atomic<int> request_{0};
    std::atomic<uint32_t> asked_{0}, done_{0};
    std::atomic<uint32_t> waitTicket_{0};  // a hold a host rendering offline may wait for
    uint32_t waitingFor_ = 0;              // the hold the audio thread waits for, and until when
    int64_t waitUntilNs_ = 0;
    std::atomic<uint64_t> loadsLeft_{0}, audioWaits_{0};
    Handed handed_;
    std::atomic<bool> ready_{false};      // handed_ holds a programme to apply
    std::atomic<bool> namesOwed_{false};  // handed_'s names are owed to the plug-in
    std::atomic<bool> stop_{false};
    std::atomic<bool> readsHeld_{false};
    sem_t wake_{};
    std::thread loader_;
};
