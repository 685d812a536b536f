#include "SkinLayout.h"

#include "Artwork.h"
#include "Painters.h"
#include "SkinDrawing.h"

#include "patterns/ModuleStatics.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace editor::artwork {

namespace {

/// Type sizes: the em of every printed text is at least 9 pixels.
constexpr float kLabelPoints = 9.0f;
constexpr float kHeaderPoints = 9.5f;
constexpr float kCompactHeaderPoints = kLabelPoints;

/// Texts and frames keep this far from the panel's sides (clear of the warm
/// skin's wooden cheeks) and from a panel's top and bottom.
constexpr int kPanelSide = 14;
constexpr int kPanelEnd = 2;

/// Clearances of a text's glyphs: from a widget of its own module, from
/// another text of its module, and from anything of another module.
constexpr float kWidgetClearance = 0.0f;
constexpr float kTextClearance = 2.0f;  // above and below
constexpr float kCaptionSpace = 5.0f;   // beside a caption, whose word is wider than what it names
constexpr float kForeignWidget = 1.0f;
constexpr float kForeignText = 3.0f;

/// A label starts this far from what it names and may move this much
/// further away, and this much along it; beside what it names it keeps one
/// of these gaps, in order of preference (half a pixel only where a name
/// must sit in a band as narrow as its glyphs).
constexpr float kLabelGap = 2.0f;
constexpr float kBesideGaps[] = {1.0f, 0.5f, 2.0f, 3.0f, 4.0f};
constexpr int kMaxDrop = 12;
constexpr int kMaxSideDrop = static_cast<int>(std::size(kBesideGaps)) - 1;
constexpr int kMinShift = 8;
/// Texts move in half pixels sideways, whole pixels up and down.
constexpr float kSubPixels = 2.0f;
/// Rounds of placing the labels, those left out last time first.
constexpr int kPlacementRounds = 6;

/// Header bars: height, padding around the name, distance above the
/// module's widgets, and how much higher they may go to find room.
constexpr int kHeaderHeight = 12;
constexpr int kHeaderPad = 4;
constexpr int kHeaderGap = 1;
constexpr int kHeaderLift = 12;
/// How far a header may stand out sideways from its module's widgets when
/// it has to go between them.
constexpr float kHeaderSlide = 8.0f;
/// Where a full bar finds no room above a module's first row, a compact one
/// goes into the band between that row and what stands above it: this
/// high, reaching this far into the clear margins of the rectangles above
/// and below, its name's capitals between them.
constexpr float kCompactHeaderHeight = 9.0f;
constexpr float kCompactReach = 1.0f;
/// Its glyphs may reach less than this far into those rectangles: no pixel
/// there is even half covered.
constexpr float kUncovered = 0.5f;

/// Headers placed by hand where the rule would take the room another
/// module's header needs (top-left corner in the module panel).
struct HeaderHint
{
    Module module;
    int x, y;
};
constexpr HeaderHint kHeaderHints[] = {
    // Above the ring modulator's header, which goes over its sliders.
    {Module::EnvFollow, kPanelSide + 2, 120},
    // Above the names over the LFO's top row of jacks.
    {Module::Lfo, 114, 42},
};

/// Frames: margin around everything a module holds, the distance kept from
/// the doors by other modules' frames, and the passes that fill a frame out.
/// The pixels this near a module's texts stay its own, so that its outline
/// keeps a clear pixel from them.
constexpr int kFrameMargin = 4;
constexpr int kTextHalo = 2;
constexpr int kDoorClearance = 2;
constexpr int kFillPasses = 6;

/// Knob scales: ticks over the knob's sweep; big knobs carry them around
/// the knob, small ones in the rim of their own rectangle.
constexpr float kOuterTickStart = 1.5f;
constexpr float kOuterTickLength = 3.0f;
constexpr float kRimTickStart = 0.5f;
constexpr float kRimTickLength = 1.5f;
constexpr float kNumeralDistance = 5.5f;

int panelHeight(Panel panel)
{
    switch (panel)
    {
    case Panel::Synth:
        return kSynthPanelHeight;
    case Panel::Sequencer:
        return kSequencerPanelHeight;
    case Panel::Keyboard:
        return kKeyboardPanelHeight;
    }
    return 0;
}

juce::Rectangle<float> panelBounds(Panel panel)
{
    return juce::Rectangle<int>(kPanelSide, panelTop(panel) + kPanelEnd, kSkinWidth - 2 * kPanelSide,
                                panelHeight(panel) - 2 * kPanelEnd)
        .toFloat();
}

const Door* doorOf(Module module)
{
    if (module == Module::Chorus || module == Module::Delay)
        return &kEffectsDoor;
    if (module == Module::Tracking)
        return &kTrackingDoor;
    return nullptr;
}

/// A text's shape at the origin: the box it is fitted into and where its
/// glyphs land in that box.
struct TextShape
{
    juce::Rectangle<float> box;
    juce::Rectangle<float> ink;
    int lines;
};

TextShape measure(const std::string& text, const juce::Font& font)
{
    const juce::StringArray lines = juce::StringArray::fromLines(juce::String(text));
    float width = 0.0f;
    for (const juce::String& line : lines)
        width = std::max(width, font.getStringWidthFloat(line));
    TextShape shape;
    shape.lines = lines.size();
    shape.box = {0.0f, 0.0f, std::ceil(width) + 2.0f, std::ceil(font.getHeight() * static_cast<float>(shape.lines))};
    juce::Path path;
    arrangeText({text, shape.box, font, juce::Justification::centred, shape.lines, {}, true, {}, 0.0f})
        .createPath(path);
    shape.ink = path.getBounds();
    return shape;
}

/// Where a widget prefers its label when the usual order (below, above,
/// right, left) reads worse: by module and kind (style -1: any), or for
/// one widget by its place (x, y in its module panel; -1: any).
struct LabelHint
{
    Module module;
    Kind kind;
    int style;
    int x, y;
    std::vector<Side> sides;
};

const std::vector<LabelHint>& labelHints()
{
    using S = Side;
    // Kept until the module's end, as every table an editor draws from.
    static const auto& hints = vyr::ModuleStatics::adopt(new std::vector<LabelHint>{
        // The oscillators' outputs sit in pairs of rows: each name above its jack.
        {Module::Osc1, Kind::Output, -1, -1, -1, {S::Above, S::Left, S::Below, S::Right}},
        {Module::Osc2, Kind::Output, -1, -1, -1, {S::Above, S::Left, S::Below, S::Right}},
        {Module::Osc3, Kind::Output, -1, -1, -1, {S::Above, S::Left, S::Below, S::Right}},
        // The filter's type switch: above, clear of the resonance's name.
        {Module::Filter, Kind::Slider, 19, -1, -1, {S::Above, S::Below, S::Right, S::Left}},
        // The chorus's sliders: below them is the door's button.
        {Module::Chorus, Kind::Slider, -1, -1, -1, {S::Above, S::Below, S::Right, S::Left}},
        // The LFO's jacks and sliders share little room: each name where it
        // stays nearest its own widget.
        {Module::Lfo, Kind::Output, -1, 114, 70, {S::Above, S::Right}},
        {Module::Lfo, Kind::Input, -1, 156, 70, {S::Above, S::Right}},
        {Module::Lfo, Kind::Output, -1, 136, 92, {S::Above, S::Below}},
        {Module::Lfo, Kind::Output, -1, 114, 92, {S::Below, S::Above}},
        {Module::Lfo, Kind::Output, -1, 156, 92, {S::Right, S::Below}},
        {Module::Lfo, Kind::Slider, -1, 115, 130, {S::Below, S::Above}},
        {Module::Lfo, Kind::Slider, -1, 136, 130, {S::Above, S::Below}},
        {Module::Lfo, Kind::Slider, -1, 157, 130, {S::Right, S::Above}},
        // The release envelope's output: above, apart from its start button's name.
        {Module::Ar, Kind::Output, -1, 665, 167, {S::Above, S::Below, S::Right, S::Left}},
        // The portamento: its lever named below, its time wheel beside.
        {Module::Keyboard, Kind::Knob, 7, -1, -1, {S::Below, S::Above, S::Left, S::Right}},
        {Module::Keyboard, Kind::Knob, 6, -1, -1, {S::Right, S::Left, S::Above, S::Below}},
        // The sequencer's run button; below it its off input, named above
        // so that the on/off input's name below its own jack reads alone.
        {Module::SeqClock, Kind::Kick, -1, 634, 141, {S::Right, S::Below, S::Above, S::Left}},
        {Module::SeqClock, Kind::Input, -1, 638, 194, {S::Above, S::Below, S::Left, S::Right}},
        {Module::SeqClock, Kind::Input, -1, 659, 194, {S::Below, S::Right, S::Above, S::Left}},
    });
    return hints;
}

std::vector<Side> sidesFor(const LayoutEntry& e)
{
    for (const LabelHint& h : labelHints())
        if (h.module == e.module && h.kind == e.kind && (h.style < 0 || h.style == e.style)
            && (h.x < 0 || (h.x == e.x && h.y == e.y)))
            return h.sides;
    return {Side::Below, Side::Above, Side::Right, Side::Left};
}

/// Labels set a little narrower (never lower) where no word fits the room:
/// the sample and hold's output has 15 pixels between its jack and its
/// level slider, every other way being shut by jacks 4 pixels apart; the
/// portamento's time wheel has 22 pixels of room between it and the
/// bender's range name (18 towards the keyboard's bed); the envelope
/// follower's output, its jack against the follower's slider, has 15
/// between that slider and the ring modulator's; the LFO's delay and depth
/// sliders, 4 pixels apart, share the room above them; the sequencer's bus 3
/// mode switch has 25 between the last step's slider and the next-step
/// button.
struct NarrowLabel
{
    Panel panel;
    int x, y;
};
constexpr NarrowLabel kNarrowLabels[] = {{Panel::Synth, 514, 397},     {Panel::Keyboard, 151, 81},
                                         {Panel::Synth, 54, 195},      {Panel::Sequencer, 136, 130},
                                         {Panel::Sequencer, 157, 130}, {Panel::Sequencer, 576, 142}};
constexpr float kNarrowScale = 0.85f;

juce::Font fontFor(const LayoutEntry& e)
{
    for (const NarrowLabel& n : kNarrowLabels)
        if (n.panel == e.panel && n.x == e.x && n.y == e.y)
            return labelFont().withHorizontalScale(kNarrowScale);
    return labelFont();
}

/// The box around a module's widgets: another module's texts avoid it.
juce::Rectangle<float> boxOf(Module module)
{
    // Kept until the module's end, as every table an editor draws from.
    static const auto& boxes = vyr::ModuleStatics::adopt(new auto([] {
        std::vector<std::pair<Module, juce::Rectangle<float>>> all;
        for (const ModuleInfo& m : modules())
        {
            juce::Rectangle<float> box;
            for (const LayoutEntry& e : panelLayout())
                if (e.module == m.module)
                {
                    const auto r = widgetRect(e).translated(0, panelTop(e.panel)).toFloat();
                    box = box.isEmpty() ? r : box.getUnion(r);
                }
            all.push_back({m.module, box});
        }
        return all;
    }()));
    for (const auto& [m, box] : boxes)
        if (m == module)
            return box;
    return {};
}

struct Obstacle
{
    juce::Rectangle<float> r;
    Module module;
    bool text;
    bool caption;
};

/// A text to place next to what it names.
struct Request
{
    std::string text;
    TextRole role;
    Module module;
    Panel panel;
    juce::Rectangle<float> anchor;
    std::vector<Side> sides;  ///< in order of preference
    juce::Font font;
};

/// What a candidate place costs: the less preferred the side, the further
/// from what it names, the more it slides along it, the worse; leaving the
/// box of its module's widgets for another module's costs most. A place
/// where the name would read as another control's is never taken.
constexpr float kSideCost = 60.0f;
constexpr float kDropCost = 6.0f;
constexpr float kShiftCost = 1.5f;
constexpr float kOutsideCost = 400.0f;
/// A name sits this much farther from any other control than from its own
/// where that is cheap: each pixel short of it costs this much.
constexpr float kComfort = 4.0f;
constexpr float kCrowdCost = 6.0f;
/// Only obstacles this near to what a text names can be in its way.
constexpr float kNeighbourhood = 90.0f;

/// The gap between two rectangles (0 when they touch or overlap).
float gapBetween(const juce::Rectangle<float>& a, const juce::Rectangle<float>& b)
{
    const float dx = std::max({0.0f, b.getX() - a.getRight(), a.getX() - b.getRight()});
    const float dy = std::max({0.0f, b.getY() - a.getBottom(), a.getY() - b.getBottom()});
    return std::sqrt(dx * dx + dy * dy);
}

/// How much farther a text's glyphs lie from the nearest other control
/// than from the nearest of their own.
float clearanceFromOthers(const juce::Rectangle<float>& ink, const std::vector<juce::Rectangle<float>>& own,
                          const std::vector<juce::Rectangle<float>>& others)
{
    float ownGap = std::numeric_limits<float>::max(), otherGap = std::numeric_limits<float>::max();
    for (const auto& r : own)
        ownGap = std::min(ownGap, gapBetween(ink, r));
    for (const auto& r : others)
        otherGap = std::min(otherGap, gapBetween(ink, r));
    return otherGap - ownGap;
}

/// Whether a column's name lies in a band between its widgets, none of them
/// beside it.
bool betweenRows(const juce::Rectangle<float>& ink, const std::vector<juce::Rectangle<float>>& own)
{
    for (const auto& r : own)
        if (ink.getBottom() > r.getY() && ink.getY() < r.getBottom())
            return false;
    return true;
}

class Placer
{
public:
    explicit Placer(SkinLayout& layout)
        : layout_(layout)
    {}

