// The hand-off of a host's MIDI to the engine (see MidiHandOff.h for its
// rules and threads).
#include "MidiHandOff.h"

#include "ProcessClock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>

#include <pthread.h>

namespace {
/// How often a host that is not live looks whether the loader is done, and
/// the loader whether the audio thread took the programme it handed over.
constexpr auto kWaitPause = std::chrono::microseconds(100);
constexpr auto kHandOverPause = std::chrono::milliseconds(1);
/// The time of messages kept aside while the list was full: due at once.
constexpr int64_t kAtOnce = std::numeric_limits<int64_t>::min() / 4;

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int typeOf(const unsigned char (&message)[3])
{
    return message[0] & 0xF0;
}

/// Notes and all-notes-off act at their sub-block; every other message at
/// once.
bool timed(const unsigned char (&message)[3])
{
    const int type = typeOf(message);
    return type == 0x80 || type == 0x90 || (type == 0xB0 && message[1] >= 123);
}

const char* const kOverflowText =
    "More MIDI came while a preset loaded than the plug-in holds: note-ons were dropped; releases, controllers, "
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
    const int64_t now = nowNs();
    lastCallNs_.store(now, std::memory_order_relaxed);
    // How far the audio the host asked for so far runs ahead of the wall
    // clock since it last ran behind it.
    const double rate = client_.hostSampleRate();
    if (rate <= 0.0)
        return;
    const double audio = static_cast<double>(clock()) / rate;
    const double lead = audio - anchorAudio_ - static_cast<double>(now - anchorNs_) * 1e-9;
    if (anchorNs_ == 0 || rate != anchorRate_ || lead < 0.0)
    {
        anchorNs_ = now;
        anchorAudio_ = audio;
        anchorRate_ = rate;
        lead_ = 0.0;
        return;
    }
    lead_ = lead;
}

void MidiHandOff::endCall(int frames, bool rendered)
{
    frames = std::max(0, frames);
    largestCall_ = std::max(largestCall_, frames);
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
    return last != 0 && nowNs() - last < kIdleAfterNs;
}

bool MidiHandOff::ahead()
{
    const double rate = client_.hostSampleRate();
    if (rate <= 0.0)
        return false;
    const double buffer = static_cast<double>(std::max(client_.hostBlockSize(), largestCall_)) / rate;
    return lead_ > std::max(kLiveLead, kLiveBuffers * buffer);
}

int MidiHandOff::waiting() const
{
    const uint64_t tail = tail_.load(std::memory_order_acquire);
    const uint64_t head = head_.load(std::memory_order_acquire);
    return static_cast<int>(tail - head) + asideCount_.load(std::memory_order_relaxed);
}

// ---- the list

void MidiHandOff::admit(const char* message, int offset)
{
    const unsigned char m[3] = {static_cast<unsigned char>(message[0]), static_cast<unsigned char>(message[1] & 0x7F),
                                static_cast<unsigned char>(message[2] & 0x7F)};
    add(m, clock() + std::max(0, offset));
}

void MidiHandOff::add(const unsigned char (&message)[3], int64_t time)
{
    // While messages are kept aside, what comes later follows them.
    if (asideCount_.load(std::memory_order_relaxed) > 0
        && head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_relaxed))
        bringBack();
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    if (asideCount_.load(std::memory_order_relaxed) > 0 || tail - head_.load(std::memory_order_acquire) >= kSlots)
    {
        keepAside(message);
        return;
    }
    ring_[tail & kMask] = Entry{time, {message[0], message[1], message[2]}, false};
    tail_.store(tail + 1, std::memory_order_release);
}

void MidiHandOff::keepAside(const unsigned char (&message)[3])
{
    int slot = 0;
    switch (typeOf(message))
    {
    case 0x90:
        if (message[2] != 0)
        {
            // The loader logs the first overflow.
            if (droppedNotes_.fetch_add(1, std::memory_order_relaxed) == 0)
                sem_post(&wake_);
            return;
        }
        slot = kAsideReleases + message[1];
        break;
    case 0x80:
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
        asideCount_.fetch_add(1, std::memory_order_relaxed);
    aside = Aside{++asideClock_, message[1], message[2]};
}

void MidiHandOff::bringBack()
{
    int count = 0;
    for (int slot = 0; slot < kAsideSlots; ++slot)
        if (aside_[slot].order != 0)
            asideOrder_[count++] = static_cast<uint16_t>(slot);
    std::sort(asideOrder_, asideOrder_ + count,
              [this](uint16_t a, uint16_t b) { return aside_[a].order < aside_[b].order; });
    const uint64_t head = head_.load(std::memory_order_acquire);
    uint64_t tail = tail_.load(std::memory_order_relaxed);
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
    asideCount_.fetch_sub(moved, std::memory_order_relaxed);
}

bool MidiHandOff::walk(int64_t now, Walk how, bool last)
{
    const bool render = how == Walk::kRender;
    uint64_t head = head_.load(std::memory_order_relaxed);
    uint64_t tail = tail_.load(std::memory_order_acquire);
    bool played = true;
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
            if (note)
            {
                if (!playNote(entry.message))
                {
                    played = false;
                    break;
                }
            }
            else
            {
                client_.handOffMessage(entry.message);
            }
            entry.done = true;
        }
        if (at == head)
            head = at + 1;
    }
    head_.store(head, std::memory_order_release);
    return played;
}

