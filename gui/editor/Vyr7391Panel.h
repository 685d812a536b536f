// The root of the editor's component tree: the 920 × 1093 panel that the
// toolkit frame scrolls. A cable panel, so the patch cables are drawn over
// the three module panels it holds (synthesizer, sequencer, keyboard, top to
// bottom). It paints the skin's background behind everything, switches
// skins, and switches the pointer's push on the cables.
//
// Threads: the toolkit's thread.
#pragma once

#include "ACablePanel.h"
#include "PanelLayout.h"
#include "ParameterBinding.h"

class AFrame;
class CBitmap;
class Vyr7391ConnectionManager;
class Vyr7391GuiInterface;
class Vyr7391Interface;

class Vyr7391Panel : public ACablePanel, public AParameterReceptor
{
public:
    static constexpr int kWidth = 920;
    static constexpr int kHeight = 1093;
    /// Rows of the skin picture above the content panel (the toolbar's).
    static constexpr int kToolbarHeight = editor::artwork::kToolbarHeight;
    /// The skin's background bitmap is kSkinBitmap + kSkinStep × skin.
    static constexpr int kSkinBitmap = 1000;
    static constexpr int kSkinStep = 100;

    /// Module panel bounds in this panel.
    static constexpr int kSynthY = editor::artwork::kSynthTop;
    static constexpr int kSynthHeight = editor::artwork::kSynthPanelHeight;
    static constexpr int kSequencerY = editor::artwork::kSequencerTop;
    static constexpr int kSequencerHeight = editor::artwork::kSequencerPanelHeight;
    static constexpr int kKeyboardY = editor::artwork::kKeyboardTop;
    static constexpr int kKeyboardHeight = editor::artwork::kKeyboardPanelHeight;

    /// Becomes the frame's and the GUI interface's content panel, builds the
    /// module panels and switches scrolling on. No background until init.
    Vyr7391Panel(AFrame* frame, Vyr7391Interface* ii, Vyr7391GuiInterface* gi, Vyr7391ConnectionManager* cm, int page,
                 int height);
    ~Vyr7391Panel() override;

    /// Applies the stored skin (preference "skin").
    void init();
    /// Background 1000 + 100 × skin, repaint, preference "skin".
    void setSkin(int skin);
    int getSkin() const { return skin_; }
    /// The editor's delayed resize: frame and host window to (920, height).
    void setSizeHeight(int height);

    // AParameterReceptor: 266 (skin) and 272 (cable animation).
    void setParameter(int index, float value) override;
    void setHighlight(float) override {}

    void paintBack(CDrawContext* ctx, CRect& rect, const CPoint& offset, unsigned char alpha) override;
    void idle() override;

    APanel* getSynthPanel() const { return synth_; }
    APanel* getSequencerPanel() const { return sequencer_; }
    APanel* getKeyboardPanel() const { return keyboard_; }

private:
    AFrame* editorFrame_;
    Vyr7391Interface* vyrInterface_;
    Vyr7391GuiInterface* vyrGui_;
    APanel* synth_ = nullptr;
    APanel* sequencer_ = nullptr;
    APanel* keyboard_ = nullptr;
    CBitmap* background_ = nullptr;
    int skin_ = 0;
};