    /// A widget in the way of texts; named widgets also count when a text is
    /// checked for lying nearer another widget than its own.
    void addWidget(const juce::Rectangle<float>& r, Module module, bool named)
    {
        widgets_.push_back({r, module, false, false});
        if (named)
            named_.push_back(r);
    }

    /// Whether ink (or a header bar) of module fits there. A door module's
    /// texts stay inside its door, everything else outside both doors.
    /// Tight: no clearance from widgets, only no overlap (a compact header).
    bool isFree(const juce::Rectangle<float>& ink, Module module, Panel panel, bool inDoor,
                const std::vector<const Obstacle*>* near = nullptr, bool caption = false, bool tight = false) const
    {
        if (!panelBounds(panel).contains(ink))
            return false;
        if (panel == Panel::Synth)
            for (const Door* door : {&kEffectsDoor, &kTrackingDoor})
            {
                const auto d = doorInSkin(*door).toFloat();
                if (inDoor && door == doorOf(module))
                {
                    if (!d.reduced(kDoorClearance).contains(ink))
                        return false;
                }
                else if (ink.intersects(d.expanded(kDoorClearance)))
                    return false;
            }
        // Texts of one row keep kRowSpacing between them, a caption more.
        auto blocked = [&](const Obstacle& o) {
            if (o.text && o.module == module)
                return ink.expanded(caption || o.caption ? kCaptionSpace : kRowSpacing, kTextClearance).intersects(o.r);
            if (o.text)
                return ink.expanded(std::max(kForeignText, kRowSpacing), kForeignText).intersects(o.r);
            if (tight)
                return ink.intersects(o.r);
            return ink.expanded(o.module == module ? kWidgetClearance : kForeignWidget).intersects(o.r);
        };
        if (near != nullptr)
        {
            for (const Obstacle* o : *near)
                if (blocked(*o))
                    return false;
            return true;
        }
        for (const Obstacle& w : widgets_)
            if (blocked(w))
                return false;
        for (const Obstacle& t : texts_)
            if (blocked(t))
                return false;
        return true;
    }

