// The 920 x 27 strip at the top of the editor window: the current bank,
// sub-bank and preset with their menus and in-place renaming, save and save
// as, new and delete, import and export, previous and next preset, MIDI
// channel, polyphony and skin, the sound-map window, cable animation, pages,
// window size, the MIDI-learn menu and button, a lamp that blinks on MIDI
// and a star on the preset name while the sound differs from the stored one.
//
// Every menu entry carries its own action, so no position arithmetic decides
// what an entry does. Editor commands go out as parameters and come back as
// echoes.
//
// Threads: the host's GUI thread (the editor drains the plug-in's echoes
// there); the modified relays and tree notifications only set flags.
#pragma once

#include "ADialogs.h"
#include "Controls.h"
#include "Frame.h"
#include "GuiParameters.h"
#include "LearnMenuSupport.h"
#include "Menu.h"
#include "ParameterBinding.h"
#include "PresetTreeListener.h"
#include "SMToolbarSupport.h"
#include "ToolbarAdapter.h"
#include "ToolbarInterface.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class ToolbarTextEdit;

class Vyr7391Toolbar : public CViewContainer,
                       public CControlListener,
                       public AParameterReceptor,
                       public PresetTreeListener,
                       public Vyr7391PresetModifListener,
                       public SMToolbarSupport,
                       public LearnMenuSupportListener
{
public:
    static constexpr int kWidth = 920;
    static constexpr int kHeight = 27;
    static constexpr int kBackgroundBitmap = 1000;

    enum Tag : long
    {
        kTagBankMenu = vyr::kParamSelectBank,
        kTagSubBankMenu = vyr::kParamSelectSubBank,
        kTagPresetMenu = vyr::kParamSelectPreset,
        kTagPolyphony = vyr::kParamVoiceCount,
        kTagMidiChannel = vyr::kParamMidiChannel,
        kTagSkin = kParamSkin,
        kTagCableAnimation = kParamCableAnimation,
        kTagPageTop = kParamPageTop,
        kTagPageBottom = kParamPageBottom,
        kTagPageAll = kParamPageAll,
        kTagLarger = kParamHeightPlus,
        kTagSmaller = kParamHeightMinus,
        kTagSoundMap = kParamSoundMap,
        kTagSave = 5000,
        kTagBankName = 5001,
        kTagSubBankName = 5002,
        kTagPresetName = 5003,
        kTagPrevious = 5006,
        kTagNext = 5007,
        kTagSaveAs = 5009,
        kTagSaveAsSubBank = 5010,
        kTagSaveAsPreset = 5011,
        kTagMidiLamp = 5012,
        kTagImport = 5013,
        kTagExport = 5014,
    };

    /// How long the MIDI lamp stays on after it lit (ms).
    static constexpr std::int64_t kLampMs = 500;
    /// The longest name (characters): the name fields take no more, and a
    /// longer name is ignored without a message.
    static constexpr std::size_t kMaxNameLength = 31;
    static constexpr const char* kModifiedPrefix = "* ";

    // Menu entries and messages.
    static constexpr const char* kNewPresetEntry = "New preset ...";
    static constexpr const char* kNewSubBankEntry = "New subbank ...";
    static constexpr const char* kNewBankEntry = "New bank ...";
    static constexpr const char* kDeletePresetEntry = "Delete preset";
    static constexpr const char* kDeleteSubBankEntry = "Delete sub bank";
    static constexpr const char* kDeleteBankEntry = "Delete bank";
    static constexpr const char* kRenameTitle = "Unable to rename";
    static constexpr const char* kFactoryText = "You cannot rename factory presets";
    static constexpr const char* kTakenText = "This name is already taken. Please choose another one.";
    static constexpr const char* kInvalidText = "This name contains invalid characters";
    /// The title of the box that tells why the plug-in refused an edit.
    static constexpr const char* kRefusedTitle = "Unable to change the presets";

    /// The polyphony menu's voice counts; parameter 254 holds voices - 1.
    static constexpr int kPolyphonyVoices[] = {1, 2, 3, 4, 5, 6, 7, 8, 16, 32};
    static constexpr int kPolyphonyEntries = 10;
    static constexpr int kMidiChannels = 16;
    static constexpr int kSkins = 3;

    /// size: (0, 0, 920, 27) in the host frame; ii: the editor's interface
    /// (it implements ToolbarInterface); gui: where the toolbar registers for
    /// the echoes of 254, 264 and 278; dialogs: null gives the toolbar the
    /// framework's own, whose answers its idle delivers.
    Vyr7391Toolbar(const CRect& size, CFrame* frame, CBitmap* background, ToolbarInterface* ii, GuiInterface* gui,
                   ADialogs* dialogs = nullptr);
    /// The same on the editor's own interface and hub (see ToolbarAdapter.h).
    template<class Interface, class Gui,
             std::enable_if_t<!std::is_convertible_v<Interface*, ToolbarInterface*>, int> = 0>
    Vyr7391Toolbar(const CRect& size, CFrame* frame, CBitmap* background, Interface* ii, Gui* gui,
                   ADialogs* dialogs = nullptr)
        : Vyr7391Toolbar(size, frame, background, nullptr,
                         std::make_unique<ToolbarInterfaceFor<Interface, Gui>>(ii, gui), gui, dialogs)
    {}
    ~Vyr7391Toolbar() override;

    void idle();
    void updatePresetDisplay();
    void buildMenuBanks();

    // ---- CControlListener
    void valueChanged(CControl* control) override;
    // ---- AParameterReceptor
    void setParameter(int index, float value) override;
    void setHighlight(float) override {}
    // ---- PresetTreeListener
    void BankListChanged() override { rebuildPending_ = true; }
    void SubBankListChanged() override { rebuildPending_ = true; }
    void PresetListChanged() override { rebuildPending_ = true; }
    // ---- Vyr7391PresetModifListener
    void presetModified() override;
    void presetClean() override;
    // ---- LearnMenuSupportListener
    void closeLearnWindow() override;
    // ---- SMToolbarSupport (message thread)
    /// The maker's stand-alone application keeps no hidden sound-map window.
    void processWindowVisibilityChanged(juce::DocumentWindow* window) override;
    static constexpr const char* kStandaloneHostVendor = "TembrixStandalone";

    /// The modified mark is cleared and the names shown again at the next
    /// idle (the editor calls this when the plug-in changed its programme).
    void programChanged();

    /// Polyphony entry of a parameter-254 value (-1: no entry says it).
    static int polyphonyEntryOfValue(int value);

    // ---- the controls (tests)
    CControl* control(long tag) const;
    COptionMenu* bankMenu() const { return bankMenu_; }
    COptionMenu* subBankMenu() const { return shownSubBankMenu_; }
    COptionMenu* presetMenu() const { return shownPresetMenu_; }
    COptionMenu* saveAsMenu() const { return saveAsMenu_; }
    ToolbarTextEdit* nameField(long tag) const;
    LearnMenuSupport& learnMenu() { return learn_; }
    bool isModified() const { return modified_.load(); }
    bool isRebuildPending() const { return rebuildPending_.load(); }
    bool isLampOn() const { return lampOn_; }

private:
    Vyr7391Toolbar(const CRect& size, CFrame* frame, CBitmap* background, ToolbarInterface* ii,
                   std::unique_ptr<OwnedToolbarInterface> adapter, GuiInterface* gui, ADialogs* dialogs);

    using Action = std::function<void()>;
    struct MenuActions
    {
        std::vector<Action> byEntry;
    };

    void createComponents();
    void deleteComponents();
    void addAction(COptionMenu* menu, long entry, Action action);
    void runMenuAction(COptionMenu* menu);
    void dropMenus();
    void rename(long tag);
    void showRenameError(const char* text);
    /// The error box with the reason, when the plug-in refused the edit the
    /// toolbar just asked for.
    void showEditRefusal();
    void setPageButtons(long tag);
    CKickButton* addKick(long tag, const CRect& r, int bitmap, int imageHeight, const char* tooltip);
    COptionMenu* addChoiceMenu(long tag, const CRect& r, const char* tooltip, const std::vector<std::string>& entries);

    std::unique_ptr<OwnedToolbarInterface> ownInterface_;
    ToolbarInterface* ii_;
    GuiInterface* gui_;
    std::unique_ptr<ADialogs> ownDialogs_;
    ADialogs* dialogs_;
    LearnMenuSupport learn_;
    std::unique_ptr<CTooltipSupport> tooltips_;

    std::map<long, CControl*> controls_;
    ToolbarTextEdit* names_[3] = {nullptr, nullptr, nullptr};
    CMovieBitmap* lamp_ = nullptr;

    COptionMenu* bankMenu_ = nullptr;
    COptionMenu* saveAsMenu_ = nullptr;
    COptionMenu* shownSubBankMenu_ = nullptr;
    COptionMenu* shownPresetMenu_ = nullptr;
    std::map<COptionMenu*, MenuActions> actions_;

    std::string bankName_, subBankName_, presetName_;
    bool lampOn_ = false;
    std::int64_t lampOffTime_ = 0;
    std::atomic<bool> modified_{false};
    std::atomic<bool> rebuildPending_{false};
    std::atomic<bool> refreshPending_{false};
    bool namesStale_ = false;  // a refresh left a field being edited
    bool firstIdle_ = true;
    bool standaloneHost_ = false;  // read once on the GUI thread
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
