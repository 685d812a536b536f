// What differs between the instrument and the effect build of the plug-in.
// Vyr7391vVariant.cpp is compiled once per build with VYR7391V_EFX set to
// 0 (instrument) or 1 (effect); everything else is shared.
#pragma once

#include "VstAbi.h"

struct Vyr7391vVariant
{
    bool synth;         // declares the synthesizer flag
    VstInt32 uniqueId;  // VYR2 or VYE2
    const char* effectName;
};

/// The build this module was linked with. Any thread.
const Vyr7391vVariant& vyr7391vVariant();
