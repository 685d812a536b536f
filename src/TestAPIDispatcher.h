// The maker's interface for automated tests, reached through the
// vendor-specific call 'TemX': a test may read and set named test
// parameters, invoke named functions, and walk, load and name every preset
// by its identifier (SoundMapSupportImpl::encodeID).
//
// Threads: whatever thread the host makes its vendor-specific call on; the
// preset operations take the plug-in's tree lock themselves.
#pragma once

#include "VstAbi.h"

#include <string>

class TestAPIDispatcher
{
public:
    virtual ~TestAPIDispatcher() = default;

    /// Selectors of vendorSpecificTestAPI.
    enum Selector : int
    {
        kGetTestParameter = 10,
        kSetTestParameter = 11,
        kGetNextPresetID = 12,
        kLoadPreset = 13,
        kGetPresetName = 14,
        kInvokeFunction = 15,
    };
    /// Bytes the host's buffer holds for a preset name, terminator included.
    static constexpr int kNameBufferSize = 32;

    virtual bool isTestAPISupported() { return true; }
    virtual float getTestParameter(const char* name) { return 0.0f; }
    virtual bool setTestParameter(const char* name, float value) { return true; }
    virtual float invokeFunction(const char* name, float value) { return 0.0f; }
    virtual int getNextPresetID(int id) const = 0;
    virtual void loadPreset(int id) = 0;
    virtual std::string getPresetName(int id) = 0;

    /// Carries out one selector: `value` is the preset identifier (12..14)
    /// or holds a float in its low 32 bits (11, 15); `ptr` is a name (10,
    /// 11, 15) or the host's 32-byte buffer for the preset name (14), which
    /// is always terminated. 0 for a selector without an operation.
    VstIntPtr vendorSpecificTestAPI(int selector, VstIntPtr value, void* ptr);
};
