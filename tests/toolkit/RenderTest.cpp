// A test tree rendered headless to a PNG file, read back and checked at
// known pixels.
#include "ToolkitFixture.h"

#include <filesystem>

using namespace toolkit_test;

namespace {

// Draws "VYR" centred in bold white over its own bounds, with no background, so only glyph pixels
// differ from the panel's grey.
class Label : public AComponent
{
public:
    void paint(CDrawContext* ctx, int px, int py) override
    {
        ctx->setFont(kNormalFont, 14, kBoldFace);
        ctx->setFontColor(kWhiteCColor);
        ctx->drawString("VYR", CRect(px, py, px + width, py + height), false, kCenterText);
    }
};

// Red covers x 10..39 and y 10..29, and blue starts at (30, 20), over red's lower-right corner.
// The unpainted areas keep BackPanel's default 40, 40, 40.
TEST(Render, TestTreeToPngAtKnownPixels)
{
    HeadlessEditor ed(160, 100, 160, 100);
    auto* red = new Probe("red", nullptr, kRedCColor);
    red->setBounds(10, 10, 30, 20);
    auto* blue = new Probe("blue", nullptr, kBlueCColor);
    blue->setBounds(30, 20, 30, 20);  // over red's corner
    auto* label = new Label;
    label->setBounds(80, 40, 60, 30);
    ed.panel->addComponent(red);
    ed.panel->addComponent(blue);
    ed.panel->addComponent(label);
    ed.idle();

    const auto path = std::filesystem::temp_directory_path() / "vyr-render-tree.png";
    ASSERT_TRUE(ed.window->writePng(path.string()));
    const juce::Image image = juce::ImageFileFormat::loadFrom(juce::File(path.string()));
    std::filesystem::remove(path);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 160);
    EXPECT_EQ(image.getPixelAt(10, 10), juce::Colour(255, 0, 0));
    // (39, 19) is red's last column and row, because a fill of width 30 from x 10 stops before x
    // 40.
    EXPECT_EQ(image.getPixelAt(39, 19), juce::Colour(255, 0, 0));
    EXPECT_EQ(image.getPixelAt(35, 25), juce::Colour(0, 0, 255)) << "later children lie on top";
    EXPECT_EQ(image.getPixelAt(40, 10), juce::Colour(40, 40, 40)) << "fills stop before right";
    EXPECT_EQ(image.getPixelAt(5, 5), juce::Colour(40, 40, 40));
    // Counts pixels brighter than 0.8 inside the label's 60 x 30 box. This checks that text was
    // drawn without depending on glyph shapes or font metrics.
    int bright = 0;
    for (int x = 80; x < 140; ++x)
        for (int y = 40; y < 70; ++y)
            bright += image.getPixelAt(x, y).getBrightness() > 0.8f ? 1 : 0;
    EXPECT_GT(bright, 30) << "the label's text is drawn";
}
}  // namespace
