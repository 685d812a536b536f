/*
 * Paints every picture the editor draws, in software, and serves them by number. makeSpecs lists
 * each picture's number, frame size and frame count. makeBitmap paints one picture: a flat
 * diagnostic colour per frame, a toolbar picture, a skin or a door, keyboard slices, or a control
 * drawn frame by frame. bitmap() looks each picture up in a cache keyed by number and mode, under
 * one mutex. It prefers a picture from the pack installed by usePack when that picture has the
 * right size, and paints otherwise. registerArtwork makes bitmap() the drawing layer's source for
 * every listed number. Skin and door painters can also record their texts and frames into a
 * Drawing.
 */
#include "Artwork.h"

#include "ArtworkPack.h"
#include "Bitmap.h"
#include "DrawContext.h"
#include "EmbeddedFonts.h"
#include "Painters.h"
#include "PanelLayout.h"
#include "SkinDrawing.h"
#include "SkinLayout.h"
#include "ToolbarArtwork.h"

#include "patterns/ModuleStatics.h"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <algorithm>

namespace editor::artwork {

namespace {

constexpr int kKnobFrames = 64;
// kKnobSweepDegrees converted to radians; knobAngle centres this sweep on straight up.
constexpr float kKnobSweep = juce::MathConstants<float>::pi * kKnobSweepDegrees / 180.0f;
constexpr int kDoorFrames = 8;
// Each skin owns a block of 100 numbers: skin s is 1000 + 100s, its effects door frames follow at
// +1..+8 and its tracking door frames at +11..+18. For skin 2 that gives 1200, 1201..1208 and
// 1211..1218.
constexpr int kSkinStride = 100;
// Notes 36 to 84 inclusive are on the keyboard, which gives 29 white keys.
constexpr int kLowestNote = 36;
constexpr int kHighestNote = 84;
constexpr float kLabelFont = 9.0f;
constexpr float kHeaderFont = 10.0f;

// ---- the list of pictures --------------------------------------------------

std::vector<BitmapShape> makeSpecs()
{
    // Built once through bitmapShapes. The order of entries fixes the frame ordinals that
    // frameOrdinal and diagnosticColour count through.
    std::vector<BitmapShape> s;
    // Slider handles and their shadows (same size).
    const int handles[][3] = {{2002, 17, 13}, {2004, 17, 21}, {2006, 18, 18}, {2008, 16, 19}, {2010, 17, 18},
                              {2012, 17, 18}, {2014, 17, 18}, {2016, 21, 18}, {2018, 21, 18}, {2020, 12, 18},
                              {2022, 17, 18}, {2100, 9, 11},  {2102, 11, 9},  {2104, 9, 11},  {2106, 11, 9}};
    // Each row yields two single-frame pictures of the same size: the even number is the handle
    // and the next odd one its shadow. For example, 2002 is a handle and 2003 its shadow;
    // paintControl tells them apart by n % 2.
    for (const auto& h : handles)
    {
        s.push_back({h[0], h[1], h[2], 1});
        s.push_back({h[0] + 1, h[1], h[2], 1});
    }
    // Knob filmstrips; the first four have shadow strips 3010..3013.
    const int knobs[][3] = {{3001, 47, 38}, {3002, 27, 24}, {3003, 24, 23}, {3004, 22, 22},
                            {3007, 46, 39}, {3008, 22, 40}, {3009, 25, 59}};
    // Seven knob strips of 64 frames each. The four shadow strips after them copy the sizes of the
    // first four rows, so 3010 gets 3001's 47 x 38.
    for (const auto& k : knobs)
        s.push_back({k[0], k[1], k[2], kKnobFrames});
    for (int i = 0; i < 4; ++i)
        s.push_back({3010 + i, knobs[i][1], knobs[i][2], kKnobFrames});
    // Switches, kick buttons and lamps: two frames each.
    const int switches[][3] = {{4011, 24, 33}, {4012, 24, 33}, {4014, 16, 24}, {4018, 12, 13}, {4019, 12, 13},
                               {4020, 12, 13}, {4021, 12, 13}, {4022, 21, 5},  {4023, 13, 13}, {4024, 17, 26},
                               {4025, 17, 26}, {4026, 17, 26}, {4100, 11, 11}, {4101, 11, 11}};
    // Frame 0 is the resting look and frame 1 the on or pressed look; paintControl tests f == 1.
    for (const auto& w : switches)
        s.push_back({w[0], w[1], w[2], 2});
    // Buttons: the curve button (off, on) and the curve window's buttons
    // (two looks by two states), with two disabled pictures.
    s.push_back({4500, 24, 14, 2});
    // Four frames each, which paintControl splits as look = f odd and on = f >= 2: frame 0 is
    // plain and off, 1 is marked and off, 2 is plain and on, 3 is marked and on.
    for (int n = 4501; n <= 4511; ++n)
        s.push_back({n, 20, 20, 4});
    // 4512 is not listed. 4514 and 4516 have one frame only, the disabled undo and redo.
    s.push_back({4513, 20, 20, 4});
    s.push_back({4514, 20, 20, 1});
    s.push_back({4515, 20, 20, 4});
    s.push_back({4516, 20, 20, 1});
    // The tracking-curve window's background.
    s.push_back({4517, 500, 300, 1});
    // Jacks: the dummy plug and the modulation input with its amount ring.
    s.push_back({9000, 19, 19, 1});
    // The ring has 64 frames like the knobs, so its position is read the same way.
    s.push_back({9002, 20, 20, kKnobFrames});
    // Skins and their doors.
    for (int skin = 0; skin < kSkinCount; ++skin)
    {
        const int base = 1000 + kSkinStride * skin;
        s.push_back({base, kSkinWidth, kSkinHeight, 1});
        for (int f = 0; f < kDoorFrames; ++f)
        {
            // The two door sizes; makeBitmap paints +1..+8 as the effects door and +11..+18 as the
            // tracking door, frame index local - 1 or local - 11.
            s.push_back({base + 1 + f, 175, 125, 1});
            s.push_back({base + 11 + f, 247, 127, 1});
        }
    }
    // Keyboard slices: eight frames, one per lit combination of three keys.
    const int slices[][2] = {{0, 46},   {46, 28},  {74, 11},  {85, 29},  {114, 26}, {140, 27}, {167, 12},
                             {179, 28}, {207, 28}, {235, 13}, {248, 27}, {275, 27}, {302, 26}, {328, 14},
                             {342, 26}, {368, 29}, {397, 14}, {411, 25}, {436, 26}, {462, 26}, {488, 15},
                             {503, 25}, {528, 28}, {556, 18}, {574, 22}, {596, 26}, {622, 24}, {646, 47}};
    // Slice i becomes picture 5001 + i, with its width from the table and the keyboard's full
    // height. The x column matches kSlices row for row. Its 8 frames are the on/off combinations
    // of the slice's three notes.
    for (int i = 0; i < 28; ++i)
        s.push_back({5001 + i, slices[i][1], kKeyboardHeight, 8});
    // Toolbar pictures go last, so every ordinal above stays the same whatever the toolbar adds.
    detail::addToolbarShapes(s);
    return s;
}

// x is the slice's left edge within the whole keyboard image; low, middle and high are the notes
// frame bits 4, 2 and 1 light. Where two of them are equal, frames repeat. In {74, 40, 41, 41},
// frames 1, 2 and 3 all light 41 alone.
struct SliceNotes
{
    int x, low, middle, high;
};

const SliceNotes kSlices[28] = {
    {0, 36, 37, 38},   {46, 38, 39, 40},  {74, 40, 41, 41},  {85, 41, 42, 43},  {114, 43, 44, 45}, {140, 45, 46, 47},
    {167, 47, 47, 48}, {179, 48, 49, 50}, {207, 50, 51, 52}, {235, 52, 52, 53}, {248, 53, 54, 55}, {275, 55, 56, 57},
    {302, 57, 58, 59}, {328, 59, 59, 60}, {342, 60, 61, 62}, {368, 62, 63, 64}, {397, 64, 64, 65}, {411, 65, 66, 67},
    {436, 67, 68, 69}, {462, 69, 70, 71}, {488, 71, 71, 72}, {503, 72, 73, 74}, {528, 74, 75, 76}, {556, 76, 76, 77},
    {574, 77, 78, 79}, {596, 79, 80, 81}, {622, 81, 82, 83}, {646, 83, 83, 84}};

}  // namespace

// ---- shared helpers --------------------------------------------------------

namespace detail {

Palette palette(int skin)
{
    // Skins 1 and 2 have their own palettes; any other number, 0 included, gets the default. The
    // closing flag is true only for skin 2.
    switch (skin)
    {
    case 1:
        return {juce::Colour(0xffc8cacc),
                juce::Colour(0xffb4b7ba),
                juce::Colour(0xff8a8e93),
                juce::Colour(0xff15171a),
                juce::Colour(0xff3c4046),
                juce::Colour(0xff2a2c30),
                false};
    case 2:
        return {juce::Colour(0xff24221f),
                juce::Colour(0xff1b1a18),
                juce::Colour(0xff5a5248),
                juce::Colour(0xfff2e6d0),
                juce::Colour(0xffc9b99e),
                juce::Colour(0xff0e0d0c),
                true};
    default:
        return {juce::Colour(0xff2b2d30),
                juce::Colour(0xff222427),
                juce::Colour(0xff4a4e54),
                juce::Colour(0xfff8f8f8),
                juce::Colour(0xffb8bcc2),
                juce::Colour(0xff121314),
                false};
    }
}

juce::Font font(float height, bool bold)
{
    // The embedded typeface, regular or bold, at the given pixel height.
    return juce::Font(fonts::typeface(bold)).withHeight(height);
}

juce::Colour stripColour(int skin)
{
    // The palette's lower panel colour, darkened by 0.4.
    return palette(skin).panelLow.darker(0.4f);
}

void drawHandle(juce::Graphics& g, juce::Rectangle<float> r, bool shadow, bool horizontal)
{
    // A shadow is only a half-transparent black rounded fill and returns at once. A handle gets a
    // top-to-bottom metal gradient and an outline. Its groove crosses the travel: a horizontal
    // handle gets a vertical groove.
    if (shadow)
    {
        g.setColour(juce::Colours::black.withAlpha(0.5f));
        g.fillRoundedRectangle(r.reduced(0.5f), 2.0f);
        return;
    }
    const auto body = r.reduced(1.0f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xffe4e6e8), body.getX(), body.getY(), juce::Colour(0xff8d9297),
                                           body.getX(), body.getBottom(), false));
    g.fillRoundedRectangle(body, 2.0f);
    g.setColour(juce::Colour(0xff202226));
    g.drawRoundedRectangle(body, 2.0f, 1.0f);
    if (horizontal)
        g.fillRect(body.getCentreX() - 0.75f, body.getY() + 2, 1.5f, body.getHeight() - 4);
    else
        g.fillRect(body.getX() + 2, body.getCentreY() - 0.75f, body.getWidth() - 4, 1.5f);
}

