// Audio and MIDI: the engine start, sample-rate changes, MIDI events into the
// timed note queue or straight to parameters, and the audio loop that
// interleaves queued notes, controller smoothing and 44-sample engine blocks.
#include "MailboxCodes.h"
#include "ParameterTable.h"
#include "PresetMemory.h"
#include "Vyr7391v.h"
#include "EditorNotifications.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {
constexpr float kOneOver127 = 1.0f / 127.0f;
// A held MIDI message that neither starts nor releases a note.
constexpr int64_t kNoNote = -2;
// The longest the MIDI after a load left to the loader thread stays late.
constexpr double kLateSeconds = 1.0;
// What the time information is asked for.
constexpr VstInt32 kTempoRequest = kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying;

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

// ---- engine gate

CVyr7391v::EngineEntry::EngineEntry(CVyr7391v& plugin)
    : plugin_(plugin)
{
    entered_ = plugin.onAudioThread() ? plugin.fGate.tryEnter() : plugin.fGate.enter();
    if (entered_ && plugin.fGate.depth() == 1)
        plugin.applyPendingParameters();
}

CVyr7391v::EngineEntry::EngineEntry(CVyr7391v& plugin, bool alwaysWait)
    : plugin_(plugin)
{
    entered_ = alwaysWait || !plugin.onAudioThread() ? plugin.fGate.enter() : plugin.fGate.tryEnter();
    if (entered_ && plugin.fGate.depth() == 1)
        plugin.applyPendingParameters();
}

CVyr7391v::EngineEntry::~EngineEntry()
{
    if (entered_)
        plugin_.fGate.leave();
}

