// Stand-in for preset navigation and the old MIDI controller file until they
// are built. Loading a preset resets the current programme to the default
// sound and re-applies every parameter, which is the least the start-up and
// a MIDI program change need: the engine then follows the record. Reading
// the preset file itself, and the one-time import of the old controller
// file, come with their own code.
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

void CVyr7391v::ReadModularControlMidi()
{
}
