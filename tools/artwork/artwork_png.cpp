// Writes pictures of the editor's generated artwork as PNG files:
//   artwork_png FOLDER
// writes knob-strip.png (the big knob's filmstrip laid out in rows) and
// skin-0.png, skin-1.png, skin-2.png (the three skins).
#include "Artwork.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdio>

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
    for (int skin = 0; skin < editor::artwork::kSkinCount; ++skin)
        ok = writePng(editor::artwork::bitmap(1000 + 100 * skin),
                      folder.getChildFile("skin-" + juce::String(skin) + ".png"))
            && ok;
    if (!ok)
        std::fprintf(stderr, "artwork_png: could not write into %s\n", argv[1]);
    return ok ? 0 : 1;
}
