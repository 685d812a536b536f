// Small text-bearing pieces: the value popup of knobs, sliders and amount
// jacks, the name popup of buttons, an option menu that keeps a parameter
// number per entry, the drop-down choice list, the text display and the
// toolbar's text field.
#pragma once

#include "AComponent.h"
#include "Controls.h"
#include "Menu.h"
#include "ParameterBinding.h"

#include <array>
#include <string>

class AChoice;

/// Popup colours: fill, frame and text.
inline constexpr CColor kPopupFill{224, 208, 160, 255};
inline constexpr CColor kPopupFrame{0, 0, 0, 255};
inline constexpr int kPopupFontSize = 12;

/// Hides w when it is the popup shown over its root panel.
void hideShownWindow(AWindow* w);

class AControlPopup : public AWindow
{
public:
    static constexpr int kWidth = 192;
    static constexpr int kHeight = 30;
    static constexpr int kHeightWithAlternate = 43;

    AControlPopup(InstrumentInterface* ii, long parameter, long alternateParameter, AChoice* first, AChoice* second);
    void paint(CDrawContext* ctx, int x, int y) override;
    /// A value of the owner changed: show current texts at the next paint.
    void valueChanged() { repaint(); }
    /// The texts of the lines as painted last (for tests and tooltips).
    const std::string& line(int i) const { return lines_[static_cast<std::size_t>(i)]; }

private:
    InstrumentInterface* ii_;
    long parameter_;
    long alternate_;
    AChoice* first_;
    AChoice* second_;
    std::array<std::string, 3> lines_;
};

class ANamePopup : public AWindow
{
public:
    static constexpr int kWidth = 100;
    static constexpr int kHeight = 20;
    explicit ANamePopup(const std::string& text);
    void paint(CDrawContext* ctx, int x, int y) override;
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

/// An option menu whose entries carry a parameter number (the first 256).
class AOptionMenu : public COptionMenu
{
public:
    static constexpr int kMaxNumbered = 256;
    AOptionMenu(const CRect& size, long tag, CControlListener* listener, char* text, int number);
    /// Appends an entry; false when it is beyond the numbered ones.
    bool addParamEntry(const char* text, int parameter);
    int getParameter(int index) const;

private:
    std::array<int, kMaxNumbered> parameters_;
};

class AChoiceListener
{
public:
    virtual ~AChoiceListener() = default;
    virtual void choiceChanged(AChoice* choice, int index) = 0;
};

class AChoice : public AComponent, public CControlListener, public AParameterReceptor
{
public:
    /// Entries shown per column of the list.
    static constexpr int kItemsPerColumn = 24;

    AChoice(AChoiceStyle* style, AChoiceListener* listener);
    AChoice(AChoiceStyle* style, InstrumentInterface* ii, int parameter);
    ~AChoice() override;

    void paint(CDrawContext* ctx, int x, int y) override;
    void paint(CDrawContext* ctx, int x, int y, CRect& clip) override;
    bool mousePressed(int x, int y, int buttons) override;
    long controlModifierClicked(CDrawContext*, CControl*, long) override { return 0; }
    void valueChanged(CControl* control) override;
    void setParameter(int index, float value) override;
    void setHighlight(float h) override {}

    int getValue() const { return value_; }
    std::string getStringValue() const;
    /// Selects the choice whose value is v.
    void setValue(int v);
    void refresh();
    void setParameterIndex(int parameter);
    void changeParameterIndex();
    void setStyle(AChoiceStyle* style);
    void styleChanged();
    COptionMenu* getMenu() const { return menu_; }

private:
    void buildMenu();
    void selectValue(int v);

    InstrumentInterface* ii_ = nullptr;
    int parameter_ = -1;
    AChoiceListener* listener_ = nullptr;
    AChoiceStyle* style_;
    int value_ = 0;
    COptionMenu* menu_;
};

class ADisplay : public AAssignableComponent
{
public:
    static constexpr std::size_t kMaxText = 255;
    ADisplay(ADisplayStyle* style, const char* text, bool learnable);
    void paint(CDrawContext* ctx, int x, int y) override;
    void setText(const char* text);
    const std::string& getText() const { return text_; }
    void setStyle(ADisplayStyle* style);
    void setBackgroundColor(const CColor& c)
    {
        background_ = c;
        repaint();
    }

private:
    ADisplayStyle* style_;
    std::string text_;
    CColor background_ = kTransparentCColor;
};

/// The toolbar's name fields: a text edit that knows whether it has the
/// focus. Its text may begin with a mark that is no part of the name (the
/// preset's modified mark): editing starts without it, and Escape puts it
/// back with the text.
class ToolbarTextEdit : public CTextEdit
{
public:
    using CTextEdit::CTextEdit;
    void takeFocus() override;
    void looseFocus() override;
    bool hasFocus() const { return hasFocus_; }
    void setMark(const std::string& mark) { mark_ = mark; }

private:
    bool hasFocus_ = false;
    std::string mark_;
};
