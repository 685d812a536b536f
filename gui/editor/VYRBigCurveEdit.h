// The curve window's editor: a curve pane over the four tracking curves of
// the current programme. The curve being edited is drawn bright, the other
// running curves dim; every completed gesture writes the edited curve back
// to the plug-in, whose echo of 259 + curve (through the editor's mailbox,
// on the GUI thread) reloads it here.
//
// Threads: the GUI thread.
#pragma once

#include "ACurvePane.h"
#include "GuiParameters.h"
#include "ParameterBinding.h"

#include <array>
#include <vector>

class Vyr7391Interface;

class VYRBigCurveEdit : public ACurvePane, public AParameterReceptor
{
public:
    static constexpr int kCurveCount = 4;
    /// Echo index of curve 0's reload; curves 1..3 follow.
    static constexpr int kFirstCurveReload = vyr::kParamReloadCurve0;

    VYRBigCurveEdit(Vyr7391Interface* ii, int width, int height);

    using ACurvePane::Resize;
    /// Shows curve `curve` with a fresh undo history.
    virtual void Resize(float xMin, float xMax, float yMin, float yMax, int curve);
    /// Reloads the four curves from the plug-in; the histories stay.
    virtual void UpdateCurve();
    void UpdateParent() override;
    void Erase(float x, float y) override;
    void valueChanged(CControl*) override {}

    // AParameterReceptor
    void setParameter(int index, float value) override;
    void setHighlight(float) override {}

    using ACurvePane::paint;
    void paint(CDrawContext* ctx, int x, int y) override;

    int getCurrentCurve() const { return current_; }
    const Curve& curveMap(int curve) const { return maps_[static_cast<std::size_t>(curve)]; }
    static CColor brightColour(int curve);
    static CColor dimColour(int curve);

protected:
    void _paint(float xLeft, float xRight, float yBottom, float yTop, int widthPx, int heightPx) override;
    void _paintPoints(float xLeft, float xRight) override;

private:
    bool validCurve(int curve) const { return curve >= 0 && curve < kCurveCount; }

    Vyr7391Interface* vyr_;
    int points_;
    int current_ = -1;
    float xMin_ = 0.0f, spanX_ = 1.0f;
    std::array<Curve, kCurveCount> maps_;
    std::vector<float> buffer_;
};
