// Stand-in for preset navigation until it is built. Loading a preset resets
// the current programme to the default sound and re-applies every
// parameter, which is the least the start-up and a MIDI program change
// need: the engine then follows the record. Reading the preset file itself
// comes with its own code.
#include "Vyr7391v.h"

long CVyr7391v::ReadModularParameter(long bank, long subBank, long preset)
{
    EngineEntry entry(*this);
    if (!entry.entered())
        return 1;
    fCurrentBank = static_cast<int>(bank);
    fCurrentSubBank = static_cast<int>(subBank);
    fCurrentPreset = static_cast<int>(preset);
    SynthetiseurDefaut();
    reapplyProgramme();
    return 0;
}
