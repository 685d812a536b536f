#include "PluginEntry.h"

#include "CMapLookAndFeel.h"
#include "PluginGui.h"
#include "Vyr7391v.h"
#include "Vyr7391vEditor.h"

namespace {
PluginGui::Editor createEditor(AudioEffect* effect, VstInstInterface* plugin)
{
    auto* editor = new Vyr7391vEditor(effect, plugin);
    return {editor, editor};
}

juce::LookAndFeel* createDefaultLook()
{
    return new CMapLookAndFeel();
}
}  // namespace

const PluginGui& vyr7391vGui()
{
    static const PluginGui gui{createEditor, createDefaultLook};
    return gui;
}

AudioEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    // A host that does not answer the version query (or passes no callback)
    // gets no plug-in.
    if (audioMaster == nullptr || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    auto* plugin = new CVyr7391v(audioMaster, &vyr7391vGui());
    plugin->startWork();  // the object is whole: its threads may call into it
    return plugin;
}