void drawLamp(juce::Graphics& g, juce::Rectangle<float> r, bool on, juce::Colour hue)
{
    // A lit lamp draws a faint halo over the whole rectangle, a brightened body and a white
    // highlight offset up and left. An unlit one draws a much darker body with a black rim.
    const auto body = r.reduced(1.5f);
    if (on)
    {
        g.setColour(hue.withAlpha(0.35f));
        g.fillEllipse(r);
        g.setColour(hue.brighter(0.6f));
        g.fillEllipse(body);
        g.setColour(juce::Colours::white.withAlpha(0.8f));
        g.fillEllipse(body.reduced(body.getWidth() * 0.3f).translated(-0.5f, -0.5f));
    }
    else
    {
        g.setColour(hue.darker(1.6f));
        g.fillEllipse(body);
        g.setColour(juce::Colours::black.withAlpha(0.6f));
        g.drawEllipse(body, 1.0f);
    }
}

void drawNoise(juce::Image& image, int seed)
{
    // A fixed seed gives the same grain on every call, so a skin painted again matches the cached
    // one. Each pixel is brightened or darkened by less than 0.025.
    juce::Random random(seed);
    juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
        {
            const juce::Colour c = data.getPixelColour(x, y);
            const float delta = (random.nextFloat() - 0.5f) * 0.05f;
            data.setPixelColour(x, y, delta > 0 ? c.brighter(delta) : c.darker(-delta));
        }
}

}  // namespace detail

float knobAngle(float position)
{
    // Position 0 gives -sweep/2, 0.5 gives 0 (straight up in drawKnob's sin, -cos frame) and 1
    // gives +sweep/2; values outside 0..1 go past the ends.
    return -kKnobSweep / 2 + kKnobSweep * position;
}

double contrastRatio(juce::Colour a, juce::Colour b)
{
    // WCAG 2: the sRGB channels made linear, their weighted sum, and the
    // ratio of the two luminances with the viewing flare added to both.
    constexpr double kKnee = 0.03928, kSlope = 12.92, kOffset = 0.055, kGamma = 2.4;
    constexpr double kRed = 0.2126, kGreen = 0.7152, kBlue = 0.0722;
    constexpr double kFlare = 0.05;
    // Small channel values take the linear segment. Others go through the power curve, so pure
    // black gives 0 and pure white gives 1.
    auto channel = [](juce::uint8 v) {
        const double c = v / 255.0;
        return c <= kKnee ? c / kSlope : std::pow((c + kOffset) / (1.0 + kOffset), kGamma);
    };
    auto luminance = [&](juce::Colour c) {
        return kRed * channel(c.getRed()) + kGreen * channel(c.getGreen()) + kBlue * channel(c.getBlue());
    };
    const double la = luminance(a), lb = luminance(b);
    // Larger over smaller makes the argument order irrelevant. The result runs from 1 (equal
    // luminance) up to (1 + 0.05) / (0 + 0.05) = 21 for white against black.
    return (std::max(la, lb) + kFlare) / (std::min(la, lb) + kFlare);
}

