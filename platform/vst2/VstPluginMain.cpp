// Entry points of a plug-in shared object. Compiled into each plug-in module
// (not into a library), so that the linker's version script can export them
// as the module's only symbols. Hosts look up "VSTPluginMain"; older Linux
// hosts look up "main".
//
// Threads: whichever thread the host loads plug-ins on.
#include "AudioEffect.h"

#define VYR_VST_EXPORT __attribute__((visibility("default")))

extern "C" VYR_VST_EXPORT AEffect* VSTPluginMain(audioMasterCallback audioMaster)
{
    AudioEffect* effect = createEffectInstance(audioMaster);
    return effect != nullptr ? effect->getAeffect() : nullptr;
}

// The old entry point is a C function named "main"; it is defined under
// another C++ name with an assembler label, so it is not taken for the
// program's main function.
extern "C" VYR_VST_EXPORT AEffect* vyrLegacyVstMain(audioMasterCallback audioMaster) __asm__("main");

extern "C" AEffect* vyrLegacyVstMain(audioMasterCallback audioMaster)
{
    return VSTPluginMain(audioMaster);
}
