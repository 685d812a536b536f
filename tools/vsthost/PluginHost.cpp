/*
 * Loads a VST 2 plug-in module with dlopen, calls its entry point with hostCallback, and wraps the
 * returned AEffect in HostedPlugin for dispatching, parameter access, chunks and the start and
 * stop sequence. Each plug-in gets its own HostState. Its address is stored in the effect's resvd1
 * so hostCallback can find it; during the entry call itself a thread-local pointer is used
 * instead. The callback answers queries from HostState and records automation, edits and call
 * counts under HostState's lock for later inspection. Free helpers turn four-character codes and
 * effect flags into text and back.
 */
#include "PluginHost.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace vsthost {
namespace {
using EntryProc = AEffect* (*)(audioMasterCallback);

// The host state of a plug-in that is being created: its entry point calls
// back before the host knows its AEffect.
thread_local HostState* tLoadingHost = nullptr;

// resvd1 is set only after the entry point returns. Before that, callbacks made from inside the
// entry point on the loading thread find the host through tLoadingHost; otherwise the result is
// nullptr.
HostState* hostOf(AEffect* effect)
{
    if (effect != nullptr && effect->resvd1 != 0)
        return reinterpret_cast<HostState*>(effect->resvd1);
    return tLoadingHost;
}

// Writes at most room - 1 characters and always terminates them, so room must be at least 1; a
// null ptr writes nothing.
void copyText(void* ptr, const std::string& text, size_t room)
{
    if (ptr == nullptr)
        return;
    auto* out = static_cast<char*>(ptr);
    const size_t n = std::min(text.size(), room - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

// Atomic so the hook can be swapped while a plug-in calls back from another thread.
std::atomic<CallbackHook> gCallbackHook{nullptr};

VstIntPtr hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // The hook sees every opcode, even those from an effect with no host state.
    if (const CallbackHook hook = gCallbackHook.load())
        hook(opcode);
    HostState* host = hostOf(effect);
    if (opcode == audioMasterVersion)
        return host != nullptr ? host->versionAnswer : 2400;
    // Every other opcode needs the host state and answers 0 without it.
    if (host == nullptr)
        return 0;
    switch (opcode)
    {
    case audioMasterAutomate:
    {
        std::lock_guard<std::mutex> g(host->lock);
        host->automations.push_back({index, opt});
        return 1;
    }
    case audioMasterCurrentId:
        return 0;
    case audioMasterIdle:
        return 1;
    case audioMasterWantMidi:
    {
        std::lock_guard<std::mutex> g(host->lock);
        ++host->wantMidiCalls;
        return 1;
    }
    case audioMasterGetTime:
    {
        // The answer is a pointer into host->timeInfo, which outlives the call; each call rebuilds
        // it from scratch.
        VstTimeInfo& t = host->timeInfo;
        t = VstTimeInfo{};
        t.samplePos = host->samplePos;
        t.sampleRate = host->sampleRate;
        t.tempo = host->tempo;
        // Seconds times beats per second: samplePos 96000 at 48000 Hz and tempo 120 gives 2 s × 2
        // = 4.0 quarter notes.
        t.ppqPos = host->samplePos / host->sampleRate * host->tempo / 60.0;
        // Truncation to whole bars of four beats, as 4/4 is fixed: ppqPos 5.5 gives a bar start of
        // 4.0, ppqPos 3.9 gives 0.
        t.barStartPos = static_cast<double>(static_cast<long long>(t.ppqPos / 4.0)) * 4.0;
        t.timeSigNumerator = 4;
        t.timeSigDenominator = 4;
        t.flags = kVstTempoValid | kVstPpqPosValid | kVstBarsValid | kVstTimeSigValid
            | (host->transportPlaying ? kVstTransportPlaying : 0);
        {
            std::lock_guard<std::mutex> g(host->lock);
            ++host->timeInfoCalls;
        }
        return reinterpret_cast<VstIntPtr>(&t);
    }
    case audioMasterProcessEvents:
        return 1;  // events sent by the plug-in are accepted and dropped
    case audioMasterIOChanged:
    {
        std::lock_guard<std::mutex> g(host->lock);
        ++host->ioChangedCalls;
        return 1;
    }
    case audioMasterSizeWindow:
        return 0;  // no windows here
    case audioMasterGetSampleRate:
        return static_cast<VstIntPtr>(host->sampleRate);
    case audioMasterGetBlockSize:
        return host->blockSize;
    case audioMasterGetInputLatency:
    case audioMasterGetOutputLatency:
        return 0;
    case audioMasterGetCurrentProcessLevel:
        // A fixed processLevel wins; kLevelFollowsCalls answers realtime only while inProcess is
        // set.
        if (host->processLevel != HostState::kLevelFollowsCalls)
            return host->processLevel;
        return host->inProcess ? kVstProcessLevelRealtime : kVstProcessLevelUser;
    case audioMasterGetAutomationState:
        return 1;  // off
    case audioMasterGetVendorString:
        copyText(ptr, host->vendor, kVstMaxVendorStrLen);
        return 1;
    case audioMasterGetProductString:
        copyText(ptr, host->product, kVstMaxProductStrLen);
        return 1;
    case audioMasterGetVendorVersion:
        return host->vendorVersion;
    case audioMasterCanDo:
    {
        if (ptr == nullptr)
            return 0;
        // Only these exact strings are answered yes; a null ptr gets no.
        static const char* const supported[] = {"sendVstEvents",    "sendVstMidiEvent",    "sendVstTimeInfo",
                                                "receiveVstEvents", "receiveVstMidiEvent", "supplyIdle"};
        for (const char* s : supported)
            if (std::strcmp(static_cast<const char*>(ptr), s) == 0)
                return 1;
        return 0;
    }
    case audioMasterGetLanguage:
        return 1;  // English
    case audioMasterUpdateDisplay:
    {
        std::lock_guard<std::mutex> g(host->lock);
        ++host->updateDisplayCalls;
        return 1;
    }
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
    {
        std::lock_guard<std::mutex> g(host->lock);
        (opcode == audioMasterBeginEdit ? host->beginEdits : host->endEdits).push_back(index);
        return 1;
    }
    default:
        return 0;
    }
}
}  // namespace

void setCallbackHook(CallbackHook hook)
{
    // nullptr removes the hook, as hostCallback skips a null one.
    gCallbackHook.store(hook);
}

std::unique_ptr<HostedPlugin> HostedPlugin::load(const std::string& path, std::string& error, VstIntPtr versionAnswer)
{
    std::unique_ptr<HostedPlugin> p(new HostedPlugin);
    p->host_ = std::make_unique<HostState>();
    // Stored before the entry point runs, since the plug-in may ask for the version from inside
    // it.
    p->host_->versionAnswer = versionAnswer;
    // RTLD_NOW resolves every symbol now, so a module with undefined symbols fails in dlopen
    // rather than later; RTLD_LOCAL keeps its symbols from modules loaded afterwards.
    int flags = RTLD_NOW | RTLD_LOCAL;
#ifdef VYR_SANITIZED
    // Instrumented builds keep modules mapped: a module's process-wide objects
    // are then still reachable at exit, and leak reports can name its code.
    flags |= RTLD_NODELETE;
#endif
    p->module_ = dlopen(path.c_str(), flags);
    if (p->module_ == nullptr)
    {
        const char* e = dlerror();
        error = std::string("cannot load module: ") + (e != nullptr ? e : "?");
        return nullptr;
    }
    // VSTPluginMain first, then main; entry_ records which name was used.
    auto entry = reinterpret_cast<EntryProc>(dlsym(p->module_, "VSTPluginMain"));
    p->entry_ = "VSTPluginMain";
    if (entry == nullptr)
    {
        entry = reinterpret_cast<EntryProc>(dlsym(p->module_, "main"));
        p->entry_ = "main";
    }
    if (entry == nullptr)
    {
        error = "no entry point (VSTPluginMain or main)";
        return nullptr;
    }
    // Set only around the entry call and cleared right after, so later callbacks must find the
    // host through resvd1.
    tLoadingHost = p->host_.get();
    AEffect* effect = entry(hostCallback);
    tLoadingHost = nullptr;
    if (effect == nullptr)
    {
        error = "the plug-in declined to load";
        return nullptr;
    }
    // On each early return p is destroyed, and its destructor unloads the module except in
    // sanitized builds.
    if (effect->magic != kEffectMagic)
    {
        error = "bad magic number";
        return nullptr;
    }
    // From here hostOf finds this plug-in's HostState through the effect itself.
    effect->resvd1 = reinterpret_cast<VstIntPtr>(p->host_.get());
    p->effect_ = effect;
    return p;
}

HostedPlugin::~HostedPlugin()
{
    close();
    // Sanitizer builds keep the module mapped so that leak reports can name
    // the plug-in's own code.
#ifndef VYR_SANITIZED
    if (module_ != nullptr)
        dlclose(module_);
#endif
}

void HostedPlugin::close()
{
    // A second close returns at once; a started plug-in is stopped before effClose.
    if (effect_ == nullptr)
        return;
    if (started_)
        stop();
    effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.0f);
    effect_ = nullptr;
}

