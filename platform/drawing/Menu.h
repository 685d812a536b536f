// Option menus: a list of entries, each with a title, optional sub-menu and
// enabled and checked flags. Opening a menu (takeFocus) shows it over the
// frame; choosing an entry sets the value of the menu that holds the entry to
// the entry's index and tells that menu's listener (or, without one, the
// listener of the menu that was opened).
#pragma once

#include "View.h"

#include <string>
#include <vector>

class COptionMenu;

class CMenuItem
{
public:
    explicit CMenuItem(const std::string& title, COptionMenu* submenu = nullptr);
    ~CMenuItem();
    CMenuItem(const CMenuItem&) = delete;
    CMenuItem& operator=(const CMenuItem&) = delete;

    const std::string& getTitle() const { return title_; }
    void setTitle(const std::string& title) { title_ = title; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isChecked() const { return checked_; }
    void setChecked(bool checked) { checked_ = checked; }
    /// A separator is an entry titled "-".
    bool isSeparator() const { return title_ == "-"; }
    COptionMenu* getSubmenu() const { return submenu_; }

private:
    std::string title_;
    COptionMenu* submenu_;  // referenced (remember/forget)
    bool enabled_ = true;
    bool checked_ = false;
};

class COptionMenu : public CControl
{
public:
    enum EntryFlags
    {
        kNoFlags = 0,
        kDisabled = 1,
        kChecked = 2,
    };
    /// Style bit: the closed menu shows only its picture, not the current
    /// entry's title.
    static constexpr long kNoTextStyle = 2048;
    /// Entries shown in one column before a new column starts.
    static constexpr int kDefaultItemsPerColumn = 24;

    COptionMenu(const CRect& size, CControlListener* listener = nullptr, long tag = 0, CBitmap* background = nullptr,
                CBitmap* hoverBackground = nullptr, long style = 0);
    ~COptionMenu() override;

    /// Appends an entry (or inserts it at index); "-" is a separator.
    virtual CMenuItem* addEntry(const char* title, long index = -1, long flags = kNoFlags);
    /// Appends an entry that opens submenu (the menu keeps a reference to it).
    virtual CMenuItem* addEntry(COptionMenu* submenu, const char* title);
    virtual bool removeEntry(long index);
    virtual bool removeAllEntry();
    long getNbEntries() const { return static_cast<long>(items_.size()); }
    CMenuItem* getEntry(long index) const;
    bool setCurrent(long index);
    long getCurrent() const { return static_cast<long>(value_); }
    long getStyle() const { return style_; }
    /// Colour and font of the current entry's title on the closed menu (no
    /// font set: the small normal font).
    void setFontColor(const CColor& c) { fontColor_ = c; }
    const CColor& getFontColor() const { return fontColor_; }
    void setFont(const CFontDesc* font) { font_ = font; }
    const CFontDesc* getFont() const { return font_; }
    void setNbItemsPerColumn(int n) { itemsPerColumn_ = n > 0 ? n : kDefaultItemsPerColumn; }
    int getNbItemsPerColumn() const { return itemsPerColumn_; }
    /// The menu in which the last choice was made and its entry index.
    COptionMenu* getLastItemMenu(long& index) const;

    /// Opens the menu over the frame at its top-left corner.
    void takeFocus() override;
    void looseFocus() override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    void draw(CDrawContext* ctx) override;

    /// Called by the frame when the user chose entry index of menu (which may
    /// be a sub-menu of this one).
    void entryChosen(COptionMenu* menu, long index);

private:
    std::vector<CMenuItem*> items_;
    long style_;
    CColor fontColor_ = kWhiteCColor;
    const CFontDesc* font_ = nullptr;
    int itemsPerColumn_ = kDefaultItemsPerColumn;
    COptionMenu* lastMenu_ = nullptr;
    long lastIndex_ = -1;
};