    /// Places the text at its cheapest free place; false when none is free.
    bool place(const Request& r)
    {
        const TextShape shape = measure(r.text, r.font);
        const bool inDoor = doorOf(r.module) != nullptr;
        const juce::Rectangle<float> ownBox = boxOf(r.module);
        std::vector<juce::Rectangle<float>> foreignBoxes;
        for (const ModuleInfo& m : modules())
            if (m.module != r.module && m.panel == r.panel)
                foreignBoxes.push_back(boxOf(m.module));
        const auto area = r.anchor.expanded(kNeighbourhood);
        std::vector<const Obstacle*> near;
        for (const Obstacle& w : widgets_)
            if (w.r.intersects(area))
                near.push_back(&w);
        for (const Obstacle& t : texts_)
            if (t.r.intersects(area))
                near.push_back(&t);
        std::vector<juce::Rectangle<float>> own, others;
        for (const auto& n : named_)
            if (r.anchor.contains(n))
                own.push_back(n);
            else if (n.intersects(area))
                others.push_back(n);
        if (own.empty())
            own.push_back(r.anchor);

        float bestCost = std::numeric_limits<float>::max();
        juce::Point<float> best;
        for (std::size_t rank = 0; rank < r.sides.size(); ++rank)
        {
            const Side side = r.sides[rank];
            const bool vertical = side == Side::Below || side == Side::Above || side == Side::Between;
            const int drops = side == Side::Between ? static_cast<int>(r.anchor.getHeight() - shape.ink.getHeight())
                : vertical                          ? kMaxDrop
                                                    : kMaxSideDrop;
            const float span =
                vertical ? r.anchor.getWidth() - shape.ink.getWidth() : r.anchor.getHeight() - shape.ink.getHeight();
            const int shifts = std::max(kMinShift, static_cast<int>(span / 2.0f));
            for (int drop = 0; drop <= drops; ++drop)
                for (int step = -shifts * 2; step <= shifts * 2; ++step)
                {
                    const float shift = static_cast<float>(step) / kSubPixels;
                    float cost = kSideCost * static_cast<float>(rank) + kDropCost * static_cast<float>(drop)
                        + kShiftCost * std::abs(shift);
                    if (cost >= bestCost)
                        continue;
                    const auto at = inkOrigin(r.anchor, shape, side, drop, shift);
                    const juce::Point<float> origin(std::round((at.x - shape.ink.getX()) * kSubPixels) / kSubPixels,
                                                    std::round(at.y - shape.ink.getY()));
                    const auto ink = shape.ink + origin;
                    if (!ownBox.contains(ink))
                        for (const auto& box : foreignBoxes)
                            if (box.intersects(ink))
                            {
                                cost += kOutsideCost;
                                break;
                            }
                    if (side == Side::Between && !betweenRows(ink, own))
                        continue;
                    cost += kCrowdCost * std::max(0.0f, kComfort - clearanceFromOthers(ink, own, others));
                    if (cost >= bestCost || !readsAsItsOwn(ink, own, others)
                        || !isFree(ink, r.module, r.panel, inDoor, &near, r.role == TextRole::Caption))
                        continue;
                    bestCost = cost;
                    best = origin;
                }
        }
        if (bestCost == std::numeric_limits<float>::max())
            return false;
        add({r.text, r.role, r.module, shape.box + best, shape.ink + best, r.font, r.anchor});
        return true;
    }

