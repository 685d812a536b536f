// The root panel of the editor's content: the module panels are its children
// and the patch cables are drawn over them. It keeps a picture of its
// children without cables and composes the cables over it at every update, so
// moving cables never repaint widgets. It drives the cable rebuild and the
// simulation from the idle, selects a cable on a click and deletes it with
// Delete or Backspace, swings the cables when the window moves and lowers
// the drawing quality when drawing becomes slow.
#pragma once

#include "AComponent.h"
#include "CableConnectionManager.h"
#include "CableSimulation.h"

#include <memory>

class ACablePanel : public APanel
{
public:
    /// Perspective origin and factor handed to the cables at every draw.
    static constexpr int kPerspectiveX = 500;
    static constexpr int kPerspectiveY = 300;
    static constexpr double kPerspectiveFactor = 0.001;
    /// The window swing: a quarter of the move, at most this many pixels
    /// either way.
    static constexpr int kSwingDivisor = 4;
    static constexpr int kSwingLimit = 4;
    /// Quality: ten animated updates in more than this many ms draw low.
    static constexpr int kQualityUpdates = 10;
    static constexpr std::int64_t kQualityBudgetMs = 1000;

    ACablePanel(InstrumentInterface* ii, GuiInterface* gi, CableConnectionManager* manager);
    ~ACablePanel() override;

    void paint(CDrawContext* ctx, int x, int y) override;
    void paint(CDrawContext* ctx, int x, int y, CRect& rect) override;
    void update(CDrawContext* ctx, int x, int y, CRect& rect) override;
    bool isUpToDate() override;
    void idle() override;
    bool mouseMoved(int x, int y) override;
    bool mouseDragged(int x, int y) override;
    bool mousePressed(int x, int y, int buttons) override;
    bool onKeyDown(VstKeyCode& key) override;
    void currentPositionChanged(int x, int y) override;

    Cable* getCableAt(int x, int y) { return cables_.getCableAt(x, y); }
    void setSelectedCable(Cable* c) { cables_.setSelectedCable(c); }
    void setFingerActive(bool on) { cables_.setFingerActive(on); }
    void setCableTension(double v) { cables_.setCableTension(v); }
    double getCableTension() const { return cables_.getCableTension(); }
    CableDisplayFilter* getDisplayFilter() { return cables_.getDisplayFilter(); }
    void setCableFilterAll(bool on) { cables_.getDisplayFilter()->setAll(on); }
    void setCableFilterSolo(bool on) { cables_.getDisplayFilter()->setSolo(on); }
    void setCableFilterRed(bool show) { showFlavour(1, show); }
    void setCableFilterYellow(bool show) { showFlavour(2, show); }
    void setCableFilterGreen(bool show) { showFlavour(4, show); }
    void setCableFilterBlue(bool show) { showFlavour(8, show); }
    void setCableFilterWhite(bool show) { showFlavour(16, show); }
    void setCablePos(int i, int x, int y) { cables_.setCablePos1(i, x, y); }
    void close() { offscreen_.reset(); }

    CableSetView& cableSet() { return cables_; }
    bool hasOffscreen() const { return offscreen_ != nullptr; }

private:
    void showFlavour(int bits, bool show);
    void ensureOffscreen();
    void drawCables(CDrawContext* ctx, const CRect& rect);
    void measureQuality();

    CableSetView cables_;
    CableConnectionManager* manager_;
    std::unique_ptr<COffscreenContext> offscreen_;
    int lastWindowX_ = -1;
    int lastWindowY_ = -1;
    int qualityCounter_ = -1;
    std::int64_t qualityStart_ = 0;
};
