/*
 * Computes the layout figures by drawing each skin twice, once with its texts and once without,
 * and pasting both closed doors in at their places. It then compares the texts and frames the
 * painter reports against the widget rectangles that panelWidgets collects from the open editor.
 * skinTexts keeps these pictures per skin in a function-local static map, so later audits of the
 * same skin reuse them. auditLayout first keeps only the texts whose ink falls in the page's rows
 * from pageRows and checks each one for cuts and contrast. It then compares names in pairs,
 * against widgets, against their subjects and against headers, and finally checks frames;
 * formatFigures turns the result into prefixed name=value lines.
 */
#include "LayoutAudit.h"

#include "Artwork.h"
#include "SkinDrawing.h"
#include "SkinLayout.h"
#include "Vyr7391Panel.h"
#include "Vyr7391vEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>

namespace vyr_editor {

using editor::artwork::Drawing;
using editor::artwork::DrawnText;
using editor::artwork::Module;

namespace {

/// Where a text's glyphs land, in the picture's pixels.
juce::Rectangle<float> inkOf(const DrawnText& text)
{
    // The text is laid out exactly as the painter arranges it and turned into outlines, so the
    // bounds follow the real glyph shapes rather than the text's box.
    juce::Path path;
    editor::artwork::arrangeText(text).createPath(path);
    return path.getBounds();
}

/// Whether the glyphs drawn spell the whole text (no character left out or
/// replaced by "...").
bool isWhole(const DrawnText& text)
{
    // Rebuilds the string from the glyphs actually placed, skipping whitespace, then compares it
    // with the text stripped of spaces, newlines and tabs. A dropped character or an ellipsis
    // makes the two differ; line breaks added by the layout do not.
    juce::GlyphArrangement glyphs = editor::artwork::arrangeText(text);
    juce::String drawn;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        if (!glyphs.getGlyph(i).isWhitespace())
            drawn += juce::String::charToString(glyphs.getGlyph(i).getCharacter());
    return drawn == juce::String(text.text).removeCharacters(" \n\t");
}

/// A pixel belongs to a text's glyphs when they cover at least half of it.
constexpr juce::uint8 kHalfCovered = 128;

/// The pixels of a text's strokes: those its glyphs, drawn alone where the
/// painter puts them, cover at least half; and their bounding box.
struct Strokes
{
    std::vector<juce::Point<int>> pixels;
    juce::Rectangle<int> box;
};

Strokes strokesOf(const DrawnText& text, const juce::Rectangle<float>& ink, const juce::Rectangle<int>& picture)
{
    Strokes strokes;
    // The ink box is rounded outward and grown by one pixel to catch antialiased edges, then
    // clipped to the picture. A text lying wholly outside the picture yields no stroke pixels.
    const auto area = ink.getSmallestIntegerContainer().expanded(1).getIntersection(picture);
    if (area.isEmpty())
        return strokes;
    // A single-channel mask cleared to transparent: only coverage is recorded, and drawing in
    // white turns coverage into alpha.
    juce::Image mask(juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    {
        // The block ends this Graphics context before the mask's pixels are read below.
        juce::Graphics g(mask);
        // Shifts the origin so that the mask's top-left pixel is the area's top-left corner in
        // picture coordinates.
        g.setOrigin(-area.getX(), -area.getY());
        g.setColour(juce::Colours::white);
        editor::artwork::arrangeText(text).draw(g);
    }
    const juce::Image::BitmapData coverage(mask, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            if (coverage.getPixelColour(x, y).getAlpha() >= kHalfCovered)
            {
                // Converts mask coordinates back into the picture's pixels.
                const juce::Point<int> at(area.getX() + x, area.getY() + y);
                strokes.pixels.push_back(at);
                // The first covered pixel starts the box, and each later one widens it to include
                // that pixel.
                strokes.box = strokes.box.isEmpty() ? juce::Rectangle<int>(at.x, at.y, 1, 1)
                                                    : strokes.box.getUnion({at.x, at.y, 1, 1});
            }
    return strokes;
}

/// The contrast a text's painted strokes reach: each stroke pixel as
/// painted against the ground under it (the picture drawn without its
/// texts). A text reaches the contrast that at least half of its stroke
/// pixels reach, so that a thin stroke smeared over two pixels counts as it
/// is seen, not as its nominal colour.
double paintedContrast(const Strokes& strokes, const juce::Image& painted, const juce::Image& ground)
{
    // A text with no half-covered pixel reports 21.0, the same value auditLayout starts from, so
    // it never lowers the figure.
    if (strokes.pixels.empty())
        return 21.0;
    std::vector<double> contrasts;
    for (const juce::Point<int>& p : strokes.pixels)
        contrasts.push_back(editor::artwork::contrastRatio(painted.getPixelAt(p.x, p.y), ground.getPixelAt(p.x, p.y)));
    // Takes index (n-1)/2 of the values in descending order, which is the contrast that at least
    // half the pixels reach. With 5 pixels this is index 2, so 3 of 5 reach it; with 4 pixels it
    // is index 1, so 2 of 4 reach it.
    const auto half = contrasts.begin() + static_cast<std::ptrdiff_t>((contrasts.size() - 1) / 2);
    // Only the element at that index needs to be in its sorted place, so a partial selection is
    // enough.
    std::nth_element(contrasts.begin(), half, contrasts.end(), std::greater<double>());
    return *half;
}

std::string quoted(const std::string& text)
{
    // Newlines become spaces so that each finding stays on one line.
    return "\"" + juce::String(text).replace("\n", " ").toStdString() + "\"";
}

std::string pixels(double value)
{
    // One decimal place, so 3.14159 prints as 3.1.
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

struct SkinTexts
{
    Drawing skin;
    juce::Image skinPainted;
    juce::Image skinGround;
    std::vector<DrawnText> doorTexts;  ///< in the skin picture's pixels
    juce::Image doorPainted;           ///< the skin's ground with both doors closed, with their texts
    juce::Image doorGround;            ///< the same without texts
};

const SkinTexts& skinTexts(int skin)
{
    // Each skin's entry is built on first request and kept for the rest of the process. References
    // handed out stay valid because std::map does not move its nodes when others are inserted.
    static std::map<int, SkinTexts> cache;
    auto it = cache.find(skin);
    if (it != cache.end())
        return it->second;
    SkinTexts t;
    // The first call keeps the painter's record of texts and frames. The second call draws the
    // same skin without texts, as the ground that contrast is measured against.
    t.skin = editor::artwork::drawSkin(skin, t.skinPainted, true);
    editor::artwork::drawSkin(skin, t.skinGround, false);
    // Both door pictures start from the textless skin, so door texts are measured against the
    // doors drawn over that same ground.
    t.doorGround = t.skinGround.createCopy();
    t.doorPainted = t.skinGround.createCopy();
    juce::Graphics ground(t.doorGround);
    juce::Graphics painted(t.doorPainted);
    // Effects door first, then the tracking door. Each door is drawn twice, without and with its
    // texts, and pasted at its picture box moved down by the toolbar height, which is the same
    // offset panelWidgets gives widgets.
    for (bool tracking : {false, true})
    {
        const editor::artwork::Box& where =
            tracking ? editor::artwork::kTrackingDoor.picture : editor::artwork::kEffectsDoor.picture;
        const int top = where.y + editor::artwork::kToolbarHeight;
        juce::Image door, doorWithText;
        Drawing drawn = editor::artwork::drawClosedDoor(skin, tracking, door, false);
        editor::artwork::drawClosedDoor(skin, tracking, doorWithText, true);
        ground.drawImageAt(door, where.x, top);
        painted.drawImageAt(doorWithText, where.x, top);
        // The text is copied by value so its box can move from door coordinates into skin-picture
        // coordinates.
        for (DrawnText text : drawn.texts)
        {
            text.box.translate(static_cast<float>(where.x), static_cast<float>(top));
            t.doorTexts.push_back(text);
        }
    }
    // The entry goes into the map only once it is complete, so no lookup ever sees it half built.
    return cache.emplace(skin, std::move(t)).first->second;
}

bool onPage(const juce::Rectangle<float>& r, juce::Range<int> rows)
{
    // Compares rows only: the rectangle is on the page when some of its height lies between start
    // and end. With rows 40..600, a box from y 590 to 610 is on the page; one from 600 to 620 is
    // not.
    return r.getBottom() > static_cast<float>(rows.getStart()) && r.getY() < static_cast<float>(rows.getEnd());
}

}  // namespace

// Walks the synth, sequencer and keyboard panels in that order. Each child component is paired by
// position with the same index in that panel's layout-table entries; children past the table's end
// get Module::None.
std::vector<AuditedWidget> panelWidgets(const Vyr7391Panel& content)
{
    using editor::artwork::Panel;
    std::vector<AuditedWidget> widgets;
    const struct
    {
        Panel panel;
        APanel* widgets;
    } panels[] = {{Panel::Synth, content.getSynthPanel()},
                  {Panel::Sequencer, content.getSequencerPanel()},
                  {Panel::Keyboard, content.getKeyboardPanel()}};
    const juce::Rectangle<int> curveView = editor::artwork::toRectangle(editor::artwork::kCurveView);
    const juce::Rectangle<int> aboutZone = editor::artwork::toRectangle(editor::artwork::kAboutZone);
    for (const auto& p : panels)
    {
        const auto entries = editor::artwork::panelEntries(p.panel);
        const auto& children = p.widgets->getComponents();
        // Child rectangles are relative to their panel, so adding the panel's position and the
        // toolbar height puts them in the skin picture's pixels.
        const int top = editor::artwork::kToolbarHeight + p.widgets->getY();
        for (std::size_t i = 0; i < children.size(); ++i)
        {
            const CRect r = children[i]->getRect();
            const juce::Rectangle<int> rect(r.left, r.top, r.width(), r.height());
            Module module = i < entries.size() ? entries[i].module : Module::None;
            // The curve view sits in the synth panel but counts as a widget of the tracking
            // module.
            if (p.panel == Panel::Synth && rect == curveView)
                module = Module::Tracking;
            // Table widgets count as controls unless they are lamps. Widgets outside the table
            // count as controls, except the keyboard panel's about zone.
            const bool control = i < entries.size() ? entries[i].kind != editor::artwork::Kind::Lamp
                                                    : !(p.panel == Panel::Keyboard && rect == aboutZone);
            widgets.push_back({module, rect.translated(p.widgets->getX(), top), control});
        }
    }
    return widgets;
}

// Top and Bottom each span the window height less the toolbar, starting below the toolbar at that
// page's scroll offset. All runs from under the toolbar to the skin's full height.
juce::Range<int> pageRows(AuditPage page)
{
    constexpr int kToolbar = Vyr7391vEditor::kToolbarHeight;
    constexpr int kVisible = Vyr7391vEditor::kPageHeight - kToolbar;
    switch (page)
    {
    case AuditPage::Top:
        return {kToolbar + Vyr7391vEditor::kTopScroll, kToolbar + Vyr7391vEditor::kTopScroll + kVisible};
    case AuditPage::Bottom:
        return {kToolbar + Vyr7391vEditor::kBottomScroll, kToolbar + Vyr7391vEditor::kBottomScroll + kVisible};
    case AuditPage::All:
        break;
    }
    // Only All reaches this line; the other pages return inside the switch.
    return {kToolbar, editor::artwork::kSkinHeight};
}

AuditFigures auditLayout(int skin, AuditPage page, const std::vector<AuditedWidget>& widgets)
{
    const SkinTexts& drawn = skinTexts(skin);
    const juce::Range<int> rows = pageRows(page);
    AuditFigures f;
    // Starts at the value paintedContrast gives a text with no strokes, so only texts with real
    // strokes can lower it.
    f.lowestPaintedContrast = 21.0;
    // Counted from the shared layout, whatever the page.
    f.unplacedLabels = static_cast<int>(editor::artwork::skinLayout().unplaced.size());

    struct Shown
    {
        const DrawnText* text;
        juce::Rectangle<float> ink;
        juce::Rectangle<int> strokes;  ///< the box of its stroke pixels
    };
    std::vector<Shown> names;
    std::string faintest;
    // Measures one printed text against the picture it was drawn in. Blank texts and texts off the
    // page are skipped, and only texts that name a control are kept for the checks below.
    auto look = [&](const DrawnText& text, const juce::Image& painted, const juce::Image& ground, bool name) {
        if (juce::String(text.text).trim().isEmpty())
            return;
        const juce::Rectangle<float> ink = inkOf(text);
        if (!onPage(ink, rows))
            return;
        if (!isWhole(text))
            ++f.truncatedLabels;
        // Stroke pixels are clipped to the bounds of the ground picture.
        const Strokes strokes = strokesOf(text, ink, ground.getBounds());
        const double contrast = paintedContrast(strokes, painted, ground);
        if (contrast < f.lowestPaintedContrast)
        {
            f.lowestPaintedContrast = contrast;
            // Only the single faintest text is reported, with its contrast.
            faintest = quoted(text.text);
        }
        if (name)
            names.push_back({&text, ink, strokes.box});
    };
    for (const DrawnText& text : drawn.skin.texts)
        look(text, drawn.skinPainted, drawn.skinGround, text.namesControl);
    for (const DrawnText& text : drawn.doorTexts)
        look(text, drawn.doorPainted, drawn.doorGround, false);
    if (!faintest.empty())
        f.findings.push_back("lowest contrast: " + faintest + " " + pixels(f.lowestPaintedContrast));

    // Each unordered pair of names is compared once, since j starts after i.
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        const auto& a = names[i].ink;
        for (std::size_t j = i + 1; j < names.size(); ++j)
        {
            const auto& b = names[j].ink;
            if (a.intersects(b))
                ++f.overlappingLabelPairs;
            // The vertical spans overlap when the higher of the two bottoms lies below the lower
            // of the two tops. The gap is the horizontal distance between facing edges and is
            // negative when the names overlap sideways. For example, a ending at x 100 and b
            // starting at 106 gives a gap of 6.
            const bool oneRow = std::min(a.getBottom(), b.getBottom()) > std::max(a.getY(), b.getY());
            const float gap = std::max(b.getX() - a.getRight(), a.getX() - b.getRight());
            if (oneRow && gap < editor::artwork::kRowSpacing)
            {
                ++f.crowdedRowPairs;
                f.findings.push_back("one row: " + quoted(names[i].text->text) + " and " + quoted(names[j].text->text)
                                     + " " + pixels(gap) + " px apart");
            }
        }
        // Under a widget: a stroke pixel of the name in the widget's rectangle.
        for (const AuditedWidget& w : widgets)
            if (names[i].strokes.intersects(w.rect))
            {
                ++f.labelsUnderControl;
                f.findings.push_back("under a widget: " + quoted(names[i].text->text));
                break;
            }
    }

    // A name must read as its own control's: the widgets inside what it
    // names against every other control.
    for (const Shown& n : names)
    {
        // Names without a subject rectangle are left to the header check below.
        const auto& subject = n.text->subject;
        if (subject.isEmpty())
            continue;
        std::vector<juce::Rectangle<float>> own, others;
        for (const AuditedWidget& w : widgets)
            if (w.control)
                (subject.contains(w.rect.toFloat()) ? own : others).push_back(w.rect.toFloat());
        // When no control lies inside the subject, the subject rectangle itself stands in for the
        // name's own control.
        if (own.empty())
            own.push_back(subject);
        if (!editor::artwork::readsAsItsOwn(n.ink, own, others))
        {
            ++f.namesNearerOtherControl;
            f.findings.push_back("reads as another control's: " + quoted(n.text->text));
        }
    }

    // Each header stands above its module's first row: no stroke pixel of
    // it lower than the top of the module's highest widget.
    for (const Shown& n : names)
    {
        if (!n.text->subject.isEmpty())
            continue;
        // A name without a subject counts as a header only if the layout placed a Header text with
        // the same string. The first such match supplies its module.
        const auto& placed = editor::artwork::skinLayout().texts;
        const auto header = std::find_if(placed.begin(), placed.end(), [&](const editor::artwork::PlacedText& t) {
            return t.role == editor::artwork::TextRole::Header && t.text == n.text->text;
        });
        if (header == placed.end())
            continue;
        // The value stays at the int maximum when the module has no widget, and the header is then
        // never flagged.
        int top = std::numeric_limits<int>::max();
        for (const AuditedWidget& w : widgets)
            if (w.module == header->module)
                top = std::min(top, w.rect.getY());
        // A rectangle's bottom is exclusive, so a header that ends exactly at the widget's top
        // passes.
        if (n.strokes.getBottom() > top)
        {
            ++f.headersBelowFirstRow;
            f.findings.push_back("header below its first row: " + quoted(n.text->text));
        }
    }

    const auto& frames = drawn.skin.frames;
    auto frameOnPage = [&](const editor::artwork::DrawnFrame& frame) {
        return onPage(frame.area.getBounds().toFloat(), rows);
    };
    // Counts pairs of frames that are both at least partly on the page and whose areas intersect.
    for (std::size_t i = 0; i < frames.size(); ++i)
        for (std::size_t j = i + 1; j < frames.size(); ++j)
            if (frameOnPage(frames[i]) && frameOnPage(frames[j]) && frames[i].area.intersects(frames[j].area))
                ++f.overlappingFramePairs;

    for (const AuditedWidget& w : widgets)
    {
        // Widgets without a module, and widgets off the page, are not checked.
        if (w.module == Module::None || !onPage(w.rect.toFloat(), rows))
            continue;
        // Takes the union of every frame that lists the widget's module, so a widget spanning two
        // such frames passes when together they cover it.
        juce::RectangleList<int> own;
        for (const auto& frame : frames)
            if (std::find(frame.modules.begin(), frame.modules.end(), w.module) != frame.modules.end())
                own.add(frame.area);
        if (!own.containsRectangle(w.rect))
            ++f.controlsOutsideFrame;
    }
    return f;
}

// The keys come out in a fixed order. Contrast is printed with two decimals here, against one in
// the findings; a prefix of "top." gives lines such as top.truncated_labels=0.
std::string formatFigures(const std::string& prefix, const AuditFigures& f)
{
    char contrast[32];
    std::snprintf(contrast, sizeof contrast, "%.2f", f.lowestPaintedContrast);
    const std::pair<const char*, std::string> lines[] = {
        {"truncated_labels", std::to_string(f.truncatedLabels)},
        {"overlapping_label_pairs", std::to_string(f.overlappingLabelPairs)},
        {"labels_under_control", std::to_string(f.labelsUnderControl)},
        {"crowded_row_pairs", std::to_string(f.crowdedRowPairs)},
        {"names_nearer_other_control", std::to_string(f.namesNearerOtherControl)},
        {"headers_below_first_row", std::to_string(f.headersBelowFirstRow)},
        {"overlapping_frame_pairs", std::to_string(f.overlappingFramePairs)},
        {"controls_outside_frame", std::to_string(f.controlsOutsideFrame)},
        {"lowest_painted_contrast", contrast},
        {"unplaced_labels", std::to_string(f.unplacedLabels)},
    };
    std::string out;
    for (const auto& [name, value] : lines)
        out += prefix + name + "=" + value + "\n";
    return out;
}

}  // namespace vyr_editor