namespace {

using namespace detail;

// ---- colours -----------------------------------------------------------------

/// The muted colour of a module group.
juce::Colour hueColour(Hue hue)
{
    // Each module group has a fixed colour; the colour's name is in the comment beside it.
    switch (hue)
    {
    case Hue::Oscillator:
        return juce::Colour(0xffb8893a);  // amber
    case Hue::Filter:
        return juce::Colour(0xffa8473f);  // red
    case Hue::Envelope:
        return juce::Colour(0xff5b8f55);  // green
    case Hue::Modulation:
        return juce::Colour(0xff4a73a6);  // blue
    case Hue::Sequencer:
        return juce::Colour(0xff7d5ba6);  // violet
    case Hue::Effects:
        return juce::Colour(0xff3f9690);  // teal
    case Hue::Utility:
        break;
    }
    // Utility, and any value not matched above, ends up with this one grey.
    return juce::Colour(0xff80858c);  // mixer, inputs and outputs: grey
}

/// Texts keep at least this contrast against their ground, with a margin.
constexpr double kMinContrast = 4.5;
// inkFor aims at 4.5 + 0.8 = 5.3, not just 4.5.
constexpr double kContrastMargin = 0.8;
constexpr juce::uint32 kLightInk = 0xfff6f6f6;
constexpr juce::uint32 kDarkInk = 0xff141518;

/// A ground and the ink that reads on it: light or dark ink, whichever
/// reaches the contrast; otherwise the ground darkens (or, when light,
/// lightens) until one does.
struct Inked
{
    // The ground after any darkening or lightening, and the ink chosen for it.
    juce::Colour ground, ink;
};

Inked inkFor(juce::Colour ground)
{
    // Light ink is tried before dark, so it wins when both reach the target. Each failed round
    // moves the ground by 0.08, for at most 30 rounds.
    constexpr float kStep = 0.08f;
    constexpr int kSteps = 30;
    const double target = kMinContrast + kContrastMargin;
    for (int i = 0; i < kSteps; ++i)
    {
        const juce::Colour light(kLightInk), dark(kDarkInk);
        if (contrastRatio(light, ground) >= target)
            return {ground, light};
        if (contrastRatio(dark, ground) >= target)
            return {ground, dark};
        // The ground moves away from mid brightness: above 0.5 it brightens, otherwise it darkens,
        // toward the end where one of the inks can pass.
        ground = ground.getPerceivedBrightness() > 0.5f ? ground.brighter(kStep) : ground.darker(kStep);
    }
    // After 30 rounds without success, the last ground is returned with light ink, whatever its
    // contrast.
    return {ground, juce::Colour(kLightInk)};
}

/// Dark ink on a light ground reads thinner than light ink on a dark one:
/// at 9 pixels its strokes, smeared over two pixels each, stay short of the
/// contrast. Such texts are painted this much heavier.
constexpr float kDarkInkWeight = 0.3f;

float weightOf(juce::Colour ink, juce::Colour ground)
{
    // A stroke width of 0.3 when the ink is darker than its ground, else 0. printText only
    // outlines glyphs when the weight is above 0.
    return ink.getPerceivedBrightness() < ground.getPerceivedBrightness() ? kDarkInkWeight : 0.0f;
}

// ---- controls --------------------------------------------------------------

/// A knob: a dark cap in a light metal skirt (so its edge shows on every
/// skin), and a bright pointer from the centre out to a round mark near the
/// rim, so that no one reads the pointer's tail for its tip.
constexpr float kKnobSkirt = 2.0f;  // the skirt's width, its dark edge included
// The pointer is 1/13 of the knob's diameter wide, with a 2-pixel floor: d = 26 gives 2, d = 39
// gives 3.
constexpr float kPointerWidthShare = 1.0f / 13.0f;
constexpr float kMinPointerWidth = 2.0f;
constexpr float kTipMarkShare = 1.0f / 5.5f;  // the mark's diameter, of the body's
constexpr float kMinTipMark = 4.5f;

void drawKnob(juce::Graphics& g, juce::Rectangle<float> r, float position, bool shadow)
{
    // The knob's diameter is the shorter side less the inset, centred in the frame, so a 47 x 38
    // frame still gets a round knob sized from 38.
    const float d = std::min(r.getWidth(), r.getHeight()) - kKnobInset;
    const auto c = r.getCentre();
    const juce::Rectangle<float> body(c.x - d / 2, c.y - d / 2, d, d);
    if (shadow)
    {
        g.setColour(juce::Colours::black.withAlpha(0.45f));
        // Shifted down and right and grown by a pixel; this is what the 3010..3013 strips hold.
        g.fillEllipse(body.translated(1.5f, 2.0f).expanded(1.0f));
        return;
    }
    // Three layers: a black disc, a grey skirt 0.75 pixels inside it, and a gradient cap
    // kKnobSkirt inside the disc.
    g.setColour(juce::Colour(0xff0c0d0e));
    g.fillEllipse(body);
    g.setColour(juce::Colour(0xff8d9299));
    g.fillEllipse(body.reduced(0.75f));
    const auto cap = body.reduced(kKnobSkirt);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff3c4047), c.x, cap.getY(), juce::Colour(0xff1a1c1f), c.x,
                                           cap.getBottom(), false));
    g.fillEllipse(cap);
    const float angle = knobAngle(position);
    // A unit vector. Angle 0 gives (0, -1), straight up, since y grows downward.
    const juce::Point<float> along(std::sin(angle), -std::cos(angle));
    // The tip mark is the diameter / 5.5, at least 4.5 pixels: d = 33 gives 6.
    const float mark = std::max(kMinTipMark, d * kTipMarkShare);
    // The mark's centre sits so its outer edge stays 0.25 pixels inside the cap.
    const juce::Point<float> tip = c + along * (cap.getWidth() / 2 - mark / 2 - 0.25f);
    juce::Path pointer;
    pointer.startNewSubPath(c);
    pointer.lineTo(tip);
    g.setColour(juce::Colour(0xfff4f1e8));
    g.strokePath(pointer,
                 juce::PathStrokeType(std::max(kMinPointerWidth, d * kPointerWidthShare), juce::PathStrokeType::curved,
                                      juce::PathStrokeType::rounded));
    g.fillEllipse(juce::Rectangle<float>(mark, mark).withCentre(tip));
}

/// A wheel seen edge-on (pitch bend and portamento style knobs).
void drawWheel(juce::Graphics& g, juce::Rectangle<float> r, float position)
{
    // A rounded black body with a horizontal shade lit at its middle. Its ridges scroll and a
    // bright mark rises as position goes from 0 to 1.
    const auto body = r.reduced(2.0f);
    g.setColour(juce::Colour(0xff0c0d0e));
    g.fillRoundedRectangle(body, 3.0f);
    juce::ColourGradient shade(juce::Colour(0xff1c1e21), body.getX(), 0, juce::Colour(0xff1c1e21), body.getRight(), 0,
                               false);
    shade.addColour(0.5, juce::Colour(0xff5a5f66));
    g.setGradientFill(shade);
    g.fillRoundedRectangle(body.reduced(1.5f), 2.5f);
    constexpr int kRidges = 9;
    const float spacing = body.getHeight() / kRidges;
    g.setColour(juce::Colour(0x50000000));
    for (int i = 0; i <= kRidges; ++i)
    {
        // Each ridge shifts by position * 4 spacings and wraps by fmod inside the body's height.
        // At position 0.5 every ridge has moved two spacings down, and those past the bottom
        // reappear at the top.
        const float y = body.getY() + std::fmod(i * spacing + position * spacing * 4, body.getHeight());
        g.drawHorizontalLine(static_cast<int>(y), body.getX() + 2, body.getRight() - 2);
    }
    // The mark runs from 3 pixels above the bottom at position 0 to 3 pixels below the top at
    // position 1.
    const float markY = body.getBottom() - 3 - position * (body.getHeight() - 6);
    g.setColour(juce::Colour(0xfff4f1e8));
    g.fillRect(body.getX() + 2, markY - 1, body.getWidth() - 4, 2.0f);
}

void drawLever(juce::Graphics& g, juce::Rectangle<float> r, bool up, juce::Colour plate)
{
    // The plate fills the rectangle less one pixel. The stick points from a dark pivot to 3 pixels
    // off the top edge when up, or off the bottom edge otherwise.
    g.setColour(plate);
    g.fillRoundedRectangle(r.reduced(1.0f), 2.0f);
    g.setColour(juce::Colour(0xff0c0d0e));
    const auto c = r.getCentre();
    g.fillEllipse(c.x - 3, c.y - 3, 6, 6);
    const float tipY = up ? r.getY() + 3 : r.getBottom() - 3;
    g.setColour(juce::Colour(0xffd9dcdf));
    g.drawLine(c.x, c.y, c.x, tipY, 3.0f);
    g.fillEllipse(c.x - 2.5f, tipY - 2.5f, 5, 5);
}

void drawKick(juce::Graphics& g, juce::Rectangle<float> r, bool pressed)
{
    // A pressed cap sits one pixel lower and starts its gradient from a darker top.
    const auto body = r.reduced(1.5f);
    g.setColour(juce::Colour(0xff0c0d0e));
    g.fillRoundedRectangle(body, 3.0f);
    const auto cap = body.reduced(2.0f).translated(0, pressed ? 1.0f : 0.0f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(pressed ? 0xff9aa0a6 : 0xffdfe2e5), 0, cap.getY(),
                                           juce::Colour(0xff6f747a), 0, cap.getBottom(), false));
    g.fillRoundedRectangle(cap, 2.0f);
}

void drawSocket(juce::Graphics& g, juce::Rectangle<float> r, bool output, const Palette& p)
{
    // Only outputs get the palette's square plate; inputs show just the ring on the panel.
    if (output)
    {
        g.setColour(p.socketSquare);
        g.fillRoundedRectangle(r, 2.0f);
    }
    const auto ring = r.reduced(2.0f);
    g.setColour(juce::Colour(0xffc7cbd0));
    g.fillEllipse(ring);
    // A dark rim keeps the ring apart from a light panel.
    g.setColour(juce::Colour(0xff2a2c30));
    g.drawEllipse(ring.reduced(0.5f), 1.0f);
    g.setColour(juce::Colour(0xff000000));
    // The black hole leaves 27% of the ring's width on each side, so it spans about 46% of the
    // ring.
    g.fillEllipse(ring.reduced(ring.getWidth() * 0.27f));
}

