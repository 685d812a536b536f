// The command-line host's side of the VST 2.x interface: loads a plug-in
// module through its entry point (VSTPluginMain, or main for older modules),
// answers the host callbacks plug-ins use, and wraps the dispatcher.
//
// Threads: a HostedPlugin is driven from one thread at a time (the caller's);
// the callback may be entered from any thread of the plug-in and only reads
// host settings or appends to the host's record under a lock.
#pragma once

#include "VstAbi.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vsthost {
/// What the host answers and what it saw. One per loaded plug-in.
struct HostState
{
    // Settings answered to the plug-in.
    VstIntPtr versionAnswer = 2400;  // audioMasterVersion; 0 plays a host that is too old
    double sampleRate = 44100.0;
    VstInt32 blockSize = 512;
    double tempo = 120.0;
    bool transportPlaying = true;
    /// The process level answered (kVstProcessLevel...); kLevelFollowsCalls:
    /// real time during an audio call, user otherwise.
    static constexpr VstInt32 kLevelFollowsCalls = -1;
    VstInt32 processLevel = kLevelFollowsCalls;
    std::string vendor = "vyr7391v";
    std::string product = "vsthost";
    VstInt32 vendorVersion = 1;

    // Transport: advanced by the renderer.
    double samplePos = 0.0;
    bool inProcess = false;

    // What the plug-in asked for (under the lock).
    struct Automation
    {
        VstInt32 index;
        float value;
    };
    std::mutex lock;
    std::vector<Automation> automations;
    std::vector<VstInt32> beginEdits;
    std::vector<VstInt32> endEdits;
    int timeInfoCalls = 0;
    int updateDisplayCalls = 0;
    int wantMidiCalls = 0;
    int ioChangedCalls = 0;
    VstTimeInfo timeInfo{};
};

/// A loaded plug-in instance with its module.
class HostedPlugin
{
public:
    /// Loads the module, calls its entry point with this host's callback and
    /// checks the magic. On failure answers null and sets error.
    static std::unique_ptr<HostedPlugin> load(const std::string& path, std::string& error,
                                              VstIntPtr versionAnswer = 2400);
    /// Closes the effect (effClose) when still open, then unloads the module.
    ~HostedPlugin();
    HostedPlugin(const HostedPlugin&) = delete;
    HostedPlugin& operator=(const HostedPlugin&) = delete;

    /// The effect; null once closed.
    AEffect* effect() const { return effect_; }
    /// Stops it and deletes the instance (effClose) now, as a host does when
    /// it removes the plug-in, whatever is open; the module stays loaded.
    /// Nothing else may be called on this object afterwards.
    void close();
    bool isOpen() const { return effect_ != nullptr; }
    HostState& host() { return *host_; }
    /// Which entry point was used: "VSTPluginMain" or "main".
    const std::string& entryName() const { return entry_; }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);
    /// A text answered by a string opcode (name, vendor, product, parameter texts).
    std::string text(VstInt32 opcode, VstInt32 index = 0);

    /// effOpen (first time only), rate, block size, mains on, start process.
    void start(double sampleRate, VstInt32 maxBlockSize);
    /// stop process, mains off.
    void stop();

    void setParameter(VstInt32 index, float value);
    float getParameter(VstInt32 index);

    /// The plug-in's chunk (effGetChunk, bank chunk); empty when it has none.
    std::vector<uint8_t> getChunk();
    /// effSetChunk; answers the plug-in's result.
    VstIntPtr setChunk(std::vector<uint8_t> data);

    /// effVendorSpecific.
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt);

private:
    HostedPlugin() = default;

    void* module_ = nullptr;
    AEffect* effect_ = nullptr;
    std::unique_ptr<HostState> host_;
    std::string entry_;
    bool opened_ = false;
    bool started_ = false;
};

/// Called first in every host callback with its opcode, on the plug-in's
/// thread (tests play a host that is busy there); null for none.
using CallbackHook = void (*)(VstInt32 opcode);
void setCallbackHook(CallbackHook hook);

/// Four printable characters of an identifier, else its decimal value.
std::string fourCCText(VstInt32 id);
/// Parses "TemX" (four characters) or a number.
bool parseFourCC(const std::string& text, VstInt32& out);
/// The names of the flags set in AEffect::flags, separated by spaces.
std::string flagNames(VstInt32 flags);
}  // namespace vsthost