    /// Puts a module's header bar above its widgets (or its door), or where
    /// there is room inside them.
    bool placeHeader(const ModuleInfo& info, const juce::Rectangle<float>& bounds)
    {
        const TextShape shape = measure(info.header, headerFont());
        const float w = std::ceil(shape.ink.getWidth()) + 2 * kHeaderPad;
        const float h = kHeaderHeight;
        auto fits = [&](juce::Rectangle<float> bar) {
            if (!isFree(bar, info.module, info.panel, false))
                return false;
            addHeader(info, shape, bar,
                      {std::round(bar.getCentreX() - shape.ink.getCentreX()),
                       std::round(bar.getCentreY() - shape.ink.getCentreY())},
                      headerFont());
            return true;
        };
        for (const HeaderHint& hint : kHeaderHints)
            if (hint.module == info.module
                && fits({static_cast<float>(hint.x), static_cast<float>(hint.y + panelTop(info.panel)), w, h}))
                return true;
        for (int lift = 0; lift <= kHeaderLift; ++lift)
        {
            const float y = bounds.getY() - kHeaderGap - h - static_cast<float>(lift);
            for (float x : {bounds.getX(), bounds.getRight() - w, bounds.getCentreX() - w / 2})
                if (fits({std::round(x), y, w, h}))
                    return true;
        }
        const juce::Font compactFont = headerFont().withPointHeight(kCompactHeaderPoints);
        const TextShape compact = measure(info.header, compactFont);
        for (int lift = 0; lift <= kHeaderLift; ++lift)
        {
            const float y = bounds.getY() + kCompactReach - kCompactHeaderHeight - static_cast<float>(lift);
            for (float x : {bounds.getX(), bounds.getRight() - w, bounds.getCentreX() - w / 2})
            {
                const juce::Rectangle<float> bar(std::round(x), y, w, kCompactHeaderHeight);
                const juce::Point<float> at(std::round(bar.getCentreX() - compact.ink.getCentreX()),
                                            bar.getCentreY() - compact.ink.getCentreY());
                if (isFree(bar.reduced(0.0f, kCompactReach), info.module, info.panel, false, nullptr, false, true)
                    && isFree((compact.ink + at).reduced(0.0f, kUncovered), info.module, info.panel, false, nullptr,
                              false, true))
                {
                    addHeader(info, compact, bar, at, compactFont);
                    return true;
                }
            }
        }
        const float firstX = std::min(bounds.getX(), bounds.getRight() - w) - kHeaderSlide;
        const float lastX = std::max(bounds.getX(), bounds.getRight() - w) + kHeaderSlide;
        for (float y = bounds.getY(); y + h <= bounds.getBottom(); y += 1.0f)
            for (float x = firstX; x <= lastX; x += 1.0f)
                if (fits({x, y, w, h}))
                    return true;
        return false;
    }

