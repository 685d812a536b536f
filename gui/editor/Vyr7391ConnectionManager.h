// The editor's cable connection manager: the toolkit's, built on the
// editor's interface and GUI interface. It adds nothing.
#pragma once

#include "CableConnectionManager.h"

class Vyr7391ConnectionManager : public CableConnectionManager
{
public:
    Vyr7391ConnectionManager(InstrumentInterface* ii, GuiInterface* gi)
        : CableConnectionManager(ii, gi)
    {}
};