VstIntPtr HostedPlugin::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string HostedPlugin::text(VstInt32 opcode, VstInt32 index)
{
    // Generous room: plug-ins often write more than the nominal lengths.
    char buffer[512] = {};
    dispatch(opcode, index, 0, buffer, 0.0f);
    // The forced terminator bounds a string that fills the whole buffer.
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

void HostedPlugin::start(double sampleRate, VstInt32 maxBlockSize)
{
    // Calling start again restarts: the plug-in is stopped, then given the new rate and block size
    // and started again.
    if (started_)
        stop();
    // Stored first so audioMasterGetSampleRate and audioMasterGetBlockSize answer the new values
    // during the calls below.
    host_->sampleRate = sampleRate;
    host_->blockSize = maxBlockSize;
    // effOpen is sent only once per instance, however often start runs.
    if (!opened_)
        dispatch(effOpen);
    opened_ = true;
    // The sample rate travels in opt as a float, the block size in value.
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    dispatch(effSetBlockSize, 0, maxBlockSize);
    dispatch(effSetProcessPrecision, 0, 0);
    // Mains on (value 1) comes before effStartProcess; stop undoes the two in reverse order.
    dispatch(effMainsChanged, 0, 1);
    dispatch(effStartProcess);
    started_ = true;
}

void HostedPlugin::stop()
{
    if (!started_)
        return;
    dispatch(effStopProcess);
    dispatch(effMainsChanged, 0, 0);
    started_ = false;
}

void HostedPlugin::setParameter(VstInt32 index, float value)
{
    effect_->setParameter(effect_, index, value);
}

float HostedPlugin::getParameter(VstInt32 index)
{
    return effect_->getParameter(effect_, index);
}

std::vector<uint8_t> HostedPlugin::getChunk()
{
    void* data = nullptr;
    // The plug-in keeps its data, and the bytes are copied into the vector; a zero or negative
    // size or a null pointer gives an empty vector.
    const VstIntPtr size = dispatch(effGetChunk, 0, 0, &data);
    if (size <= 0 || data == nullptr)
        return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

VstIntPtr HostedPlugin::setChunk(std::vector<uint8_t> data)
{
    // Taken by value so the buffer handed to the plug-in lives for the whole call; its size goes
    // in value.
    return dispatch(effSetChunk, 0, static_cast<VstIntPtr>(data.size()), data.data());
}

VstIntPtr HostedPlugin::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return dispatch(effVendorSpecific, index, value, ptr, opt);
}

std::string fourCCText(VstInt32 id)
{
    // Most significant byte first: vstFourCC('A','B','C','D') reads back as "ABCD". One
    // unprintable byte, as in id 5 (bytes 0, 0, 0, 5), gives the decimal "5" instead.
    const auto u = static_cast<uint32_t>(id);
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const auto c = static_cast<unsigned char>((u >> shift) & 0xFF);
        if (!std::isprint(c))
            return std::to_string(id);
        s += static_cast<char>(c);
    }
    return s;
}

