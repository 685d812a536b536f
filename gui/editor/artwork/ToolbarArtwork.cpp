/*
 * Paints the toolbar's and learn window's pictures into bitmaps, frame by frame, from one table
 * that gives each picture's number, frame size and frame count. addToolbarShapes hands that table
 * to the caller, isToolbarPicture answers from a set built once from the same table, and
 * paintToolbarPicture paints every frame of a picture stacked downward in its image, each clipped
 * to its own rectangle. paintFrame chooses the drawing by picture number, and frame 1 is the
 * pressed or lit state. The learn window is painted whole instead, and paintToolbarStrip paints
 * the strip behind the controls for a given skin.
 */
#include "ToolbarArtwork.h"

#include "Painters.h"
#include "PanelLayout.h"

#include "patterns/ModuleStatics.h"

#include <set>

namespace editor::artwork::detail {

namespace {

// Height of every text drawLabel sets, on the keys, in the learn window and on the strip.
constexpr float kTextHeight = 9.0f;
// The title strip fills rows 0 to 15 of the learn window, and its dividing line falls on row 15
// (16 − 1).
constexpr float kTitleStrip = 16.0f;  // the learn window's title row
constexpr int kWindowNoiseSeed = 99005;

// The pictures by number.
constexpr int kSave = 129;
constexpr int kSaveAs = 130;
constexpr int kSaveAsOpen = 131;
constexpr int kBankMenu = 132;
constexpr int kBankMenuOpen = 133;
constexpr int kField = 134;
constexpr int kSubBankMenu = 135;
constexpr int kSubBankMenuOpen = 136;
constexpr int kPresetMenu = 137;
constexpr int kPresetMenuOpen = 138;
constexpr int kImport = 139;
constexpr int kExport = 140;
constexpr int kExportOpen = 141;
constexpr int kNext = 146;
constexpr int kPrevious = 147;
constexpr int kMidiLamp = 148;
constexpr int kCables = 149;
constexpr int kPageTop = 150;
constexpr int kPageBottom = 151;
constexpr int kPageAll = 152;
constexpr int kLarger = 200;
constexpr int kSmaller = 201;
constexpr int kSoundMap = 202;
// Numbers from 99000 up are the learn window and its controls; they sit in kShapes like the
// toolbar's own, so isToolbarPicture reports them as well.
constexpr int kLearnHandle = 99000;
constexpr int kLearnSlot = 99001;
constexpr int kUnassign = 99002;
constexpr int kNrpnBox = 99003;
constexpr int kClose = 99004;
constexpr int kLearnWindow = 99005;
constexpr int kLearnList = 99006;
constexpr int kLearnMenu = 99100;
constexpr int kLearnMenuOpen = 99101;
constexpr int kLearnButton = 99102;

/// Size and frames of every picture. Kick and on/off buttons have two
/// frames (released or off, then pressed or on); a menu's second picture is
/// its own number.
const BitmapShape kShapes[] = {
    {kSave, 31, 21, 2},          {kSaveAs, 31, 22, 1},
    {kSaveAsOpen, 31, 22, 1},    {kBankMenu, 10, 17, 1},
    {kBankMenuOpen, 10, 17, 1},  {kField, 87, 17, 1},
    {kSubBankMenu, 10, 17, 1},   {kSubBankMenuOpen, 10, 17, 1},
    {kPresetMenu, 10, 17, 1},    {kPresetMenuOpen, 10, 17, 1},
    {kImport, 28, 21, 2},        {kExport, 28, 22, 1},
    {kExportOpen, 28, 22, 1},    {kNext, 15, 7, 2},
    {kPrevious, 15, 9, 2},       {kMidiLamp, 10, 10, 2},
    {kCables, 24, 22, 2},        {kPageTop, 37, 22, 2},
    {kPageBottom, 37, 22, 2},    {kPageAll, 37, 22, 2},
    {kLarger, 19, 11, 2},        {kSmaller, 19, 11, 2},
    {kSoundMap, 37, 22, 2},      {kLearnHandle, 11, 7, 1},
    {kLearnSlot, 22, 61, 1},     {kUnassign, 64, 20, 2},
    {kNrpnBox, 13, 13, 2},       {kClose, 13, 13, 1},
    {kLearnWindow, 280, 114, 1}, {kLearnList, 91, 21, 1},
    {kLearnMenu, 12, 24, 1},     {kLearnMenuOpen, 12, 24, 1},
    {kLearnButton, 34, 24, 2},
};

// Colours of the keys and their glyphs.
const juce::Colour kBezel(0xff0c0d0e);
// A released cap's gradient runs from kCapTop at its top edge to kCapBottom at its bottom; a
// pressed cap darkens both ends by 0.35.
const juce::Colour kCapTop(0xff4f535a);
const juce::Colour kCapBottom(0xff2a2c30);
const juce::Colour kGlyph(0xffd9dcdf);
const juce::Colour kLit(0xfff0b040);  // amber, as the modulation amount rings
const juce::Colour kLcd(0xff0b0d0c);
const juce::Colour kLampRed(0xffd0302a);
const juce::Colour kCableRed(0xffd0503a);
const juce::Colour kTitleBlue(0xff2f4a6c);

/// A key: a dark bezel and a cap lit from above. A pressed cap sits one
/// pixel lower and darker. Returns the cap's face.
juce::Rectangle<float> drawKey(juce::Graphics& g, juce::Rectangle<float> r, bool pressed, float radius = 3.0f)
{
    g.setColour(kBezel);
    g.fillRoundedRectangle(r, radius);
    // The cap is r inset 1.5 on every side with one more pixel off the bottom, so a 31 × 20 r
    // gives a 28 × 16 cap; moved down one pixel when pressed, its bottom lands at r's bottom − 1.5
    // and still stays inside the bezel's rim.
    auto cap = r.reduced(1.5f).withTrimmedBottom(1.0f);
    if (pressed)
        cap = cap.translated(0, 1.0f);
    const float dim = pressed ? 0.35f : 0.0f;
    g.setGradientFill(
        juce::ColourGradient(kCapTop.darker(dim), 0, cap.getY(), kCapBottom.darker(dim), 0, cap.getBottom(), false));
    // The cap's corners are one pixel tighter than the bezel's but never under 1: radius 3 gives
    // 2, 2.5 gives 1.5, 2 gives 1.
    g.fillRoundedRectangle(cap, std::max(1.0f, radius - 1.0f));
    if (!pressed)
    {
        // Only a released key gets the highlight, inset by the radius at each end to stay off the
        // rounded corners and drawn half a pixel down so it covers one whole pixel row.
        g.setColour(juce::Colour(0x38ffffff));
        g.drawLine(cap.getX() + radius, cap.getY() + 0.5f, cap.getRight() - radius, cap.getY() + 0.5f, 1.0f);
    }
    // Callers centre their glyphs on the returned cap, so a glyph moves down with a pressed cap.
    return cap;
}

/// A small triangle pointing down (or up) centred on c.
void drawTriangle(juce::Graphics& g, juce::Point<float> c, float width, float height, bool up, juce::Colour colour)
{
    juce::Path p;
    // Pointing up puts the tip at the top and the base at the bottom; for c.y 10 and height 4 that
    // is tip 8 and base 12, and pointing down swaps them.
    const float tip = up ? c.y - height / 2 : c.y + height / 2;
    const float base = up ? c.y + height / 2 : c.y - height / 2;
    p.addTriangle(c.x - width / 2, base, c.x + width / 2, base, c.x, tip);
    g.setColour(colour);
    g.fillPath(p);
}

/// A floppy disk 12 pixels square centred on c.
void drawDisk(juce::Graphics& g, juce::Point<float> c, juce::Colour colour)
{
    const juce::Rectangle<float> body(c.x - 6, c.y - 6, 12, 12);
    juce::Path outline;
    // The outline cuts a 2.5-pixel corner off the top right; a filled 5 × 3.5 block hangs from the
    // top edge and an open 7 × 5 box sits on the bottom.
    outline.startNewSubPath(body.getX(), body.getY());
    outline.lineTo(body.getRight() - 2.5f, body.getY());
    outline.lineTo(body.getRight(), body.getY() + 2.5f);
    outline.lineTo(body.getRight(), body.getBottom());
    outline.lineTo(body.getX(), body.getBottom());
    outline.closeSubPath();
    g.setColour(colour);
    g.strokePath(outline, juce::PathStrokeType(1.2f));
    g.fillRect(body.getX() + 3, body.getY(), 5.0f, 3.5f);
    g.drawRect(body.getX() + 2.5f, body.getY() + 7, 7.0f, 5.0f, 1.0f);
}

/// A tray with an arrow going into it (down) or out of it (up).
void drawTrayArrow(juce::Graphics& g, juce::Point<float> c, bool out, juce::Colour colour)
{
    g.setColour(colour);
    juce::Path tray;
    // A U shape open at the top, 12 wide, from c.y + 1 down to c.y + 6.
    tray.startNewSubPath(c.x - 6, c.y + 1);
    tray.lineTo(c.x - 6, c.y + 6);
    tray.lineTo(c.x + 6, c.y + 6);
    tray.lineTo(c.x + 6, c.y + 1);
    g.strokePath(tray, juce::PathStrokeType(1.3f));
    // Going out, the shaft runs from c.y − 3 to c.y + 4 and an upward head with its centre at c.y
    // − 5 spans c.y − 7 to c.y − 3, so its base meets the shaft's top; going in, the shaft ends at
    // c.y + 1 and a downward head spans c.y + 0.5 to c.y + 4.5 inside the tray.
    const float shaftTop = out ? c.y - 3 : c.y - 7;
    const float shaftBottom = out ? c.y + 4 : c.y + 1;
    g.drawLine(c.x, shaftTop, c.x, shaftBottom, 1.6f);
    drawTriangle(g, {c.x, out ? c.y - 5 : c.y + 2.5f}, 7.0f, 4.0f, out, colour);
}

/// A patch cable hanging between two plugs.
void drawCableGlyph(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    // Plugs sit 5 pixels below the area's top and 4 in from its sides. With the control point 4
    // below the area's bottom, the curve's lowest point is halfway between: in the 10-pixel area
    // the cables key gives, 9.5 below the top.
    const float y = area.getY() + 5;
    const float left = area.getX() + 4, right = area.getRight() - 4;
    juce::Path cable;
    cable.startNewSubPath(left, y);
    cable.quadraticTo(area.getCentreX(), area.getBottom() + 4, right, y);
    // A wider dark stroke under a narrower coloured one leaves a 0.6-pixel outline along each side
    // of the cable.
    g.setColour(colour.darker(0.8f));
    g.strokePath(cable, juce::PathStrokeType(3.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour(colour);
    g.strokePath(cable, juce::PathStrokeType(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour(kGlyph);
    // Each 5-pixel plug is centred one pixel above its cable end (y − 3.5 + 2.5).
    for (float x : {left, right})
        g.fillEllipse(x - 2.5f, y - 3.5f, 5, 5);
}

/// The sound map: a framed field of scattered presets, coloured when shown.
void drawMapGlyph(juce::Graphics& g, juce::Rectangle<float> area, bool on)
{
    // The field is always 24 × 13 whatever area is given. Each dot is placed by its fractions
    // within the field inset 2 pixels: the first at x + 2 + 0.15 × 20 = x + 5 and y + 2 + 0.3 × 9
    // = y + 4.7. The loop's 7 must match both seven-entry arrays.
    const auto field = area.withSizeKeepingCentre(24, 13);
    g.setColour(on ? kLit : kGlyph.withAlpha(0.7f));
    g.drawRoundedRectangle(field, 2.0f, 1.0f);
    const float dots[][2] = {{0.15f, 0.3f},  {0.3f, 0.7f}, {0.42f, 0.35f}, {0.55f, 0.6f},
                             {0.68f, 0.25f}, {0.8f, 0.7f}, {0.88f, 0.4f}};
    const juce::Colour hues[] = {juce::Colour(0xffb8893a), juce::Colour(0xffa8473f), juce::Colour(0xff5b8f55),
                                 juce::Colour(0xff4a73a6), juce::Colour(0xff7d5ba6), juce::Colour(0xff3f9690),
                                 juce::Colour(0xffb8893a)};
    for (int i = 0; i < 7; ++i)
    {
        const float x = field.getX() + 2 + dots[i][0] * (field.getWidth() - 4);
        const float y = field.getY() + 2 + dots[i][1] * (field.getHeight() - 4);
        g.setColour(on ? hues[i].brighter(0.5f) : kGlyph.withAlpha(0.6f));
        g.fillEllipse(x - 1.5f, y - 1.5f, 3, 3);
    }
}

/// A page of the editor: the top half, the bottom half or both lit.
void drawPageGlyph(juce::Graphics& g, juce::Rectangle<float> area, bool top, bool bottom, bool selected)
{
    // The 20 × 12 page is split at row 6; each lit half is inset 1.5 pixels so its fill keeps
    // clear of the outline and the middle line, which are drawn after it.
    const auto page = area.withSizeKeepingCentre(20, 12);
    const juce::Colour fill = selected ? kLit : kGlyph.withAlpha(0.45f);
    g.setColour(fill);
    if (top)
        g.fillRect(page.withHeight(6.0f).reduced(1.5f));
    if (bottom)
        g.fillRect(page.withTrimmedTop(6.0f).reduced(1.5f));
    g.setColour(selected ? kLit : kGlyph);
    g.drawRect(page, 1.0f);
    g.drawLine(page.getX(), page.getCentreY(), page.getRight(), page.getCentreY(), 1.0f);
}

/// A text in the embedded font, centred in area.
void drawLabel(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Colour colour,
               bool bold = true)
{
    g.setColour(colour);
    g.setFont(font(kTextHeight, bold));
    g.drawText(text, area, juce::Justification::centred, false);
}

/// The left end of a menu joined to the field at its right.
void drawMenuEnd(juce::Graphics& g, juce::Rectangle<float> r, bool open)
{
    // The key is drawn 4 pixels wider than r and clipped back to r, so its right edge is cut off
    // square where it meets the field; the saved state undoes the clip on return.
    juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(r.toNearestInt());
    const auto key = drawKey(g, r.withWidth(r.getWidth() + 4), open, 2.5f);
    drawTriangle(g, {r.getCentreX() + 0.5f, key.getCentreY()}, 6.0f, 3.5f, false, open ? kLit : kGlyph);
}

// Fills r with the LCD colour, then darkens its top row and left column and lightens its bottom
// row, with nothing on the right edge.
void drawField(juce::Graphics& g, juce::Rectangle<float> r)
{
    g.setColour(kLcd);
    g.fillRect(r);
    g.setColour(juce::Colours::black.withAlpha(0.8f));
    g.fillRect(r.withHeight(1.0f));
    g.fillRect(r.withWidth(1.0f));
    g.setColour(juce::Colour(0x28ffffff));
    g.fillRect(r.withTrimmedTop(r.getHeight() - 1));
}

// ---- the learn window ----------------------------------------------------------

void paintLearnWindow(juce::Image& image)
{
    // The learn window uses palette 0 whatever the skin.
    const Palette p = palette(0);
    const auto body = image.getBounds().toFloat().reduced(0.5f);
    {
        // This Graphics lives only in its own block and is gone before drawNoise is handed the
        // image; a second one is opened for everything drawn after the noise.
        juce::Graphics g(image);
        g.setGradientFill(juce::ColourGradient(p.panel.brighter(0.12f), 0, 0, p.panelLow, 0, body.getBottom(), false));
        g.fillRoundedRectangle(body, 5.0f);
    }
    drawNoise(image, kWindowNoiseSeed);
    juce::Graphics g(image);
    {
        juce::Graphics::ScopedSaveState state(g);
        // Clipped to the top 16 rows, refilling the same rounded body gives the title strip the
        // window's rounded top corners and a square lower edge.
        g.reduceClipRegion(0, 0, image.getWidth(), static_cast<int>(kTitleStrip));
        g.setGradientFill(juce::ColourGradient(kTitleBlue.brighter(0.25f), 0, 0, kTitleBlue, 0, kTitleStrip, false));
        g.fillRoundedRectangle(body, 5.0f);
    }
    g.setColour(p.line);
    g.drawHorizontalLine(static_cast<int>(kTitleStrip) - 1, 1.0f, body.getRight());
    // A well behind the two range sliders and their names.
    g.setColour(juce::Colours::black.withAlpha(0.22f));
    // The well sits at fixed window pixels, 62 × 87 from (208, 22) in the 280 × 114 window; its
    // outline is offset half a pixel and a pixel smaller, so the 1-pixel line lands inside the
    // fill.
    g.fillRoundedRectangle(208.0f, 22.0f, 62.0f, 87.0f, 4.0f);
    g.setColour(p.line.withAlpha(0.8f));
    g.drawRoundedRectangle(208.5f, 22.5f, 61.0f, 86.0f, 4.0f, 1.0f);
    g.setColour(p.line.brighter(0.3f));
    // The border goes last, over the noise and the title strip.
    g.drawRoundedRectangle(body, 5.0f, 1.0f);
}

void paintSlot(juce::Graphics& g, juce::Rectangle<float> r)
{
    // The handle (11 × 7 at x 5) travels 52 pixels from y 1.
    constexpr float kHandleCentreX = 10.5f;
    // The handle is 7 tall from y 1, so its first centre is 4.5 and its last 4.5 + 52 = 56.5; tick
    // t lies at 4.5 + 5.2 t, and ticks 0, 5 and 10 are 4 long instead of 2.5. Tick x positions are
    // absolute, which holds because this single-frame picture starts at x 0.
    constexpr float kFirstCentre = 4.5f;
    constexpr float kTravel = 52.0f;
    constexpr int kTicks = 11;
    g.setColour(juce::Colours::black.withAlpha(0.75f));
    // A 3-pixel groove centred under the handle, kept 3 pixels clear of the slot's top and bottom.
    g.fillRoundedRectangle(kHandleCentreX - 1.5f, r.getY() + 3, 3.0f, r.getHeight() - 6, 1.5f);
    g.setColour(palette(0).textDim);
    for (int t = 0; t < kTicks; ++t)
    {
        const float y = kFirstCentre + kTravel * static_cast<float>(t) / (kTicks - 1);
        const float length = t % 5 == 0 ? 4.0f : 2.5f;
        g.drawLine(4.5f - length, y, 4.5f, y, 1.0f);
        g.drawLine(16.5f, y, 16.5f + length, y, 1.0f);
    }
}

void paintList(juce::Graphics& g, juce::Rectangle<float> r)
{
    const auto field = r.reduced(0.5f);
    g.setColour(juce::Colour(0xff16181b));
    g.fillRoundedRectangle(field, 3.0f);
    g.setColour(juce::Colours::black);
    g.drawRoundedRectangle(field, 3.0f, 1.0f);
    g.setColour(juce::Colour(0x30ffffff));
    g.drawLine(field.getX() + 3, field.getBottom() - 0.5f, field.getRight() - 3, field.getBottom() - 0.5f, 1.0f);
    // The arrow's compartment at the right end, clear of the centred text.
    const float divider = r.getRight() - 10.5f;
    g.setColour(juce::Colour(0xff3a3d42));
    g.drawLine(divider, field.getY() + 3, divider, field.getBottom() - 3, 1.0f);
    drawTriangle(g, {divider + 5, r.getCentreY()}, 5.0f, 3.0f, false, kGlyph);
}

void paintCheckBox(juce::Graphics& g, juce::Rectangle<float> r, bool on)
{
    const auto box = r.reduced(0.5f);
    g.setColour(juce::Colour(0xff16181b));
    g.fillRoundedRectangle(box, 2.0f);
    g.setColour(juce::Colour(0xff8d9297));
    g.drawRoundedRectangle(box, 2.0f, 1.0f);
    // Only the second frame, the ticked state, gets the mark.
    if (!on)
        return;
    juce::Path tick;
    tick.startNewSubPath(box.getX() + 2.5f, box.getCentreY());
    tick.lineTo(box.getX() + 5.0f, box.getBottom() - 3.0f);
    tick.lineTo(box.getRight() - 2.5f, box.getY() + 2.5f);
    g.setColour(kLit);
    g.strokePath(tick, juce::PathStrokeType(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void paintCloseBox(juce::Graphics& g, juce::Rectangle<float> r)
{
    // Drawn 12 × 12 from the picture's top-left corner.
    const auto disc = r.withSize(12, 12).reduced(0.5f);
    g.setColour(kBezel);
    g.fillEllipse(disc);
    g.setColour(juce::Colour(0xff6a3a36));
    g.fillEllipse(disc.reduced(1.0f));
    g.setColour(kGlyph);
    const auto x = disc.reduced(3.2f);
    g.drawLine(x.getX(), x.getY(), x.getRight(), x.getBottom(), 1.4f);
    g.drawLine(x.getRight(), x.getY(), x.getX(), x.getBottom(), 1.4f);
}

// ---- one frame -------------------------------------------------------------------

void paintFrame(juce::Graphics& g, juce::Rectangle<float> r, int n, int f)
{
    // Single-frame pictures always arrive with f 0, so they draw released; the open menus take
    // their lit colour from their own number instead.
    const bool second = f == 1;
    const juce::Colour glyph = second ? kLit : kGlyph;
    switch (n)
    {
    case kSave:
    {
        // The key leaves the frame's first row clear: the button is a row
        // taller than one frame.
        const auto cap = drawKey(g, r.withTrimmedTop(1.0f), second);
        drawDisk(g, cap.getCentre(), glyph);
        break;
    }
    case kSaveAs:
    case kSaveAsOpen:
    {
        const bool open = n == kSaveAsOpen;
        // Trimming a pixel from top and bottom turns a 22-tall picture into a 20-tall key.
        const auto cap = drawKey(g, r.reduced(0, 1.0f), open);
        // The disk moves 3 pixels left to leave the lower right corner to the menu's triangle.
        drawDisk(g, cap.getCentre().translated(-3.0f, 0), open ? kLit : kGlyph);
        drawTriangle(g, {cap.getRight() - 4.5f, cap.getBottom() - 4.0f}, 5.0f, 3.0f, false, open ? kLit : kGlyph);
        break;
    }
    case kField:
        drawField(g, r);
        break;
    case kImport:
    {
        // The same one-row trim as the save key, for the same reason.
        const auto cap = drawKey(g, r.withTrimmedTop(1.0f), second);
        drawTrayArrow(g, cap.getCentre(), false, glyph);
        break;
    }
    case kExport:
    case kExportOpen:
    {
        const bool open = n == kExportOpen;
        const auto cap = drawKey(g, r.reduced(0, 1.0f), open);
        drawTrayArrow(g, cap.getCentre().translated(-2.0f, 0), true, open ? kLit : kGlyph);
        drawTriangle(g, {cap.getRight() - 4.0f, cap.getBottom() - 4.0f}, 5.0f, 3.0f, false, open ? kLit : kGlyph);
        break;
    }
    case kPrevious:
    case kNext:
    {
        const bool up = n == kPrevious;
        const auto cap = drawKey(g, r, second, 2.0f);
        drawTriangle(g, cap.getCentre(), 7.0f, 3.5f, up, glyph);
        break;
    }
    case kMidiLamp:
        // Drawn opaque: the lamp brings its own piece of the strip.
        g.setColour(stripColour(0));
        g.fillRect(r);
        drawLamp(g, r.reduced(0.5f), second, kLampRed);
        break;
    case kCables:
    {
        const auto cap = drawKey(g, r.reduced(0, 1.0f), second);
        // The cable's area is the cap less 1 pixel at each side and 3 at top and bottom.
        drawCableGlyph(g, cap.reduced(1.0f, 3.0f), second ? kCableRed : juce::Colour(0xff80858c));
        break;
    }
    case kPageTop:
    case kPageBottom:
    case kPageAll:
    {
        const auto cap = drawKey(g, r.reduced(0, 1.0f), second);
        // Only kPageBottom leaves the top half unlit and only kPageTop the bottom, so kPageAll
        // lights both.
        drawPageGlyph(g, cap, n != kPageBottom, n != kPageTop, second);
        break;
    }
    case kLarger:
    case kSmaller:
    {
        const auto cap = drawKey(g, r, second, 2.0f);
        const auto c = cap.getCentre();
        g.setColour(glyph);
        g.drawLine(c.x - 3.5f, c.y, c.x + 3.5f, c.y, 1.5f);
        if (n == kLarger)
            g.drawLine(c.x, c.y - 3.5f, c.x, c.y + 3.5f, 1.5f);
        break;
    }
    case kSoundMap:
    {
        const auto cap = drawKey(g, r.reduced(0, 1.0f), second);
        drawMapGlyph(g, cap, second);
        break;
    }
    case kLearnHandle:
        drawHandle(g, r, false, false);
        break;
    case kLearnSlot:
        paintSlot(g, r);
        break;
    case kUnassign:
    {
        const auto cap = drawKey(g, r, second);
        drawLabel(g, "UNASSIGN", cap, glyph);
        break;
    }
    case kNrpnBox:
        paintCheckBox(g, r, second);
        break;
    case kClose:
        paintCloseBox(g, r);
        break;
    case kLearnList:
        paintList(g, r);
        break;
    case kLearnMenu:
    case kLearnMenuOpen:
    {
        const bool open = n == kLearnMenuOpen;
        const auto cap = drawKey(g, r.reduced(0, 2.0f), open, 2.5f);
        drawTriangle(g, cap.getCentre(), 6.0f, 3.5f, false, open ? kLit : kGlyph);
        break;
    }
    case kLearnButton:
    {
        const auto cap = drawKey(g, r.reduced(0, 2.0f), second);
        // A 6 × 6 lamp sits at the top of the cap, and the name takes the cap below its first 8
        // rows.
        drawLamp(g, juce::Rectangle<float>(cap.getCentreX() - 3, cap.getY() + 2, 6, 6), second, kLampRed);
        drawLabel(g, "LEARN", cap.withTrimmedTop(8.0f), second ? juce::Colours::white : kGlyph, false);
        break;
    }
    case kBankMenu:
    case kSubBankMenu:
    case kPresetMenu:
        // The left end of the name field the menu joins.
        drawMenuEnd(g, r, false);
        break;
    case kBankMenuOpen:
    case kSubBankMenuOpen:
    case kPresetMenuOpen:
        drawMenuEnd(g, r, true);
        break;
    // A number without a case leaves its frame unpainted.
    default:
        break;
    }
}

}  // namespace

// Appends the whole table; the caller's existing entries are neither cleared nor checked for
// duplicates.
void addToolbarShapes(std::vector<BitmapShape>& shapes)
{
    shapes.insert(shapes.end(), std::begin(kShapes), std::end(kShapes));
}

bool isToolbarPicture(int number)
{
    // Kept until the module's end, as every table an editor draws from.
    static const auto& numbers = vyr::ModuleStatics::adopt(new std::set<int>([] {
        std::set<int> s;
        for (const BitmapShape& shape : kShapes)
            s.insert(shape.number);
        return s;
    }()));
    return numbers.count(number) != 0;
}

void paintToolbarPicture(juce::Image& image, const BitmapShape& shape)
{
    // The learn window is painted whole, without the per-frame loop and clip.
    if (shape.number == kLearnWindow)
    {
        paintLearnWindow(image);
        return;
    }
    juce::Graphics g(image);
    // Frame f starts at y f × frameHeight, so the save key's pressed frame fills rows 21 to 41.
    // Each clip keeps a frame's drawing out of its neighbours, and the saved state lifts the clip
    // before the next frame.
    for (int f = 0; f < shape.frames; ++f)
    {
        juce::Graphics::ScopedSaveState state(g);
        const juce::Rectangle<float> r(0, static_cast<float>(f * shape.frameHeight),
                                       static_cast<float>(shape.frameWidth), static_cast<float>(shape.frameHeight));
        g.reduceClipRegion(r.toNearestInt());
        paintFrame(g, r, shape.number, f);
    }
}

void paintToolbarStrip(juce::Graphics& g, int skin, int width)
{
    const Palette p = palette(skin);
    // The strip is kToolbarHeight tall, and its dividing line lies on its last row.
    g.setColour(stripColour(skin));
    g.fillRect(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(kToolbarHeight));
    g.setColour(p.line);
    g.drawHorizontalLine(kToolbarHeight - 1, 0.0f, static_cast<float>(width));
    // Grooves between the groups of controls.
    for (float x : {74.5f, 407.5f, 655.5f, 732.5f, 783.5f})
    {
        // A dark line with a faint light line one pixel to its right makes each groove look cut
        // in; the half-pixel x centres each 1-pixel line on a pixel column.
        g.setColour(juce::Colours::black.withAlpha(0.6f));
        g.drawLine(x, 3.0f, x, 22.0f, 1.0f);
        g.setColour(juce::Colours::white.withAlpha(0.08f));
        g.drawLine(x + 1, 3.0f, x + 1, 22.0f, 1.0f);
    }
    // The names of the menus that show only a number.
    const struct
    {
        const char* name;
        float x, width;
    } names[] = {{"MIDI", 476.0f, 30.0f}, {"POLY", 548.0f, 27.0f}, {"SKIN", 600.0f, 27.0f}};
    for (const auto& name : names)
        drawLabel(g, name.name, {name.x, 3.0f, name.width, 17.0f}, p.textDim, false);
}

}  // namespace editor::artwork::detail
