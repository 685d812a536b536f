// Writes pictures of the editor's generated artwork as PNG files:
//   artwork_png FOLDER
// writes knob-strip.png (the big knob's filmstrip laid out in rows),
// skin-0.png, skin-1.png, skin-2.png (the three skins) and toolbar.png (the
// toolbar's and the MIDI-learn window's pictures, every frame, twice the
// size).
#include "Artwork.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
bool writePng(const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream(image, out);
}

/// The filmstrip's frames in rows of sixteen on a panel-coloured ground.
juce::Image stripSheet(int number)
{
    const auto* shape = editor::artwork::findShape(number);
    constexpr int kColumns = 16;
    const int rows = (shape->frames + kColumns - 1) / kColumns;
    juce::Image sheet(juce::Image::ARGB, kColumns * shape->frameWidth, rows * shape->frameHeight, true);
    juce::Graphics g(sheet);
    g.fillAll(juce::Colour(0xff2b2d30));
    const juce::Image strip = editor::artwork::bitmap(number);
    for (int f = 0; f < shape->frames; ++f)
        g.drawImage(strip, (f % kColumns) * shape->frameWidth, (f / kColumns) * shape->frameHeight, shape->frameWidth,
                    shape->frameHeight, 0, f * shape->frameHeight, shape->frameWidth, shape->frameHeight);
    return sheet;
}
/// The toolbar's and the learn window's pictures in a row each, every frame
/// side by side, on the toolbar strip's ground, pixels doubled.
juce::Image toolbarSheet()
{
    constexpr int kGap = 6;
    constexpr int kZoom = 2;
    const std::vector<std::vector<int>> rows = {{129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 146, 147, 148},
                                                {139, 140, 141, 149, 202, 150, 151, 152, 200, 201},
                                                {99100, 99101, 99102, 99000, 99001, 99002, 99003, 99004, 99006},
                                                {99005}};
    int width = 0, height = kGap;
    for (const auto& row : rows)
    {
        int x = kGap, tallest = 0;
        for (int n : row)
        {
            const auto* shape = editor::artwork::findShape(n);
            x += shape->frames * (shape->frameWidth + kGap);
            tallest = std::max(tallest, shape->frameHeight);
        }
        width = std::max(width, x);
        height += tallest + kGap;
    }
    juce::Image sheet(juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g(sheet);
        g.fillAll(juce::Colour(0xff141517));
        int y = kGap;
        for (const auto& row : rows)
        {
            int x = kGap, tallest = 0;
            for (int n : row)
            {
                const auto* shape = editor::artwork::findShape(n);
                const juce::Image picture = editor::artwork::bitmap(n);
                for (int f = 0; f < shape->frames; ++f, x += shape->frameWidth + kGap)
                    g.drawImage(picture, x, y, shape->frameWidth, shape->frameHeight, 0, f * shape->frameHeight,
                                shape->frameWidth, shape->frameHeight);
                tallest = std::max(tallest, shape->frameHeight);
            }
            y += tallest + kGap;
        }
    }
    return sheet.rescaled(width * kZoom, height * kZoom, juce::Graphics::lowResamplingQuality);
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: artwork_png FOLDER\n");
        return 2;
    }
    const juce::File folder(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    folder.createDirectory();
    bool ok = writePng(stripSheet(3001), folder.getChildFile("knob-strip.png"));
    ok = writePng(toolbarSheet(), folder.getChildFile("toolbar.png")) && ok;
    for (int skin = 0; skin < editor::artwork::kSkinCount; ++skin)
        ok = writePng(editor::artwork::bitmap(1000 + 100 * skin),
                      folder.getChildFile("skin-" + juce::String(skin) + ".png"))
            && ok;
    if (!ok)
        std::fprintf(stderr, "artwork_png: could not write into %s\n", argv[1]);
    return ok ? 0 : 1;
}
