// The toolbar's modified mark follows the GUI interface's relays: an echo of
// a sound parameter marks the preset as modified, a load or save clears it.
#pragma once

#if __has_include("Vyr7391GuiInterface.h")
// The editor's hub declares it.
#include "Vyr7391GuiInterface.h"
#else
/// Shows and hides the toolbar's modified mark.
class Vyr7391PresetModifListener
{
public:
    virtual ~Vyr7391PresetModifListener() = default;
    virtual void presetModified() = 0;
    virtual void presetClean() = 0;
};
#endif
