// Start and stop of the GUI framework for the plug-in module: the message
// thread and the default look-and-feel; the shared tooltip window and the
// desktop come later, when a window needs them (JuceDesktop.h).
//
// Threads: called by the plug-in's first-instance and last-instance work,
// under its start-up lock, on a host thread (never the message thread).
#pragma once

#include "JuceDesktop.h"

namespace juce {
class LookAndFeel;
}  // namespace juce

/// Starts the framework's message thread and makes the sound map's
/// look-and-feel the one the desktop gets as its default. Opens no display connection and starts no
/// process: loading the plug-in where there is no display (a render server,
/// a plug-in scanner) stays quiet.
void juceInit();
/// Deletes the tooltip window and, when the desktop was needed, every
/// remaining top-level window; resets the default look-and-feel and shuts
/// the framework down.
void juceTerminate();

extern juce::LookAndFeel* shinyLook;
