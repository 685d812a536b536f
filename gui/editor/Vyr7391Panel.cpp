/*
 * Builds the editor's root panel: it becomes the content panel of the frame and of the GUI
 * interface, creates the synthesizer, sequencer and keyboard panels, stacks them top to bottom,
 * and listens for the skin and cable-animation parameters. Each module panel is chosen at compile
 * time, with an empty placeholder when its header is absent. The background exists only once init
 * has applied the stored skin. paintBack then draws it offset by the toolbar rows. The destructor
 * unregisters the listeners and clears the GUI interface's content-panel pointer only if it still
 * points here.
 */
#include "Vyr7391Panel.h"

#include "AFrame.h"
#include "EditorPreferences.h"
#include "GuiParameters.h"
#include "Vyr7391ConnectionManager.h"
#include "Vyr7391GuiInterface.h"
#include "Vyr7391Interface.h"
#include "jucePreferencesManagerImplementation.h"

#if __has_include("Vyr7391SynthPanel.h")
#include "Vyr7391SynthPanel.h"
#define VYR_HAS_SYNTH_PANEL 1
#endif
#if __has_include("Vyr7391SequencerPanel.h")
#include "Vyr7391SequencerPanel.h"
#define VYR_HAS_SEQUENCER_PANEL 1
#endif
#if __has_include("Vyr7391KeyboardPanel.h")
#include "Vyr7391KeyboardPanel.h"
#define VYR_HAS_KEYBOARD_PANEL 1
#endif

namespace {

/// The indices the content panel listens to (it acts on 266 and 272 only).
constexpr int kReceivedParameters[] = {kParamSkin,    kParamCableAnimation, kParamPageTop,   kParamPageBottom,
                                       kParamPageAll, kParamHeightMinus,    kParamHeightPlus};

/// A module panel whose widgets are not built in: the skin shows through.
class EmptyModulePanel : public APanel
{
public:
    using APanel::APanel;
};

// Returns the panel as an APanel, so the three members share one type whichever panel was chosen.
template<typename Panel> APanel* makeModulePanel(Vyr7391Interface* ii, Vyr7391GuiInterface* gi)
{
    return new Panel(ii, gi);
}

}  // namespace

Vyr7391Panel::Vyr7391Panel(AFrame* frame, Vyr7391Interface* ii, Vyr7391GuiInterface* gi, Vyr7391ConnectionManager* cm,
                           int, int)
    : ACablePanel(ii, gi, cm)
    , editorFrame_(frame)
    , vyrInterface_(ii)
    , vyrGui_(gi)
{
    if (frame != nullptr)
        frame->setContentPanel(this);
    gi->contentPanel = this;

#ifdef VYR_HAS_SYNTH_PANEL
    synth_ = makeModulePanel<Vyr7391SynthPanel>(ii, gi);
#else
    synth_ = makeModulePanel<EmptyModulePanel>(ii, gi);
#endif
#ifdef VYR_HAS_SEQUENCER_PANEL
    sequencer_ = makeModulePanel<Vyr7391SequencerPanel>(ii, gi);
#else
    sequencer_ = makeModulePanel<EmptyModulePanel>(ii, gi);
#endif
#ifdef VYR_HAS_KEYBOARD_PANEL
    keyboard_ = makeModulePanel<Vyr7391KeyboardPanel>(ii, gi);
#else
    keyboard_ = makeModulePanel<EmptyModulePanel>(ii, gi);
#endif
    synth_->setBounds(0, kSynthY, kWidth, kSynthHeight);
    sequencer_->setBounds(0, kSequencerY, kWidth, kSequencerHeight);
    keyboard_->setBounds(0, kKeyboardY, kWidth, kKeyboardHeight);
    addComponent(synth_);
    addComponent(sequencer_);
    addComponent(keyboard_);

    for (int index : kReceivedParameters)
        gi->addParameterListener(index, this);
    setBounds(0, 0, kWidth, kHeight);
    if (frame != nullptr)
        frame->enableScroll(true);
}

Vyr7391Panel::~Vyr7391Panel()
{
    for (int index : kReceivedParameters)
        vyrGui_->removeParameterListener(index, this);
    // Leaves the pointer alone if another panel has taken it since.
    if (vyrGui_->contentPanel == this)
        vyrGui_->contentPanel = nullptr;
    removeDeleteAllComponents();
}

void Vyr7391Panel::init()
{
    // Reads the stored skin, or its default, and goes through setSkin, which writes the same value
    // back.
    setSkin(vyr_editor::readPreference(Vyr7391vPrefs::kVyrPrefSking, Vyr7391vPrefs::kVyrDefaultSking));
}

void Vyr7391Panel::setSkin(int skin)
{
    skin_ = skin;
    // Skin 2, for example, loads bitmap 1000 + 100 × 2 = 1200.
    background_ = BitmapManager::getBitmap(kSkinBitmap + kSkinStep * skin);
    synth_->repaint();
    sequencer_->repaint();
    keyboard_->repaint();
    repaint();
    vyr_editor::writePreference(Vyr7391vPrefs::kVyrPrefSking, skin);
}

void Vyr7391Panel::setSizeHeight(int height)
{
    // If there is no frame, or it refuses the size, neither the host window nor the frame's height
    // changes.
    if (editorFrame_ == nullptr || !editorFrame_->setSize(kWidth, height))
        return;
    vyrInterface_->setFrameSize(kWidth, height);
    // The frame's height leaves out the toolbar rows: a height of 800 gives 800 − kToolbarHeight.
    editorFrame_->setHeight(height - kToolbarHeight);
}

void Vyr7391Panel::setParameter(int index, float value)
{
    // A value above 0.5 calls setFingerActive(false); 0.5 or below calls it with true.
    if (index == kParamCableAnimation)
        setFingerActive(!(value > 0.5f));
    else if (index == kParamSkin)
        setSkin(vyr_editor::skinFromValue(value));
}

void Vyr7391Panel::paintBack(CDrawContext* ctx, CRect& rect, const CPoint& offset, unsigned char alpha)
{
    if (background_ == nullptr)
        return;
    // The skin picture starts above this panel, so it is sampled at the panel's position plus the
    // toolbar rows.
    background_->drawAlphaBlend(ctx, rect, CPoint(offset.h + x, offset.v + y + kToolbarHeight), alpha);
}

void Vyr7391Panel::idle()
{
    ACablePanel::idle();
}
