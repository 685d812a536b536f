/*
 * Builds and runs the preset toolbar: the save, save-as, bank, sub-bank and preset menus with
 * editable name fields, and the navigation, import/export, MIDI, polyphony, skin, sound-map, page
 * and size controls, a MIDI lamp and a learn section. Every control reports through valueChanged,
 * which forwards the value to the ToolbarInterface, may ask for a menu rebuild, then refreshes the
 * names. Each menu entry maps to a closure stored in actions_ by menu and entry index, and
 * buildMenuBanks recreates the whole menu tree from the interface's counts and names. The modified
 * and program-change notifications only set atomic flags; idle then rebuilds the menus, redraws
 * the names, drives the MIDI lamp and delivers dialog answers.
 */
#include "Vyr7391Toolbar.h"

#include "APopups.h"
#include "SoundMapSupportImpl.h"
#include "ToolkitHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
/// The identifier of the preset the plug-in holds now.
int currentPresetId(ToolbarInterface* ii)
{
    // encodeID fills id from the current bank, sub-bank and preset indices.
    int id = 0;
    SoundMapSupportImpl::encodeID(static_cast<int>(ii->GetIndiceFichier()), static_cast<int>(ii->GetIndiceBanque()),
                                  static_cast<int>(ii->GetIndiceInstrument()), id);
    return id;
}

// Used only when the frame has no tooltip support of its own.
constexpr int kTooltipDelayMs = 1000;
constexpr long kNoTextStyle = COptionMenu::kNoTextStyle;
constexpr long kCheckStyle = 3073;
// An entry with this text is drawn as a separator, but it still takes an entry index.
constexpr const char* kSeparator = "-";
// Pure green, fully opaque.
constexpr CColor kNameColour{0, 255, 0, 255};

// Pictures of the toolbar's controls.
constexpr int kSaveBitmap = 129;
constexpr int kSaveAsBitmap = 130;
constexpr int kSaveAsHoverBitmap = 131;
constexpr int kBankMenuBitmap = 132;
constexpr int kBankMenuHoverBitmap = 133;
constexpr int kFieldBitmap = 134;
constexpr int kSubBankMenuBitmap = 135;
constexpr int kSubBankMenuHoverBitmap = 136;
constexpr int kPresetMenuBitmap = 137;
constexpr int kPresetMenuHoverBitmap = 138;
constexpr int kImportBitmap = 139;
constexpr int kExportBitmap = 140;
constexpr int kExportHoverBitmap = 141;
constexpr int kNextBitmap = 146;
constexpr int kPreviousBitmap = 147;
constexpr int kLampBitmap = 148;
constexpr int kCableBitmap = 149;
constexpr int kPageTopBitmap = 150;
constexpr int kPageBottomBitmap = 151;
constexpr int kPageAllBitmap = 152;
constexpr int kLargerBitmap = 200;
constexpr int kSmallerBitmap = 201;
constexpr int kSoundMapBitmap = 202;

// Each menu button sits just left of its name field: the bank menu spans 80..90 and the bank field
// starts at 90, and sub-bank and preset follow at 181/191 and 282/292.
const CRect kBankMenuRect(80, 3, 90, 20);
const CRect kSubBankMenuRect(181, 3, 191, 20);
const CRect kPresetMenuRect(282, 3, 292, 20);
const CRect kSaveAsRect(37, 1, 68, 23);
const CRect kLearnMenuRect(769, 0, 781, 24);
const CRect kLearnButtonRect(735, 0, 769, 24);

CBitmap* bitmap(int number)
{
    return BitmapManager::getBitmap(number);
}

void setTooltip(CView* view, const char* text)
{
    // A null or empty text sets no tooltip.
    if (text != nullptr && *text != '\0')
        view->setAttribute(kCViewTooltipAttribute, text);
}

/// Characters of a UTF-8 text (its bytes but continuation bytes).
std::size_t characterCount(const std::string& text)
{
    // Continuation bytes have the form 10xxxxxx, so "é", which takes two bytes, counts as one
    // character.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

bool allowedNameCharacter(char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    // The extra test is needed because strchr also finds the terminating '\0'.
    return std::strchr("&()+-._", c) != nullptr && c != '\0';
}

std::string quoted(const char* what, const std::string& name)
{
    // For example, quoted("Delete", "Pads") gives Delete "Pads".
    return std::string(what) + " \"" + name + "\"";
}
}  // namespace

// Without an adapter, the given interface is used directly.
Vyr7391Toolbar::Vyr7391Toolbar(const CRect& size, CFrame* frame, CBitmap* background, ToolbarInterface* ii,
                               GuiInterface* gui, ADialogs* dialogs)
    : Vyr7391Toolbar(size, frame, background, ii, nullptr, gui, dialogs)
{}

