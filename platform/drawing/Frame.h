// The window frame: the top container of an editor window. It owns the
// window's back buffer and its platform window (headless or X11), routes the
// window's input to its views, shows option menus and tooltips over them and,
// at each idle, redraws the views that asked for it and presents the picture.
//
// Threads: everything runs on the one thread that runs the toolkit (the
// host's GUI thread, which calls the editor's idle).
#pragma once

#include "Menu.h"
#include "PlatformWindow.h"
#include "View.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AEffGUIEditor;
class CTooltipSupport;

class CFrame : public CViewContainer
{
public:
    /// A frame of size's width and height inside systemWindow (the host's
    /// window; null for a headless frame).
    CFrame(const CRect& size, void* systemWindow, AEffGUIEditor* editor = nullptr);
    ~CFrame() override;

    AEffGUIEditor* getEditor() const { return editor_; }
    PlatformWindow* getPlatformWindow() const { return window_.get(); }
    bool isHeadless() const { return window_ == nullptr || window_->isHeadless(); }

    // ---- drawing
    /// Pumps the window's input, runs tooltips, redraws what asked for it and
    /// presents the picture.
    void idle();
    /// Redraws every view at the next idle.
    void invalidAll() { fullRedraw_ = true; }
    /// Redraws now what asked for it and presents (the idle's drawing part).
    /// Nothing once the window system took the window away.
    void redraw();
    bool setSize(int width, int height);
    const juce::Image& getBackBuffer() const { return backBuffer_; }
    /// Writes the picture (as last drawn) to a PNG file; false on failure.
    bool writePng(const std::string& path) const;

    // ---- input from the platform window (window coordinates)
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;
    long onKeyDown(VstKeyCode& key) override;
    long onKeyUp(VstKeyCode& key) override;
    void onMouseExited();
    /// The pointer's position in window coordinates.
    bool getCurrentLocation(CPoint& where) const;
    /// The window's top-left corner on the screen; false without a window.
    bool getScreenPosition(CPoint& where) const;
    void setCursorVisible(bool visible);

    // ---- focus: the view that receives keys first (a text being edited);
    // a key it does not use goes to no other view.
    /// While a view has the focus or a menu is open the window holds the
    /// keyboard (see PlatformWindow::takeKeyboard).
    void setFocusView(CView* view);
    CView* getFocusView() const { return focus_; }
    /// The window system gave the keyboard to another window (or the user
    /// clicked the window manager's frame of the host's window): the menus
    /// close. A text being edited stays so (the user may come back to it;
    /// closing the window drops it).
    void keyboardLost();
    /// The user clicked outside the window (another window, the host's own
    /// widgets): the menus close and the focus view loses the focus, as
    /// after a click elsewhere in the window.
    void clickedOutside();
    /// The window is closing or hidden: the focus view's edit ends as a
    /// cancel would (CView::cancelFocus) and the menus close.
    void cancelFocus();
    /// Asks for the clipboard's text for view, which gets it (onPaste) if it
    /// still has the focus when the text arrives.
    void requestPaste(CView* view);
    /// The platform window's answer to requestPaste.
    void clipboardText(const std::string& text);

    // ---- option menus shown over the frame
    void openMenu(COptionMenu* menu, const CPoint& where);
    void closeMenus();
    bool isMenuOpen() const { return !menus_.empty(); }
    /// The menus open now, outermost first.
    std::vector<COptionMenu*> openMenus() const;
    /// Chooses an entry as a user would: path gives the entry index in the
    /// open menu, then in each sub-menu. False when the path leads nowhere
    /// selectable (the menu then stays open).
    bool chooseMenuPath(const std::vector<long>& path);
    /// Rectangle of entry index in open menu level (frame coordinates).
    CRect menuEntryRect(int level, long index) const;

    // ---- tooltips
    void setTooltipSupport(CTooltipSupport* support) { tooltips_ = support; }
    CTooltipSupport* getTooltipSupport() const { return tooltips_; }

    /// A view leaves the tree: drop every pointer to it.
    void viewRemoved(CView* view);

private:
    struct MenuLevel
    {
        COptionMenu* menu;
        CRect rect;
        int columns;
        int rows;
        int columnWidth;
        long highlighted;
    };
    MenuLevel layoutMenu(COptionMenu* menu, CPoint at) const;
    void drawMenus(CDrawContext* ctx);
    bool menuMouseDown(const CPoint& where);
    void menuMouseMoved(const CPoint& where);
    bool menuKey(const VstKeyCode& key);
    long menuEntryAt(const MenuLevel& level, const CPoint& where) const;
    void openSubmenu(std::size_t level, long index);
    void chooseEntry(std::size_t level, long index);

    /// A key as its press and its release both name it.
    struct KeyName
    {
        unsigned char virt;
        VstInt32 character;
        bool operator==(const KeyName& o) const { return virt == o.virt && character == o.character; }
    };
    static KeyName nameOf(const VstKeyCode& key);
    /// Tells the window whether the frame wants the keyboard now.
    void updateKeyboard();

    AEffGUIEditor* editor_;
    juce::Image backBuffer_;  ///< from the image pool (ImagePool.h)
    std::unique_ptr<CDrawContext> context_;
    bool drawnOnce_ = false;
    std::unique_ptr<PlatformWindow> window_;
    bool fullRedraw_ = true;
    bool overlaysChanged_ = false;
    CView* focus_ = nullptr;
    CView* pasteTarget_ = nullptr;
    /// Keys whose press a view used and whose release has not come yet: the
    /// release is used as well, so that no host sees half of a key.
    std::vector<KeyName> keysUsed_;
    std::vector<MenuLevel> menus_;
    COptionMenu* menuRoot_ = nullptr;
    CTooltipSupport* tooltips_ = nullptr;
};

/// Shows the tooltip attribute of the view under the pointer after the
/// pointer rested over it for the delay.
class CTooltipSupport
{
public:
    explicit CTooltipSupport(CFrame* frame, int delayMs = 1000);
    ~CTooltipSupport();
    CTooltipSupport(const CTooltipSupport&) = delete;
    CTooltipSupport& operator=(const CTooltipSupport&) = delete;

    void onMouseMoved(const CPoint& where);
    void onMouseDown();
    void idle();
    void draw(CDrawContext* ctx);
    bool isShowing() const { return showing_; }
    const std::string& text() const { return text_; }
    /// The area the tooltip covers (frame coordinates).
    CRect rect() const { return rect_; }
    void viewRemoved(CView* view);

private:
    CFrame* frame_;
    int delay_;
    CView* view_ = nullptr;
    CPoint where_;
    std::int64_t since_ = 0;
    bool showing_ = false;
    std::string text_;
    CRect rect_;
};
