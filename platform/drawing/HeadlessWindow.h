// The headless platform window: the picture stays in memory (and goes to a
// PNG file on demand); input is scripted and reaches the frame at once, as the
// window system would deliver it.
#pragma once

#include "PlatformWindow.h"
#include "VstAbi.h"

#include <string>
#include <vector>

class HeadlessWindow : public PlatformWindow
{
public:
    HeadlessWindow(CFrame& frame, int width, int height);

    void present(const juce::Image& image, const CRect& dirty) override;
    void pumpEvents() override {}
    void setSize(int width, int height) override;
    CPoint mouseLocation() const override { return pointer_; }
    void setCursorVisible(bool visible) override { cursorVisible_ = visible; }
    bool isHeadless() const override { return true; }
    CPoint screenPosition() const override { return position_; }
    bool isShown() const override { return presents_ > 0; }
    void takeKeyboard(bool take) override { keyboard_ = take; }
    bool hasKeyboard() const override { return keyboard_; }
    /// Answers at once with the text setClipboardText left.
    void requestClipboardText() override;
    void setClipboardText(const std::string& text) { clipboard_ = text; }

    // ---- scripted input (window coordinates; buttons: CButton bits)
    void mouseDown(int x, int y, long buttons = kLButton);
    void mouseUp(int x, int y, long buttons = kLButton);
    /// Moves the pointer; with buttons held the move is a drag.
    void mouseMove(int x, int y, long buttons = 0);
    /// Press, release at the same point.
    void click(int x, int y, long buttons = kLButton);
    void wheel(int x, int y, float distance, long buttons = 0);
    bool keyDown(VstKeyCode key);
    bool keyUp(VstKeyCode key);
    /// Key down and up of a virtual key (VstVirtualKey).
    bool pressKey(unsigned char virt, unsigned char modifier = 0);
    /// Types each character of text (UTF-8), one key per character.
    void typeText(const std::string& text);
    /// Chooses an entry of the open menu (index per menu level).
    bool chooseMenu(const std::vector<long>& path);
    void mouseExit();
    /// The host hides or closes the window: the frame hears of it as from
    /// the window system (CFrame::cancelFocus).
    void hide();
    /// Moves the window on the (imagined) screen.
    void moveTo(int x, int y) { position_ = CPoint(x, y); }

    /// How often the frame presented a picture; the last dirty rectangle.
    int presentCount() const { return presents_; }
    CRect lastDirty() const { return lastDirty_; }
    bool cursorVisible() const { return cursorVisible_; }

private:
    CFrame& frame_;
    CPoint pointer_;
    CPoint position_;
    int presents_ = 0;
    CRect lastDirty_;
    bool cursorVisible_ = true;
    bool keyboard_ = false;
    std::string clipboard_;
};
