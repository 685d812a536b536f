#include "LayoutAudit.h"

#include "Artwork.h"
#include "SkinDrawing.h"
#include "SkinLayout.h"
#include "Vyr7391Panel.h"
#include "Vyr7391vEditor.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace vyr_editor {

using editor::artwork::Drawing;
using editor::artwork::DrawnText;
using editor::artwork::Module;

namespace {

/// Where a text's glyphs land, in the picture's pixels.
juce::Rectangle<float> inkOf(const DrawnText& text)
{
    juce::Path path;
    editor::artwork::arrangeText(text).createPath(path);
    return path.getBounds();
}

/// Whether the glyphs drawn spell the whole text (no character left out or
/// replaced by "...").
bool isWhole(const DrawnText& text)
{
    juce::GlyphArrangement glyphs = editor::artwork::arrangeText(text);
    juce::String drawn;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        if (!glyphs.getGlyph(i).isWhitespace())
            drawn += juce::String::charToString(glyphs.getGlyph(i).getCharacter());
    return drawn == juce::String(text.text).removeCharacters(" \n\t");
}

/// A pixel belongs to a text's glyphs when they cover at least half of it.
constexpr juce::uint8 kHalfCovered = 128;

/// The lowest contrast of a text against its ground (the picture drawn
/// without its texts) under its glyphs: the glyphs are drawn alone, where
/// the painter puts them, into a coverage mask of their box, and every pixel
/// they cover at least half compares the text's colour laid over that
/// pixel's ground with the ground itself.
double contrastOver(const DrawnText& text, const juce::Rectangle<float>& ink, const juce::Image& ground)
{
    const auto area = ink.getSmallestIntegerContainer().getIntersection(ground.getBounds());
    if (area.isEmpty())
        return 21.0;
    juce::Image mask(juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g(mask);
        g.setOrigin(-area.getX(), -area.getY());
        g.setColour(juce::Colours::white);
        editor::artwork::arrangeText(text).draw(g);
    }
    const juce::Image::BitmapData coverage(mask, juce::Image::BitmapData::readOnly);
    juce::Image shared = ground;  // the same pixels, read only
    const juce::Image::BitmapData under(shared, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                        juce::Image::BitmapData::readOnly);
    double lowest = 21.0;
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            if (coverage.getPixelColour(x, y).getAlpha() < kHalfCovered)
                continue;
            const juce::Colour pixel = under.getPixelColour(x, y);
            lowest = std::min(lowest, editor::artwork::contrastRatio(pixel.overlaidWith(text.colour), pixel));
        }
    return lowest;
}

struct SkinTexts
{
    Drawing skin;
    juce::Image skinGround;
    std::vector<DrawnText> doorTexts;  ///< in the skin picture's pixels
    juce::Image doorGround;            ///< the skin with both doors closed, without texts
};

const SkinTexts& skinTexts(int skin)
{
    static std::map<int, SkinTexts> cache;
    auto it = cache.find(skin);
    if (it != cache.end())
        return it->second;
    SkinTexts t;
    juce::Image withText;
    t.skin = editor::artwork::drawSkin(skin, withText, true);
    editor::artwork::drawSkin(skin, t.skinGround, false);
    t.doorGround = t.skinGround.createCopy();
    juce::Graphics g(t.doorGround);
    for (bool tracking : {false, true})
    {
        const editor::artwork::Box& where =
            tracking ? editor::artwork::kTrackingDoor.picture : editor::artwork::kEffectsDoor.picture;
        const int top = where.y + editor::artwork::kToolbarHeight;
        juce::Image door;
        Drawing drawn = editor::artwork::drawClosedDoor(skin, tracking, door, false);
        g.drawImageAt(door, where.x, top);
        for (DrawnText text : drawn.texts)
        {
            text.box.translate(static_cast<float>(where.x), static_cast<float>(top));
            t.doorTexts.push_back(text);
        }
    }
    return cache.emplace(skin, std::move(t)).first->second;
}

