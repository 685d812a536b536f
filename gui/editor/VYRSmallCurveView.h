// The small curve view on the synthesizer panel: for each running tracking
// generator, the stretch of its curve the generator has just passed through,
// fading with age. A double click opens the curve window (parameter 267).
//
// Threads: the GUI thread (curve reloads arrive through the editor's
// mailbox).
#pragma once

#include "GuiParameters.h"
#include "ParameterBinding.h"
#include "ScrollablePane.h"

#include <array>
#include <cstdint>
#include <vector>

class Vyr7391Interface;

/// Each of red, green and blue is bright - int((bright - background) * t);
/// alpha is the bright colour's.
CColor GetAgedCColor(const CColor& background, const CColor& bright, float t);

class VYRSmallCurveView : public ScrollablePane, public AParameterReceptor
{
public:
    static constexpr int kCurveCount = 4;
    static constexpr int kFirstCurveReload = vyr::kParamReloadCurve0;
    /// The parameter a double click sends (opens the curve window).
    static constexpr int kOpenCurveWindow = kParamCurveEditor;
    /// Two presses at most this far apart make a double click.
    static constexpr std::int64_t kDoubleClickMs = 249;
    /// Ages run from 0 (just passed) to this (fully faded).
    static constexpr int kFaded = 100;

    VYRSmallCurveView(Vyr7391Interface* ii, int width, int height);

    void Resize(float xMin, float xMax, float yMin, float yMax) override;
    void valueChanged(CControl*) override {}
    // AParameterReceptor: 259..262 reload curve index - 259.
    void setParameter(int index, float value) override;
    void setHighlight(float) override {}

    void idle() override;
    bool mousePressed(int px, int py, int buttons) override;
    using ScrollablePane::paint;
    void paint(CDrawContext* ctx, int px, int py) override;

    /// The curve's value at x, interpolated between its points.
    float ValueAt(int curve, float x) const;
    int ValueToIndex(float x) const;
    /// Ages every running curve by one and marks the points its generator
    /// passed since the last call.
    void AgeCurve();

    int getAge(int curve, int point) const { return ages_[idx(curve)][static_cast<std::size_t>(point)]; }
    float getPosition(int curve) const { return position_[idx(curve)]; }
    float getValue(int curve, int point) const { return values_[idx(curve)][static_cast<std::size_t>(point)]; }

protected:
    void _paint(float xLeft, float xRight, float yBottom, float yTop, int widthPx, int heightPx) override;
    bool _mousePressed(float, float, int) override { return false; }
    bool _mouseReleased(float, float) override { return false; }
    bool _mouseMoved(float, float) override { return false; }
    bool _mouseDragged(float, float) override { return false; }
    void _menuPressed(long) override {}

private:
    static std::size_t idx(int curve) { return static_cast<std::size_t>(curve); }
    /// Sets the ages of points from..to (inclusive) to 0.
    void markPassed(int curve, int from, int to);

    Vyr7391Interface* vyr_;
    int points_;
    float xMin_ = -1.0f, spanX_ = 2.0f;
    std::array<std::vector<float>, kCurveCount> values_;
    std::array<std::vector<int>, kCurveCount> ages_;
    std::array<float, kCurveCount> position_{};
    std::array<float, kCurveCount> previous_{};
    std::int64_t lastPress_;
};
