/*
 * Builds and runs the MIDI-learn menu and button. create makes both controls and fills the menu
 * from the client's configurations, and process dispatches a control change by its tag. Each
 * command ends by rebuilding the menu so its check marks match the client. Name entry and delete
 * confirmation use asynchronous dialogs whose callbacks hold only a weak reference to the shared
 * alive flag, so an answer arriving after destruction is ignored. destroy detaches or releases
 * both controls and clears the pointers.
 */
#include "LearnMenuSupport.h"

#include "ControlMapClient.h"
#include "ControlMapExceptions.h"
#include "ParameterBinding.h"

#include <stdexcept>

LearnMenuSupport::LearnMenuSupport(LearnMenuSupportListener* listener, ADialogs* dialogs)
    : listener_(listener)
    , dialogs_(dialogs)
{}

// Pending dialog callbacks that still lock the flag see false and return without touching this
// object.
LearnMenuSupport::~LearnMenuSupport()
{
    *alive_ = false;
}

void LearnMenuSupport::create(const CRect& menuRect, const CRect& buttonRect, CControlListener* controlListener,
                              CViewContainer* container, ControlMapClient& client)
{
    container_ = container;
    menu_ = new COptionMenu(menuRect, controlListener, kMenuTag, BitmapManager::getBitmap(kMenuBitmap),
                            BitmapManager::getBitmap(kMenuHoverBitmap), kMenuStyle);
    menu_->setAttribute(kCViewTooltipAttribute, kControlLearnMenuTooltip);
    menu_->setFont(kNormalFontSmall);
    menu_->setFontColor(getTextColor());
    createLearnMenu(client);
    if (container_ != nullptr)
        container_->addView(menu_);

    button_ = new COnOffButton(buttonRect, controlListener, kButtonTag, BitmapManager::getBitmap(kButtonBitmap));
    button_->setAttribute(kCViewTooltipAttribute, kControlLearnButtonTooltip);
    if (container_ != nullptr)
        container_->addView(button_);
}

void LearnMenuSupport::createLearnMenu(ControlMapClient& client)
{
    if (menu_ == nullptr)
        return;
    menu_->setValue(-1.0f);  // no entry shown as the current one
    menu_->addEntry(kControlNewConfigMenuEntry);
    menu_->addEntry(kControlSaveConfigAsMenuEntry);
    menu_->addEntry(kControlDeleteCurrentConfigMenuEntry);
    // The separator takes position 3, so the first configuration sits at kFirstConfigEntry, 4.
    menu_->addEntry("-");
    for (const juce::String& name : client.getConfigNames())
    {
        const auto map = client.getControlMap(name);
        // A configuration whose map can't be obtained is listed unchecked.
        const bool current = map != nullptr && client.isCurrent(*map);
        menu_->addEntry(name.toRawUTF8(), -1, current ? COptionMenu::kChecked : COptionMenu::kNoFlags);
    }
    menu_->invalid();
}

void LearnMenuSupport::updateLearnMenu(ControlMapClient& client)
{
    if (menu_ == nullptr)
        return;
    // Without clearing, createLearnMenu would append a second copy of every entry and shift no
    // positions back.
    menu_->removeAllEntry();
    createLearnMenu(client);
}

void LearnMenuSupport::updateLearnMode(ControlMapClient& client)
{
    if (button_ == nullptr)
        return;
    button_->setValue(client.isLearning() ? 1.0f : 0.0f);
    button_->invalid();
}

void LearnMenuSupport::process(CControl* control, ControlMapClient& client)
{
    if (control == nullptr)
        return;
    if (control->getTag() == kMenuTag)
        processMenu(control, client);
    else if (control->getTag() == kButtonTag)
    {
        // Toggles learn mode; the learn window is closed only when learning is being switched off.
        const bool wasLearning = client.isLearning();
        client.setLearning(!wasLearning);
        if (wasLearning && listener_ != nullptr)
            listener_->closeLearnWindow();
        updateLearnMenu(client);
        updateLearnMode(client);
    }
}

void LearnMenuSupport::processMenu(CControl* control, ControlMapClient& client)
{
    // The menu's value is the chosen entry's position, e.g. 5 for the second configuration.
    const long entry = static_cast<long>(control->getValue());
    if (entry == kNewConfigEntry || entry == kSaveConfigAsEntry)
        addConfiguration(client, entry == kSaveConfigAsEntry);
    else if (entry == kDeleteConfigEntry)
        deleteCurrent(client);
    else if (entry >= kFirstConfigEntry && menu_ != nullptr && entry < menu_->getNbEntries())
    {
        // Learning is switched off and its window closed before the configuration named by the
        // entry's title is loaded.
        const std::string name = menu_->getEntry(entry)->getTitle();
        client.setLearning(false);
        if (listener_ != nullptr)
            listener_->closeLearnWindow();
        updateLearnMode(client);
        client.load(juce::String::fromUTF8(name.c_str()));
    }
    // Runs after every choice so the check mark follows the loaded configuration; dialog commands
    // rebuild again in their callbacks once answered.
    updateLearnMenu(client);
}