Vyr7391Toolbar::Vyr7391Toolbar(const CRect& size, CFrame* frame, CBitmap* background, ToolbarInterface* ii,
                               std::unique_ptr<OwnedToolbarInterface> adapter, GuiInterface* gui, ADialogs* dialogs)
    : CViewContainer(size, frame, background)
    , ownInterface_(std::move(adapter))
    , ii_(ownInterface_ != nullptr ? ownInterface_.get() : ii)
    , gui_(gui)
    , ownDialogs_(dialogs == nullptr ? std::make_unique<JuceDialogs>() : nullptr)
    , dialogs_(dialogs != nullptr ? dialogs : ownDialogs_.get())
    , learn_(this, dialogs_)
{
    // The adapter shows its dialogs through the same object as the toolbar.
    if (ownInterface_ != nullptr)
        ownInterface_->dialogs = dialogs_;
    // processWindowVisibilityChanged acts only in the standalone host.
    standaloneHost_ = ii_->getHostVendor() == kStandaloneHostVendor;
    createComponents();
    // The destructor removes both registrations before the components are deleted.
    ii_->AddPresetTreeListener(this);
    ii_->setPresetModifListener(this);
}

// Sets *alive_ to false first, so anything holding that flag can tell the toolbar is gone.
Vyr7391Toolbar::~Vyr7391Toolbar()
{
    *alive_ = false;
    ii_->RemovePresetTreeListener(this);
    ii_->setPresetModifListener(nullptr);
    deleteComponents();
}

// ---- building

CKickButton* Vyr7391Toolbar::addKick(long tag, const CRect& r, int bitmapNumber, int imageHeight, const char* tooltip)
{
    // imageHeight is the height of one image in the button's bitmap; entering the button in
    // controls_ lets control() find it by tag.
    auto* b = new CKickButton(r, this, tag, imageHeight, bitmap(bitmapNumber));
    setTooltip(b, tooltip);
    controls_[tag] = b;
    addView(b);
    return b;
}

COptionMenu* Vyr7391Toolbar::addChoiceMenu(long tag, const CRect& r, const char* tooltip,
                                           const std::vector<std::string>& entries)
{
    // Both bitmaps are the field picture, and style 0 draws the selected entry's text.
    auto* m = new COptionMenu(r, this, tag, bitmap(kFieldBitmap), bitmap(kFieldBitmap), 0);
    m->setFontColor(kNameColour);
    for (const auto& e : entries)
        m->addEntry(e.c_str());
    setTooltip(m, tooltip);
    controls_[tag] = m;
    addView(m);
    return m;
}