void drawButton(juce::Graphics& g, juce::Rectangle<float> r, int number, bool look, bool on, bool disabled)
{
    // Fill colour: disabled overrides on, and on overrides the resting fill. `look` only changes
    // the outline colour.
    const auto body = r.reduced(1.0f);
    g.setColour(disabled ? juce::Colour(0xff3a3c40) : on ? juce::Colour(0xff6b8fbf) : juce::Colour(0xff4a4e54));
    g.fillRoundedRectangle(body, 3.0f);
    g.setColour(look ? juce::Colour(0xffe8c15a) : juce::Colour(0xff1a1b1d));
    g.drawRoundedRectangle(body, 3.0f, 1.0f);
    // The curve window's buttons: curves 1..4 in their curve's colour, the
    // seven tools, undo and redo.
    const auto a = body.reduced(4.0f);
    const juce::Colour ink = disabled ? juce::Colour(0xff6a6d72) : juce::Colour(0xfff0f0f0);
    const float l = a.getX(), t = a.getY(), w = a.getWidth(), h = a.getHeight();
    const float rt = a.getRight(), b = a.getBottom(), cx = a.getCentreX(), cy = a.getCentreY();
    juce::Path glyph;
    switch (number)
    {
    case 4501:
    case 4502:
    case 4503:
    case 4504:
    {
        static const juce::uint32 curveColours[] = {0xffff2020, 0xff20f020, 0xff4060ff, 0xffffffff};
        // Numbers 4501..4504 index this table, so 4501 takes the first colour. Each draws its
        // numeral (1..4) and returns before the glyph stroke below.
        g.setColour(juce::Colour(curveColours[number - 4501]));
        g.setFont(font(kLabelFont + 3.0f, true));
        g.drawText(juce::String(number - 4500), body, juce::Justification::centred, false);
        return;
    }
    case 4505:  // free drawing
        glyph.startNewSubPath(l, cy + 2);
        glyph.cubicTo(l + w * 0.3f, t - 2, l + w * 0.55f, b + 2, rt, t + 1);
        break;
    case 4506:  // eraser: a tilted block
        glyph.addRoundedRectangle(l, cy - h * 0.22f, w, h * 0.44f, 1.5f);
        // The eraser is a filled block rotated about the button's centre and returns early; the
        // other glyphs are stroked at 1.4.
        glyph.applyTransform(juce::AffineTransform::rotation(-0.6f, cx, cy));
        g.setColour(ink);
        g.fillPath(glyph);
        return;
    case 4507:  // line
        glyph.startNewSubPath(l, b);
        glyph.lineTo(rt, t);
        break;
    case 4508:  // parable
        glyph.startNewSubPath(l, b);
        glyph.quadraticTo(l + w * 0.15f, t, rt, t);
        break;
    case 4509:  // noise
    {
        static const float heights[] = {0.5f, 0.1f, 0.8f, 0.3f, 0.95f, 0.2f, 0.6f, 0.0f, 0.7f};
        // Nine heights spread over the width in eighths, the last point at the right edge.
        const int count = static_cast<int>(std::size(heights));
        glyph.startNewSubPath(l, t + h * heights[0]);
        for (int i = 1; i < count; ++i)
            glyph.lineTo(l + w * static_cast<float>(i) / static_cast<float>(count - 1), t + h * heights[i]);
        break;
    }
    case 4510:  // sine
        glyph.startNewSubPath(l, cy);
        // Sixteen straight segments trace one full period, starting and ending on the centre line.
        for (int i = 1; i <= 16; ++i)
        {
            const float u = static_cast<float>(i) / 16.0f;
            glyph.lineTo(l + w * u, cy - h * 0.5f * std::sin(u * juce::MathConstants<float>::twoPi));
        }
        break;
    case 4511:  // square
        glyph.startNewSubPath(l, cy);
        glyph.lineTo(l, t);
        glyph.lineTo(cx, t);
        glyph.lineTo(cx, b);
        glyph.lineTo(rt, b);
        glyph.lineTo(rt, cy);
        break;
    default:  // undo (4513, 4514) and redo (4515, 4516): a bent arrow
    {
        // Undo's shaft runs from the right edge toward the left and its head points left; redo is
        // the mirror image. The head is filled here and the shaft stroked after the switch.
        const bool undo = number == 4513 || number == 4514;
        const float from = undo ? rt : l, to = undo ? l + 2 : rt - 2, tip = undo ? l : rt;
        glyph.startNewSubPath(from, b);
        glyph.quadraticTo(from, t + h * 0.3f, to, t + h * 0.3f);
        juce::Path head;
        head.addTriangle(tip, t + h * 0.3f, to + (undo ? 3.5f : -3.5f), t - 1, to + (undo ? 3.5f : -3.5f),
                         t + h * 0.6f + 1);
        g.setColour(ink);
        g.fillPath(head);
        break;
    }
    }
    g.setColour(ink);
    g.strokePath(glyph, juce::PathStrokeType(1.4f));
}

void drawCurveWindow(juce::Graphics& g, juce::Rectangle<float> r)
{
    // The popup background, number 4517, 500 x 300.
    g.setColour(juce::Colour(0xff2b2e33));
    g.fillRoundedRectangle(r, 6.0f);
    g.setColour(juce::Colour(0xff5a5f66));
    g.drawRoundedRectangle(r.reduced(1.0f), 6.0f, 2.0f);
    // The editor's well (39, 49, 401 x 241) and the title.
    g.setColour(juce::Colour(0xff101113));
    // The well reaches 3 pixels past the curve editor's rectangle on every side: 36, 46, 407 x 247
    // around 39, 49, 401 x 241.
    g.fillRect(juce::Rectangle<float>(36, 46, 407, 247));
    g.setColour(juce::Colour(0xffd9dcdf));
    g.setFont(font(kLabelFont + 2.0f, true));
    g.drawText("TRACKING CURVES", juce::Rectangle<float>(280, 20, 140, 20), juce::Justification::centredRight, false);
}

// ---- pictures by number ----------------------------------------------------