bool CVyr7391v::onAudioThread() const
{
    return fAudioThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

void CVyr7391v::markAudioThread()
{
    const std::thread::id self = std::this_thread::get_id();
    if (fAudioThread.load(std::memory_order_relaxed) != self)
        fAudioThread.store(self, std::memory_order_relaxed);
}

bool CVyr7391v::processing() const
{
    const int64_t last = fLastAudioCallNs.load(std::memory_order_relaxed);
    return last != 0 && nowNs() - last < kProcessingTimeoutNs;
}

void CVyr7391v::markPending(int index)
{
    if (index < 0 || index >= kPendingIndices)
        return;
    fPendingStamp[index].store(fPendingClock.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    fPendingBits[index / 64].fetch_or(uint64_t(1) << (index % 64), std::memory_order_release);
}

void CVyr7391v::applyPendingParameters()
{
    // Collect, then order by arrival: the last change of a jack or of a
    // switch that re-routes decides its input, as it would have in place.
    int indices[kPendingIndices];
    uint32_t stamps[kPendingIndices];
    int count = 0;
    for (int word = 0; word < kPendingIndices / 64; ++word)
    {
        uint64_t bits = fPendingBits[word].exchange(0, std::memory_order_acquire);
        while (bits != 0)
        {
            const int index = word * 64 + __builtin_ctzll(bits);
            bits &= bits - 1;
            stamps[index] = fPendingStamp[index].load(std::memory_order_relaxed);
            indices[count++] = index;
        }
    }
    std::sort(indices, indices + count,
              [&stamps](int a, int b) { return static_cast<int32_t>(stamps[a] - stamps[b]) < 0; });
    for (int i = 0; i < count; ++i)
        sendParameterGroup(indices[i]);

    // On-screen keys, in the order they were played.
    uint32_t read = fKeyRead.load(std::memory_order_relaxed);
    const uint32_t written = fKeyWrite.load(std::memory_order_acquire);
    for (; read != written; ++read)
    {
        const int note = fKeyNote[read % kKeySlots];
        const int velocity = fKeyVelocity[read % kKeySlots];
        if (!sendNoteToEngine(note, velocity) && velocity == 0)
            markRelease(fOverflowNotes, fOverflowAllOff, note);
    }
    fKeyRead.store(read, std::memory_order_release);
}

bool CVyr7391v::queueKey(int note, int velocity)
{
    const std::lock_guard<std::mutex> guard(fKeyLock);
    const uint32_t write = fKeyWrite.load(std::memory_order_relaxed);
    if (write - fKeyRead.load(std::memory_order_acquire) >= kKeySlots)
        return false;
    fKeyNote[write % kKeySlots] = note;
    fKeyVelocity[write % kKeySlots] = velocity;
    fKeyWrite.store(write + 1, std::memory_order_release);
    return true;
}

// ---- engine start and host notifications

void CVyr7391v::initProcess()
{
    EngineEntry entry(*this);
    fMailbox.outputChannelCount = kNumOutputs;
    fEngine.Init(&fMailbox);
    fMailbox.sampleRate = 44100.0f;
    sendParametrage(vyr::kMailboxSampleRate);
    fEngineReady = true;
    fEventCount = 0;
    fProgramChangePending = false;
    std::fill(std::begin(fEventNote), std::end(fEventNote), 0);
    std::fill(std::begin(fEventVelocity), std::end(fEventVelocity), 0);
    std::fill(std::begin(fEventFrame), std::end(fEventFrame), 0);
    fHostTempo = 120.0;
    fMidiActivity = false;
    fInProcess = false;
}

void CVyr7391v::setSampleRate(float rate)
{
    // The host changes the rate with processing stopped; waiting here is
    // allowed even when it does so on its audio thread.
    fSampleRateChange = true;
    EngineEntry entry(*this, true);
    AudioEffectX::setSampleRate(rate);
    fMailbox.sampleRate = std::max(1.0f, rate);
    // The delay lines are sized for the rate here, while the host does not
    // process: the audio thread never allocates.
    fEngine.InitLignesRetard(fMailbox.sampleRate);
    sendParametrage(vyr::kMailboxSampleRate);
    fSampleRateChange = false;
}

void CVyr7391v::resume()
{
    wantEvents(1);
}

void CVyr7391v::suspend()
{
    fLastAudioCallNs.store(0, std::memory_order_relaxed);
}

// ---- notes and controllers

void CVyr7391v::TraitEvenement(int note, int velocity, int channel)
{
    // While the host is processing, a key from another thread waits in the
    // key queue instead of taking the engine from the audio thread.
    if (!onAudioThread() && processing() && queueKey(note, velocity))
        return;
    EngineEntry entry(*this);
    if (!entry.entered())
        return;
    // A release that finds the engine's ring full waits with the overflowing
    // releases for the end of the next audio call.
    if (!sendNoteToEngine(note, velocity) && velocity == 0)
        markRelease(fOverflowNotes, fOverflowAllOff, note);
}

void CVyr7391v::markRelease(uint64_t (&notes)[2], bool& allOff, int64_t note)
{
    if (note < 0)
        allOff = true;
    else
        notes[(note >> 6) & 1] |= uint64_t(1) << (note & 63);
}

void CVyr7391v::receivedNRPN(int number, int value)
{
    ProgrammationControler(number + 128, value);
}

void CVyr7391v::receivedPitchBendRange(int semitones)
{
    setParameter(vyr::kParamCoarseBender, semitones > 48 ? 1.0f : static_cast<float>(semitones) / 48.0f);
}

void CVyr7391v::ProgrammationControler(long number, long value)
{
    if (number == 0 || number == 32)
    {
        // Bank (0) or sub-bank (32) select. A count of 0 selects nothing.
        if (number == 0)
            selectItem(vyr::kParamSelectBank, fBankCount, value - 1);
        else
            selectItem(vyr::kParamSelectSubBank, fSubBankCount, value - 1);
        return;
    }
    if (number == 64)
    {
        EngineEntry entry(*this);
        if (!entry.entered())
            return;
        fMailbox.flag = value > 63 ? 1 : 0;
        sendParametrage(vyr::kMailboxHold);
        return;
    }
    const ControlMapClient::Type type = number > 127 ? ControlMapInterface::kTypeNRPN : ControlMapInterface::kTypeCC;
    const float v = static_cast<float>(value) * kOneOver127;
    ControlMapClient& client = fControlManager.client;
    try
    {
        if (client.isLearning())
            client.learn(type, static_cast<int>(number), v);
        client.processControl(type, static_cast<int>(number), v);
    }
    catch (...)
    {
        // A failing map drops this controller; processing goes on.
    }
}

void CVyr7391v::selectItem(int index, int count, long item)
{
    if (count <= 0)
        return;
    const float target = static_cast<float>(item) / static_cast<float>(count);
    if (getParameter(index) == target)
        return;
    const float position = item >= count ? static_cast<float>(count - 1) / static_cast<float>(count) : target;
    setParameter(index, position < 0.0f ? 0.0f : position);
    if (fEditor != nullptr)
        fEditor->programChanged();
}

void CVyr7391v::queueEvent(int64_t note, int64_t velocity, int64_t frame)
{
    if (fEventCount < kMaxQueuedEvents)
    {
        fEventNote[fEventCount] = note;
        fEventVelocity[fEventCount] = velocity;
        fEventFrame[fEventCount] = frame < 0 ? 0 : frame;
        ++fEventCount;
        return;
    }
    // The queue is full: a further note on is dropped, but no release is
    // lost; overflowing releases are kept by note and delivered after the
    // queue.
    if (velocity == 0)
        markRelease(fOverflowNotes, fOverflowAllOff, note);
}

bool CVyr7391v::deliverOverflow()
{
    if (fOverflowAllOff)
    {
        if (!sendNoteToEngine(-1, 0))
            return false;
        fOverflowAllOff = false;
    }
    for (int word = 0; word < 2; ++word)
    {
        while (fOverflowNotes[word] != 0)
        {
            const int bit = __builtin_ctzll(fOverflowNotes[word]);
            if (!sendNoteToEngine(word * 64 + bit, 0))
                return false;
            fOverflowNotes[word] &= fOverflowNotes[word] - 1;
        }
    }
    return true;
}

bool CVyr7391v::sendNoteToEngine(int64_t note, int64_t velocity)
{
    fMailbox.note = note;
    fMailbox.velocity = velocity;
    fMailbox.flag = velocity != 0 ? vyr::kNoteOnFlag : vyr::kNoteOffFlag;
    if (fEngine.Parametrage(&fMailbox, vyr::kMailboxNote) != 0)
        return false;  // the engine's ring is full until its next block
    if (fEditor != nullptr)
    {
        if (velocity != 0)
            fEditor->sendNoteOn(static_cast<int>(note));
        else
            fEditor->sendNoteOff(static_cast<int>(note));
    }
    return true;
}

void CVyr7391v::handleMidiEvent(const char* data, VstInt32 frame)
{
    const int status = static_cast<unsigned char>(data[0]);
    const int d1 = data[1] & 0x7F;
    const int d2 = data[2] & 0x7F;
    if (!acceptsChannel(status))
        return;
    switch (status & 0xF0)
    {
    case 0x80:
        queueEvent(d1, 0, frame);
        break;
    case 0x90:
        queueEvent(d1, d2, frame);
        break;
    case 0xA0:
        fMailbox.note = d1;
        fMailbox.aftertouch = static_cast<float>(d2) * kOneOver127;
        sendParametrage(vyr::kMailboxAftertouch);
        break;
    case 0xB0:
        if (fControlManager.nrpn.handleNRPNCtrlMessage(d1, d2))
            break;
        if (d1 >= 123)
        {
            queueEvent(-1, 0, frame);
            break;
        }
        if (d1 == 1)
            setParameter(vyr::kParamModWheel, static_cast<float>(d2) * kOneOver127);
        ProgrammationControler(d1, d2);
        break;
    case 0xC0:
    {
        // Program change: a preset of the current sub-bank. A count of 0
        // selects nothing.
        if (fPresetCount <= 0)
            break;
        fProgramChangePending = true;
        selectItem(vyr::kParamSelectPreset, fPresetCount, d1);
        break;
    }
    case 0xD0:
        fMailbox.note = -1;
        fMailbox.aftertouch = static_cast<float>(d1) * kOneOver127;
        sendParametrage(vyr::kMailboxAftertouch);
        break;
    case 0xE0:
        setParameter(vyr::kParamPitchBend, static_cast<float>(d2 * 128 + d1) / 16384.0f);
        break;
    default:
        return;  // system messages do nothing
    }
    fMidiActivity.store(true, std::memory_order_relaxed);
}

VstInt32 CVyr7391v::processEvents(VstEvents* events)
{
    markAudioThread();
    // MIDI for the coming call: the host is processing.
    fLastAudioCallNs.store(nowNs(), std::memory_order_relaxed);
    if (events == nullptr)
        return 1;
    // A host that renders offline has the presets read from their files
    // here while they are not all in memory: the tree lock is then taken
    // before the engine gate, in the order every thread takes them.
    std::unique_lock<std::recursive_mutex> tree(treeLock(), std::defer_lock);
    if (selectsPresets(*events) && getCurrentProcessLevel() == kVstProcessLevelOffline)
    {
        const PresetMemory::Reader memory;
        if (memory.snapshot() == nullptr || !memory.snapshot()->complete())
            tree.lock();
    }
    EngineEntry entry(*this);
    if (entry.entered())
    {
        settleHold();
        applyDeferredEvents();
    }
    for (VstInt32 i = 0; i < events->numEvents; ++i)
    {
        const VstEvent* event = events->events[i];
        if (event == nullptr || event->type != kVstMidiType)
            continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        if (entry.entered())
        {
            admitEvent(midi->midiData, midi->deltaFrames);
        }
        else if (fDeferredCount < kDeferredSlots)
        {
            // Another thread holds the engine: keep the event for the next
            // entry of the audio thread.
            DeferredEvent& d = fDeferred[fDeferredCount++];
            std::memcpy(d.data, midi->midiData, 3);
            d.frame = midi->deltaFrames;
        }
        else
        {
            keepRelease(midi->midiData, fDeferredReleases, fDeferredAllOff);
        }
    }
    return 1;
}

// ---- MIDI held for the loader thread

void CVyr7391v::admitEvent(const char* data, VstInt32 frame)
{
    if (!fHolding && fHeldCount == 0 && fMidiDelay == 0)
    {
        handleMidiEvent(data, frame);
        return;
    }
    HeldEvent event{};
    event.time = sampleClock() + std::max<VstInt32>(0, frame);
    std::memcpy(event.data, data, 3);
    event.raw = true;
    holdEvent(event, false);
}

void CVyr7391v::holdEvent(const HeldEvent& event, bool front)
{
    if (fHeldCount < kHeldSlots)
    {
        if (front)
            fHeldFirst = (fHeldFirst + kHeldSlots - 1) % kHeldSlots;
        fHeld[front ? fHeldFirst : (fHeldFirst + fHeldCount) % kHeldSlots] = event;
        ++fHeldCount;
    }
    else if (event.raw)
    {
        keepRelease(event.data, fHeldReleases, fHeldAllOff);
    }
    else if (event.velocity == 0)
    {
        markRelease(fHeldReleases, fHeldAllOff, event.note);
    }
    fHeldNow.store(fHeldCount, std::memory_order_relaxed);
}

void CVyr7391v::beginHold(uint32_t ticket)
{
    // The notes queued for this call and not delivered yet would have
    // followed the load in place: they wait too, ahead of the rest.
    for (int64_t i = fEventCount - 1; i >= fEventRead; --i)
    {
        HeldEvent event{};
        event.time = sampleClock() + fEventFrame[i] - fMidiDelay;
        event.note = static_cast<int16_t>(fEventNote[i]);
        event.velocity = static_cast<int16_t>(fEventVelocity[i]);
        holdEvent(event, true);
    }
    fEventCount = fEventRead;
    if (!fHolding)
        fHoldFrom = sampleClock() + fRenderDone;
    fHolding = true;
    fHoldTicket = ticket;
}

void CVyr7391v::settleHold()
{
    // The loader stores its programme before it counts its request done.
    const uint32_t done = fNavDone.load(std::memory_order_acquire);
    if (fProgrammeHanded.load(std::memory_order_acquire) && !applyHandedProgramme())
        return;
    if (fHolding && static_cast<int32_t>(done - fHoldTicket) >= 0)
    {
        // What waited is delivered as much later as the hold lasted.
        fHolding = false;
        if (fMidiDelay == 0)
            fDelaySince = sampleClock() + fRenderDone;
        fMidiDelay += sampleClock() + fRenderDone - fHoldFrom;
    }
}

void CVyr7391v::deliverHeld(const HeldEvent& event, VstInt32 frame)
{
    // The note it starts or releases (-1: all notes), to keep the delay
    // while notes that sound late are down.
    int64_t note = event.note, velocity = event.velocity;
    if (event.raw)
    {
        const int type = static_cast<unsigned char>(event.data[0]) & 0xF0;
        const int d1 = event.data[1] & 0x7F;
        note = type == 0x80 || type == 0x90 ? d1 : (type == 0xB0 && d1 >= 123 ? -1 : kNoNote);
        velocity = type == 0x90 ? event.data[2] & 0x7F : 0;
    }
    if (note == -1)
    {
        fLateNotesDown[0] = fLateNotesDown[1] = 0;
    }
    else if (note >= 0)
    {
        const uint64_t bit = uint64_t(1) << (note & 63);
        if (velocity != 0 && fMidiDelay > 0)
            fLateNotesDown[(note >> 6) & 1] |= bit;
        else if (velocity == 0)
            fLateNotesDown[(note >> 6) & 1] &= ~bit;
    }
    if (event.raw)
        handleMidiEvent(event.data, frame);
    else
        queueEvent(event.note, event.velocity, frame);
}

void CVyr7391v::releaseHeldEvents(VstInt32 done, bool all)
{
    const int64_t now = sampleClock() + done;
    while (!fHolding && fHeldCount > 0 && (all || fHeld[fHeldFirst].time + fMidiDelay <= now))
    {
        const HeldEvent event = fHeld[fHeldFirst];
        fHeldFirst = (fHeldFirst + 1) % kHeldSlots;
        --fHeldCount;
        deliverHeld(event, done);
    }
    if (!fHolding && fHeldCount == 0)
        queueReleases(fHeldReleases, fHeldAllOff, done);
    // The delay ends once nothing waits and no note delivered late is down,
    // or at the latest once it has lasted kLateSeconds (the events still
    // waiting are then due at once, in order): a stream that never leaves
    // every key up gets back on time.
    if (!fHolding && fMidiDelay > 0)
    {
        const bool settled = fHeldCount == 0 && fLateNotesDown[0] == 0 && fLateNotesDown[1] == 0;
        const auto longest = static_cast<int64_t>(kLateSeconds * static_cast<double>(getSampleRate()));
        if (settled || now - fDelaySince >= longest)
        {
            fMidiDelay = 0;
            fLateNotesDown[0] = fLateNotesDown[1] = 0;
        }
    }
    fHeldNow.store(fHeldCount, std::memory_order_relaxed);
}

void CVyr7391v::flushHeldWhileIdle()
{
    // A host that stopped processing with MIDI held still gets its
    // selections and controllers; the notes wait in the queue for its next
    // call. A selection left to the loader again holds the rest.
    if (fHeldNow.load(std::memory_order_relaxed) == 0 || processing())
        return;
    const EngineEntry entry(*this, true);
    if (processing())
        return;
    fFlushingHeld = true;
    settleHold();
    releaseHeldEvents(0, true);
    fFlushingHeld = false;
}

bool CVyr7391v::selectsPresets(const VstEvents& events) const
{
    for (VstInt32 i = 0; i < events.numEvents; ++i)
    {
        const VstEvent* event = events.events[i];
        if (event == nullptr || event->type != kVstMidiType)
            continue;
        const char* data = reinterpret_cast<const VstMidiEvent*>(event)->midiData;
        const int type = static_cast<unsigned char>(data[0]) & 0xF0;
        const int d1 = data[1] & 0x7F;
        if (type == 0xC0 || (type == 0xB0 && (d1 == 0 || d1 == 32)))
            return true;
    }
    return false;
}

bool CVyr7391v::acceptsChannel(int status) const
{
    const int64_t filter = fChannelFilter.load(std::memory_order_relaxed);
    return filter <= 0 || (status & 0x0F) == filter - 1;
}

void CVyr7391v::keepRelease(const char* data, uint64_t (&notes)[2], bool& allOff)
{
    const int status = static_cast<unsigned char>(data[0]);
    const int d1 = data[1] & 0x7F;
    const int d2 = data[2] & 0x7F;
    if (!acceptsChannel(status))
        return;
    const int type = status & 0xF0;
    if (type == 0x80 || (type == 0x90 && d2 == 0))
        markRelease(notes, allOff, d1);
    else if (type == 0xB0 && d1 >= 123)
        markRelease(notes, allOff, -1);
}

void CVyr7391v::queueReleases(uint64_t (&notes)[2], bool& allOff, int64_t frame)
{
    if (allOff)
    {
        allOff = false;
        queueEvent(-1, 0, frame);
    }
    for (int word = 0; word < 2; ++word)
    {
        while (notes[word] != 0)
        {
            const int bit = __builtin_ctzll(notes[word]);
            notes[word] &= notes[word] - 1;
            queueEvent(word * 64 + bit, 0, frame);
        }
    }
}

void CVyr7391v::applyDeferredEvents()
{
    const int count = fDeferredCount;
    fDeferredCount = 0;
    for (int i = 0; i < count; ++i)
        admitEvent(fDeferred[i].data, fDeferred[i].frame);
    // The releases that found the list full came after all of it.
    if (fHolding || fHeldCount > 0 || fMidiDelay > 0)
    {
        for (int word = 0; word < 2; ++word)
            fHeldReleases[word] |= fDeferredReleases[word];
        fHeldAllOff = fHeldAllOff || fDeferredAllOff;
        fDeferredReleases[0] = fDeferredReleases[1] = 0;
        fDeferredAllOff = false;
        return;
    }
    queueReleases(fDeferredReleases, fDeferredAllOff, 0);
}

// ---- audio

void CVyr7391v::sendTempoParameters()
{
    VstTimeInfo* time = getTimeInfo(kTempoRequest);
    if (time == nullptr || (time->flags & kVstTempoValid) == 0 || time->tempo == fHostTempo || std::isnan(time->tempo))
        return;
    fHostTempo = std::min(350.0, std::max(1.0, time->tempo));
    fEditorNotify = false;
    for (int index : {138, 141, 165, 142, 143, 144, 145, 146})
        setParameter(index, getParameter(index));
    fEditorNotify = true;
}

void CVyr7391v::process(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    render<true>(inputs, outputs, sampleFrames);
}

void CVyr7391v::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    render<false>(inputs, outputs, sampleFrames);
}

template<bool Add> void CVyr7391v::render(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    markAudioThread();
    fLastAudioCallNs.store(nowNs(), std::memory_order_relaxed);
    const VstInt32 frames = std::max<VstInt32>(0, sampleFrames);
    // The host's time moves on by this call, whatever it renders.
    struct Advance
    {
        std::atomic<int64_t>& clock;
        VstInt32 frames;
        ~Advance() { clock.store(clock.load(std::memory_order_relaxed) + frames, std::memory_order_relaxed); }
    } const advance{fSampleClock, frames};
    auto silence = [&] {
        fSilencedCalls.store(fSilencedCalls.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        if (Add || outputs == nullptr)
            return;
        for (VstInt32 c = 0; c < kNumOutputs; ++c)
            if (outputs[c] != nullptr)
                std::fill(outputs[c], outputs[c] + frames, 0.0f);
    };

    const bool resetFirst = fInProcess;
    fInProcess = true;

    // The sound map's process lock is read first: while it is held the call
    // touches nothing of the engine (no reset, no pending changes), and the
    // call stays unfinished so that the next one resets the engine.
    if (lockCount.load(std::memory_order_acquire) != 0)
    {
        silence();
        return;
    }

    EngineEntry entry(*this);
    if (!entry.entered() || fSampleRateChange)
    {
        // Silence, and the queued events wait for the next call. A rate
        // change leaves the call unfinished, so the next call resets the
        // engine; another thread that merely holds the engine for a moment
        // kept it waiting without interrupting it, so no reset is owed for
        // this call (an earlier call may still owe one).
        silence();
        if (!fSampleRateChange)
            fInProcess = resetFirst;
        return;
    }
    if (resetFirst)
        fEngine.PanicReStart();
    if (outputs == nullptr || outputs[0] == nullptr || outputs[1] == nullptr)
    {
        // Nowhere to render: the queued notes wait for the next call.
        fInProcess = false;
        return;
    }
    if (!fEngineReady)
    {
        silence();
        fEventCount = 0;
        fInProcess = false;
        return;
    }
    settleHold();
    applyDeferredEvents();
    sendTempoParameters();

    fEventRead = 0;
    if (inputs != nullptr && inputs[0] != nullptr)
        fEngine.EntreeEchantillons(inputs[0], frames);

    // The engine's note ring may refuse a note event; the rest of the queue
    // then waits for the next sub-block, and whatever is left at the end of
    // the call moves to the front for the next call.
    VstInt32 done = 0;
    for (;;)
    {
        // Offsets beyond the buffer are delivered at its end; held events
        // that are due join the queue first.
        const bool last = done >= frames;
        fRenderDone = done;
        if (!last)
            releaseHeldEvents(done);
        bool refused = false;
        while (fEventRead < fEventCount && (fEventFrame[fEventRead] <= done || last))
        {
            if (!sendNoteToEngine(fEventNote[fEventRead], fEventVelocity[fEventRead]))
            {
                refused = true;
                break;
            }
            ++fEventRead;
        }
        if (last && !refused && fEventRead == fEventCount)
            deliverOverflow();
        if (done >= frames)
            break;
        // Ask the engine only for what it already holds, or for a new block
        // when it holds none: every sub-block boundary is then an engine
        // block boundary, so a note acts from the same engine block however
        // the host cuts its buffers.
        long count = frames - done;
        const long held = fEngine.TestFifoSortie();
        if (held > 0 && count > held)
            count = held;
        if (held == 0)
        {
            // The controller maps' smoothing takes one step per engine block,
            // just before it is rendered: a mapped controller's glide takes
            // the same time whatever the host's buffer size.
            try
            {
                fControlManager.client.processMapping(this);
            }
            catch (...)
            {}
        }
        long more = 0;
        if (Add)
            fEngine.SortieEchantillonsAdd(outputs[0] + done, outputs[1] + done, &count, &more);
        else
            fEngine.SortieEchantillons(outputs[0] + done, outputs[1] + done, &count, &more);
        if (count <= 0)
            break;
        done += static_cast<VstInt32>(count);
    }
    if (!Add && done < frames)
    {
        std::fill(outputs[0] + done, outputs[0] + frames, 0.0f);
        std::fill(outputs[1] + done, outputs[1] + frames, 0.0f);
    }

    // Events with offsets beyond this buffer, or refused by a full ring, are
    // kept for the next call at its start.
    int64_t kept = 0;
    for (int64_t i = fEventRead; i < fEventCount; ++i, ++kept)
    {
        fEventNote[kept] = fEventNote[i];
        fEventVelocity[kept] = fEventVelocity[i];
        fEventFrame[kept] = 0;
    }
    fEventCount = kept;
    fEventRead = 0;
    fRenderDone = 0;
    fInProcess = false;
}

template void CVyr7391v::render<true>(float**, float**, VstInt32);
template void CVyr7391v::render<false>(float**, float**, VstInt32);
