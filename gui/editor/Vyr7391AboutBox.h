// The about box the keyboard panel shows: product title, version, build and
// source revision, in a modal information box of the GUI framework.
#pragma once

#include <string>

namespace editor {

/// "VYR 7391 V2", followed by " EFX" in the effect build.
std::string aboutBoxTitle(bool effectBuild);
/// Version, build number, word size, source revision, build date and time.
std::string aboutBoxMessage(bool effectBuild);
/// Shows the box on the GUI framework's message thread, if one runs, and
/// calls onClosed there when the user closes it.
void showAboutBox(bool effectBuild, void (*onClosed)());

}  // namespace editor
