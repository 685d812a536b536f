// Opens a plug-in's editor in a top-level X11 window of the command-line
// host, drives it with editor idle calls for a while, and closes it.
// Needs a display (tools/with-display.sh gives one). X errors caused by the
// plug-in are reported and survived instead of ending the process.
//
// Threads: the caller's thread plays the host's GUI thread.
#pragma once

#include "EditorScript.h"
#include "PluginHost.h"

#include <string>

namespace vsthost {
struct EditorRun
{
    bool hasEditor = false;  // the effect declares an editor
    bool opened = false;     // effEditOpen answered true
    int width = 0, height = 0;
    long idleCalls = 0;
    int xErrors = 0;
    bool closedByWindowManager = false;  // the user closed the window
    std::string error;                   // no display, ...
};

/// Opens the editor for `seconds`, idling it every 20 ms, then closes it.
/// With a script (not owned), its commands run between idle calls and the
/// editor closes as soon as the script has ended, at the latest after
/// `seconds`. Once the window is on the screen and the editor has been
/// idled in it, "editor: shown WINDOW" (the window's id) is printed, so a
/// test knows when it can click. Closing the window through the window
/// manager (WM_DELETE_WINDOW) closes the editor early. A script that closed
/// the editor or the plug-in ("close editor", "close plugin") keeps running
/// with the window left empty; nothing is idled or closed twice.
EditorRun runEditor(HostedPlugin& plugin, double seconds, EditorScript* script = nullptr);
}  // namespace vsthost
