// The hand-off of a host's MIDI to the engine (see MidiHandOff.h for its
// rules and threads).
#include "MidiHandOff.h"

#include "patterns/HostSignals.h"
#include "PluginWork.h"

#include "ProcessClock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <new>

#include <pthread.h>

namespace {
/// How often a host rendering offline looks whether the loader is done, and
/// the loader whether the audio thread took the programme it handed over.
constexpr auto kWaitPause = std::chrono::microseconds(100);
constexpr auto kHandOverPause = std::chrono::milliseconds(1);
/// The time of messages kept aside while the list was full: due at once.
constexpr int64_t kAtOnce = std::numeric_limits<int64_t>::min() / 4;
/// The sustain pedal's controller, and its lowest value that holds.
constexpr int kSustain = 64, kPedalDown = 64;

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int typeOf(const unsigned char (&message)[3])
{
    return message[0] & 0xF0;
}

/// Notes and all-notes-off: to the engine's note ring.
bool isNote(const unsigned char (&message)[3])
{
    const int type = typeOf(message);
    return type == 0x80 || type == 0x90 || (type == 0xB0 && message[1] >= 123);
}

/// Notes, all-notes-off and the pedals and switches (controllers 64..69),
/// whose order with the notes matters, act at their sub-block; every other
/// message at once.
bool timed(const unsigned char (&message)[3])
{
    return isNote(message) || (typeOf(message) == 0xB0 && message[1] >= 64 && message[1] <= 69);
}

/// Messages whose order matters when kept aside: releases, program changes,
/// and bank selects, data entry, RPN and NRPN selection, pedals and
/// switches, and channel-mode messages. Every other controller, bend and
/// pressure is a value a later one of its kind may replace (rule 5).
bool ordered(const unsigned char (&message)[3])
{
    switch (typeOf(message))
    {
    case 0x80:
    case 0x90:
    case 0xC0:
        return true;
    case 0xB0:
    {
        const int controller = message[1];
        return controller == 0 || controller == 6 || controller == 32 || controller == 38
            || (controller >= 64 && controller <= 69) || (controller >= 96 && controller <= 101) || controller >= 120;
    }
    default:
        return false;
    }
}

/// The value kind of a message that is no ordered one, per channel:
/// controllers 0..127, poly pressure per note, bend, channel pressure.
int valueKind(const unsigned char (&message)[3])
{
    switch (typeOf(message))
    {
    case 0xB0:
        return message[1];
    case 0xA0:
        return 128 + message[1];
    case 0xE0:
        return 256;
    default:
        return 257;  // channel pressure
    }
}

const char* const kOverflowText =
    "More MIDI came than the plug-in holds before it plays it: note-ons were dropped; releases, controllers, "
    "pitch bend, pressure and program changes were kept.";
}  // namespace

MidiHandOff::MidiHandOff(Client& client)
    : client_(client)
{
    sem_init(&wake_, 0, 0);
}

MidiHandOff::~MidiHandOff()
{
    stop();
    sem_destroy(&wake_);
}

// ---- the host's time

void MidiHandOff::beginCall()
{
    lastCallNs_.store(nowNs(), std::memory_order_relaxed);
}

void MidiHandOff::endCall(int frames, bool rendered)
{
    frames = std::max(0, frames);
    // A host whose calls come far apart still processes between them.
    largestCall_ = std::max(largestCall_, frames);
    const double rate = client_.hostSampleRate();
    if (rate > 0.0)
        idleAfterNs_.store(std::max(kIdleAfterNs, static_cast<int64_t>(kIdleCalls * 1e9 * largestCall_ / rate)),
                           std::memory_order_relaxed);
    if (!rendered && waiting() > 0)
        skipped_.fetch_add(frames, std::memory_order_relaxed);
    clock_.store(clock() + frames, std::memory_order_relaxed);
    renderDone_.store(0, std::memory_order_relaxed);
}

void MidiHandOff::switchedOff()
{
    lastCallNs_.store(0, std::memory_order_relaxed);
    ProcessClock::instance().poke();
}

bool MidiHandOff::processing() const
{
    const int64_t last = lastCallNs_.load(std::memory_order_relaxed);
    return last != 0 && nowNs() - last < idleAfterNs_.load(std::memory_order_relaxed);
}

