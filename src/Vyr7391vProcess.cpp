// Audio and MIDI: the engine start, sample-rate changes, MIDI events through
// the MIDI hand-off (MidiHandOff) to the engine or to parameters, and the
// audio loop that interleaves notes, controller smoothing and 44-sample
// engine blocks.
#include "MailboxCodes.h"
#include "ParameterTable.h"
#include "PluginWork.h"
#include "PresetMemory.h"
#include "Vyr7391v.h"
#include "EditorNotifications.h"

#include <algorithm>
#include <chrono>
#include <juce_core/juce_core.h>
#include <thread>
#include <cmath>
#include <cstring>

namespace {
constexpr float kOneOver127 = 1.0f / 127.0f;
/// The mod wheel's controller number.
constexpr int kModWheelController = 1;
/// The parameters of one controller the hand-off looks at; a controller
/// that drives more keeps its place among the held MIDI.
constexpr int kMostMappedParameters = 8;
// What the time information is asked for.
constexpr VstInt32 kTempoRequest = kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying;

/// The loader's tries for the engine gate while the host does not process.
constexpr auto kIdleEntryPause = std::chrono::milliseconds(1);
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
            markRelease(fKeyReleases, fKeyAllOff, note);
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
    fProgramChangePending = false;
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
    // Setup work a host expects: the presets its MIDI may select are read
    // into memory before the first buffer (MidiHandOff.h, rule 3).
    PresetMemory::instance().waitUntilReady(MidiHandOff::kSetupWaitNs);
}

