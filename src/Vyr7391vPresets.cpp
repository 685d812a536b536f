// The plug-in's counts from the shared preset tree.
#include "PresetTree.h"
#include "Vyr7391v.h"

int CVyr7391v::GetNbrBanque(int bank)
{
    return ptree != nullptr ? ptree->GetNbrBanque(bank) : 0;
}

int CVyr7391v::GetNbrInstrument(int bank, int subBank)
{
    return ptree != nullptr ? ptree->GetNbrInstrument(bank, subBank) : 0;
}