int MidiHandOff::waiting() const
{
    const uint64_t tail = tail_.load(std::memory_order_acquire);
    const uint64_t head = head_.load(std::memory_order_acquire);
    return static_cast<int>(tail - head) + asideCount_.load(std::memory_order_relaxed);
}

// ---- the list

void MidiHandOff::admit(const char* message, int offset, bool gateHeld)
{
    const unsigned char m[3] = {static_cast<unsigned char>(message[0]), static_cast<unsigned char>(message[1] & 0x7F),
                                static_cast<unsigned char>(message[2] & 0x7F)};
    add(m, clock() + std::max(0, offset), gateHeld && (holding_ || delay_ > 0));
}

uint64_t MidiHandOff::Latest::replaceable(int which, int shared) const
{
    const uint64_t at = kind[which];
    if (at <= barrier)
        return 0;
    for (int t = 0; t < kTargets; ++t)
        if ((shared & (1 << t)) != 0 && target[t] > at)
            return 0;
    return at;
}

void MidiHandOff::Latest::put(uint64_t at, int which, int shared)
{
    kind[which] = std::max(kind[which], at);
    for (int t = 0; t < kTargets; ++t)
        if ((shared & (1 << t)) != 0)
            target[t] = std::max(target[t], at);
}

bool MidiHandOff::valueOf(const unsigned char (&message)[3], int& kind, int& sets, int& passesNot)
{
    if (ordered(message))
        return false;
    kind = valueKind(message);
    switch (typeOf(message))
    {
    case 0xA0:
        // A key's pressure: its voice, which channel pressure sets too.
        sets = kKeyPressure;
        passesNot = kChannelPressure;
        return true;
    case 0xD0:
        sets = kChannelPressure;
        passesNot = kKeyPressure | kChannelPressure;
        return true;
    default:
        sets = passesNot = client_.handOffTargets(message);
        return sets >= 0;
    }
}

void MidiHandOff::add(const unsigned char (&message)[3], int64_t time, bool replace)
{
    // While messages are kept aside, what comes later follows them.
    if (asideCount_.load(std::memory_order_relaxed) > 0
        && head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_relaxed))
        bringBack();
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    int kind = 0, sets = 0, passesNot = 0;
    const bool value = valueOf(message, kind, sets, passesNot);
    if (value && replace && asideCount_.load(std::memory_order_relaxed) == 0)
    {
        // Held: a later value of the same kind, with nothing in between that
        // may set its targets, takes the place of the one not acted on yet.
        const uint64_t at = ringLatest_.replaceable(kind, passesNot);
        if (at > head_.load(std::memory_order_relaxed) && !ring_[(at - 1) & kMask].done)
        {
            Entry& entry = ring_[(at - 1) & kMask];
            entry.message[0] = message[0];
            entry.message[1] = message[1];
            entry.message[2] = message[2];
            ringLatest_.put(at, kind, sets);
            return;
        }
    }
    if (asideCount_.load(std::memory_order_relaxed) > 0 || tail - head_.load(std::memory_order_acquire) >= kSlots)
    {
        keepAside(message, time);
        return;
    }
    ring_[tail & kMask] = Entry{time, {message[0], message[1], message[2]}, false};
    if (value)
        ringLatest_.put(tail + 1, kind, sets);
    else
        ringLatest_.barrier = tail + 1;
    tail_.store(tail + 1, std::memory_order_release);
}

void MidiHandOff::keepAside(const unsigned char (&message)[3], int64_t time)
{
    if (typeOf(message) == 0x90 && message[2] != 0)
    {
        // The loader logs the first overflow.
        if (droppedNotes_.fetch_add(1, std::memory_order_relaxed) == 0)
            sem_post(&wake_);
        return;
    }
    // Past the ordered slots, and after anything kept past them, only last
    // values.
    if (lastValues_ > 0)
    {
        keepLastValue(message);
        return;
    }
    int kind = 0, sets = 0, passesNot = 0;
    const bool value = valueOf(message, kind, sets, passesNot);
    if (value)
    {
        // A later value of the same kind, with nothing in between that may
        // set its targets: it takes the earlier one's place.
        const uint64_t at = asideLatest_.replaceable(kind, passesNot);
        if (at >= asideHead_)
        {
            Kept& kept = kept_[at % kAsideSlots];
            kept.message[0] = message[0];
            kept.message[1] = message[1];
            kept.message[2] = message[2];
            asideLatest_.put(at, kind, sets);
            return;
        }
    }
    if (asideTail_ - asideHead_ >= static_cast<uint64_t>(kAsideSlots))
    {
        keepLastValue(message);
        return;
    }
    kept_[asideTail_ % kAsideSlots] = Kept{time, {message[0], message[1], message[2]}};
    if (value)
        asideLatest_.put(asideTail_, kind, sets);
    else
        asideLatest_.barrier = asideTail_;
    ++asideTail_;
    asideCount_.fetch_add(1, std::memory_order_relaxed);
}