void CVyr7391v::suspend()
{
    fHandOff.switchedOff();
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
    // A release that finds the engine's ring full waits for the end of the
    // next audio call.
    if (!sendNoteToEngine(note, velocity) && velocity == 0)
        markRelease(fKeyReleases, fKeyAllOff, note);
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

void CVyr7391v::selectItem(int index, int count, long item, bool always)
{
    if (count <= 0)
        return;
    const float target = static_cast<float>(item) / static_cast<float>(count);
    if (!always && getParameter(index) == target)
        return;
    const float position = item >= count ? static_cast<float>(count - 1) / static_cast<float>(count) : target;
    setParameter(index, position < 0.0f ? 0.0f : position);
    if (fEditor != nullptr)
        fEditor->programChanged();
}

bool CVyr7391v::deliverKeyReleases()
{
    if (fKeyAllOff)
    {
        if (!sendNoteToEngine(-1, 0))
            return false;
        fKeyAllOff = false;
    }
    for (int word = 0; word < 2; ++word)
    {
        while (fKeyReleases[word] != 0)
        {
            const int bit = __builtin_ctzll(fKeyReleases[word]);
            if (!sendNoteToEngine(word * 64 + bit, 0))
                return false;
            fKeyReleases[word] &= fKeyReleases[word] - 1;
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

// ---- MIDI through the hand-off

void CVyr7391v::handOffMessage(const unsigned char (&message)[3])
{
    const int status = message[0];
    const int d1 = message[1] & 0x7F;
    const int d2 = message[2] & 0x7F;
    switch (status & 0xF0)
    {
    case 0xA0:
        fMailbox.note = d1;
        fMailbox.aftertouch = static_cast<float>(d2) * kOneOver127;
        sendParametrage(vyr::kMailboxAftertouch);
        break;
    case 0xB0:
        if (fControlManager.nrpn.handleNRPNCtrlMessage(d1, d2))
            break;
        if (d1 == kModWheelController)
            setParameter(vyr::kParamModWheel, static_cast<float>(d2) * kOneOver127);
        ProgrammationControler(d1, d2);
        break;
    case 0xC0:
        // Program change: a preset of the current sub-bank. A count of 0
        // selects nothing.
        if (fPresetCount <= 0)
            break;
        // After a bank or sub-bank select it loads whatever its number: the
        // select takes effect at the next program change.
        fProgramNumber = d1;
        fProgramChangePending = true;
        selectItem(vyr::kParamSelectPreset, fPresetCount, d1, fSelectedLevels.load() != 0);
        break;
    case 0xD0:
        fMailbox.note = -1;
        fMailbox.aftertouch = static_cast<float>(d1) * kOneOver127;
        sendParametrage(vyr::kMailboxAftertouch);
        break;
    case 0xE0:
        setParameter(vyr::kParamPitchBend, static_cast<float>(d2 * 128 + d1) / 16384.0f);
        break;
    default:
        break;
    }
}

bool CVyr7391v::handOffNote(int note, int velocity)
{
    return sendNoteToEngine(note, velocity);
}

int CVyr7391v::handOffTargets(const unsigned char (&message)[3])
{
    if ((message[0] & 0xF0) == 0xE0)
        return MidiHandOff::kBendTarget;
    // A controller: the wheel's own number sets the wheel; the map may route
    // it to the bend or wheel parameters too. While MIDI learn is on, a
    // controller may change the map; a switch the map drives may change
    // what other values do (the voices): such a controller keeps its place.
    ControlMapClient& client = fControlManager.client;
    if (client.isLearning())
        return -1;
    int parameters[kMostMappedParameters];
    const int count =
        client.drivenParameters(ControlMapInterface::kTypeCC, message[1], parameters, kMostMappedParameters);
    if (count < 0)
        return -1;
    int targets = message[1] == kModWheelController ? MidiHandOff::kWheelTarget : 0;
    for (int i = 0; i < count; ++i)
    {
        if (parameters[i] >= vyr::kFirstSwitchParameter)
            return -1;
        if (parameters[i] == vyr::kParamPitchBend)
            targets |= MidiHandOff::kBendTarget;
        else if (parameters[i] == vyr::kParamModWheel)
            targets |= MidiHandOff::kWheelTarget;
    }
    return targets;
}

VstInt32 CVyr7391v::processEvents(VstEvents* events)
{
    markAudioThread();
    hostCalled();
    fHandOff.beginCall();
    if (events == nullptr)
        return 1;
    {
        // Holding the engine, a held value may give its place to a later one
        // of its kind; another thread that holds the engine leaves the MIDI
        // waiting for the next entry.
        const EngineEntry entry(*this);
        bool roomLeft = true;
        for (VstInt32 i = 0; i < events->numEvents; ++i)
        {
            const VstEvent* event = events->events[i];
            if (event == nullptr || event->type != kVstMidiType)
                continue;
            const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
            const int status = static_cast<unsigned char>(midi->midiData[0]);
            // System messages do nothing.
            if (status < 0x80 || status >= 0xF0 || !acceptsChannel(status))
                continue;
            if (roomLeft && fHandOff.full())
            {
                // What is due acts now and makes room; once that frees nothing
                // (notes wait for the render, or a hold), the rest overflows.
                if (entry.entered())
                    fHandOff.actNow();
                roomLeft = !fHandOff.full();
            }
            fHandOff.admit(midi->midiData, midi->deltaFrames, entry.entered());
            fMidiActivity.store(true, std::memory_order_relaxed);
        }
        if (entry.entered())
            fHandOff.actNow();
    }
    // A host rendering offline waits for the selections left to the loader,
    // holding nothing.
    while (fHandOff.waitForLoader())
    {
        const EngineEntry entry(*this);
        if (!entry.entered())
            break;
        fHandOff.actNow();
    }
    return 1;
}

bool CVyr7391v::acceptsChannel(int status) const
{
    const int64_t filter = fChannelFilter.load(std::memory_order_relaxed);
    return filter <= 0 || (status & 0x0F) == filter - 1;
}

// ---- the loader's side

bool CVyr7391v::applyHanded(ParamProgramme& programme)
{
    if (!applyLoadedProgramme(programme, true))
        return false;
    // Names of an earlier load from memory are out of date; the loader
    // takes over this one's.
    fAppliedPreset.store(0, std::memory_order_relaxed);
    return true;
}

bool CVyr7391v::enterEngineWhileIdle()
{
    // Only tried, so that a host that processes again is never kept waiting
    // by the loader.
    while (!fGate.tryEnter())
    {
        if (processing())
            return false;
        std::this_thread::sleep_for(kIdleEntryPause);
    }
    if (processing())
    {
        fGate.leave();
        return false;
    }
    if (fGate.depth() == 1)
        applyPendingParameters();
    return true;
}

void CVyr7391v::handOffLog(const char* text)
{
    juce::Logger::writeToLog(juce::String::fromUTF8(text));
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
    const vyr::PluginWork work;
    markAudioThread();
    hostCalled();
    fHandOff.beginCall();
    const VstInt32 frames = std::max<VstInt32>(0, sampleFrames);
    // The host's time moves on by this call, whatever it renders.
    struct CallEnd
    {
        MidiHandOff& handOff;
        VstInt32 frames;
        bool rendered = false;
        ~CallEnd() { handOff.endCall(frames, rendered); }
    } end{fHandOff, frames};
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

    // A host rendering offline waits for the selections its MIDI waits for,
    // holding nothing.
    while (fHandOff.waitForLoader())
    {
        const EngineEntry waited(*this);
        if (!waited.entered())
            break;
        fHandOff.actNow();
    }
    EngineEntry entry(*this);
    if (!entry.entered() || fSampleRateChange)
    {
        // Silence; the waiting MIDI waits for the next call. A rate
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
        // Nowhere to render: the waiting notes wait for the next call.
        fInProcess = false;
        return;
    }
    if (!fEngineReady)
    {
        silence();
        fInProcess = false;
        return;
    }
    fHandOff.actNow();
    sendTempoParameters();

    if (inputs != nullptr && inputs[0] != nullptr)
        fEngine.EntreeEchantillons(inputs[0], frames);

    // The engine's note ring may refuse a note; the rest then waits for the
    // next sub-block, and what is left at the end of the call for the next
    // call.
    VstInt32 done = 0;
    for (;;)
    {
        // What is due at this boundary acts (offsets beyond the buffer at
        // its end).
        const bool last = done >= frames;
        if (fHandOff.deliver(done, last) && last)
            deliverKeyReleases();
        if (last)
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
    end.rendered = true;
    fInProcess = false;
}

template void CVyr7391v::render<true>(float**, float**, VstInt32);
template void CVyr7391v::render<false>(float**, float**, VstInt32);
