// The component tree drawn inside one frame: light components with integer
// bounds relative to their container, panels that route mouse, key, wheel and
// idle events to their children, repaint only what went stale, and show one
// popup window over the root panel at a time.
//
// Threads: the toolkit's thread only. Components never draw when they
// change: they clear their up-to-date flag (repaint) and the frame paints
// them after the next idle.
#pragma once

#include "DrawContext.h"
#include "ToolkitHelpers.h"
#include "View.h"
#include "VstAbi.h"

#include <vector>

class AContainer;
class AFrame;
class APanel;
class AWindow;
class AKnob;
class ASlider;
class ASwitch;
class AButton;
class AKickButton;
class ALamp;
class ADisplay;
class AChoice;
class AChoiceListener;
class GuiInterface;
class InstrumentInterface;

class AComponent
{
public:
    AComponent() = default;
    virtual ~AComponent();
    AComponent(const AComponent&) = delete;
    AComponent& operator=(const AComponent&) = delete;

    virtual void setBounds(int x, int y, int width, int height);
    virtual void setLocation(int x, int y);
    /// Point in container coordinates inside [x, x + width) x [y, y + height).
    virtual bool contains(int x, int y);
    virtual AFrame* getFrame();
    /// Position in the root panel (withFrame false) or in the editor window.
    virtual int getAbsolutePosX(bool withFrame);
    virtual int getAbsolutePosY(bool withFrame);
    virtual void paint(CDrawContext* ctx, int x, int y) = 0;
    virtual void paint(CDrawContext* ctx, int x, int y, CRect& clip);
    virtual void update(CDrawContext* ctx, int x, int y, CRect& dirty);
    virtual bool isUpToDate();
    virtual void idle() {}
    virtual void focusGained();
    virtual void focusLost();
    virtual bool mouseMoved(int x, int y) { return false; }
    virtual bool mouseDragged(int x, int y) { return false; }
    virtual bool mousePressed(int x, int y, int buttons) { return false; }
    virtual bool mouseReleased(int x, int y) { return false; }
    virtual bool mouseExited() { return false; }
    virtual bool onWheel(int x, int y, float delta) { return false; }
    virtual bool onKeyDown(VstKeyCode& key) { return false; }
    virtual bool onKeyUp(VstKeyCode& key) { return false; }
    virtual AComponent* getComponentAt(int x, int y) { return this; }
    virtual void currentPositionChanged(int x, int y) {}
    virtual void setEnabled(bool enabled);
    virtual long controlModifierClicked(CDrawContext* ctx, CControl* control, long buttons) { return 0; }
    virtual bool isVisible() { return visible; }
    virtual void setVisible(bool v);

    void setComponentType(int type) { componentType = type; }
    int getComponentType() const { return componentType; }
    void setContainer(AContainer* c) { container = c; }
    AContainer* getContainer() const { return container; }
    /// The panel that holds this component (every container is a panel's).
    APanel* getParentPanel() const;
    /// Asks for a repaint at the next update.
    void repaint() { upToDate = false; }
    void setUpToDate(bool v) { upToDate = v; }
    bool hasFocus() const { return focused; }
    void setUserId(int id) { userId = id; }
    int getUserId() const { return userId; }
    bool isEnabled() const { return enabled; }
    int getX() const { return x; }
    int getY() const { return y; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    /// The component's rectangle in its container's coordinates.
    CRect getRect() const { return CRect(x, y, x + width, y + height); }

protected:
    int x = 0, y = 0, width = 0, height = 0;
    int userId = 0;
    int componentType = 0;
    AContainer* container = nullptr;
    bool upToDate = false;
    bool enabled = true;
    bool visible = true;
    bool focused = false;
};

/// A component a MIDI controller can be learnt for.
class AAssignableComponent : public AComponent
{
public:
    explicit AAssignableComponent(bool learnable)
        : learnable(learnable)
    {}
    bool isLearnable() const { return learnable; }
    bool isPressHandled() const { return pressHandled; }
    void setPressHandled(bool v) { pressHandled = v; }

protected:
    bool learnable;
    bool pressHandled = false;
};

/// An ordered list of child components (not owned).
class AContainer
{
public:
    AContainer() = default;
    virtual ~AContainer();
    AContainer(const AContainer&) = delete;
    AContainer& operator=(const AContainer&) = delete;

    virtual void addComponent(AComponent* c);
    virtual void removeComponent(AComponent* c);
    virtual void repaintComponent(AComponent* c) = 0;