void MidiHandOff::keepLastValue(const unsigned char (&message)[3])
{
    int slot = 0;
    switch (typeOf(message))
    {
    case 0x80:
    case 0x90:
        slot = kAsideReleases + message[1];
        break;
    case 0xA0:
        slot = kAsidePolyPressure + message[1];
        break;
    case 0xB0:
        slot = message[1];
        break;
    case 0xC0:
        slot = kAsideProgram;
        break;
    case 0xD0:
        slot = kAsidePressure;
        break;
    case 0xE0:
        slot = kAsideBend;
        break;
    default:
        return;
    }
    Aside& aside = aside_[(message[0] & 0x0F) * kAsidePerChannel + slot];
    if (aside.order == 0)
    {
        ++lastValues_;
        asideCount_.fetch_add(1, std::memory_order_relaxed);
    }
    aside = Aside{++asideClock_, message[1], message[2]};
}

void MidiHandOff::bringBack()
{
    const uint64_t head = head_.load(std::memory_order_acquire);
    uint64_t tail = tail_.load(std::memory_order_relaxed);
    int moved = 0;
    // The ordered ones first, then the last values that came after them.
    for (; asideHead_ < asideTail_ && tail - head < kSlots; ++asideHead_, ++tail, ++moved)
    {
        const Kept& kept = kept_[asideHead_ % kAsideSlots];
        ring_[tail & kMask] = Entry{kept.time, {kept.message[0], kept.message[1], kept.message[2]}, false};
    }
    tail_.store(tail, std::memory_order_release);
    ringLatest_.barrier = tail;  // nothing brought back is replaced
    asideCount_.fetch_sub(moved, std::memory_order_relaxed);
    if (asideHead_ == asideTail_ && lastValues_ > 0)
        bringBackLastValues(head, tail);
}

void MidiHandOff::bringBackLastValues(uint64_t head, uint64_t& tail)
{
    int count = 0;
    for (int slot = 0; slot < kLastValueSlots; ++slot)
        if (aside_[slot].order != 0)
            asideOrder_[count++] = static_cast<uint16_t>(slot);
    std::sort(asideOrder_, asideOrder_ + count,
              [this](uint16_t a, uint16_t b) { return aside_[a].order < aside_[b].order; });
    int moved = 0;
    for (; moved < count && tail - head < kSlots; ++moved, ++tail)
    {
        Aside& aside = aside_[asideOrder_[moved]];
        const int channel = asideOrder_[moved] / kAsidePerChannel;
        const int slot = asideOrder_[moved] % kAsidePerChannel;
        unsigned char status = 0xB0;
        unsigned char data1 = static_cast<unsigned char>(slot % 128);
        unsigned char data2 = aside.data2;
        if (slot == kAsideBend || slot == kAsidePressure || slot == kAsideProgram)
        {
            status = slot == kAsideBend ? 0xE0 : slot == kAsidePressure ? 0xD0 : 0xC0;
            data1 = aside.data1;
        }
        else if (slot >= kAsidePolyPressure)
        {
            status = 0xA0;
        }
        else if (slot >= kAsideReleases)
        {
            status = 0x80;
            data2 = 0;
        }
        ring_[tail & kMask] = Entry{kAtOnce, {static_cast<unsigned char>(status | channel), data1, data2}, false};
        aside.order = 0;
    }
    tail_.store(tail, std::memory_order_release);
    ringLatest_.barrier = tail;
    lastValues_ -= moved;
    asideCount_.fetch_sub(moved, std::memory_order_relaxed);
}

