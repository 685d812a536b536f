// Window tests: the GUI framework's windows need the window manager's atoms,
// which appear once the manager of tools/with-display.sh runs.
#pragma once

namespace soundmaptest {
/// Waits (up to five seconds) until the window manager has announced itself.
void waitForWindowManager();
}  // namespace soundmaptest
