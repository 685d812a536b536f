/*
 * Implements option menus. A menu owns its CMenuItem objects and deletes them on removal, while
 * each item holds a remember/forget reference on its sub-menu. The value is the current entry's
 * index, and -1 means none. takeFocus asks the frame to open the menu, and the frame reports the
 * choice back through entryChosen, which records it and tells a listener.
 */
#include "Menu.h"

#include "Frame.h"

CMenuItem::CMenuItem(const std::string& title, COptionMenu* submenu)
    : title_(title)
    , submenu_(submenu)
{
    if (submenu_ != nullptr)
        submenu_->remember();
}

CMenuItem::~CMenuItem()
{
    if (submenu_ != nullptr)
        submenu_->forget();
}

COptionMenu::COptionMenu(const CRect& rect, CControlListener* listener, long tag, CBitmap* background, CBitmap*,
                         long style)
    : CControl(rect, listener, tag, background)
    , style_(style)
{
    // With -1 there is no current entry, so draw shows no title until setCurrent or a choice sets
    // one.
    value_ = -1.0f;
}

COptionMenu::~COptionMenu()
{
    removeAllEntry();
}

CMenuItem* COptionMenu::addEntry(const char* title, long index, long flags)
{
    auto* item = new CMenuItem(title ? title : "");
    item->setEnabled((flags & kDisabled) == 0);
    item->setChecked((flags & kChecked) != 0);
    // An index out of range, such as the default -1, appends the entry.
    if (index < 0 || index >= getNbEntries())
        items_.push_back(item);
    else
        items_.insert(items_.begin() + index, item);
    return item;
}

CMenuItem* COptionMenu::addEntry(COptionMenu* submenu, const char* title)
{
    // Sub-menu entries are always appended and take no flags.
    auto* item = new CMenuItem(title ? title : "", submenu);
    items_.push_back(item);
    return item;
}

bool COptionMenu::removeEntry(long index)
{
    if (index < 0 || index >= getNbEntries())
        return false;
    delete items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    return true;
}

bool COptionMenu::removeAllEntry()
{
    for (CMenuItem* item : items_)
        delete item;
    items_.clear();
    return true;
}

CMenuItem* COptionMenu::getEntry(long index) const
{
    return index >= 0 && index < getNbEntries() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

bool COptionMenu::setCurrent(long index)
{
    if (index < 0 || index >= getNbEntries())
        return false;
    value_ = static_cast<float>(index);
    invalid();
    return true;
}

COptionMenu* COptionMenu::getLastItemMenu(long& index) const
{
    index = lastIndex_;
    return lastMenu_;
}

void COptionMenu::takeFocus()
{
    if (CFrame* frame = getFrame())
        frame->openMenu(this, getFrameRect().getTopLeft());
}

void COptionMenu::looseFocus() {}

CMouseEventResult COptionMenu::onMouseDown(CPoint&, const long& buttons)
{
    if ((buttons & (kLButton | kRButton)) == 0)
        return kMouseEventNotHandled;
    takeFocus();
    // The menu is now open through the frame, so this view asks for no moved or up events.
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void COptionMenu::draw(CDrawContext* ctx)
{
    if (size.isEmpty())
        return;
    if (background_ != nullptr)
        background_->draw(ctx, size);
    if ((style_ & kNoTextStyle) != 0)
        return;
    if (CMenuItem* item = getEntry(getCurrent()))
    {
        ctx->setFont(font_ != nullptr ? font_ : kNormalFontSmall);
        ctx->setFontColor(fontColor_);
        ctx->drawString(item->getTitle().c_str(), size, false, kCenterText);
    }
}

void COptionMenu::entryChosen(COptionMenu* menu, long index)
{
    // Recorded before the null check, so getLastItemMenu reports a null menu together with the
    // index.
    lastMenu_ = menu;
    lastIndex_ = index;
    if (menu == nullptr)
        return;
    menu->value_ = static_cast<float>(index);
    // A sub-menu without its own listener falls back to this menu's listener, but the listener is
    // still passed the menu the choice was made in.
    CControlListener* listener = menu->listener_ != nullptr ? menu->listener_ : listener_;
    if (listener != nullptr)
        listener->valueChanged(menu);
}
