// Start and stop of the GUI framework for the plug-in module: the message
// thread, the shared tooltip window and the default look-and-feel.
//
// Threads: called by the plug-in's first-instance and last-instance work,
// under its start-up lock, on a host thread (never the message thread).
#pragma once

namespace juce
{
class LookAndFeel;
class TooltipWindow;
} // namespace juce

/// Starts the framework's message thread, creates the tooltip window (300 ms
/// delay) and installs the sound map's look-and-feel as the default.
void juceInit();
/// Deletes the tooltip window and every remaining top-level window, resets
/// the default look-and-feel and shuts the framework down.
void juceTerminate();

extern juce::TooltipWindow* sTooltipWindow;
extern juce::LookAndFeel* shinyLook;
