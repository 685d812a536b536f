// The framework's desktop inside the plug-in module, made only when a window
// first needs it: creating the desktop connects to the display (and, on this
// platform, starts a settings query process), which a plug-in loaded by a
// render server or a scanner must never do.
//
// Threads: any thread; the work runs on the framework's message thread.
#pragma once

namespace juce {
class LookAndFeel;
class TooltipWindow;
}  // namespace juce

/// The look-and-feel the desktop gets as its default when it is made (null:
/// the framework's own). Message thread.
void juceSetDesktopLook(juce::LookAndFeel* look);

/// Called before a window, menu or dialog of the framework first shows:
/// makes the desktop with its default look-and-feel and the shared tooltip
/// window (300 ms delay). Later calls do nothing; without a message thread nothing
/// happens.
void juceDesktopNeeded();

/// Message thread, at shut-down: deletes the tooltip window and, when the
/// desktop was made, resets its default look-and-feel; true when the
/// desktop had been needed since the last call (its windows must then be
/// taken down too).
bool juceReleaseDesktop();

extern juce::TooltipWindow* sTooltipWindow;