bool MidiHandOff::playNote(const unsigned char (&message)[3])
{
    const int type = typeOf(message);
    const int note = type == 0xB0 ? -1 : message[1];
    const int velocity = type == 0x90 ? message[2] : 0;
    if (!client_.handOffNote(note, velocity))
        return false;
    // The notes down that sound late keep the delay.
    if (note < 0)
    {
        lateNotes_[0] = lateNotes_[1] = 0;
    }
    else
    {
        const uint64_t bit = uint64_t(1) << (note & 63);
        if (velocity != 0 && delay_ > 0)
            lateNotes_[note >> 6] |= bit;
        else if (velocity == 0)
            lateNotes_[note >> 6] &= ~bit;
    }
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
    const bool played = walk(now, Walk::kRender, last);
    if (!holding_ && delay_ > 0)
    {
        const bool settled = waiting() == 0 && lateNotes_[0] == 0 && lateNotes_[1] == 0;
        const auto longest = static_cast<int64_t>(kLateSeconds * client_.hostSampleRate());
        if (settled || now - delaySince_ >= longest)
        {
            delay_ = 0;
            lateNotes_[0] = lateNotes_[1] = 0;
        }
    }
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
        if (delay_ == 0)
            delaySince_ = now;
        delay_ += skipped;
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
        if (delay_ == 0)
            delaySince_ = now;
        delay_ += now - holdFrom_;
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
    uint32_t ticket = waitTicket_.load(std::memory_order_acquire);
    if (ticket == 0 || (!client_.hostRendersOffline() && !ahead()))
        return false;
    // One wait per hold: one that runs out leaves the hold to end by itself.
    if (!waitTicket_.compare_exchange_strong(ticket, 0, std::memory_order_acq_rel))
        return false;
    const int64_t until = nowNs() + kLongestWaitNs;
    while (static_cast<int32_t>(done_.load(std::memory_order_acquire) - ticket) < 0 && !stop_.load())
    {
        const int64_t now = nowNs();
        if (now >= until)
            break;
        // Still processing: the loader leaves the engine to this thread.
        lastCallNs_.store(now, std::memory_order_relaxed);
        std::this_thread::sleep_for(kWaitPause);
    }
    return true;
}

// ---- the loader thread

void MidiHandOff::start()
{
    if (loader_.joinable())
        return;
    stop_ = false;
    loader_ = std::thread([this] { run(); });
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

void MidiHandOff::run()
{
    while (!stop_.load())
    {
        while (sem_wait(&wake_) != 0 && errno == EINTR)
        {}
        if (stop_.load())
            break;
        applyHandedWhileIdle();
        client_.loaderPass();
        // The audio thread leaves a request before it counts it.
        const uint32_t asked = asked_.load(std::memory_order_acquire);
        const int request = request_.exchange(0);
        if ((request & kLoad) != 0)
            waitUntilHandedTaken();  // one programme at a time
        if (request != 0 && client_.carryOutRequest(request, handed_))
        {
            ready_.store(true, std::memory_order_release);
            applyHandedWhileIdle();
        }
        done_.store(asked, std::memory_order_release);
        flushWhileIdle();
        if (droppedNotes_.load(std::memory_order_relaxed) > 0 && !overflowLogged_)
        {
            overflowLogged_ = true;
            client_.handOffLog(kOverflowText);
        }
        // What still waits is the idle rule's if the host stops processing.
        if (ready_.load(std::memory_order_acquire) || waiting() > 0)
            ProcessClock::instance().poke();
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
    if (last == 0 || nowNs - last >= kIdleAfterNs)
    {
        wake();  // the loader pokes the clock again if it leaves work
        return ProcessClock::kNever;
    }
    return last + kIdleAfterNs;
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