bool MidiHandOff::walk(int64_t now, Walk how, bool last)
{
    const bool render = how == Walk::kRender;
    uint64_t head = head_.load(std::memory_order_relaxed);
    uint64_t tail = tail_.load(std::memory_order_acquire);
    bool played = true;
    bool notePlayed = false, releasePlayed = false;
    for (uint64_t at = head;; ++at)
    {
        if (at == tail)
        {
            // The list played out: what was kept aside follows (the audio
            // thread alone adds to the list).
            if (how == Walk::kIdle || head != tail || asideCount_.load(std::memory_order_relaxed) == 0)
                break;
            head_.store(head, std::memory_order_release);
            bringBack();
            tail = tail_.load(std::memory_order_relaxed);
            if (at == tail)
                break;
        }
        if (holding_)
            break;
        Entry& entry = ring_[at & kMask];
        if (!entry.done)
        {
            const bool note = timed(entry.message);
            // Before the render the other messages pass the notes, which
            // wait for their sub-block.
            if (note && !render)
                continue;
            const bool due = how == Walk::kIdle || entry.time + delay_ <= now || (delay_ == 0 && (!note || last));
            if (!due)
                break;
            if (isNote(entry.message))
            {
                if (!playNote(entry, now))
                {
                    played = false;
                    break;
                }
                notePlayed = true;
                releasePlayed = releasePlayed || typeOf(entry.message) != 0x90 || entry.message[2] == 0;
            }
            else
            {
                // A pedal or switch whose effect on a note before it in the
                // same sub-block depends on their order (a sustain pedal
                // going down after a release; any other switch after any
                // note) acts one engine block later, once the engine took
                // the note; one that was due at an earlier boundary acts at
                // once, so a dense stream never backs up behind pedals.
                const bool afterNote =
                    entry.message[1] == kSustain ? entry.message[2] >= kPedalDown && releasePlayed : notePlayed;
                if (note && afterNote && entry.time + delay_ > walkedTo_)
                    break;
                client_.handOffMessage(entry.message);
            }
            entry.done = true;
        }
        if (at == head)
            head = at + 1;
    }
    head_.store(head, std::memory_order_release);
    if (render)
        walkedTo_ = now;
    return played;
}

bool MidiHandOff::playNote(const Entry& entry, int64_t now)
{
    const unsigned char(&message)[3] = entry.message;
    const int type = typeOf(message);
    const int note = type == 0xB0 ? -1 : message[1];
    const int velocity = type == 0x90 ? message[2] : 0;
    if (!client_.handOffNote(note, velocity))
        return false;
    // The notes down that sound late bound how fast the delay shrinks.
    if (note < 0)
    {
        lateNotes_[0] = lateNotes_[1] = 0;
    }
    else
    {
        const uint64_t bit = uint64_t(1) << (note & 63);
        if (velocity != 0 && delay_ > 0)
        {
            lateNotes_[note >> 6] |= bit;
            lateSince_[note] = now;
            lateBy_[note] = now - entry.time;
        }
        else if (velocity == 0)
        {
            lateNotes_[note >> 6] &= ~bit;
        }
    }
    return true;
}

bool MidiHandOff::relaxDelay(int64_t now)
{
    const int64_t passed = std::max<int64_t>(0, now - relaxedAt_);
    relaxedAt_ = now;
    // A late note down loses no more than the time it has sounded, so it
    // lasts at least half its length.
    int64_t floor = 0;
    for (int word = 0; word < 2; ++word)
        for (uint64_t bits = lateNotes_[word]; bits != 0; bits &= bits - 1)
        {
            const int note = word * 64 + __builtin_ctzll(bits);
            floor = std::max(floor, lateBy_[note] - (now - lateSince_[note]));
        }
    // The first message still waiting. The delay shrinks as fast as host
    // time passes, so the MIDI plays at twice its pace until it is on time
    // (a silence before a message is halved); it never comes due before now.
    const Entry* first = nullptr;
    const uint64_t tail = tail_.load(std::memory_order_acquire);
    for (uint64_t at = head_.load(std::memory_order_relaxed); at != tail && first == nullptr; ++at)
        if (!ring_[at & kMask].done && ring_[at & kMask].time + delay_ > now)
            first = &ring_[at & kMask];
    int64_t delay = delay_;
    if (first == nullptr && asideCount_.load(std::memory_order_relaxed) == 0)
        delay = 0;
    else if (first != nullptr)
        delay = std::max<int64_t>(0, delay_ - std::min(passed, first->time + delay_ - now));
    delay = std::min(delay_, std::max(delay, floor));
    if (delay == delay_)
        return false;
    delay_ = delay;
    if (delay_ == 0)
        lateNotes_[0] = lateNotes_[1] = 0;
    return true;
}