void Vyr7391Toolbar::createComponents()
{
    // The toolbar installs its own tooltip support only if the frame has none; deleteComponents
    // removes it only while it is still the frame's.
    if (CFrame* frame = getOwnFrame())
        if (frame->getTooltipSupport() == nullptr)
        {
            tooltips_ = std::make_unique<CTooltipSupport>(frame, kTooltipDelayMs);
            frame->setTooltipSupport(tooltips_.get());
        }

    addKick(kTagSave, CRect(3, 1, 34, 23), kSaveBitmap, 21, "Save");

    const struct
    {
        long tag;
        CRect rect;
        const char* text;
        const char* tooltip;
    } fields[] = {{kTagBankName, CRect(90, 3, 169, 20), "Bank", "Current Bank"},
                  {kTagSubBankName, CRect(191, 3, 270, 20), "SubBank", "Current Sub-bank"},
                  {kTagPresetName, CRect(292, 3, 379, 20), "Preset", "Current Preset"}};
    // names_ holds bank, sub-bank and preset at 0, 1 and 2; nameField and rename index it by tag -
    // kTagBankName, so the three tags must be consecutive in this order.
    for (int i = 0; i < 3; ++i)
    {
        auto* field = new ToolbarTextEdit(fields[i].rect, this, fields[i].tag, fields[i].text, bitmap(kFieldBitmap));
        field->setFont(kNormalFontSmall);
        field->setFontColor(kNameColour);
        field->setMaxLength(kMaxNameLength);
        if (fields[i].tag == kTagPresetName)
            field->setMark(kModifiedPrefix);
        setTooltip(field, fields[i].tooltip);
        names_[i] = field;
        controls_[fields[i].tag] = field;
        addView(field);
    }

    // The menus and names are built before the remaining controls are added.
    buildMenuBanks();
    updatePresetDisplay();

    // Previous and next share one column, one above the other.
    addKick(kTagPrevious, CRect(386, 3, 401, 12), kPreviousBitmap, 9, nullptr);
    addKick(kTagNext, CRect(386, 12, 401, 19), kNextBitmap, 7, nullptr);

    // Two images of 10 pixels: value 0 shows the lamp off and 1 shows it on.
    lamp_ = new CMovieBitmap(CRect(537, 7, 547, 17), this, kTagMidiLamp, 2, 10, bitmap(kLampBitmap));
    controls_[kTagMidiLamp] = lamp_;
    addView(lamp_);

    addKick(kTagImport, CRect(414, 1, 442, 23), kImportBitmap, 21, "Import Bank");
    // The entry order Bank, Subbank, Preset gives the indices 0, 1 and 2 that valueChanged maps to
    // the exports.
    auto* exportMenu = new COptionMenu(CRect(445, 1, 473, 23), this, kTagExport, bitmap(kExportBitmap),
                                       bitmap(kExportHoverBitmap), kNoTextStyle);
    exportMenu->addEntry("Bank");
    exportMenu->addEntry("Subbank");
    exportMenu->addEntry("Preset");
    setTooltip(exportMenu, "Export Bank/Subbank/Preset...");
    controls_[kTagExport] = exportMenu;
    addView(exportMenu);

    // Entry 0 is "All" and entry c is channel c, with single digits padded, e.g. " 7", so an entry
    // index equals the parameter value.
    std::vector<std::string> channels{"All"};
    for (int c = 1; c <= kMidiChannels; ++c)
        channels.push_back(c < 10 ? " " + std::to_string(c) : std::to_string(c));
    COptionMenu* channel = addChoiceMenu(kTagMidiChannel, CRect(507, 3, 530, 20), "Midi Channel...", channels);

    std::vector<std::string> voices;
    // Entries follow kPolyphonyVoices; the parameter stores voices minus one, which setParameter
    // and valueChanged convert.
    for (int v : kPolyphonyVoices)
        voices.push_back(std::to_string(v));
    COptionMenu* poly = addChoiceMenu(kTagPolyphony, CRect(575, 3, 598, 20), "Polyphony...", voices);

    // Entries "1" to "3" stand for skin values 0 to 2.
    COptionMenu* skin = addChoiceMenu(kTagSkin, CRect(627, 3, 650, 20), "User Interface Skin...", {"1", "2", "3"});

    auto* soundMap = new COnOffButton(CRect(662, 1, 699, 23), this, kTagSoundMap, bitmap(kSoundMapBitmap));
    setTooltip(soundMap, "Open/Close Sound Map Window");
    controls_[kTagSoundMap] = soundMap;
    addView(soundMap);
    auto* cables = new COnOffButton(CRect(706, 1, 730, 23), this, kTagCableAnimation, bitmap(kCableBitmap));
    setTooltip(cables, "Activate/Deactivate Patch Cable Animation");
    controls_[kTagCableAnimation] = cables;
    addView(cables);

    addKick(kTagPageTop, CRect(786, 1, 823, 23), kPageTopBitmap, 22, "Show Top (Synth Controls)");
    addKick(kTagPageBottom, CRect(824, 1, 861, 23), kPageBottomBitmap, 22, "Show Bottom (Sequencer and Keyboard)");
    addKick(kTagPageAll, CRect(861, 1, 898, 23), kPageAllBitmap, 22, "Show All (Scroll with Mouse-Wheel)");
    addKick(kTagSmaller, CRect(899, 0, 918, 11), kSmallerBitmap, 11, "Decrease Window Size");
    addKick(kTagLarger, CRect(899, 11, 918, 22), kLargerBitmap, 11, "Increase Window Size");

    channel->setValue(
        static_cast<float>(std::clamp(static_cast<int>(ii_->getParameter(kTagMidiChannel)), 0, kMidiChannels)));
    setParameter(kTagPolyphony, ii_->getParameter(kTagPolyphony));
    // The skin is taken from the saved preference and clamped into 0..kSkins-1.
    skin->setValue(static_cast<float>(std::clamp(ii_->readPreference("skin", 0), 0, kSkins - 1)));
    if (gui_ != nullptr)
    {
        // These three echoes reach setParameter; deleteComponents removes the same three
        // listeners.
        gui_->addParameterListener(kTagMidiChannel, this);
        gui_->addParameterListener(kTagPolyphony, this);
        gui_->addParameterListener(kTagSoundMap, this);
    }
    (void)poly;
    setSoundMapButton(soundMap);
    // The reader captures the interface pointer by value, so it does not depend on the toolbar's
    // members.
    setCurrentPresetReader([ii = ii_] { return currentPresetId(ii); });
    learn_.create(kLearnMenuRect, kLearnButtonRect, this, this, ii_->getControlMapClient());
}

void Vyr7391Toolbar::deleteComponents()
{
    // The teardown order matters: dropMenus removes and forgets the four menus before removeAll
    // deletes the remaining views, and controls_ is cleared because its pointers now dangle.
    learn_.destroy();
    if (gui_ != nullptr)
    {
        gui_->removeParameterListener(kTagMidiChannel, this);
        gui_->removeParameterListener(kTagPolyphony, this);
        gui_->removeParameterListener(kTagSoundMap, this);
    }
    dropMenus();
    removeAll(true);
    controls_.clear();
    if (tooltips_ != nullptr)
    {
        if (CFrame* frame = getOwnFrame())
            if (frame->getTooltipSupport() == tooltips_.get())
                frame->setTooltipSupport(nullptr);
        tooltips_.reset();
    }
}