void paintControl(juce::Graphics& g, juce::Rectangle<float> r, int n, int f, int frames)
{
    // Frame f of a strip maps to f / (frames - 1): frame 32 of 64 gives about 0.508, and a
    // one-frame picture gives 0. Numbers 4024..4026 draw a lever on a plate taken from the palette
    // of skin n - 4024. A number matching no branch leaves its frame transparent.
    const float position = frames > 1 ? static_cast<float>(f) / static_cast<float>(frames - 1) : 0.0f;
    if (n >= 2000 && n < 2200)
    {
        // Odd numbers in the handle range are the shadows that makeSpecs pairs with each even
        // handle.
        const bool shadow = n % 2 == 1;
        const bool horizontal = n == 2004 || n == 2005 || n == 2102 || n == 2103 || n == 2106 || n == 2107;
        drawHandle(g, r, shadow, horizontal);
    }
    else if (n >= 3001 && n <= 3004)
        drawKnob(g, r, position, false);
    else if (n >= 3010 && n <= 3013)
        drawKnob(g, r, position, true);
    else if (n == 3007)
        drawKnob(g, r, position, false);
    else if (n == 3008 || n == 3009)
        drawWheel(g, r, position);
    else if (n == 4011)
        drawKick(g, r, f == 1);
    else if (n == 4012)
    {
        // 4012 draws only this offset translucent shape, the same in both frames.
        g.setColour(juce::Colours::black.withAlpha(0.45f));
        g.fillRoundedRectangle(r.reduced(1.0f).translated(1.0f, 1.5f), 3.0f);
    }
    else if (n == 4014)
        drawLever(g, r, f == 1, juce::Colour(0xff3a3d42));
    else if (n >= 4018 && n <= 4021)
    {
        // The lamp is drawn only in frame 1, as a 5-pixel dot centred on the pressed cap.
        drawKick(g, r, f == 1);
        if (f == 1)
            drawLamp(g, r.withSizeKeepingCentre(5, 5), true, juce::Colour(0xff4aa0e0));
    }
    else if (n == 4022)
    {
        // A slider switch: the light half sits left in frame 0 and right in frame 1.
        g.setColour(juce::Colour(0xff0c0d0e));
        g.fillRoundedRectangle(r, 2.0f);
        g.setColour(juce::Colour(0xffd9dcdf));
        const float w = r.getWidth() / 2 - 1;
        g.fillRoundedRectangle(f == 1 ? r.getCentreX() : r.getX() + 1, r.getY() + 1, w, r.getHeight() - 2, 1.5f);
    }
    else if (n == 4023)
        drawKick(g, r, f == 1);
    else if (n >= 4024 && n <= 4026)
        drawLever(g, r, f == 1, palette(n - 4024).panelLow.brighter(0.2f));
    else if (n == 4100)
        drawLamp(g, r, f == 1, juce::Colour(0xffd0302a));
    else if (n == 4101)
        drawLamp(g, r, f == 1, juce::Colour(0xffe08a2a));
    else if (n == 4500)
    {
        // The curve button: a small drawn curve on a key, lit while pressed.
        g.setColour(f == 1 ? juce::Colour(0xffe8c15a) : juce::Colour(0xff4a4e54));
        // 4500 is tested before the 4501..4516 branch and 4517 before it too, so neither falls
        // into drawButton.
        g.fillRoundedRectangle(r.reduced(1.0f), 3.0f);
        g.setColour(juce::Colour(0xff1a1b1d));
        g.drawRoundedRectangle(r.reduced(1.0f), 3.0f, 1.0f);
        const auto a = r.reduced(5.0f, 4.0f);
        juce::Path curve;
        curve.startNewSubPath(a.getX(), a.getBottom());
        curve.cubicTo(a.getX() + a.getWidth() * 0.4f, a.getBottom(), a.getX() + a.getWidth() * 0.35f, a.getY(),
                      a.getRight(), a.getY());
        g.setColour(f == 1 ? juce::Colour(0xff15171a) : juce::Colour(0xfff0f0f0));
        g.strokePath(curve, juce::PathStrokeType(1.5f));
    }
    else if (n == 4517)
        drawCurveWindow(g, r);
    else if (n >= 4501 && n <= 4516)
    {
        // The disabled pictures have a single frame, so f = 0 gives them the plain, off look.
        const bool disabled = n == 4514 || n == 4516;
        drawButton(g, r, n, f % 2 == 1, f >= 2, disabled);
    }
    else if (n == 9000)
    {
        g.setColour(juce::Colour(0xff6f747a));
        g.fillEllipse(r.reduced(3.0f));
        g.setColour(juce::Colour(0xff2a2c30));
        g.fillEllipse(r.reduced(6.5f));
    }
    else if (n == 9002)
    {
        // The amount ring around a modulation input.
        const auto c = r.getCentre();
        // The dark track spans the whole knob sweep. The coloured arc runs from its start to the
        // frame's position, so frame 0 shows only the track.
        juce::Path track, value;
        const float radius = r.getWidth() / 2 - 1.5f;
        track.addCentredArc(c.x, c.y, radius, radius, 0, knobAngle(0.0f), knobAngle(1.0f), true);
        value.addCentredArc(c.x, c.y, radius, radius, 0, knobAngle(0.0f), knobAngle(position), true);
        g.setColour(juce::Colour(0xff0c0d0e));
        g.strokePath(track, juce::PathStrokeType(2.5f));
        g.setColour(juce::Colour(0xfff0b040));
        g.strokePath(value, juce::PathStrokeType(2.0f));
        g.setColour(juce::Colour(0xffc7cbd0));
        g.fillEllipse(r.reduced(5.0f));
        g.setColour(juce::Colours::black);
        g.fillEllipse(r.reduced(7.5f));
    }
}

// ---- doors -----------------------------------------------------------------

constexpr float kDoorTitle = 14.0f;
// The grip's size in pixels, centred over the door's button.
constexpr float kGripWidth = 22.0f;
constexpr float kGripHeight = 10.0f;

void paintDoor(juce::Graphics& g, int width, int height, int skin, int frame, bool tracking, Drawing* drawing = nullptr,
               bool withText = true)
{
    // Frame 0 shows the whole door; each later frame slides it down by an eighth of its height.
    // With height 125 and frame 2, 93.75 rows show and the door starts at y = 31.25.
    const Palette p = palette(skin);
    // The door slides down out of sight: frame f shows the top (8 − f)/8 of it.
    const float shown = static_cast<float>(height) * static_cast<float>(kDoorFrames - frame) / kDoorFrames;
    const float offset = static_cast<float>(height) - shown;
    const juce::Rectangle<float> door(0, offset, static_cast<float>(width), static_cast<float>(height));
    // The clip keeps the part of the door pushed below the picture from being drawn.
    g.reduceClipRegion(0, 0, width, height);
    // The tracking door takes the Modulation hue and the effects door the Effects hue, at 35% over
    // the panel gradient.
    const juce::Colour plate = hueColour(tracking ? Hue::Modulation : Hue::Effects);
    g.setGradientFill(
        juce::ColourGradient(p.panel.brighter(0.15f), 0, door.getY(), p.panelLow, 0, door.getBottom(), false));
    g.fillRoundedRectangle(door, 4.0f);
    g.setColour(plate.withAlpha(0.35f));
    g.fillRoundedRectangle(door.reduced(6.0f), 3.0f);
    g.setColour(p.line);
    g.drawRoundedRectangle(door.reduced(0.5f), 4.0f, 1.0f);
    // Four screws 7 pixels in from the door's corners; they slide down with the door.
    for (float sx : {7.0f, static_cast<float>(width) - 7.0f})
        for (float sy : {door.getY() + 7.0f, door.getBottom() - 7.0f})
        {
            g.setColour(juce::Colour(0xff9ea3a9));
            g.fillEllipse(sx - 2.5f, sy - 2.5f, 5, 5);
            g.setColour(juce::Colour(0xff3a3c40));
            g.drawLine(sx - 1.8f, sy, sx + 1.8f, sy, 1.0f);
        }
    // A grip at the lower edge, right above the button that opens the door,
    // with an arrow pointing at it.
    const Door& place = tracking ? kTrackingDoor : kEffectsDoor;
    // The button zone's horizontal centre, moved into the door picture's coordinates. With zone.x
    // 300, picture.x 250 and zone.w 40, the grip centres at 70.
    const float gripX = static_cast<float>(place.zone.x - place.picture.x) + place.zone.w / 2.0f;
    const juce::Rectangle<float> grip(gripX - kGripWidth / 2, door.getBottom() - kGripHeight - 2.0f, kGripWidth,
                                      kGripHeight);
    g.setColour(p.panelLow.darker(0.3f));
    g.fillRoundedRectangle(grip, 2.0f);
    g.setColour(p.line);
    g.drawRoundedRectangle(grip, 2.0f, 1.0f);
    juce::Path arrow;
    const auto c = grip.getCentre();
    arrow.addTriangle(c.x - 4.0f, c.y - 2.0f, c.x + 4.0f, c.y - 2.0f, c.x, c.y + 3.0f);
    g.setColour(p.text);
    g.fillPath(arrow);
    // Both texts go through printText, so they are recorded when a Drawing is passed and painted
    // only when withText is true.
    printText(g,
              {tracking ? "TRACKING" : "EFFECTS",
               door.withHeight(door.getHeight() * 0.6f),
               font(kDoorTitle, true),
               juce::Justification::centred,
               1,
               p.text,
               false,
               {},
               weightOf(p.text, p.panel)},
              drawing, withText);
    printText(g,
              {"open it with the button below",
               door.withTrimmedTop(door.getHeight() * 0.55f).withHeight(16),
               labelFont(),
               juce::Justification::centred,
               1,
               p.text,
               false,
               {},
               weightOf(p.text, p.panel)},
              drawing, withText);
}