    void addHeader(const ModuleInfo& info, const TextShape& shape, const juce::Rectangle<float>& bar,
                   juce::Point<float> at, const juce::Font& font)
    {
        texts_.push_back({bar, info.module, true, false});
        layout_.frames.push_back({info.module, {}, bar});
        layout_.texts.push_back({info.header, TextRole::Header, info.module, shape.box + at, shape.ink + at, font, {}});
    }

    void add(const PlacedText& text)
    {
        layout_.texts.push_back(text);
        texts_.push_back({text.ink, text.module, true, text.role == TextRole::Caption});
    }

    /// Takes back every text placed after the first count ones.
    std::size_t textCount() const { return texts_.size(); }
    void dropTextsAfter(std::size_t count, std::size_t layoutCount)
    {
        texts_.resize(count);
        layout_.texts.resize(layoutCount);
    }

private:
    static juce::Point<float> inkOrigin(const juce::Rectangle<float>& rect, const TextShape& shape, Side side, int drop,
                                        float shift)
    {
        const bool beside = side == Side::Left || side == Side::Right;
        const float d = beside ? kBesideGaps[drop] : kLabelGap + static_cast<float>(drop);
        switch (side)
        {
        case Side::Below:
            return {rect.getCentreX() - shape.ink.getWidth() / 2 + shift, rect.getBottom() + d};
        case Side::Above:
            return {rect.getCentreX() - shape.ink.getWidth() / 2 + shift, rect.getY() - d - shape.ink.getHeight()};
        case Side::Right:
            return {rect.getRight() + d, rect.getCentreY() - shape.ink.getHeight() / 2 + shift};
        case Side::Between:
            return {rect.getCentreX() - shape.ink.getWidth() / 2 + shift, rect.getY() + static_cast<float>(drop)};
        case Side::Left:
            break;
        }
        return {rect.getX() - d - shape.ink.getWidth(), rect.getCentreY() - shape.ink.getHeight() / 2 + shift};
    }

    SkinLayout& layout_;
    std::vector<Obstacle> widgets_;
    std::vector<Obstacle> texts_;
    std::vector<juce::Rectangle<float>> named_;
};

juce::Point<float> onScale(const KnobScale& s, float radius, float position)
{
    const float a = knobAngle(position);
    return {s.centre.x + radius * std::sin(a), s.centre.y - radius * std::cos(a)};
}

/// Knob styles with their scale around the knob (the rest in their rim).
bool hasOuterScale(const LayoutEntry& e)
{
    return e.kind == Kind::Knob && (e.style == 0 || e.style == 1 || e.style == 4);
}

bool hasScale(const LayoutEntry& e)
{
    return e.kind == Kind::Knob && e.style <= 4;
}

KnobScale scaleOf(const juce::Rectangle<float>& r, bool outer)
{
    const float body = (std::min(r.getWidth(), r.getHeight()) - kKnobInset) / 2;
    const float start = body + (outer ? kOuterTickStart : kRimTickStart);
    return {r.getCentre(), start, start + (outer ? kOuterTickLength : kRimTickLength)};
}

/// The widgets each panel adds besides its table's, with their modules (for the
/// on-screen keyboard, the bed painted under it).
std::vector<std::pair<juce::Rectangle<int>, Module>> extraWidgets(Panel panel)
{
    std::vector<std::pair<juce::Rectangle<int>, Module>> extras;
    if (panel == Panel::Synth)
    {
        extras.push_back({inSkin(panel, kCurveView), Module::Tracking});
        extras.push_back({inSkin(panel, kEffectsDoor.zone), Module::None});
        extras.push_back({inSkin(panel, kTrackingDoor.zone), Module::None});
    }
    if (panel == Panel::Keyboard)
    {
        extras.push_back({inSkin(panel, kKeyboardBed), Module::None});
        extras.push_back({inSkin(panel, kAboutZone), Module::None});
    }
    return extras;
}

// ---- frames ------------------------------------------------------------------

/// One panel's pixels, each owned by at most one module.
class FrameGrid
{
public:
    explicit FrameGrid(Panel panel)
        : panel_(panel)
        , top_(panelTop(panel))
        , height_(panelHeight(panel))
    {}

