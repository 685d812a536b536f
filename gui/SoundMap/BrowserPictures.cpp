/*
 * Draws every browser button picture with Graphics calls into an image and keeps it by name in a
 * map, built on the first BrowserPicture call. makePictures names the buttons through the pair
 * lambda, which stores a normal "base_png" and a pressed "basedown_png" image; the four snapshot
 * buttons also get a "snapNon_png" image drawn in the highlight glyph colour, while the tools
 * button and the bar background get a single picture. drawButton paints face, edge and glyph in
 * that order, and drawGlyph draws the glyph chosen by the Glyph value around the image's centre.
 */
#include "BrowserPictures.h"

#include <map>

namespace {
const juce::Colour kFace(92, 94, 93), kFacePressed(60, 62, 61), kEdge(30, 32, 31);
const juce::Colour kGlyph(220, 224, 223), kGlyphOn(255, 200, 40);

enum class Glyph
{
    Back,
    Forward,
    Snap,
    Tools,
    Map,
    Columns,
    Compass,
    ZoomOut,
    ZoomIn,
    ZoomActual,
    ZoomFill,
};

// A triangle whose half-height is 30 % of the box height: for a 23 px button the box is 22 px
// tall, so the tip lies 6.6 px from the centre and the base 6.6 px on the other side.
void drawArrow(juce::Graphics& g, juce::Rectangle<float> r, bool pointsLeft)
{
    juce::Path p;
    const float cx = r.getCentreX(), cy = r.getCentreY(), h = r.getHeight() * 0.3f;
    if (pointsLeft)
        p.addTriangle(cx - h, cy, cx + h, cy - h, cx + h, cy + h);
    else
        p.addTriangle(cx + h, cy, cx - h, cy - h, cx - h, cy + h);
    g.fillPath(p);
}

// Uses the colour the caller set; `number` is drawn only by Snap, as a digit to the right of its
// circle, and every other glyph ignores it.
void drawGlyph(juce::Graphics& g, Glyph glyph, juce::Rectangle<float> r, int number)
{
    const float cx = r.getCentreX(), cy = r.getCentreY();
    switch (glyph)
    {
    case Glyph::Back:
        drawArrow(g, r, true);
        break;
    case Glyph::Forward:
        drawArrow(g, r, false);
        break;
    case Glyph::Snap:
        g.drawEllipse(cx - 14, cy - 7, 14, 14, 1.5f);
        g.setFont(juce::Font(13.0f, juce::Font::bold));
        g.drawText(juce::String(number), juce::Rectangle<float>(cx + 1, cy - 8, 14, 16), juce::Justification::centred);
        break;
    case Glyph::Tools:
        g.fillRect(cx - 6, cy - 2, 12.0f, 4.0f);
        break;
    case Glyph::Map:
        for (int k = 0; k < 3; ++k)
            g.fillEllipse(cx - 10 + 7.0f * k, cy - 5 + 3.0f * (k % 2) * 2, 5, 5);
        break;
    case Glyph::Columns:
        for (int k = 0; k < 4; ++k)
            g.fillRect(cx - 10, cy - 7 + 4.0f * k, 20.0f, 2.0f);
        break;
    case Glyph::Compass:
        g.drawEllipse(cx - 8, cy - 8, 16, 16, 1.5f);
        g.drawLine(cx, cy - 10, cx, cy + 10, 1.0f);
        g.drawLine(cx - 10, cy, cx + 10, cy, 1.0f);
        break;
    case Glyph::ZoomOut:
    case Glyph::ZoomIn:
        g.drawEllipse(cx - 8, cy - 8, 13, 13, 1.5f);
        g.drawLine(cx + 4, cy + 4, cx + 9, cy + 9, 2.0f);
        g.drawLine(cx - 5, cy - 1.5f, cx + 2, cy - 1.5f, 1.5f);
        // Both zoom glyphs share the lens and the minus stroke; ZoomIn adds the vertical stroke
        // that turns it into a plus.
        if (glyph == Glyph::ZoomIn)
            g.drawLine(cx - 1.5f, cy - 5, cx - 1.5f, cy + 2, 1.5f);
        break;
    case Glyph::ZoomActual:
        g.setFont(juce::Font(11.0f, juce::Font::bold));
        g.drawText("1:1", r, juce::Justification::centred);
        break;
    case Glyph::ZoomFill:
        g.drawRect(cx - 8, cy - 6, 16.0f, 12.0f, 1.5f);
        g.drawLine(cx - 4, cy, cx + 4, cy, 1.0f);
        break;
    }
}

juce::Image drawButton(int width, int height, Glyph glyph, bool pressed, bool on, int number)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    // Inset by half a pixel so that the 1 px edge lies on pixel centres, and narrowed by one so
    // the stroke stays inside the image.
    const juce::Rectangle<float> r(0.5f, 0.5f, static_cast<float>(width) - 1, static_cast<float>(height) - 1);
    g.setColour(pressed ? kFacePressed : kFace);
    g.fillRoundedRectangle(r, 3.0f);
    g.setColour(kEdge);
    g.drawRoundedRectangle(r, 3.0f, 1.0f);
    g.setColour(on ? kGlyphOn : kGlyph);
    drawGlyph(g, glyph, r, number);
    return image;
}

