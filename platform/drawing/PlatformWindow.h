// The window a frame draws into: one interface, two back ends.
// - Headless: the window is an image; input is scripted by the caller and
//   delivered at once; the picture can be written to a PNG file.
// - X11: a child window inside the host's parent window; input arrives from
//   the X server and is delivered when the frame pumps it (its idle).
#pragma once

#include "DrawingTypes.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>

class CFrame;

class PlatformWindow
{
public:
    virtual ~PlatformWindow() = default;
    /// Shows the frame's picture; dirty is the part that changed.
    virtual void present(const juce::Image& image, const CRect& dirty) = 0;
    /// Delivers pending input to the frame.
    virtual void pumpEvents() = 0;
    virtual void setSize(int width, int height) = 0;
    /// The pointer's position in window coordinates.
    virtual CPoint mouseLocation() const = 0;
    virtual void setCursorVisible(bool visible) {}
    virtual bool isHeadless() const = 0;
    /// The window's top-left corner on the screen.
    virtual CPoint screenPosition() const { return CPoint(); }
    /// Whether the window has been on the screen with a picture since it was
    /// last shown (mapped and exposed, then presented).
    virtual bool isShown() const = 0;
    /// Takes the keyboard (the window system's input focus) when a text
    /// starts being edited or a menu opens, and gives it back to the window
    /// that had it when that ends, unless a click into the window took the
    /// keyboard too (X11: a click into the window holds it until the next
    /// click outside the window). A window the user clicks outside of tells
    /// its frame CFrame::clickedOutside (a click on the window manager's
    /// frame of the host's window: CFrame::keyboardLost); one that loses the
    /// keyboard to another window tells it CFrame::keyboardLost; one that
    /// is hidden or closed tells it CFrame::cancelFocus.
    virtual void takeKeyboard(bool take) {}
    virtual bool hasKeyboard() const { return false; }
    /// Asks for the clipboard's text, which reaches the frame later
    /// (CFrame::clipboardText), or never when there is none.
    virtual void requestClipboardText() {}
    /// The window system took the window away (the host destroyed its
    /// parent): nothing is drawn any more.
    virtual bool isGone() const { return false; }
};

namespace drawing {
/// Makes the window of a frame: X11 inside parent when parent is given, a
/// display can be reached and headless mode is not forced; headless otherwise.
std::unique_ptr<PlatformWindow> createPlatformWindow(CFrame& frame, void* parent, int width, int height);
/// Forces headless windows (also set by VYR_DRAWING_HEADLESS=1).
void setForceHeadless(bool on);
bool forceHeadless();
}  // namespace drawing