    /// A module with its widgets, the boxes of its texts' glyphs and its
    /// header's bar.
    void addModule(Module module, std::vector<juce::Rectangle<int>> widgets, std::vector<juce::Rectangle<int>> texts,
                   const juce::Rectangle<float>& bar)
    {
        Shape shape;
        shape.module = module;
        shape.items = std::move(widgets);
        shape.items.insert(shape.items.end(), texts.begin(), texts.end());
        shape.items.push_back(bar.getSmallestIntegerContainer());
        shape.texts = std::move(texts);
        const auto limits = panelBounds(panel_).toNearestInt();
        for (const auto& r : shape.items)
            shape.box = shape.box.isEmpty() ? r.expanded(kFrameMargin) : shape.box.getUnion(r.expanded(kFrameMargin));
        shape.box = shape.box.getIntersection(limits);
        shape.hull.assign(static_cast<std::size_t>(shape.box.getWidth() * shape.box.getHeight()), 0);
        for (const auto& r : shape.items)
            mark(shape, r.expanded(kFrameMargin));
        fillOut(shape);
        clipToDoors(shape, bar);
        shapes_.push_back(std::move(shape));
    }

    /// Settles who owns each pixel (the module whose items are nearest; a
    /// module keeps the pixels around its texts unless they lie on another
    /// module's items) and leaves a gutter between modules outside those.
    std::vector<PlacedFrame> frames(const std::vector<PlacedFrame>& headers) const
    {
        const std::size_t n = static_cast<std::size_t>(kSkinWidth * height_);
        std::vector<int> owner(n, -1);
        std::vector<int> nearest(n, std::numeric_limits<int>::max());
        for (std::size_t k = 0; k < shapes_.size(); ++k)
        {
            const Shape& s = shapes_[k];
            for (int y = s.box.getY(); y < s.box.getBottom(); ++y)
                for (int x = s.box.getX(); x < s.box.getRight(); ++x)
                {
                    if (!s.at(x, y))
                        continue;
                    const std::size_t i = index(x, y);
                    const int d = claim(s, x, y);
                    if (d < nearest[i])
                    {
                        nearest[i] = d;
                        owner[i] = static_cast<int>(k);
                    }
                }
        }
        std::vector<int> kept = owner;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < kSkinWidth; ++x)
            {
                const std::size_t i = index(x, y + top_);
                const int k = owner[i];
                if (k < 0 || nearest[i] <= kHeld)
                    continue;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= kSkinWidth || ny >= height_)
                            continue;
                        const int other = owner[index(nx, ny + top_)];
                        if (other >= 0 && other != k)
                            kept[i] = -1;
                    }
            }
        std::vector<PlacedFrame> result;
        for (std::size_t k = 0; k < shapes_.size(); ++k)
        {
            const Shape& s = shapes_[k];
            PlacedFrame frame{s.module, {}, {}};
            for (const PlacedFrame& h : headers)
                if (h.module == frame.module)
                    frame.bar = h.bar;
            for (int y = s.box.getY(); y < s.box.getBottom(); ++y)
            {
                int x = s.box.getX();
                while (x < s.box.getRight())
                {
                    if (kept[index(x, y)] != static_cast<int>(k))
                    {
                        ++x;
                        continue;
                    }
                    const int start = x;
                    while (x < s.box.getRight() && kept[index(x, y)] == static_cast<int>(k))
                        ++x;
                    frame.area.addWithoutMerging({start, y, x - start, 1});
                }
            }
            frame.area.consolidate();
            result.push_back(std::move(frame));
        }
        return result;
    }

private:
    /// A module's frame while it is worked out: its items, the box they
    /// reach with the margin, and which pixels of that box it takes.
    struct Shape
    {
        Module module;
        std::vector<juce::Rectangle<int>> items;  ///< widgets, texts and the header's bar
        std::vector<juce::Rectangle<int>> texts;
        juce::Rectangle<int> box;
        std::vector<char> hull;

        char& at(int x, int y)
        {
            return hull[static_cast<std::size_t>((y - box.getY()) * box.getWidth() + x - box.getX())];
        }
        char at(int x, int y) const
        {
            return hull[static_cast<std::size_t>((y - box.getY()) * box.getWidth() + x - box.getX())];
        }
    };

    /// A pixel of the panel by its place in the skin picture.
    std::size_t index(int x, int y) const { return static_cast<std::size_t>((y - top_) * kSkinWidth + x); }

    static void mark(Shape& shape, juce::Rectangle<int> r)
    {
        r = r.getIntersection(shape.box);
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                shape.at(x, y) = 1;
    }

    /// Fills each row and each column of the shape between its first and
    /// last pixel, until nothing changes.
    static void fillOut(Shape& s)
    {
        const auto& b = s.box;
        for (int pass = 0; pass < kFillPasses; ++pass)
        {
            bool changed = false;
            for (int y = b.getY(); y < b.getBottom(); ++y)
            {
                int first = -1, last = -1;
                for (int x = b.getX(); x < b.getRight(); ++x)
                    if (s.at(x, y))
                    {
                        first = first < 0 ? x : first;
                        last = x;
                    }
                for (int x = first; first >= 0 && x <= last; ++x)
                    if (!s.at(x, y))
                        s.at(x, y) = 1, changed = true;
            }
            for (int x = b.getX(); x < b.getRight(); ++x)
            {
                int first = -1, last = -1;
                for (int y = b.getY(); y < b.getBottom(); ++y)
                    if (s.at(x, y))
                    {
                        first = first < 0 ? y : first;
                        last = y;
                    }
                for (int y = first; first >= 0 && y <= last; ++y)
                    if (!s.at(x, y))
                        s.at(x, y) = 1, changed = true;
            }
            if (!changed)
                return;
        }
    }

    /// A door module's frame stays within its door and around its header;
    /// every other frame keeps clear of both doors.
    void clipToDoors(Shape& shape, const juce::Rectangle<float>& bar) const
    {
        if (panel_ != Panel::Synth)
            return;
        const Door* own = doorOf(shape.module);
        juce::RectangleList<int> allowed;
        if (own != nullptr)
        {
            allowed.add(doorInSkin(*own));
            allowed.add(bar.getSmallestIntegerContainer().expanded(kFrameMargin));
        }
        const auto& b = shape.box;
        for (int y = b.getY(); y < b.getBottom(); ++y)
            for (int x = b.getX(); x < b.getRight(); ++x)
            {
                char& pixel = shape.at(x, y);
                if (!pixel)
                    continue;
                if (own != nullptr)
                    pixel = allowed.containsPoint({x, y}) ? 1 : 0;
                else
                    for (const Door* door : {&kEffectsDoor, &kTrackingDoor})
                        if (doorInSkin(*door).expanded(kDoorClearance).contains(x, y))
                            pixel = 0;
            }
    }

    /// How strongly a module claims a pixel, the lower the stronger: 0 on
    /// one of its items, kHeld around one of its texts, else more than its
    /// Chebyshev distance to its nearest item. Claims up to kHeld are never
    /// given up for a gutter.
    static constexpr int kHeld = 1;
    static int claim(const Shape& shape, int x, int y)
    {
        const int d = distance(shape.items, x, y);
        if (d == 0)
            return 0;
        return distance(shape.texts, x, y) <= kTextHalo ? kHeld : kHeld + d;
    }

    /// Chebyshev distance from a pixel to the nearest of the rectangles.
    static int distance(const std::vector<juce::Rectangle<int>>& rects, int x, int y)
    {
        int best = std::numeric_limits<int>::max();
        for (const auto& r : rects)
        {
            const int dx = std::max({0, r.getX() - x, x - (r.getRight() - 1)});
            const int dy = std::max({0, r.getY() - y, y - (r.getBottom() - 1)});
            best = std::min(best, std::max(dx, dy));
        }
        return best;
    }

    Panel panel_;
    int top_;
    int height_;
    std::vector<Shape> shapes_;
};

