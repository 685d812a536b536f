// The pictures of the browser's bar and zoom buttons, drawn by code once per
// process and served by name ("arrowprevious_png", "snap1on_png", ...). Each
// button has a normal and a pressed ("...down_png") picture; a snapshot's
// load button its "...on_png" picture.
//
// Threads: message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/// The picture of that name; an empty image for an unknown name.
juce::Image BrowserPicture(const juce::String& name);
