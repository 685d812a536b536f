// The window system's events that its client library has already taken off
// the connection: handed out from the program's own timer.
#pragma once

namespace Tembrix {
namespace Updater {
/// Hands every event the X library holds but has not delivered to the GUI
/// framework's event handler, as if the connection had become readable.
/// Does nothing when there is none or no display. Message thread.
void DispatchHeldWindowEvents();
}  // namespace Updater
}  // namespace Tembrix