    bool containsComponent(AComponent* c) const;
    void removeAllComponents();
    void removeDeleteAllComponents();
    /// The last added child whose contains(x, y) is true (visibility ignored).
    AComponent* getSubComponentAt(int x, int y);
    const std::vector<AComponent*>& getComponents() const { return components; }
    /// The panel this container belongs to.
    virtual APanel* asPanel() { return nullptr; }

protected:
    std::vector<AComponent*> components;
    bool changed = false;
};

class APanel : public AComponent, public AContainer
{
public:
    APanel(InstrumentInterface* ii, GuiInterface* gi);
    ~APanel() override;

    // ---- AComponent overrides
    bool isUpToDate() override;
    void update(CDrawContext* ctx, int x, int y, CRect& dirty) override;
    void paint(CDrawContext* ctx, int x, int y) override;
    void paint(CDrawContext* ctx, int x, int y, CRect& clip) override;
    void idle() override;
    void focusLost() override;
    bool mouseMoved(int x, int y) override;
    bool mouseDragged(int x, int y) override;
    bool mousePressed(int x, int y, int buttons) override;
    bool mouseReleased(int x, int y) override;
    bool mouseExited() override;
    bool onWheel(int x, int y, float delta) override;
    bool onKeyDown(VstKeyCode& key) override;
    bool onKeyUp(VstKeyCode& key) override;
    AComponent* getComponentAt(int x, int y) override;
    void currentPositionChanged(int x, int y) override;
    void setVisible(bool v) override;
    AFrame* getFrame() override;
    int getAbsolutePosX(bool withFrame) override;
    int getAbsolutePosY(bool withFrame) override;

    // ---- panel operations
    void removeComponent(AComponent* c) override;
    virtual void paintBack(CDrawContext* ctx, CRect& rect, const CPoint& offset, unsigned char alpha);
    virtual void paintForeground(CDrawContext* ctx, CRect& rect, const CPoint& offset, unsigned char alpha) {}
    virtual void paintWindow(CDrawContext* ctx, int x, int y, CRect& dirty);
    virtual void setFrame(AFrame* frame) { frame_ = frame; }
    void repaintComponent(AComponent* c) override;
    virtual bool showWindow(AWindow* w);
    virtual void hideWindow(AWindow* w);
    virtual AWindow* getWindow();
    virtual void setAutoScroll(bool on);
    APanel* asPanel() override { return this; }

    // ---- widget factories: styles by index from the hub; the widget is
    // placed, added, and owned by whoever deletes the panel's children.
    AKnob* CreateKnob(int style, int parameter, int x, int y);
    ASlider* CreateSlider(int style, int parameter, int x, int y);
    ASwitch* CreateSwitch(int style, int parameter, int x, int y);
    AButton* CreateButton(int style, int x, int y);
    AKickButton* CreateKickButton(int style, int parameter, int x, int y);
    ALamp* CreateLamp(int style, int led, int x, int y);
    ADisplay* CreateDisplay(int style, const char* text, int x, int y);
    AChoice* CreateChoice(int style, AChoiceListener* listener, int x, int y);
    AChoice* CreateChoice(int style, int parameter, int x, int y, int width, int height);

    AComponent* getFocusChild() const { return focusChild; }
    AComponent* getHoverChild() const { return hoverChild; }
    const CRect& getRemovedArea() const { return removedArea; }
    GuiInterface* getGuiInterface() const { return gui; }
    InstrumentInterface* getInstrumentInterface() const { return instrument; }

protected:
    void giveFocus(AComponent* c);
    /// The root panel of this tree.
    APanel* rootPanel();

    AWindow* popup = nullptr;
    AComponent* focusChild = nullptr;
    AFrame* frame_ = nullptr;
    AComponent* hoverChild = nullptr;
    GuiInterface* gui;
    InstrumentInterface* instrument;
    bool painting = false;
    bool updating = false;
    bool idling = false;
    CRect removedArea = kEmptyRect;
};

/// A popup panel shown over the root panel; it swallows every mouse event
/// that reaches it.
class AWindow : public APanel
{
public:
    AWindow();
    AWindow(InstrumentInterface* ii, GuiInterface* gi);

    virtual bool canAutoHide() { return true; }
    virtual void windowShowing() {}
    virtual void windowClosing() {}
    void paintBack(CDrawContext* ctx, CRect& rect, const CPoint& offset, unsigned char alpha) override {}
    bool mouseMoved(int x, int y) override;
    bool mouseDragged(int x, int y) override;
    bool mousePressed(int x, int y, int buttons) override;
    bool mouseReleased(int x, int y) override;
};
