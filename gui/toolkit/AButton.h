// Push buttons that report to a listener and show their name on hover,
// radio groups over them, the drawn close box and invisible hit zones.
#pragma once

#include "AKnob.h"

#include <string>
#include <vector>

class AButton;
class AButtonGroup;

class AButtonListener
{
public:
    virtual ~AButtonListener() = default;
    virtual void buttonPressed(AButton* button, int buttons) = 0;
    virtual void buttonReleased(AButton* button) = 0;
};

class AButtonGroupListener
{
public:
    virtual ~AButtonGroupListener() = default;
    virtual void groupSelection(AButtonGroup* group, AButton* button) = 0;
    virtual void groupSelectionChanged(AButtonGroup* group, AButton* button) = 0;
};

class AButton : public AComponent
{
public:
    /// Name popups: to the right below this on-screen x, else left.
    static constexpr int kNamePopupRightOfBelowX = 701;
    /// A name popup shows at once when the last one closed this recently.
    static constexpr std::int64_t kChainMs = 49;

    AButton(AButtonStyle* style, InstrumentInterface* ii);
    ~AButton() override;

    void paint(CDrawContext* ctx, int x, int y) override;
    void idle() override;
    bool mouseMoved(int x, int y) override;
    bool mousePressed(int x, int y, int buttons) override;
    bool mouseReleased(int x, int y) override;
    bool mouseExited() override;
    virtual void showControlPopup();
    virtual void hideControlPopup();

    void setName(const std::string& name) { name_ = name; }
    const std::string& getName() const { return name_; }
    void setAuto(bool on) { auto_ = on; }
    void setLookOption(int look)
    {
        look_ = look;
        repaint();
    }
    void setStatus(int status);
    int getStatus() const { return status_; }
    void setListener(AButtonListener* listener) { listener_ = listener; }
    ANamePopup* getNamePopup() const { return popup_; }
    /// When the last name popup of any button was hidden (0: never).
    static std::int64_t lastPopupHidden();

protected:
    AButtonStyle* style_;
    InstrumentInterface* ii_;
    std::string name_;
    ANamePopup* popup_ = nullptr;
    std::int64_t hoverStart_ = 0;
    int status_ = 0;
    bool auto_ = false;
    int look_ = -1;
    AButtonListener* listener_ = nullptr;
};

class AButtonGroup : public AButtonListener
{
public:
    AButtonGroup() = default;
    void addButton(AButton* button, int id);
    void setListener(AButtonGroupListener* listener) { listener_ = listener; }
    void select(AButton* button);
    void selectButton(int index, bool notify);
    void selectButtonId(int id);
    void addSelect(AButton* button);
    void buttonPressed(AButton* button, int buttons) override;
    void buttonReleased(AButton*) override {}
    void setGroupId(int id) { groupId_ = id; }
    int getGroupId() const { return groupId_; }
    void setShiftMultiSelection(bool on) { shiftMulti_ = on; }

private:
    std::vector<AButton*> buttons_;
    AButtonGroupListener* listener_ = nullptr;
    int groupId_ = 0;
    bool shiftMulti_ = true;
};

/// The drawn close box (12 x 12) of the toolkit's floating windows.
class ACloseButton : public AButton
{
public:
    static constexpr int kSize = 12;
    ACloseButton();
    void paint(CDrawContext* ctx, int x, int y) override;
    void setDraw(bool on)
    {
        draw_ = on;
        repaint();
    }

private:
    bool draw_ = true;
};

class AHitZoneListener
{
public:
    virtual ~AHitZoneListener() = default;
    virtual void ClicInZone(int id) = 0;
};

/// An invisible rectangle that reports clicks by number.
class AHitZone : public AComponent
{
public:
    AHitZone(int id, AHitZoneListener* listener)
        : id_(id)
        , listener_(listener)
    {}
    void paint(CDrawContext*, int, int) override {}
    bool mousePressed(int x, int y, int buttons) override;

private:
    int id_;
    AHitZoneListener* listener_;
};