void LearnMenuSupport::addConfiguration(ControlMapClient& client, bool duplicate)
{
    // The callback may run after this object is gone, so it checks the weak flag first; the raw
    // client pointer is dereferenced afterwards, so the client must outlive the dialog.
    std::weak_ptr<bool> alive = alive_;
    ControlMapClient* c = &client;
    learnSaveAs([this, alive, c, duplicate](bool confirmed, const std::string& name) {
        const auto token = alive.lock();
        if (token == nullptr || !*token || !confirmed)
            return;
        try
        {
            // A taken name and one that can't be a file name are both reported in an error box;
            // any other exception leaves the callback before the rebuild.
            if (duplicate)
                c->duplicate(juce::String::fromUTF8(name.c_str()));
            else
                c->create(juce::String::fromUTF8(name.c_str()));
        }
        catch (const ControlMapAlreadyExists& e)
        {
            showError(e.what());
        }
        catch (const ControlMapInvalidName& e)
        {
            // A name that cannot be a file name is refused like a taken one.
            showError(e.what());
        }
        // Reached also after a reported error, so the menu lists whatever the client now holds.
        updateLearnMenu(*c);
    });
}

void LearnMenuSupport::deleteCurrent(ControlMapClient& client)
{
    // With two or more configurations the current one is removed after a Yes; with exactly one a
    // message refuses; with none nothing happens.
    const int count = client.getConfigCount();
    if (count > 1)
    {
        const auto current = client.getCurrent();
        // Without a current configuration or without dialogs nothing is asked.
        if (current == nullptr || dialogs_ == nullptr)
            return;
        const std::string name = current->getName().toStdString();
        std::weak_ptr<bool> alive = alive_;
        ControlMapClient* c = &client;
        dialogs_->question(ADialogs::Icon::Info, "Remove " + name + "?",
                           "Are you sure you want to remove " + name + "?", "Yes", "No", [this, alive, c](bool yes) {
                               const auto token = alive.lock();
                               if (token == nullptr || !*token || !yes)
                                   return;
                               try
                               {
                                   c->remove();
                               }
                               catch (const std::runtime_error& e)
                               {
                                   // Removed meanwhile by another instance.
                                   showError(e.what());
                               }
                               updateLearnMenu(*c);
                           });
    }
    else if (count == 1 && dialogs_ != nullptr)
        dialogs_->message(ADialogs::Icon::Info, kLastConfigTitle, kLastConfigMessage);
}

void LearnMenuSupport::showError(const std::string& text)
{
    if (dialogs_ != nullptr)
        dialogs_->message(ADialogs::Icon::Info, kErrorTitle, text);
}

void LearnMenuSupport::learnSaveAs(std::function<void(bool confirmed, const std::string& name)> done)
{
    // The learn window closes before the dialog opens, even when no dialogs are available.
    if (listener_ != nullptr)
        listener_->closeLearnWindow();
    if (dialogs_ == nullptr)
        return;
    ADialogs::Request r;
    r.kind = ADialogs::Kind::NameEntry;
    r.icon = ADialogs::Icon::Question;
    r.title = kNameTitle;
    r.message = kNameMessage;
    r.fieldName = kNameField;
    // The name field starts with the New Config entry's text.
    r.fieldText = kControlNewConfigMenuEntry;
    r.fieldLabel = kNameLabel;
    r.buttons = {kSaveButton, kCancelButton};
    // Only a result of 1 counts as confirmed; any other result passes false together with the
    // field's text.
    dialogs_->show(r, [done = std::move(done)](int result, const std::string& text) {
        if (done)
            done(result == 1, text);
    });
}

void LearnMenuSupport::destroy()
{
    if (listener_ != nullptr)
        listener_->closeLearnWindow();
    // Controls placed in a container are removed through it; otherwise each control's own
    // reference is dropped with forget.
    if (container_ != nullptr)
    {
        if (menu_ != nullptr)
            container_->removeView(menu_);
        if (button_ != nullptr)
            container_->removeView(button_);
    }
    else
    {
        if (menu_ != nullptr)
            menu_->forget();
        if (button_ != nullptr)
            button_->forget();
    }
    container_ = nullptr;
    menu_ = nullptr;
    button_ = nullptr;
}
