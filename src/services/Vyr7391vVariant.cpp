/*
 * Picks the build's variant at compile time from VYR7391V_EFX: the effect clears the synth flag
 * and takes its own id and name.
 */
#include "Vyr7391vVariant.h"

#ifndef VYR7391V_EFX
#error "VYR7391V_EFX must be defined to 0 (instrument) or 1 (effect)"
#endif

const Vyr7391vVariant& vyr7391vVariant()
{
#if VYR7391V_EFX
    static const Vyr7391vVariant variant{false, vstFourCC('V', 'Y', 'E', '2'), "VYR 7391 V2 Efx"};
#else
    static const Vyr7391vVariant variant{true, vstFourCC('V', 'Y', 'R', '2'), "VYR 7391 V2"};
#endif
    return variant;
}