/// A request as "text" at (x, y) of its module panel, for the list of those
/// left out.
std::string describe(const Request& r)
{
    const auto at = r.anchor.getTopLeft().toInt();
    return "\"" + juce::String(r.text).replace("\n", " ").toStdString() + "\" at (" + std::to_string(at.x) + ", "
        + std::to_string(at.y - panelTop(r.panel)) + ")";
}

/// Places the texts in order; those that found no room go first in the
/// next round, until all fit or the rounds are spent (then the best round
/// stands and what it left out is listed).
void placeAll(Placer& placer, std::vector<Request> requests, SkinLayout& layout)
{
    const std::size_t placedBefore = placer.textCount();
    const std::size_t layoutBefore = layout.texts.size();
    std::vector<Request> failed;
    std::size_t fewest = std::numeric_limits<std::size_t>::max();
    std::vector<Request> bestOrder = requests;
    for (int round = 0; round < kPlacementRounds; ++round)
    {
        placer.dropTextsAfter(placedBefore, layoutBefore);
        failed.clear();
        for (const Request& r : requests)
            if (!placer.place(r))
                failed.push_back(r);
        if (failed.size() < fewest)
        {
            fewest = failed.size();
            bestOrder = requests;
        }
        if (failed.empty())
            return;
        std::vector<Request> next = failed;
        for (const Request& r : requests)
            if (std::find_if(failed.begin(), failed.end(),
                             [&](const Request& f) { return f.text == r.text && f.anchor == r.anchor; })
                == failed.end())
                next.push_back(r);
        requests = next;
    }
    placer.dropTextsAfter(placedBefore, layoutBefore);
    for (const Request& r : bestOrder)
        if (!placer.place(r))
            layout.unplaced.push_back(describe(r));
}