bool onPage(const juce::Rectangle<float>& r, juce::Range<int> rows)
{
    return r.getBottom() > static_cast<float>(rows.getStart()) && r.getY() < static_cast<float>(rows.getEnd());
}

}  // namespace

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
    for (const auto& p : panels)
    {
        const auto entries = editor::artwork::panelEntries(p.panel);
        const auto& children = p.widgets->getComponents();
        const int top = editor::artwork::kToolbarHeight + p.widgets->getY();
        for (std::size_t i = 0; i < children.size(); ++i)
        {
            const CRect r = children[i]->getRect();
            const juce::Rectangle<int> rect(r.left, r.top, r.width(), r.height());
            Module module = i < entries.size() ? entries[i].module : Module::None;
            if (p.panel == Panel::Synth && rect == curveView)
                module = Module::Tracking;
            widgets.push_back({module, rect.translated(p.widgets->getX(), top)});
        }
    }
    return widgets;
}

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
    return {kToolbar, editor::artwork::kSkinHeight};
}

AuditFigures auditLayout(int skin, AuditPage page, const std::vector<AuditedWidget>& widgets)
{
    const SkinTexts& drawn = skinTexts(skin);
    const juce::Range<int> rows = pageRows(page);
    AuditFigures f;
    f.lowestTextContrast = 21.0;
    f.unplacedLabels = static_cast<int>(editor::artwork::skinLayout().unplaced.size());

    struct Shown
    {
        const DrawnText* text;
        juce::Rectangle<float> ink;
    };
    std::vector<Shown> names;
    auto look = [&](const DrawnText& text, const juce::Image& ground, bool name) {
        if (juce::String(text.text).trim().isEmpty())
            return;
        const juce::Rectangle<float> ink = inkOf(text);
        if (!onPage(ink, rows))
            return;
        if (!isWhole(text))
            ++f.truncatedLabels;
        f.lowestTextContrast = std::min(f.lowestTextContrast, contrastOver(text, ink, ground));
        if (name)
            names.push_back({&text, ink});
    };
    for (const DrawnText& text : drawn.skin.texts)
        look(text, drawn.skinGround, text.namesControl);
    for (const DrawnText& text : drawn.doorTexts)
        look(text, drawn.doorGround, false);

    for (std::size_t i = 0; i < names.size(); ++i)
    {
        for (std::size_t j = i + 1; j < names.size(); ++j)
            if (names[i].ink.intersects(names[j].ink))
                ++f.overlappingLabelPairs;
        for (const AuditedWidget& w : widgets)
            if (names[i].ink.intersects(w.rect.toFloat()))
            {
                ++f.labelsUnderControl;
                break;
            }
    }

    const auto& frames = drawn.skin.frames;
    auto frameOnPage = [&](const editor::artwork::DrawnFrame& frame) {
        return onPage(frame.area.getBounds().toFloat(), rows);
    };
    for (std::size_t i = 0; i < frames.size(); ++i)
        for (std::size_t j = i + 1; j < frames.size(); ++j)
            if (frameOnPage(frames[i]) && frameOnPage(frames[j]) && frames[i].area.intersects(frames[j].area))
                ++f.overlappingFramePairs;

    for (const AuditedWidget& w : widgets)
    {
        if (w.module == Module::None || !onPage(w.rect.toFloat(), rows))
            continue;
        juce::RectangleList<int> own;
        for (const auto& frame : frames)
            if (std::find(frame.modules.begin(), frame.modules.end(), w.module) != frame.modules.end())
                own.add(frame.area);
        if (!own.containsRectangle(w.rect))
            ++f.controlsOutsideFrame;
    }
    return f;
}

std::string formatFigures(const std::string& prefix, const AuditFigures& f)
{
    char contrast[32];
    std::snprintf(contrast, sizeof contrast, "%.2f", f.lowestTextContrast);
    return prefix + "truncated_labels=" + std::to_string(f.truncatedLabels) + "\n" + prefix
        + "overlapping_label_pairs=" + std::to_string(f.overlappingLabelPairs) + "\n" + prefix
        + "labels_under_control=" + std::to_string(f.labelsUnderControl) + "\n" + prefix
        + "overlapping_frame_pairs=" + std::to_string(f.overlappingFramePairs) + "\n" + prefix
        + "controls_outside_frame=" + std::to_string(f.controlsOutsideFrame) + "\n" + prefix + "lowest_text_contrast="
        + contrast + "\n" + prefix + "unplaced_labels=" + std::to_string(f.unplacedLabels) + "\n";
}

}  // namespace vyr_editor