void Vyr7391Toolbar::dropMenus()
{
    // Only these four menus are direct children; the other submenus belong to the entries that
    // hold them. Each pointer is reset to null even when the menu is no longer a child.
    for (COptionMenu** m : {&saveAsMenu_, &bankMenu_, &shownSubBankMenu_, &shownPresetMenu_})
    {
        if (*m != nullptr && isChild(*m))
            removeView(*m, true);
        *m = nullptr;
    }
    // The actions are keyed by menu pointers that are now gone, and a new menu could reuse an
    // address.
    actions_.clear();
}

void Vyr7391Toolbar::addAction(COptionMenu* menu, long entry, Action action)
{
    // The list grows to entry + 1, e.g. entry 5 on an empty list gives six slots with 0..4 empty;
    // runMenuAction ignores empty slots.
    auto& list = actions_[menu].byEntry;
    if (static_cast<long>(list.size()) <= entry)
        list.resize(static_cast<std::size_t>(entry) + 1);
    list[static_cast<std::size_t>(entry)] = std::move(action);
}

void Vyr7391Toolbar::buildMenuBanks()
{
    // Each build drops the whole previous tree and its actions.
    dropMenus();
    char name[ToolbarInterface::kNameBuffer];

    bankMenu_ = new COptionMenu(kBankMenuRect, this, kTagBankMenu, bitmap(kBankMenuBitmap),
                                bitmap(kBankMenuHoverBitmap), kCheckStyle);
    saveAsMenu_ =
        new COptionMenu(kSaveAsRect, this, kTagSaveAs, bitmap(kSaveAsBitmap), bitmap(kSaveAsHoverBitmap), kNoTextStyle);
    setTooltip(saveAsMenu_, "Save As...");

    const long n = ii_->GetNbrFichier();
    const long currentBank = ii_->GetIndiceFichier();
    const long currentSubBank = ii_->GetIndiceBanque();
    const long currentPreset = ii_->GetIndiceInstrument();
    long firstWritable = -1;
    int writableCount = 0;
    // These counts decide the separator before the first writable bank and whether a bank can be
    // deleted.
    for (long j = 0; j < n; ++j)
        if (ii_->IsBankWritable(j))
        {
            if (firstWritable < 0)
                firstWritable = j;
            ++writableCount;
        }
    // The last bank never gets save, create or delete entries and gets a separator of its own.
    const long allBank = n - 1;
    long currentBankEntry = -1;
    // The elements at the position that still bear the current names: only
    // they are ticked and offered for deletion. Another program may have
    // deleted or renamed the current preset, whose names the plug-in keeps
    // (a save writes it again) while its place names another element.
    char current[3][ToolbarInterface::kNameBuffer];
    ii_->GetNouveauxNoms(current[0], current[1], current[2]);
    ii_->GetNomFichier(name, currentBank);
    const bool bankThere = std::strcmp(name, current[0]) == 0;
    ii_->GetNomBanque(name, currentSubBank, currentBank);
    // Each level matches only if the level above matched too.
    const bool subBankThere = bankThere && std::strcmp(name, current[1]) == 0;
    ii_->GetNomInstrument(name, currentPreset, currentBank, currentSubBank);
    const bool presetThere = subBankThere && std::strcmp(name, current[2]) == 0;

    for (long j = 0; j < n; ++j)
    {
        // A non-writable bank gets no save submenus, so saveSubMenu and savePresetMenu stay null.
        const bool writable = j != allBank && ii_->IsBankWritable(j);
        auto* subMenu = new COptionMenu(kSubBankMenuRect, this, kTagSubBankMenu, bitmap(kSubBankMenuBitmap),
                                        bitmap(kSubBankMenuHoverBitmap), kCheckStyle);
        COptionMenu* saveSubMenu = writable
            ? new COptionMenu(kSubBankMenuRect, this, kTagSaveAsSubBank, bitmap(kSubBankMenuBitmap),
                              bitmap(kSubBankMenuBitmap), kNoTextStyle)
            : nullptr;
        // Negative counts are treated as zero.
        const long c = std::max(0L, ii_->GetNbrBanque(j));
        for (long k = 0; k < c; ++k)
        {
            auto* presetMenu = new COptionMenu(kPresetMenuRect, this, kTagPresetMenu, bitmap(kPresetMenuBitmap),
                                               bitmap(kPresetMenuHoverBitmap), kCheckStyle);
            COptionMenu* savePresetMenu = writable
                ? new COptionMenu(kPresetMenuRect, this, kTagSaveAsPreset, bitmap(kPresetMenuBitmap),
                                  bitmap(kPresetMenuBitmap), kNoTextStyle)
                : nullptr;
            const long m = std::max(0L, ii_->GetNbrInstrument(j, k));
            const bool currentSub = j == currentBank && k == currentSubBank;
            for (long p = 0; p < m; ++p)
            {
                ii_->GetNomInstrument(name, p, j, k);
                // Only the current preset is ticked, and only while the names still match.
                const bool checked = currentSub && p == currentPreset && presetThere;
                presetMenu->addEntry(name, -1, checked ? COptionMenu::kChecked : COptionMenu::kNoFlags);
                // Picking the preset already loaded does nothing; any other pick loads it and asks
                // for a rebuild so the ticks follow.
                addAction(presetMenu, p, [this, j, k, p] {
                    if (j == ii_->GetIndiceFichier() && k == ii_->GetIndiceBanque() && p == ii_->GetIndiceInstrument())
                        return;
                    ii_->SetIndicePreset(j, k, p);
                    rebuildPending_ = true;
                });
                if (savePresetMenu != nullptr)
                {
                    // The save menu mirrors the preset names, and each entry overwrites that slot.
                    savePresetMenu->addEntry(name);
                    addAction(savePresetMenu, p, [this, j, k, p] {
                        ii_->saveAs(static_cast<int>(j), static_cast<int>(k), static_cast<int>(p));
                        rebuildPending_ = true;
                    });
                }
            }
            if (writable)
            {
                presetMenu->addEntry(kSeparator);
                // The index is read after the separator is added, so it is the index of the next
                // entry: with 3 presets the separator is entry 3 and "new preset" is entry 4.
                addAction(presetMenu, presetMenu->getNbEntries(), [this, j, k] {
                    ii_->createPreset(static_cast<int>(j), static_cast<int>(k));
                    rebuildPending_ = true;
                });
                presetMenu->addEntry(kNewPresetEntry);
                savePresetMenu->addEntry(kSeparator);
                addAction(savePresetMenu, savePresetMenu->getNbEntries(), [this, j, k] {
                    // The count is read when the entry is clicked, so saving there appends after
                    // the last preset.
                    ii_->saveAs(static_cast<int>(j), static_cast<int>(k),
                                static_cast<int>(ii_->GetNbrInstrument(j, k)));
                    rebuildPending_ = true;
                });
                savePresetMenu->addEntry(kNewPresetEntry);
                // Delete is offered only in the current sub-bank, with at least two presets and
                // matching names; it deletes whatever preset is current when clicked.
                if (currentSub && m >= 2 && presetThere)
                {
                    presetMenu->addEntry(kSeparator);
                    // The label names the current preset.
                    ii_->GetNomInstrument(name, currentPreset, j, k);
                    addAction(presetMenu, presetMenu->getNbEntries(), [this, j, k] {
                        ii_->deletePreset(static_cast<int>(j), static_cast<int>(k),
                                          static_cast<int>(ii_->GetIndiceInstrument()));
                        rebuildPending_ = true;
                    });
                    presetMenu->addEntry(quoted(kDeletePresetEntry, name).c_str());
                }
            }
            if (currentSub)
                presetMenu->setCurrent(currentPreset);
            ii_->GetNomBanque(name, k, j);
            subMenu->addEntry(presetMenu, name);
            // Only the current sub-bank's preset menu stays as a view of its own at
            // kPresetMenuRect; entry k of subMenu is this sub-bank because the sub-bank entries
            // come before any separator.
            if (j == currentBank && k == currentSubBank)
            {
                shownPresetMenu_ = presetMenu;  // keeps its reference for the container
                subMenu->getEntry(k)->setChecked(subBankThere);
            }
            else
                presetMenu->forget();
            if (savePresetMenu != nullptr)
            {
                saveSubMenu->addEntry(savePresetMenu, name);
                savePresetMenu->forget();
            }
        }
        if (writable)
        {
            subMenu->addEntry(kSeparator);
            addAction(subMenu, subMenu->getNbEntries(), [this, j] {
                ii_->createSubBank(static_cast<int>(j));
                rebuildPending_ = true;
            });
            subMenu->addEntry(kNewSubBankEntry);
            saveSubMenu->addEntry(kSeparator);
            addAction(saveSubMenu, saveSubMenu->getNbEntries(), [this, j] {
                // Saving at the sub-bank count creates a new sub-bank with the preset in slot 0.
                ii_->saveAs(static_cast<int>(j), static_cast<int>(ii_->GetNbrBanque(j)), 0);
                rebuildPending_ = true;
            });
            saveSubMenu->addEntry(kNewSubBankEntry);
            // Deleting a sub-bank needs at least two of them in the current bank and matching
            // names.
            if (j == currentBank && c >= 2 && subBankThere)
            {
                subMenu->addEntry(kSeparator);
                ii_->GetNomBanque(name, currentSubBank, j);
                addAction(subMenu, subMenu->getNbEntries(), [this, j] {
                    ii_->deleteSubbank(static_cast<int>(j), static_cast<int>(ii_->GetIndiceBanque()));
                    rebuildPending_ = true;
                });
                subMenu->addEntry(quoted(kDeleteSubBankEntry, name).c_str());
            }
        }
        if (j == currentBank)
            subMenu->setCurrent(currentSubBank);

        // For example, with bank 0 read-only, banks 1 and 2 writable and bank 3 last, separators
        // go before 1 and before 3; the last bank gets no separator when it is the only bank.
        if (j == firstWritable || (j == allBank && j > 0))
            bankMenu_->addEntry(kSeparator);
        ii_->GetNomFichier(name, j);
        // The index is taken after any separator, so it points at the bank's own entry.
        if (j == currentBank)
            currentBankEntry = bankMenu_->getNbEntries();
        bankMenu_->addEntry(subMenu, name);
        if (j == currentBank)
            shownSubBankMenu_ = subMenu;
        else
            subMenu->forget();
        if (saveSubMenu != nullptr)
        {
            saveAsMenu_->addEntry(saveSubMenu, name);
            saveSubMenu->forget();
        }
    }

    bankMenu_->addEntry(kSeparator);
    addAction(bankMenu_, bankMenu_->getNbEntries(), [this] {
        ii_->createBank();
        rebuildPending_ = true;
    });
    bankMenu_->addEntry(kNewBankEntry);
    saveAsMenu_->addEntry(kSeparator);
    // n is fixed at build time, so the saved bank goes one past the banks known then.
    addAction(saveAsMenu_, saveAsMenu_->getNbEntries(), [this, n] {
        ii_->saveAs(static_cast<int>(n), 0, 0);
        rebuildPending_ = true;
    });
    saveAsMenu_->addEntry(kNewBankEntry);
    const bool currentWritable = currentBank != allBank && ii_->IsBankWritable(currentBank);
    // A bank can be deleted only if it is writable, not the last bank, one of at least two
    // writable banks, and its name still matches.
    if (currentWritable && writableCount >= 2 && bankThere)
    {
        bankMenu_->addEntry(kSeparator);
        ii_->GetNomFichier(name, currentBank);
        addAction(bankMenu_, bankMenu_->getNbEntries(), [this] {
            ii_->deleteBank(static_cast<int>(ii_->GetIndiceFichier()));
            rebuildPending_ = true;
        });
        bankMenu_->addEntry(quoted(kDeleteBankEntry, name).c_str());
    }
    if (currentBankEntry >= 0)
    {
        bankMenu_->getEntry(currentBankEntry)->setChecked(bankThere);
        bankMenu_->setCurrent(currentBankEntry);
    }

    // The same four menus that dropMenus removes become children here.
    addView(saveAsMenu_);
    addView(bankMenu_);
    if (shownSubBankMenu_ != nullptr)
        addView(shownSubBankMenu_);
    if (shownPresetMenu_ != nullptr)
        addView(shownPresetMenu_);
}

