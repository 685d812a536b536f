// Start and stop of the GUI framework for the plug-in module: the message
// thread and the default look-and-feel (the plug-in's GUI side makes it); the
// shared tooltip window and the desktop come later, when a window needs them
// (JuceDesktop.h).
//
// Threads: called by the plug-in's first-instance and last-instance work,
// under its start-up lock, on a host thread (never the message thread).
#pragma once

#include "JuceDesktop.h"

namespace juce {
class LookAndFeel;
}  // namespace juce

/// Starts the framework's message thread and has it make (on the message
/// thread) the look-and-feel the desktop gets as its default: the one
/// makeDefaultLook makes, else the framework's own with the embedded faces.
/// The framework resolves the fonts of every window through the default
/// look-and-feel, so one that gives every font the embedded faces
/// (fonts::WithEmbeddedFaces, as makeDefaultLook's must) keeps every window
/// from listing the fonts of the machine. Opens no display connection and starts
/// no process: loading the plug-in where there is no display (a render
/// server, a plug-in scanner) stays quiet.
void juceInit(juce::LookAndFeel* (*makeDefaultLook)());
/// Deletes the tooltip window and, when the desktop was needed, the windows
/// the framework owns (menus, boxes it deletes when dismissed) and takes any
/// other window still on the desktop off the screen without deleting it
/// (its owner must have taken it down before); resets the default
/// look-and-feel, deletes the one juceInit made and shuts the framework
/// down.
void juceTerminate();

/// The default look-and-feel juceInit made, or null.
extern juce::LookAndFeel* shinyLook;