juce::Image drawBarBackground()
{
    constexpr int kWidth = 640, kHeight = 30;
    // An opaque image of fixed size, 640 x 30, shaded from lighter at the top to darker at the
    // bottom, with a dark line along its last row.
    juce::Image image(juce::Image::RGB, kWidth, kHeight, true);
    juce::Graphics g(image);
    g.setGradientFill(juce::ColourGradient(juce::Colour(104, 106, 105), 0, 0, juce::Colour(58, 60, 59), 0,
                                           static_cast<float>(kHeight), false));
    g.fillAll();
    g.setColour(juce::Colour(30, 32, 31));
    g.drawHorizontalLine(kHeight - 1, 0, kWidth);
    return image;
}

std::map<juce::String, juce::Image> makePictures()
{
    std::map<juce::String, juce::Image> pictures;
    const auto pair = [&pictures](const juce::String& base, int w, int h, Glyph glyph, int number = 0) {
        pictures[base + "_png"] = drawButton(w, h, glyph, false, false, number);
        pictures[base + "down_png"] = drawButton(w, h, glyph, true, false, number);
    };
    // Bar buttons are 38 x 23, zoom buttons 34 x 23; the tools button alone is 24 x 24.
    constexpr int kBarW = 38, kBarH = 23, kZoomW = 34;
    pair("arrowprevious", kBarW, kBarH, Glyph::Back);
    pair("arrownext", kBarW, kBarH, Glyph::Forward);
    for (int n = 1; n <= 4; ++n)
    {
        pair("snap" + juce::String(n), kBarW, kBarH, Glyph::Snap, n);
        pictures["snap" + juce::String(n) + "on_png"] = drawButton(kBarW, kBarH, Glyph::Snap, false, true, n);
    }
    pictures["toola_png"] = drawButton(24, 24, Glyph::Tools, false, false, 0);
    pair("map", kBarW, kBarH, Glyph::Map);
    pair("columns", kBarW, kBarH, Glyph::Columns);
    pair("compassIcon", kBarW, kBarH, Glyph::Compass);
    pair("zoomout", kZoomW, kBarH, Glyph::ZoomOut);
    pair("zoomin", kZoomW, kBarH, Glyph::ZoomIn);
    pair("zoomactual", kZoomW, kBarH, Glyph::ZoomActual);
    pair("zoomfill", kZoomW, kBarH, Glyph::ZoomFill);
    pictures["tbbackground_png"] = drawBarBackground();
    return pictures;
}
}  // namespace

juce::Image BrowserPicture(const juce::String& name)
{
    // Built once, on the first call, and shared by every later call; an unknown name gives an
    // invalid Image, which callers can test with isValid().
    static const std::map<juce::String, juce::Image> pictures = makePictures();
    const auto it = pictures.find(name);
    return it != pictures.end() ? it->second : juce::Image();
}