bool parseFourCC(const std::string& text, VstInt32& out)
{
    // Four characters not starting with a digit or '-' are a code; "1234" is read as the number
    // 1234 instead.
    if (text.size() == 4 && !std::isdigit(static_cast<unsigned char>(text[0])) && text[0] != '-')
    {
        out = vstFourCC(text[0], text[1], text[2], text[3]);
        return true;
    }
    char* end = nullptr;
    // Base 0 takes decimal, 0x hex and leading-zero octal; the whole string must be used, and an
    // empty one is refused.
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (text.empty() || end == nullptr || *end != 0)
        return false;
    out = static_cast<VstInt32>(v);
    return true;
}

std::string flagNames(VstInt32 flags)
{
    static const struct
    {
        VstInt32 bit;
        const char* name;
    } names[] = {
        {effFlagsHasEditor, "editor"}, {effFlagsHasClip, "clip"},           {effFlagsHasVu, "vu"},
        {effFlagsCanMono, "mono"},     {effFlagsCanReplacing, "replacing"}, {effFlagsProgramChunks, "chunks"},
        {effFlagsIsSynth, "synth"},    {effFlagsNoSoundInStop, "notail"},   {effFlagsCanDoubleReplacing, "double"}};
    std::string s;
    // Names are joined by single spaces in the table's order; flags with none of these bits give
    // an empty string.
    for (const auto& n : names)
        if ((flags & n.bit) != 0)
            s += (s.empty() ? "" : " ") + std::string(n.name);
    return s;
}
}  // namespace vsthost
