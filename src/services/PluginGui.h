// The GUI side of the plug-in as the plug-in module hands it to the core:
// the core links no GUI code, and makes its editor and the GUI framework's
// default look-and-feel only through these two factories. A core without
// them (null) has no editor and leaves the framework's own look (with the
// embedded faces, juceInit).
//
// Threads: createEditor runs in the plug-in's constructor (the host's
// thread); createDefaultLook on the framework's message thread, once for
// the first instance of the process.
#pragma once

class AEffEditor;
class AudioEffect;
class EditorNotifications;
class VstInstInterface;

namespace juce {
class LookAndFeel;
}  // namespace juce

struct PluginGui
{
    /// One editor object seen from its two sides: the VST editor base the
    /// plug-in's VST base owns and deletes, and the notifications.
    struct Editor
    {
        AEffEditor* editor = nullptr;
        EditorNotifications* notifications = nullptr;
    };

    /// The editor of a new instance: `effect` is the plug-in as the VST
    /// layer sees it, `plugin` the same object as the editor may call it.
    Editor (*createEditor)(AudioEffect* effect, VstInstInterface* plugin) = nullptr;
    /// The default look-and-feel of every GUI framework window of the
    /// process, giving every font the embedded faces
    /// (fonts::WithEmbeddedFaces); the plug-in deletes it with the last
    /// instance.
    juce::LookAndFeel* (*createDefaultLook)() = nullptr;
};