// ---- display

void Vyr7391Toolbar::updatePresetDisplay()
{
    // Zero-filled, so a name the interface does not fill shows empty.
    char bank[ToolbarInterface::kNameBuffer] = {0};
    char subBank[ToolbarInterface::kNameBuffer] = {0};
    char preset[ToolbarInterface::kNameBuffer] = {0};
    ii_->GetNouveauxNoms(bank, subBank, preset);
    bankName_ = bank;
    subBankName_ = subBank;
    presetName_ = preset;
    // A field being edited keeps what the user typed; it shows the names
    // once the edit ended (idle).
    namesStale_ = false;
    // In the preset field, the modified prefix goes before the name.
    const std::string shown[3] = {bankName_, subBankName_, (modified_ ? kModifiedPrefix : "") + presetName_};
    // Skipped before the fields exist.
    for (int i = 0; i < 3 && names_[0] != nullptr; ++i)
    {
        if (names_[i]->isEditing())
        {
            namesStale_ = true;
            continue;
        }
        names_[i]->setText(shown[i].c_str());
        names_[i]->invalid();
    }
    // The size buttons are only marked for redrawing.
    for (long tag : {kTagSmaller, kTagLarger})
        if (CControl* c = control(tag))
            c->setDirty(true);
    // The sound map learns the current preset's identifier.
    presetChangedSoundMap(currentPresetId(ii_));
}