// ---- acting, holding and waiting

void MidiHandOff::actNow()
{
    settle();
    walk(clock() + renderDone_.load(std::memory_order_relaxed), Walk::kEvents, false);
}

bool MidiHandOff::deliver(int done, bool last)
{
    renderDone_.store(done, std::memory_order_relaxed);
    const int64_t now = clock() + done;
    bool played = walk(now, Walk::kRender, last);
    if (played && !holding_ && delay_ > 0 && relaxDelay(now))
        played = walk(now, Walk::kRender, last);
    // A held value that took an earlier one's place may act before the
    // delay has shrunk: once nothing waits, the delay ends here (but for a
    // late note still down), not behind the next call's first message.
    if (!holding_ && delay_ > 0 && waiting() == 0)
        relaxDelay(now);
    return played;
}

void MidiHandOff::settle()
{
    const int64_t now = clock() + renderDone_.load(std::memory_order_relaxed);
    // Calls that rendered nothing while nothing was held: what waited keeps
    // its spacing (a hold counts them itself).
    const int64_t skipped = skipped_.exchange(0, std::memory_order_relaxed);
    if (skipped > 0 && !holding_)
    {
        delay_ += skipped;
        relaxedAt_ = now;
    }
    // The loader stores the programme before it counts its request done.
    const uint32_t done = done_.load(std::memory_order_acquire);
    if (ready_.load(std::memory_order_acquire))
    {
        if (!client_.applyHanded(handed_.programme))
            return;
        namesOwed_.store(true, std::memory_order_release);
        ready_.store(false, std::memory_order_release);
        sem_post(&wake_);
    }
    if (holding_ && static_cast<int32_t>(done - holdTicket_) >= 0)
    {
        // What waited acts as much later as the hold lasted.
        holding_ = false;
        waitTicket_.store(0, std::memory_order_relaxed);
        delay_ += now - holdFrom_;
        relaxedAt_ = now;
    }
}

void MidiHandOff::leave(int request, bool hold)
{
    if ((request & kLoad) != 0)
        loadsLeft_.fetch_add(1, std::memory_order_relaxed);
    request_.fetch_or(request);
    // The request before its ticket: the loader that counts the ticket done
    // has seen the request.
    const uint32_t ticket = asked_.fetch_add(1) + 1;
    if (hold || flushing_)
        beginHold(ticket);
    sem_post(&wake_);
}

void MidiHandOff::beginHold(uint32_t ticket)
{
    if (!holding_)
        holdFrom_ = clock() + renderDone_.load(std::memory_order_relaxed);
    holding_ = true;
    holdTicket_ = ticket;
    waitTicket_.store(ticket, std::memory_order_release);
}

bool MidiHandOff::waitForLoader()
{
    const uint32_t ticket = waitTicket_.load(std::memory_order_acquire);
    if (ticket == 0 || !client_.hostRendersOffline())
    {
        waitingFor_ = 0;
        return false;
    }
    if (ticket != waitingFor_)
    {
        // One wait of at most kLongestWaitNs per hold, whatever the engine
        // does with what is handed over meanwhile.
        waitingFor_ = ticket;
        waitUntilNs_ = nowNs() + kLongestWaitNs;
        audioWaits_.fetch_add(1, std::memory_order_relaxed);
    }
    else
    {
        // The caller had its turn (a programme the engine did not take yet,
        // or a hold it did not end): it tries again after a pause.
        std::this_thread::sleep_for(kWaitPause);
    }
    for (;;)
    {
        const int64_t now = nowNs();
        if (now >= waitUntilNs_ || stop_.load())
        {
            // The hold ends by itself once the loader is done.
            uint32_t expected = ticket;
            waitTicket_.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
            waitingFor_ = 0;
            return false;
        }
        // A programme handed over is applied by the caller: the loader waits
        // for that before it reads the next one.
        if (ready_.load(std::memory_order_acquire)
            || static_cast<int32_t>(done_.load(std::memory_order_acquire) - ticket) >= 0)
            return true;
        // Still processing: the loader leaves the engine to this thread.
        lastCallNs_.store(now, std::memory_order_relaxed);
        std::this_thread::sleep_for(kWaitPause);
    }
}