// ---- keyboard ----------------------------------------------------------------

bool isBlack(int note)
{
    // Black keys by pitch class: 36 % 12 = 0 is white and 37 % 12 = 1 is black.
    const int k = note % 12;
    return k == 1 || k == 3 || k == 6 || k == 8 || k == 10;
}

/// The whole keyboard with the given notes lit.
juce::Image keyboardImage(const std::vector<int>& lit)
{
    // The whole 36..84 keyboard is painted again for every slice frame, and paintSlice shows only
    // its own part of it.
    juce::Image image(juce::Image::ARGB, kKeyboardWidth, kKeyboardHeight, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xff101113));
    int whiteCount = 0;
    for (int n = kLowestNote; n <= kHighestNote; ++n)
        whiteCount += isBlack(n) ? 0 : 1;
    // White keys share the width evenly: kKeyboardWidth / 29.
    const float keyW = static_cast<float>(kKeyboardWidth) / static_cast<float>(whiteCount);
    const float cx = kKeyboardWidth / 2.0f;
    const float frontLip = 8.0f;
    const float bottom = kKeyboardHeight - 1.0f;
    // The tops of the keys are pulled toward the centre by kKeyboardTopScale, so the keyboard
    // narrows toward the top as if seen in perspective.
    auto topX = [&](float x) { return cx + (x - cx) * kKeyboardTopScale; };
    auto isLit = [&](int n) { return std::find(lit.begin(), lit.end(), n) != lit.end(); };
    const juce::Colour litColour(0xfff0a848);
    int w = 0;
    for (int n = kLowestNote; n <= kHighestNote; ++n)
    {
        if (isBlack(n))
            continue;
        const float x0 = w * keyW, x1 = (w + 1) * keyW;
        juce::Path key;
        key.startNewSubPath(topX(x0) + 0.5f, 0);
        key.lineTo(topX(x1) - 0.5f, 0);
        key.lineTo(x1 - 0.5f, bottom - frontLip);
        key.lineTo(x0 + 0.5f, bottom - frontLip);
        key.closeSubPath();
        const juce::Colour face = isLit(n) ? litColour : juce::Colour(0xfff3f1ea);
        g.setGradientFill(juce::ColourGradient(face.darker(0.25f), 0, 0, face, 0, bottom - frontLip, false));
        g.fillPath(key);
        g.setColour(face.darker(0.5f));
        g.fillRect(x0 + 0.5f, bottom - frontLip, keyW - 1.0f, frontLip);
        ++w;
    }
    w = 0;
    for (int n = kLowestNote; n <= kHighestNote; ++n)
    {
        if (!isBlack(n))
        {
            ++w;
            continue;
        }
        // A black key centres on the boundary after the w white keys passed so far. Note 37 comes
        // after one white key, so it centres at keyW.
        const float centre = w * keyW;
        const float bw = keyW * 0.58f;
        const float length = (bottom - frontLip) * 0.62f;
        // The perspective scale where the black key ends: 62% of the way from the top scale back
        // toward 1.
        const float scaleAtEnd = kKeyboardTopScale + (1.0f - kKeyboardTopScale) * length / (bottom - frontLip);
        auto xAt = [&](float x, float s) { return cx + (x - cx) * s; };
        juce::Path key;
        key.startNewSubPath(xAt(centre - bw / 2, kKeyboardTopScale), 0);
        key.lineTo(xAt(centre + bw / 2, kKeyboardTopScale), 0);
        key.lineTo(xAt(centre + bw / 2, scaleAtEnd), length);
        key.lineTo(xAt(centre - bw / 2, scaleAtEnd), length);
        key.closeSubPath();
        const juce::Colour face = isLit(n) ? litColour.darker(0.3f) : juce::Colour(0xff1a1b1e);
        g.setGradientFill(juce::ColourGradient(face, 0, 0, face.brighter(0.35f), 0, length, false));
        g.fillPath(key);
        g.setColour(juce::Colours::black);
        g.strokePath(key, juce::PathStrokeType(1.0f));
    }
    return image;
}

void paintSlice(juce::Graphics& g, int index, int frame)
{
    const SliceNotes& s = kSlices[index];
    std::vector<int> lit;
    // Frame bits pick the lit notes: 4 is low, 2 middle, 1 high. Frame 5 lights low and high, and
    // frame 0 none.
    if (frame & 4)
        lit.push_back(s.low);
    if (frame & 2)
        lit.push_back(s.middle);
    if (frame & 1)
        lit.push_back(s.high);
    // Drawing the keyboard at -x puts the slice's part at the frame's left edge; the frame's clip
    // in makeBitmap cuts off the rest.
    g.drawImageAt(keyboardImage(lit), -s.x, 0);
}

// ---- skins -------------------------------------------------------------------

constexpr int kCheekWidth = 12;
constexpr float kFrameFillDark = 0.12f;
constexpr float kFrameFillLight = 0.22f;
constexpr float kFrameLine = 0.75f;
constexpr float kHeaderBar = 0.85f;
constexpr float kHeaderCorner = 3.0f;
constexpr int kTicks = 11;

/// The frame's fill and its outline, drawn pixel by pixel along the edge of
/// its area.
void paintFrame(juce::Graphics& g, const PlacedFrame& frame, juce::Colour hue, int skin)
{
    // The fill colour is stronger on skin 1. The area's rectangles may overlap; pixels are marked
    // once, so the outline only follows the outer edge.
    g.setColour(hue.withAlpha(skin == 1 ? kFrameFillLight : kFrameFillDark));
    for (const auto& r : frame.area)
        g.fillRect(r);
    const auto bounds = frame.area.getBounds();
    // A grid covering the area's bounding box, one char per pixel, set where some rectangle covers
    // the pixel.
    std::vector<char> inside(static_cast<std::size_t>(bounds.getWidth() * bounds.getHeight()), 0);
    // Outside the bounding box the lookup returns 0, so covered pixels on the box's edge still
    // count as outline.
    auto at = [&](int x, int y) -> char {
        if (x < bounds.getX() || y < bounds.getY() || x >= bounds.getRight() || y >= bounds.getBottom())
            return 0;
        return inside[static_cast<std::size_t>((y - bounds.getY()) * bounds.getWidth() + x - bounds.getX())];
    };
    for (const auto& r : frame.area)
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                inside[static_cast<std::size_t>((y - bounds.getY()) * bounds.getWidth() + x - bounds.getX())] = 1;
    g.setColour(hue.withAlpha(kFrameLine));
    // A covered pixel is painted when any of its four neighbours is not covered, which gives a
    // one-pixel outline that follows the area's rectangles.
    for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
        for (int x = bounds.getX(); x < bounds.getRight(); ++x)
            if (at(x, y) && (!at(x - 1, y) || !at(x + 1, y) || !at(x, y - 1) || !at(x, y + 1)))
                g.fillRect(x, y, 1, 1);
}

/// The ground of a module's header bar, before its ink is chosen.
juce::Colour headerGround(Hue hue, const Palette& p)
{
    // The panel colour with the group's hue laid over it at 85%. inkFor may still darken or
    // lighten it.
    return p.panel.overlaidWith(hueColour(hue).withAlpha(kHeaderBar));
}

/// A door's button below the door: a small key with an arrow pointing at
/// the door, drawn where the door leaves the hit zone uncovered.
void paintDoorButton(juce::Graphics& g, const Door& door, const Palette& p)
{
    const auto below = doorInSkin(door).getBottom();
    const auto zone = inSkin(Panel::Synth, door.zone).toFloat();
    // The key spans the hit zone's width, from 1.5 pixels below the door's bottom down to the
    // zone's bottom.
    const auto key = zone.withTop(static_cast<float>(below) + 1.5f).reduced(1.0f, 0.5f);
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.fillRoundedRectangle(key.translated(0.0f, 1.0f), 3.0f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xffe4e6e8), 0, key.getY(), juce::Colour(0xff8d9297), 0,
                                           key.getBottom(), false));
    g.fillRoundedRectangle(key, 3.0f);
    g.setColour(p.line.darker(0.6f));
    g.drawRoundedRectangle(key, 3.0f, 1.0f);
    juce::Path arrow;
    const auto c = key.getCentre();
    arrow.addTriangle(c.x - 4.0f, c.y + 2.0f, c.x + 4.0f, c.y + 2.0f, c.x, c.y - 3.0f);
    g.setColour(juce::Colour(kDarkInk));
    g.fillPath(arrow);
}

