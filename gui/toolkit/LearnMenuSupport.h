// The toolbar's two MIDI-learn controls: a menu of controller-map
// configurations (new, save as, delete, choose one) and an on/off button that
// switches learn mode. Both sit in the toolbar's view container; the toolbar
// listens to them and hands their changes to process. Names and
// confirmations are asked through the editor's dialogs.
#pragma once

#include "ADialogs.h"
#include "Controls.h"
#include "Menu.h"
#include "View.h"

#include <memory>
#include <string>

class ControlMapClient;

class LearnMenuSupportListener
{
public:
    virtual ~LearnMenuSupportListener() = default;
    virtual void closeLearnWindow() = 0;
};

class LearnMenuSupport
{
public:
    static constexpr long kMenuTag = 99001;
    static constexpr long kButtonTag = 99000;
    static constexpr int kMenuBitmap = 99100;
    static constexpr int kMenuHoverBitmap = 99101;
    static constexpr int kButtonBitmap = 99102;
    static constexpr long kMenuStyle = 3073;
    static constexpr CColor kTextColor{203, 188, 169, 255};
    static constexpr const char* kControlNewConfigMenuEntry = "New Config";
    static constexpr const char* kControlSaveConfigAsMenuEntry = "Save Config As";
    static constexpr const char* kControlDeleteCurrentConfigMenuEntry = "Delete Current Config";
    static constexpr const char* kControlLearnMenuTooltip = "MIDI assignment menu";
    static constexpr const char* kControlLearnButtonTooltip = "Learn MIDI assignment";
    /// Menu positions: the three commands, a separator, then the configurations.
    static constexpr long kNewConfigEntry = 0;
    static constexpr long kSaveConfigAsEntry = 1;
    static constexpr long kDeleteConfigEntry = 2;
    static constexpr long kFirstConfigEntry = 4;

    // The name dialog and the message boxes.
    static constexpr const char* kNameTitle = "New configuration name";
    static constexpr const char* kNameMessage = "Please enter the name of the configuration being saved";
    static constexpr const char* kNameField = "configName";
    static constexpr const char* kNameLabel = "Configuration name:";
    static constexpr const char* kSaveButton = "Save";
    static constexpr const char* kCancelButton = "Cancel";
    static constexpr const char* kErrorTitle = "Error";
    static constexpr const char* kLastConfigTitle = "Cannot remove the last configuration";
    static constexpr const char* kLastConfigMessage = "There must be one configuration at least";

    /// dialogs (not owned) asks for names and confirmations.
    LearnMenuSupport(LearnMenuSupportListener* listener, ADialogs* dialogs);
    ~LearnMenuSupport();
    LearnMenuSupport(const LearnMenuSupport&) = delete;
    LearnMenuSupport& operator=(const LearnMenuSupport&) = delete;

    void create(const CRect& menuRect, const CRect& buttonRect, CControlListener* controlListener,
                CViewContainer* container, ControlMapClient& client);
    void createLearnMenu(ControlMapClient& client);
    void updateLearnMenu(ControlMapClient& client);
    void updateLearnMode(ControlMapClient& client);
    CColor getTextColor() const { return kTextColor; }
    void process(CControl* control, ControlMapClient& client);
    void processMenu(CControl* control, ControlMapClient& client);
    /// Asks for a configuration name; done(confirmed, name) runs with the
    /// answer (name is the field's text also after a cancel).
    void learnSaveAs(std::function<void(bool confirmed, const std::string& name)> done);
    void destroy();

    COptionMenu* getMenu() const { return menu_; }
    COnOffButton* getButton() const { return button_; }

private:
    void addConfiguration(ControlMapClient& client, bool duplicate);
    void deleteCurrent(ControlMapClient& client);
    void showError(const std::string& text);

    LearnMenuSupportListener* listener_;
    ADialogs* dialogs_;
    COptionMenu* menu_ = nullptr;
    COnOffButton* button_ = nullptr;
    CViewContainer* container_ = nullptr;
    // Answers that arrive after this object is gone do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