// ---- the loader thread

void MidiHandOff::start()
{
    if (loader_.joinable())
        return;
    stop_ = false;
    loader_ = vyr::threadLeavingSignalsToTheHost([this] { run(); });
    pthread_setname_np(loader_.native_handle(), kLoaderThreadName);
}

void MidiHandOff::stop()
{
    if (!loader_.joinable())
        return;
    stop_ = true;
    sem_post(&wake_);
    loader_.join();
}

void MidiHandOff::abandon()
{
    new (&loader_) std::thread();
}

void MidiHandOff::run()
{
    vyr::leaveSignalsToTheHost();
    const vyr::PluginThread thread;
    while (!stop_.load())
    {
        while (sem_wait(&wake_) != 0 && errno == EINTR)
        {}
        if (stop_.load())
            break;
        while (readsHeld_.load() && !stop_.load())
            std::this_thread::sleep_for(kHandOverPause);
        applyHandedWhileIdle();
        // The requests first: the pass's other work (the look at the
        // folders) may take long. The audio thread leaves a request before
        // it counts it.
        const uint32_t asked = asked_.load(std::memory_order_acquire);
        const int request = request_.exchange(0);
        if ((request & kLoad) != 0)
            waitUntilHandedTaken();  // one programme at a time
        if (request != 0 && client_.carryOutRequest(request, handed_))
        {
            ready_.store(true, std::memory_order_release);
            applyHandedWhileIdle();
        }
        logOverflow();
        done_.store(asked, std::memory_order_release);
        flushWhileIdle();
        client_.loaderPass();
        // What still waits is the idle rule's if the host stops processing.
        if (ready_.load(std::memory_order_acquire) || waiting() > 0)
            ProcessClock::instance().poke();
    }
}

void MidiHandOff::logOverflow()
{
    if (droppedNotes_.load(std::memory_order_relaxed) > 0 && !overflowLogged_)
    {
        overflowLogged_ = true;
        client_.handOffLog(kOverflowText);
    }
}

int64_t MidiHandOff::idleDue(int64_t nowNs)
{
    const bool programme = ready_.load(std::memory_order_acquire);
    const bool messages =
        waiting() > 0 && tail_.load(std::memory_order_acquire) != idleSeen_.load(std::memory_order_relaxed);
    if (!programme && !messages)
        return ProcessClock::kNever;
    const int64_t last = lastCallNs_.load(std::memory_order_relaxed);
    const int64_t idleAfter = idleAfterNs_.load(std::memory_order_relaxed);
    if (last == 0 || nowNs - last >= idleAfter)
    {
        wake();  // the loader pokes the clock again if it leaves work
        return ProcessClock::kNever;
    }
    return last + idleAfter;
}

void MidiHandOff::applyHandedWhileIdle()
{
    if (!ready_.load(std::memory_order_acquire) || processing() || !client_.enterEngineWhileIdle())
        return;
    if (ready_.load(std::memory_order_acquire) && client_.applyHanded(handed_.programme))
    {
        namesOwed_.store(true, std::memory_order_release);
        ready_.store(false, std::memory_order_release);
        sem_post(&wake_);
    }
    client_.leaveEngine();
}

void MidiHandOff::waitUntilHandedTaken()
{
    // The audio thread takes it at its next entry; a host that does not
    // process leaves it to this thread.
    while (ready_.load(std::memory_order_acquire) && !stop_.load())
    {
        applyHandedWhileIdle();
        if (ready_.load(std::memory_order_acquire))
            std::this_thread::sleep_for(kHandOverPause);
    }
}

void MidiHandOff::flushWhileIdle()
{
    if (waiting() == 0 || processing() || !client_.enterEngineWhileIdle())
        return;
    flushing_ = true;
    settle();
    idleSeen_.store(tail_.load(std::memory_order_acquire), std::memory_order_relaxed);
    walk(clock(), Walk::kIdle, false);
    flushing_ = false;
    client_.leaveEngine();
}