void paintSkin(juce::Image& image, int skin, Drawing* drawing, bool withText)
{
    // Painting order matters: gradient, grain, toolbar strip, cheeks, separators, keyboard bed,
    // frames and header bars, slots and sockets, scale ticks, door buttons, and texts last so they
    // sit on top of all the rest.
    const Palette p = palette(skin);
    {
        // This Graphics lives in its own scope and is gone before drawNoise reads and writes the
        // pixels; a new one is made after.
        juce::Graphics g(image);
        g.setGradientFill(
            juce::ColourGradient(p.panel.brighter(0.05f), 0, 0, p.panelLow, 0, static_cast<float>(kSkinHeight), false));
        g.fillAll();
    }
    // The seed depends on the skin, so each skin has its own grain, the same every time it is
    // painted.
    drawNoise(image, 7391 + skin);
    juce::Graphics g(image);
    paintToolbarStrip(g, skin, kSkinWidth);
    // Wood cheeks of the warm skin.
    if (p.woodCheeks)
    {
        for (int side = 0; side < 2; ++side)
        {
            const juce::Rectangle<float> cheek(side == 0 ? 0.0f : static_cast<float>(kSkinWidth - kCheekWidth),
                                               kToolbarHeight, kCheekWidth, kSkinHeight - kToolbarHeight);
            g.setGradientFill(juce::ColourGradient(juce::Colour(0xff7a4a26), cheek.getX(), 0, juce::Colour(0xff5a3318),
                                                   cheek.getRight(), 0, false));
            g.fillRect(cheek);
            // Fixed seeds per side give the same fourteen grain lines on every paint.
            juce::Random grain(side + 11);
            g.setColour(juce::Colour(0x30000000));
            for (int i = 0; i < 14; ++i)
            {
                const float x = cheek.getX() + grain.nextFloat() * kCheekWidth;
                g.drawLine(x, cheek.getY(), x + grain.nextFloat() * 2 - 1, cheek.getBottom(), 0.7f);
            }
        }
    }
    // Panel separators.
    for (Panel panel : {Panel::Synth, Panel::Sequencer, Panel::Keyboard})
    {
        g.setColour(p.line);
        // A line one pixel above each panel's top row.
        g.drawHorizontalLine(panelTop(panel) - 1, 0, kSkinWidth);
    }
    // Keyboard bed.
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.fillRoundedRectangle(inSkin(Panel::Keyboard, kKeyboardBed).toFloat(), 4);

    const SkinLayout& layout = skinLayout();
    // Module frames with their header bars.
    std::map<Module, Inked> headers;
    // Every frame's header ground and ink are kept per module so the header texts further down use
    // the same pair. A module with several frames keeps the last one's.
    for (const PlacedFrame& frame : layout.frames)
    {
        const Hue hue = moduleInfo(frame.module).hue;
        paintFrame(g, frame, hueColour(hue), skin);
        const Inked header = inkFor(headerGround(hue, p));
        headers[frame.module] = header;
        g.setColour(header.ground);
        g.fillRoundedRectangle(frame.bar, kHeaderCorner);
        // Only the frames are recorded here; texts are recorded by printText.
        if (drawing != nullptr)
            drawing->frames.push_back({{frame.module}, frame.area});
    }
    // Slider slots, jack sockets, knob scales and the doors' buttons.
    for (const LayoutEntry& e : panelLayout())
    {
        // Layout rectangles are relative to their panel and move into skin coordinates by the
        // panel's top.
        const auto r = widgetRect(e).translated(0, panelTop(e.panel)).toFloat();
        if (e.kind == Kind::Slider)
        {
            g.setColour(juce::Colours::black.withAlpha(0.7f));
            // A slot runs along the widget's longer side: 3 pixels thick and 4 pixels shorter than
            // the widget.
            if (r.getWidth() > r.getHeight())
                g.fillRoundedRectangle(r.withSizeKeepingCentre(r.getWidth() - 4, 3), 1.5f);
            else
                g.fillRoundedRectangle(r.withSizeKeepingCentre(3, r.getHeight() - 4), 1.5f);
        }
        if (e.kind == Kind::Output || e.kind == Kind::Input)
            drawSocket(g, r, e.kind == Kind::Output, p);
    }
    g.setColour(p.textDim);
    for (const KnobScale& s : layout.scales)
        for (int t = 0; t < kTicks; ++t)
        {
            // Eleven ticks at positions 0, 0.1 … 1. The two ends and the middle (t = 0, 5, 10) are
            // drawn at 1.4 wide, the rest at 1.0.
            const float a = knobAngle(static_cast<float>(t) / (kTicks - 1));
            const float sx = std::sin(a), sy = -std::cos(a);
            g.drawLine(s.centre.x + s.inner * sx, s.centre.y + s.inner * sy, s.centre.x + s.outer * sx,
                       s.centre.y + s.outer * sy, t == 0 || t == kTicks - 1 || t == kTicks / 2 ? 1.4f : 1.0f);
        }
    paintDoorButton(g, kEffectsDoor, p);
    paintDoorButton(g, kTrackingDoor, p);
    // Names: headers on their bars, labels and captions, the scales' numerals.
    for (const PlacedText& t : layout.texts)
    {
        const bool header = t.role == TextRole::Header;
        const juce::Colour ink = header ? headers[t.module].ink : p.text;
        // The text's own line count becomes its line limit, so arrangeText fits it over that many
        // lines.
        const int lines = juce::StringArray::fromLines(juce::String(t.text)).size();
        const juce::Colour ground = header ? headers[t.module].ground : p.panel;
        printText(
            g,
            {t.text, t.box, t.font, juce::Justification::centred, lines, ink, true, t.subject, weightOf(ink, ground)},
            drawing, withText);
    }
}

// ---- diagnostic colours ----------------------------------------------------------

int frameOrdinal(int number, int frame)
{
    // The frames of every shape listed before `number`, plus `frame`. A number not listed gets the
    // total frame count plus `frame`.
    int ordinal = 0;
    for (const BitmapShape& s : bitmapShapes())
    {
        if (s.number == number)
            return ordinal + frame;
        ordinal += s.frames;
    }
    return ordinal + frame;
}

juce::Image makeBitmap(const BitmapShape& shape, Mode mode)
{
    // All frames are stacked top to bottom in one transparent image, each frameHeight tall.
    juce::Image image(juce::Image::ARGB, shape.frameWidth, shape.frameHeight * shape.frames, true,
                      juce::SoftwareImageType());
    if (mode == Mode::Diagnostic)
    {
        juce::Graphics g(image);
        for (int f = 0; f < shape.frames; ++f)
        {
            g.setColour(diagnosticColour(shape.number, f));
            g.fillRect(0, f * shape.frameHeight, shape.frameWidth, shape.frameHeight);
        }
        return image;
    }
    const int n = shape.number;
    if (isToolbarPicture(n))
    {
        paintToolbarPicture(image, shape);
        return image;
    }
    // Skin pictures are told apart by number: 1215 gives skin 2, local 15, the tracking door at
    // frame 4.
    const int skin = (n >= 1000 && n < 1000 + kSkinStride * kSkinCount) ? (n - 1000) / kSkinStride : -1;
    if (skin >= 0)
    {
        const int local = (n - 1000) % kSkinStride;
        juce::Graphics g(image);
        // Local 0 repaints the whole skin without recording a Drawing.
        if (local == 0)
        {
            paintSkin(image, skin, nullptr, true);
        }
        else if (local <= kDoorFrames)
            paintDoor(g, shape.frameWidth, shape.frameHeight, skin, local - 1, false);
        else
            paintDoor(g, shape.frameWidth, shape.frameHeight, skin, local - 11, true);
        return image;
    }
    juce::Graphics g(image);
    for (int f = 0; f < shape.frames; ++f)
    {
        // Saving the state per frame drops the previous frame's clip and origin before the next
        // one.
        juce::Graphics::ScopedSaveState state(g);
        const juce::Rectangle<float> r(0, static_cast<float>(f * shape.frameHeight),
                                       static_cast<float>(shape.frameWidth), static_cast<float>(shape.frameHeight));
        g.reduceClipRegion(r.toNearestInt());
        if (n >= 5001 && n <= 5028)
        {
            // The slice code draws from y = 0, so the origin moves to the frame's top.
            g.setOrigin(0, f * shape.frameHeight);
            paintSlice(g, n - 5001, f);
        }
        else
            paintControl(g, r, n, f, shape.frames);
    }
    return image;
}