void Vyr7391Toolbar::idle()
{
    // Dialog answers are delivered here, on the idle path.
    if (dialogs_ != nullptr)
        dialogs_->deliverAnswers();
    // The first idle redraws the whole toolbar.
    if (firstIdle_)
    {
        firstIdle_ = false;
        setDirty(true);
    }
    const std::int64_t now = getTimeMillis();
    if (ii_->getMidiActive() != 0)
    {
        if (!lampOn_)
        {
            lampOn_ = true;
            // The lamp stays on at least kLampMs after it lights. The off time is not pushed back
            // while activity goes on, but the lamp cannot go out until activity stops.
            lampOffTime_ = now + kLampMs;
            lamp_->setValue(1.0f);
            lamp_->invalid();
        }
    }
    else if (lampOn_ && now > lampOffTime_)
    {
        lampOn_ = false;
        lamp_->setValue(0.0f);
        lamp_->invalid();
    }
    // A rebuild also refreshes the names; the flag is cleared only afterwards.
    if (rebuildPending_)
    {
        buildMenuBanks();
        updatePresetDisplay();
        rebuildPending_ = false;
    }
    // exchange reads and clears the flag in one step, so a notification between the read and the
    // clear is not lost.
    if (refreshPending_.exchange(false))
        updatePresetDisplay();
    // Names kept back during an edit are shown once no field is editing.
    if (namesStale_ && std::none_of(std::begin(names_), std::end(names_), [](auto* f) { return f->isEditing(); }))
        updatePresetDisplay();
    idleSoundMap();
}