SkinLayout makeLayout()
{
    SkinLayout layout;
    Placer placer(layout);
    const auto& table = panelLayout();

    // Every widget is in the way of every text.
    for (const LayoutEntry& e : table)
        placer.addWidget(widgetRect(e).translated(0, panelTop(e.panel)).toFloat(), e.module, e.kind != Kind::Lamp);
    for (Panel panel : {Panel::Synth, Panel::Sequencer, Panel::Keyboard})
        for (const auto& [rect, module] : extraWidgets(panel))
            placer.addWidget(rect.toFloat(), module, rect != inSkin(Panel::Keyboard, kAboutZone));

    // The big knobs' scales carry 0 and 10 beyond their ends where there is
    // room; then each scale's box is in the way of every other text.
    for (const LayoutEntry& e : table)
        if (e.kind == Kind::Knob && e.style == 0)
        {
            const auto knob = widgetRect(e).translated(0, panelTop(e.panel)).toFloat();
            const KnobScale scale = scaleOf(knob, true);
            for (float position : {0.0f, 1.0f})
            {
                const std::string numeral = position == 0.0f ? "0" : "10";
                const TextShape shape = measure(numeral, labelFont());
                const auto at = onScale(scale, scale.outer + kNumeralDistance, position);
                const juce::Point<float> origin(std::round(at.x - shape.ink.getCentreX()),
                                                std::round(at.y - shape.ink.getCentreY()));
                if (placer.isFree(shape.ink + origin, e.module, e.panel, false))
                    placer.add({numeral, TextRole::Numeral, e.module, shape.box + origin, shape.ink + origin,
                                labelFont(), knob});
            }
        }

    for (const LayoutEntry& e : table)
        if (hasScale(e))
        {
            const auto r = widgetRect(e).translated(0, panelTop(e.panel)).toFloat();
            const KnobScale scale = scaleOf(r, hasOuterScale(e));
            layout.scales.push_back(scale);
            placer.addWidget(juce::Rectangle<float>(scale.centre, scale.centre).expanded(scale.outer).getUnion(r),
                             e.module, false);
        }

    // Captions first (they name whole columns), then headers above their
    // widgets and captions, then the labels.
    std::vector<Request> captionRequests;
    for (const Caption& c : captions())
    {
        std::vector<Side> sides = {c.side};
        for (Side s : {Side::Below, Side::Above, Side::Right, Side::Left})
            if (s != c.side && c.side != Side::Between)
                sides.push_back(s);
        captionRequests.push_back({c.text, TextRole::Caption, c.module, c.panel,
                                   inSkin(c.panel, {c.x, c.y, c.w, c.h}).toFloat(), sides, labelFont()});
    }
    placeAll(placer, captionRequests, layout);
    for (const ModuleInfo& info : modules())
    {
        juce::Rectangle<float> bounds;
        for (const LayoutEntry& e : table)
            if (e.module == info.module)
            {
                const auto r = widgetRect(e).translated(0, panelTop(e.panel)).toFloat();
                bounds = bounds.isEmpty() ? r : bounds.getUnion(r);
            }
        if (const Door* door = doorOf(info.module))
        {
            const auto d = doorInSkin(*door).toFloat();
            bounds = {bounds.getX(), d.getY(), bounds.getWidth(), d.getHeight()};
        }
        if (!placer.placeHeader(info, bounds))
            layout.unplaced.push_back(info.header);
    }
    std::vector<Request> labels;
    for (const LayoutEntry& e : table)
        if (e.label[0] != '\0')
            labels.push_back({e.label, TextRole::Label, e.module, e.panel,
                              widgetRect(e).translated(0, panelTop(e.panel)).toFloat(), sidesFor(e), fontFor(e)});
    placeAll(placer, labels, layout);

    // Frames around everything each module holds.
    std::vector<PlacedFrame> headers = layout.frames;
    layout.frames.clear();
    for (Panel panel : {Panel::Synth, Panel::Sequencer, Panel::Keyboard})
    {
        FrameGrid grid(panel);
        for (const ModuleInfo& info : modules())
        {
            if (info.panel != panel)
                continue;
            std::vector<juce::Rectangle<int>> widgets, texts;
            for (const LayoutEntry& e : table)
                if (e.module == info.module)
                    widgets.push_back(widgetRect(e).translated(0, panelTop(e.panel)));
            for (const auto& [rect, module] : extraWidgets(panel))
                if (module == info.module)
                    widgets.push_back(rect);
            for (const PlacedText& t : layout.texts)
                if (t.module == info.module && t.role != TextRole::Header)
                    texts.push_back(t.ink.getSmallestIntegerContainer());
            juce::Rectangle<float> bar;
            for (const PlacedFrame& h : headers)
                if (h.module == info.module)
                    bar = h.bar;
            grid.addModule(info.module, std::move(widgets), std::move(texts), bar);
        }
        for (PlacedFrame& f : grid.frames(headers))
            layout.frames.push_back(std::move(f));
    }
    return layout;
}

}  // namespace

bool readsAsItsOwn(const juce::Rectangle<float>& ink, const std::vector<juce::Rectangle<float>>& own,
                   const std::vector<juce::Rectangle<float>>& others)
{
    if (own.empty())
        return false;
    juce::Rectangle<float> span = own.front();
    float ownGap = std::numeric_limits<float>::max();
    for (const auto& r : own)
    {
        span = span.getUnion(r);
        ownGap = std::min(ownGap, gapBetween(ink, r));
    }
    const auto centre = ink.getCentre();
    const bool aligned = (centre.x >= span.getX() && centre.x <= span.getRight())
        || (centre.y >= span.getY() && centre.y <= span.getBottom());
    if (!aligned)
        return false;
    for (const auto& r : others)
        if (gapBetween(ink, r) < ownGap)
            return false;
    return true;
}

juce::Font labelFont()
{
    return detail::font(1.0f, false).withPointHeight(kLabelPoints);
}

juce::Font headerFont()
{
    return detail::font(1.0f, true).withPointHeight(kHeaderPoints);
}

juce::Rectangle<int> widgetRect(const LayoutEntry& e)
{
    return toRectangle(widgetBox(e));
}

juce::Rectangle<int> toRectangle(const Box& box)
{
    return {box.x, box.y, box.w, box.h};
}

juce::Rectangle<int> inSkin(Panel panel, const Box& box)
{
    return toRectangle(box).translated(0, panelTop(panel));
}

juce::Rectangle<int> doorInSkin(const Door& door)
{
    return toRectangle(door.picture).translated(0, kToolbarHeight);
}

const SkinLayout& skinLayout()
{
    static const auto& layout = vyr::ModuleStatics::adopt(new SkinLayout(makeLayout()));  // as every table
    return layout;
}

}  // namespace editor::artwork
