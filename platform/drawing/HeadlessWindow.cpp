/*
 * Scripted input for the headless window. Each mouse call records the pointer and hands the event
 * straight to the frame, and keys and typed text become pairs of down and up. present only counts
 * pictures and keeps the last dirty rectangle, which isShown and the tests read.
 */
#include "HeadlessWindow.h"

#include "Frame.h"

HeadlessWindow::HeadlessWindow(CFrame& frame, int, int)
    : frame_(frame)
    , pointer_(-1, -1)
{}

void HeadlessWindow::present(const juce::Image&, const CRect& dirty)
{
    ++presents_;
    lastDirty_ = dirty;
}

void HeadlessWindow::setSize(int, int) {}

void HeadlessWindow::mouseDown(int x, int y, long buttons)
{
    pointer_ = CPoint(x, y);
    CPoint where(x, y);
    frame_.onMouseDown(where, buttons);
}

void HeadlessWindow::mouseUp(int x, int y, long buttons)
{
    pointer_ = CPoint(x, y);
    CPoint where(x, y);
    frame_.onMouseUp(where, buttons);
}

void HeadlessWindow::mouseMove(int x, int y, long buttons)
{
    pointer_ = CPoint(x, y);
    CPoint where(x, y);
    frame_.onMouseMoved(where, buttons);
}

void HeadlessWindow::click(int x, int y, long buttons)
{
    mouseDown(x, y, buttons);
    mouseUp(x, y, buttons);
}

void HeadlessWindow::wheel(int x, int y, float distance, long buttons)
{
    pointer_ = CPoint(x, y);
    frame_.onWheel(CPoint(x, y), distance, buttons);
}

bool HeadlessWindow::keyDown(VstKeyCode key)
{
    return frame_.onKeyDown(key) != -1;
}

bool HeadlessWindow::keyUp(VstKeyCode key)
{
    return frame_.onKeyUp(key) != -1;
}

bool HeadlessWindow::pressKey(unsigned char virt, unsigned char modifier)
{
    // A virtual key carries no character: the character is 0 and virt is set.
    VstKeyCode key{0, virt, modifier};
    const bool used = keyDown(key);
    keyUp(key);
    // Only the answer to the down tells whether the frame used the key.
    return used;
}

void HeadlessWindow::typeText(const std::string& text)
{
    // One key per UTF-8 character, carrying its code point.
    for (std::size_t at = 0; at < text.size();)
    {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The lead byte gives the count of continuation bytes that follow it.
        const int more = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : 0;
        // Masking keeps the payload bits of the lead byte. For the bytes e2 82 ac, more is 2 and c
        // starts as 0xe2 & 0x0f = 0x02, then becomes 0x82 and finally 0x20ac.
        VstInt32 c = more == 0 ? lead : lead & (0x3f >> more);
        // A sequence cut short by the string's end stops early; at still skips the full count,
        // which ends the loop.
        for (int i = 1; i <= more && at + i < text.size(); ++i)
            c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3f);
        at += static_cast<std::size_t>(more) + 1;
        VstKeyCode key{c, 0, 0};
        keyDown(key);
        keyUp(key);
    }
}

void HeadlessWindow::requestClipboardText()
{
    frame_.clipboardText(clipboard_);
}

bool HeadlessWindow::chooseMenu(const std::vector<long>& path)
{
    return frame_.chooseMenuPath(path);
}

void HeadlessWindow::mouseExit()
{
    pointer_ = CPoint(-1, -1);
    frame_.onMouseExited();
}

void HeadlessWindow::hide()
{
    frame_.cancelFocus();
}