void Vyr7391Toolbar::presetModified()
{
    // Only the change from clean to modified asks for a refresh.
    if (!modified_.exchange(true))
        refreshPending_ = true;
}

void Vyr7391Toolbar::presetClean()
{
    // Only the change from modified to clean asks for a refresh.
    if (modified_.exchange(false))
        refreshPending_ = true;
}

void Vyr7391Toolbar::programChanged()
{
    // A program change always clears the mark and refreshes.
    modified_ = false;
    refreshPending_ = true;
}

void Vyr7391Toolbar::processWindowVisibilityChanged(juce::DocumentWindow* window)
{
    // In the standalone host, a visibility change of the preset browser window retires the
    // browser.
    if (standaloneHost_ && window != nullptr && window == getPresetBrowserWindow())
        retirePresetBrowser();
}

void Vyr7391Toolbar::closeLearnWindow()
{
    ii_->closeLearnWindow();
}

int Vyr7391Toolbar::polyphonyEntryOfValue(int value)
{
    // The parameter stores voices minus one: an entry of 8 voices matches value 7. A value that
    // matches no entry gives -1.
    for (int e = 0; e < kPolyphonyEntries; ++e)
        if (kPolyphonyVoices[e] - 1 == value)
            return e;
    return -1;
}

void Vyr7391Toolbar::setParameter(int index, float value)
{
    if (index == kTagPolyphony)
    {
        if (CControl* c = control(kTagPolyphony))
        {
            c->setValue(static_cast<float>(polyphonyEntryOfValue(static_cast<int>(value))));
            c->invalid();
        }
    }
    else if (index == kTagMidiChannel)
    {
        if (CControl* c = control(kTagMidiChannel))
        {
            c->setValue(static_cast<float>(std::clamp(static_cast<int>(value), 0, kMidiChannels)));
            c->invalid();
        }
    }
    else if (index == kTagSoundMap)
        ii_->showPresetBrowser(*this);
}

CControl* Vyr7391Toolbar::control(long tag) const
{
    auto it = controls_.find(tag);
    return it != controls_.end() ? it->second : nullptr;
}

ToolbarTextEdit* Vyr7391Toolbar::nameField(long tag) const
{
    // Tags outside the three name tags give null.
    const long i = tag - kTagBankName;
    return i >= 0 && i < 3 ? names_[i] : nullptr;
}

// ---- user actions

void Vyr7391Toolbar::runMenuAction(COptionMenu* menu)
{
    auto it = actions_.find(menu);
    if (it == actions_.end())
        return;
    // The menu's value is the index of the chosen entry; separators and other empty slots have no
    // action.
    const long entry = static_cast<long>(menu->getValue());
    const auto& list = it->second.byEntry;
    if (entry < 0 || entry >= static_cast<long>(list.size()) || !list[static_cast<std::size_t>(entry)])
        return;
    // The action may ask for a rebuild; the menus stay until the next idle.
    Action action = list[static_cast<std::size_t>(entry)];
    action();
}

void Vyr7391Toolbar::setPageButtons(long tag)
{
    // Exactly one page button is lit: kTagPageBottom gives 0, 1, 0, and any tag other than top or
    // bottom, including the size tags, lights "all".
    const float top = tag == kTagPageTop ? 1.0f : 0.0f;
    const float bottom = tag == kTagPageBottom ? 1.0f : 0.0f;
    const float all = top == 0.0f && bottom == 0.0f ? 1.0f : 0.0f;
    const std::pair<long, float> values[] = {{kTagPageTop, top}, {kTagPageBottom, bottom}, {kTagPageAll, all}};
    for (const auto& [t, v] : values)
        if (CControl* c = control(t))
        {
            c->setValue(v);
            c->invalid();
        }
}

