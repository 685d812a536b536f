// The plug-in module's entry: the VST factory (createEffectInstance, which
// the module's VSTPluginMain calls) and the GUI side it hands every new
// plug-in object: the instrument editor and the sound map's look-and-feel
// as the default of the process's GUI framework windows. The only code
// that knows both the plug-in core and the editor.
//
// Threads: whichever thread the host creates plug-ins on.
#pragma once

struct PluginGui;

/// The editor and default look-and-feel factories of this module. Tests
/// that want a plug-in object with its editor pass it to the constructor.
const PluginGui& vyr7391vGui();
