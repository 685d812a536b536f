// A plot pane over 0..1 x 0..1 on which the user draws a step curve with
// seven tools; every completed gesture can be undone and redone. Points are
// keyed by their index on the grid of resolution steps across the x range, so
// neighbouring points never share a key.
//
// Threads: the toolkit's thread only.
#pragma once

#include "ScrollablePane.h"

#include <deque>
#include <map>
#include <random>
#include <vector>

class ACurveToolListener
{
public:
    virtual ~ACurveToolListener() = default;
    virtual void toolSelectionChanged(int tool) = 0;
    virtual void setUndoAvailable(bool available) = 0;
    virtual void setRedoAvailable(bool available) = 0;
};

class ACurvePane : public ScrollablePane
{
public:
    enum EToolModes
    {
        kFreeDrawing = 0,
        kEraser,
        kLine,
        kParable,
        kNoise,
        kSine,
        kSquare,
        kToolCount
    };
    /// Point index -> value.
    using Curve = std::map<int, float>;
    /// The keys of undo and redo: these characters with Control alone.
    static constexpr unsigned char kUndoModifier = MODIFIER_CONTROL;
    static constexpr VstInt32 kUndoKey = 'z';
    static constexpr VstInt32 kRedoKey = 'y';

    ACurvePane(InstrumentInterface* ii, int width, int height, float verticalBarWidth, float horizontalBarHeight,
               CColor background, CColor track, CColor thumb);
    ~ACurvePane() override;
    ACurvePane(const ACurvePane&) = delete;
    ACurvePane& operator=(const ACurvePane&) = delete;

    void Resize(float xMin, float xMax, float yMin, float yMax) override;
    virtual void selectTool(int tool);
    virtual void Hide();
    virtual void Erase(float x, float y);
    virtual float GenericValueAt(const Curve& curve, float x) const;
    virtual float ValueAt(float x) const { return GenericValueAt(curve_, x); }
    virtual float CachedValueAt(float x) const { return GenericValueAt(cached_, x); }
    virtual void SetValueAt(float x, float y) { SetValueAt(curve_, x, y); }
    virtual void SetValueAt(Curve& curve, float x, float y);
    virtual void UpdateParent() = 0;

    void Undo();
    void Redo();
    /// While the pane has the focus: Ctrl+Z undoes, Ctrl+Y redoes.
    bool onKeyDown(VstKeyCode& key) override;
    static bool isUndoKey(const VstKeyCode& key) { return key.modifier == kUndoModifier && key.character == kUndoKey; }
    static bool isRedoKey(const VstKeyCode& key) { return key.modifier == kUndoModifier && key.character == kRedoKey; }
    void setSelectionToolListener(ACurveToolListener* listener);

    /// Grid index of x (nearest grid position, clamped to the range).
    int indexOf(float x) const;
    float xOf(int index) const { return xMin_ + float(index) * step_; }
    const Curve& getCurve() const { return curve_; }
    void setResolution(int steps) { resolution_ = steps > 0 ? steps : 1; }
    int getResolution() const { return resolution_; }
    float getStep() const { return step_; }
    std::size_t undoDepth() const { return undo_.size(); }
    /// Reseeds the pane's own random generator (the noise tool's).
    void seedNoise(unsigned seed) { random_.seed(seed); }

protected:
    void _paint(float xLeft, float xRight, float yBottom, float yTop, int widthPx, int heightPx) override;
    virtual void _paintPoints(float xLeft, float xRight);
    /// The curve being edited, for subclasses that load or erase it.
    Curve& editedCurve() { return curve_; }
    float getAnchorX() const { return anchorX_; }
    void setAnchor(float x, float y)
    {
        anchorX_ = x;
        anchorY_ = y;
    }
    /// Empties undo and redo; the current curve becomes the base state.
    void resetHistory();
    /// Whether the point at key is drawn in the highlight colour (the span
    /// of a gesture under way or of a pending parable slope).
    bool isLit(int key) const;
    static CColor highlightColour();
    bool _mousePressed(float x, float y, int buttons) override;
    bool _mouseReleased(float x, float y) override;
    bool _mouseMoved(float x, float y) override;
    bool _mouseDragged(float x, float y) override;
    void _menuPressed(long index) override { selectTool(int(index)); }

private:
    enum class Mode
    {
        FreeDrawing,
        Eraser,
        Line,
        Parable,
        ParableSlope,
        Noise,
        Sine,
        Square
    };
    template<typename F> void fill(int lo, int hi, F value);
    void clear(int lo, int hi);
    void drawParable(float x, float y);
    void tellHistory();

    Curve curve_, cached_;
    std::deque<Curve> undo_;
    std::vector<Curve> redo_;
    int resolution_;
    float step_ = 0.0f, xMin_ = 0.0f, spanY_ = 1.0f;
    Mode mode_ = Mode::FreeDrawing;
    float anchorX_ = 0, anchorY_ = 0, pressX_ = 0, currentX_ = 0;
    float x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0, slope_ = 1.0f;
    bool held_ = false, ignored_ = false, highlight_ = false;
    ACurveToolListener* listener_ = nullptr;
    COptionMenu* menu_;
    std::mt19937 random_;
};