std::mutex& cacheLock()
{
    // Guards the cache and the pack pointer; bitmap and usePack both take it.
    static std::mutex m;
    return m;
}

std::map<std::pair<int, int>, juce::Image>& cache()
{
    // Kept until the module's end (ModuleStatics.h): an editor may still
    // draw on another thread while the process's static objects go.
    static auto& c = vyr::ModuleStatics::adopt(new std::map<std::pair<int, int>, juce::Image>);
    return c;
}

/// The pack the panel pictures come from (under the cache's lock).
std::unique_ptr<Pack>& packInUse()
{
    // Empty until usePack installs a valid pack.
    static auto& pack = vyr::ModuleStatics::adopt(new std::unique_ptr<Pack>);  // as the cache
    return pack;
}

/// A packed picture of the shape's size, or an invalid image.
juce::Image unpack(const BitmapShape& shape)
{
    // Called from bitmap with the cache lock held. With no pack it returns an invalid image, which
    // makes the caller paint the picture.
    const std::unique_ptr<Pack>& pack = packInUse();
    if (pack == nullptr)
        return {};
    juce::Image image = pack->picture(shape.number);
    // The packed picture must match the frame width and the total height, frameHeight * frames;
    // any other size is dropped and the picture is painted.
    if (!image.isValid() || image.getWidth() != shape.frameWidth
        || image.getHeight() != shape.frameHeight * shape.frames)
        return {};
    return image;
}

}  // namespace

juce::GlyphArrangement arrangeText(const DrawnText& t)
{
    // With maxLines above 0, the text is fitted into the box over at most that many lines, with a
    // minimum horizontal scale of 1.0, so glyphs are not squeezed. Otherwise it becomes one line,
    // cut to the box's width with an ellipsis and then justified inside the box.
    juce::GlyphArrangement glyphs;
    if (t.maxLines > 0)
    {
        glyphs.addFittedText(t.font, t.text, t.box.getX(), t.box.getY(), t.box.getWidth(), t.box.getHeight(),
                             t.justification, t.maxLines, 1.0f);
        return glyphs;
    }
    glyphs.addCurtailedLineOfText(t.font, t.text, 0.0f, 0.0f, t.box.getWidth(), true);
    glyphs.justifyGlyphs(0, glyphs.getNumGlyphs(), t.box.getX(), t.box.getY(), t.box.getWidth(), t.box.getHeight(),
                         t.justification);
    return glyphs;
}

void printText(juce::Graphics& g, const DrawnText& text, Drawing* drawing, bool withText)
{
    // withText only decides whether glyphs are painted; the text is recorded in either case.
    if (withText)
    {
        g.setColour(text.colour);
        const juce::GlyphArrangement glyphs = arrangeText(text);
        glyphs.draw(g);
        // The extra stroke along the glyph outlines thickens the text by `weight`; weightOf sets
        // it for dark ink on a light ground.
        if (text.weight > 0.0f)
        {
            juce::Path outline;
            glyphs.createPath(outline);
            g.strokePath(outline, juce::PathStrokeType(text.weight));
        }
    }
    if (drawing != nullptr)
        drawing->texts.push_back(text);
}

Drawing drawSkin(int skin, juce::Image& image, bool withText)
{
    // The image is replaced by a fresh skin-sized one; the returned Drawing lists the skin's
    // frames and texts.
    image = juce::Image(juce::Image::ARGB, kSkinWidth, kSkinHeight, true, juce::SoftwareImageType());
    Drawing drawing;
    paintSkin(image, skin, &drawing, withText);
    return drawing;
}

Drawing drawClosedDoor(int skin, bool tracking, juce::Image& image, bool withText)
{
    const Box& where = tracking ? kTrackingDoor.picture : kEffectsDoor.picture;
    // Frame 0 of the door at its picture's size: the closed, fully shown door.
    image = juce::Image(juce::Image::ARGB, where.w, where.h, true, juce::SoftwareImageType());
    Drawing drawing;
    juce::Graphics g(image);
    paintDoor(g, where.w, where.h, skin, 0, tracking, &drawing, withText);
    return drawing;
}

const std::vector<BitmapShape>& bitmapShapes()
{
    // Built once and kept to the module's end like the cache, so the order frameOrdinal relies on
    // stays fixed.
    static const auto& shapes = vyr::ModuleStatics::adopt(new std::vector<BitmapShape>(makeSpecs()));  // as the cache
    return shapes;
}

const BitmapShape* findShape(int number)
{
    // A linear search that returns the first entry with this number, or null.
    for (const BitmapShape& s : bitmapShapes())
        if (s.number == number)
            return &s;
    return nullptr;
}

juce::Colour diagnosticColour(int number, int frame)
{
    // An odd multiplier permutes the 24-bit numbers, so distinct frames get
    // distinct colours; alpha stays opaque.
    constexpr std::uint32_t kMix = 2654435761u;
    constexpr std::uint32_t kMask = 0xffffffu;
    // The +1 keeps the first frame of the first shape off ordinal 0, which would multiply to
    // black.
    const auto ordinal = static_cast<std::uint32_t>(frameOrdinal(number, frame) + 1);
    std::uint32_t rgb = (ordinal * kMix) & kMask;
    if (rgb == 0x00ff00u)  // pure green is keyed out by the drawing layer
        rgb = 0x00fe00u;
    return juce::Colour(0xff000000u | rgb);
}

juce::Image bitmap(int number, Mode mode)
{
    // An unlisted number returns an empty image without taking the lock or touching the cache.
    const BitmapShape* shape = findShape(number);
    if (shape == nullptr)
        return {};
    const auto key = std::make_pair(number, static_cast<int>(mode));
    // The lock is held while a missing picture is painted, so other threads asking for any picture
    // wait until it is stored.
    std::lock_guard<std::mutex> lock(cacheLock());
    auto it = cache().find(key);
    if (it == cache().end())
    {
        // Only Panel mode consults the pack; Diagnostic is always painted. Whatever is stored here
        // is served for that number and mode from then on.
        juce::Image image = mode == Mode::Panel ? unpack(*shape) : juce::Image();
        it = cache().emplace(key, image.isValid() ? image : makeBitmap(*shape, mode)).first;
    }
    return it->second;
}

juce::Image paintBitmap(int number, Mode mode)
{
    const BitmapShape* shape = findShape(number);
    return shape != nullptr ? makeBitmap(*shape, mode) : juce::Image();
}

void usePack(const void* data, std::size_t size)
{
    // The pack is parsed before the lock is taken. An invalid one clears the pack, so later misses
    // are painted; pictures already cached stay as they are.
    auto pack = std::make_unique<Pack>(data, size);
    std::lock_guard<std::mutex> lock(cacheLock());
    packInUse() = pack->isValid() ? std::move(pack) : nullptr;
}

void registerArtwork(Mode mode)
{
    // One source per listed number, each capturing the mode, so every picture the drawing layer
    // asks for comes through bitmap() and its cache.
    for (const BitmapShape& s : bitmapShapes())
        drawing::bitmaps::registerSource(s.number, [mode](int number) { return bitmap(number, mode); });
}

}  // namespace editor::artwork