void Vyr7391Toolbar::valueChanged(CControl* c)
{
    if (c == nullptr)
        return;
    const long tag = c->getTag();
    const float value = c->getValue();
    // Kick buttons and the save, previous, next and import cases act on the press, where the value
    // is above 0.5.
    const bool pressed = value > 0.5f;
    switch (tag)
    {
    case kTagPolyphony:
    {
        const int entry = static_cast<int>(value);
        // Entries outside the list are ignored; the value sent is voices minus one.
        if (entry >= 0 && entry < kPolyphonyEntries)
            ii_->setParameter(kTagPolyphony, static_cast<float>(kPolyphonyVoices[entry] - 1));
        break;
    }
    case kTagMidiChannel:
    case kTagSkin:
    case kTagSoundMap:
        ii_->setParameter(static_cast<int>(tag), value);
        break;
    case kTagCableAnimation:
        // Any positive value is sent as 1.
        ii_->setParameter(kTagCableAnimation, value > 0.0f ? 1.0f : 0.0f);
        break;
    case kTagPageTop:
    case kTagPageBottom:
    case kTagPageAll:
    case kTagLarger:
    case kTagSmaller:
        // Only the release, where the value is below 0.5, sends 1 to the plug-in; the buttons are
        // relit on both press and release.
        if (value < 0.5f)
            ii_->setParameter(static_cast<int>(tag), 1.0f);
        setPageButtons(tag);
        break;
    case kTagSave:
        // Saving is done only into a writable bank.
        if (pressed && ii_->IsBankWritable(ii_->GetIndiceFichier()))
            ii_->save();
        break;
    case kTagBankName:
    case kTagSubBankName:
    case kTagPresetName:
        rename(tag);
        break;
    case kTagPrevious:
    case kTagNext:
        if (pressed)
        {
            if (tag == kTagPrevious)
                ii_->decrementPreset();
            else
                ii_->incrementPreset();
            // The rebuild moves the ticks to the new preset.
            rebuildPending_ = true;
        }
        break;
    case kTagBankMenu:
    case kTagSubBankMenu:
    case kTagPresetMenu:
    case kTagSaveAs:
    case kTagSaveAsSubBank:
    case kTagSaveAsPreset:
        runMenuAction(static_cast<COptionMenu*>(c));
        break;
    case kTagImport:
        if (pressed)
        {
            ii_->importBank();
            rebuildPending_ = true;
        }
        break;
    case kTagExport:
    {
        const int entry = static_cast<int>(value);
        if (entry == 0)
            ii_->exportBank();
        else if (entry == 1)
            ii_->exportSubbank();
        else if (entry == 2)
            ii_->exportPreset();
        break;
    }
    default:
        // Every tag not handled above goes to the learn section.
        learn_.process(c, ii_->getControlMapClient());
        break;
    }
    // After every control, a refused edit is reported and the names are shown again.
    showEditRefusal();
    updatePresetDisplay();
}

void Vyr7391Toolbar::showEditRefusal()
{
    const std::string why = ii_->takeEditRefusal();
    if (why.empty())
        return;
    if (dialogs_ != nullptr)
        dialogs_->message(ADialogs::Icon::Warning, kRefusedTitle, why);
    // With no dialogs, the refusal is dropped, but the rebuild still happens.
    rebuildPending_ = true;  // the tree was read again: menus and names follow
}

void Vyr7391Toolbar::showRenameError(const char* text)
{
    if (dialogs_ != nullptr)
        dialogs_->message(ADialogs::Icon::Warning, kRenameTitle, text);
}

void Vyr7391Toolbar::rename(long tag)
{
    const ToolbarTextEdit* field = nameField(tag);
    if (field == nullptr)
        return;
    const long bank = ii_->GetIndiceFichier();
    // Names in a read-only bank cannot be changed.
    if (!ii_->IsBankWritable(bank))
    {
        showRenameError(kFactoryText);
        return;
    }
    std::string name = field->getText();
    // The preset field shows the modified mark before the name.
    const std::string prefix = kModifiedPrefix;
    // The prefix is removed only when it leads the text.
    if (tag == kTagPresetName && name.compare(0, prefix.size(), prefix) == 0)
        name.erase(0, prefix.size());
    // The plug-in's names now: the edit renames one of them.
    char names[3][ToolbarInterface::kNameBuffer] = {};
    ii_->GetNouveauxNoms(names[0], names[1], names[2]);
    const auto level = static_cast<std::size_t>(tag - kTagBankName);
    if (name == names[level])
        return;  // unchanged: nothing to rename
    // Names are checked at their own level: banks among all banks, sub-banks in the current bank,
    // presets in the current sub-bank.
    const bool taken = tag == kTagBankName ? ii_->bankNameExists(name.c_str())
        : tag == kTagSubBankName
        ? ii_->subbankNameExists(name.c_str(), static_cast<int>(bank))
        : ii_->presetNameExists(name.c_str(), static_cast<int>(bank), static_cast<int>(ii_->GetIndiceBanque()));
    if (taken)
    {
        showRenameError(kTakenText);
        return;
    }
    const std::size_t length = characterCount(name);
    // A name more than one character too long is dropped without a message; the check runs before
    // the character check.
    if (length > kMaxNameLength + 1)
        return;
    // Only ASCII letters, digits and &()+-._ are allowed, so any non-ASCII byte fails here.
    if (name.empty() || !std::all_of(name.begin(), name.end(), allowedNameCharacter))
    {
        showRenameError(kInvalidText);
        return;
    }
    // A name exactly one character too long passes the character check but is still dropped
    // without a message.
    if (length > kMaxNameLength)
        return;
    // Only the edited level is replaced; the other two keep the plug-in's names.
    std::string renamed[3] = {names[0], names[1], names[2]};
    renamed[level] = name;
    ii_->SetNouveauxNoms(renamed[0].c_str(), renamed[1].c_str(), renamed[2].c_str());
    // A rename the plug-in refused or could not write leaves its names as
    // they were, so that no later save carries it out.
    if (ii_->WriteModularParameter() != 0)
        ii_->SetNouveauxNoms(names[0], names[1], names[2]);
    // The rebuild also runs when the names were put back, so the menus show the plug-in's names.
    rebuildPending_ = true;
}
