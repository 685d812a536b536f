// The window system's events that its client library has already taken off
// the connection, handed out from the program's own timer; and the window's
// always-on-top state, changed without replacing the window.
#pragma once

namespace Tembrix {
namespace Updater {
/// Hands every event the X library holds but has not delivered to the GUI
/// framework's event handler, as if the connection had become readable.
/// Does nothing when there is none or no display. Message thread.
void DispatchHeldWindowEvents();
/// Asks the window manager to let the shown native window `nativeWindow`
/// (the framework's window handle) stop staying on top of other windows,
/// keeping the window itself. Does nothing without a display. Message thread.
void StopStayingOnTop(void* nativeWindow);
}  // namespace Updater
}  // namespace Tembrix
