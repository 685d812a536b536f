// The about box the keyboard panel shows: product title, version, build and
// source revision, in an information box among the editor's dialogs.
#pragma once

#include <functional>
#include <string>

class ADialogs;

namespace editor {

/// "VYR 7391 V2", followed by " EFX" in the effect build.
std::string aboutBoxTitle(bool effectBuild);
/// Version, build number, word size, source revision, build date and time.
std::string aboutBoxMessage(bool effectBuild);
/// Shows the box through the editor's dialogs (one box at a time, taken
/// down with the editor); onClosed runs when the user closed it, on the
/// thread that delivers the dialogs' answers.
void showAboutBox(ADialogs& dialogs, bool effectBuild, std::function<void()> onClosed = {});

}  // namespace editor
