// The drawing layer: pixel semantics, clip, bitmaps with transparency and
// alpha, text, offscreen copies, menus, text edits and tooltips through the
// headless window.
#include "Bitmap.h"
#include "Clock.h"
#include "Controls.h"
#include "DrawContext.h"
#include "EmbeddedFonts.h"
#include "EmbeddedTypeface.h"
#include "Frame.h"
#include "HeadlessWindow.h"
#include "ImagePool.h"
#include "Menu.h"

#include "JuceCleanup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {
// Exercises the drawing layer through small scenes whose results are read back as pixels, events
// or state. Canvas wraps an offscreen context pre-filled with kBack, so most pixel tests draw into
// it and ask whether a point still holds the background. Frame tests build a CFrame, drive it
// through the HeadlessWindow it exposes (clicks, key presses, typed text, idles) and record
// control callbacks with Listener. Bitmap tests register an image factory under a numeric id
// before constructing CBitmap with that id, and clear the sources at the end so no registration
// leaks into later tests. The global environment is registered once, and gtest owns and tears it
// down after every test has run.
[[maybe_unused]] ::testing::Environment* const juceCleanup =
    ::testing::AddGlobalTestEnvironment(new toolkit_test::JuceCleanup);

// Every Canvas starts filled with this colour, and lit() treats any other value as drawn, so ink
// equal to kBack would be invisible to the checks.
constexpr CColor kBack{10, 20, 30, 255};
// Differs from kBack in every channel, so an exact match proves the pixel was written with this
// colour rather than blended.
constexpr CColor kInk{200, 100, 50, 255};

struct Canvas
{
    // Defaults to 40x30, which is enough for most scenes; tests that draw further out pass a
    // larger size.
    Canvas(int w = 40, int h = 30)
        : ctx(nullptr, w, h, kBack)
    {}
    COffscreenContext ctx;
    // True for any change from the background, including partial coverage or alpha mixes, not just
    // an exact kInk.
    bool lit(int x, int y) { return ctx.getPixel(x, y) != kBack; }
};

// Filling is half-open: CRect(5, 6, 10, 9) covers x 5..9 and y 6..8, so (10, 8) and (9, 9) stay
// background.
TEST(DrawingPixels, FillCoversLeftTopButNotRightBottom)
{
    Canvas c;
    c.ctx.setFillColor(kInk);
    c.ctx.fillRect(CRect(5, 6, 10, 9));
    EXPECT_EQ(c.ctx.getPixel(5, 6), kInk);
    EXPECT_EQ(c.ctx.getPixel(9, 8), kInk);
    EXPECT_FALSE(c.lit(10, 8));
    EXPECT_FALSE(c.lit(9, 9));
    EXPECT_FALSE(c.lit(4, 6));
}

// Outlines differ from fills: drawRect on the same rectangle also lights the right and bottom
// edges, such as (10, 9). A line lights both endpoints and nothing beyond them.
TEST(DrawingPixels, OutlineIncludesLastPixelAndLineBothEnds)
{
    Canvas c;
    c.ctx.setFrameColor(kInk);
    c.ctx.drawRect(CRect(5, 6, 10, 9));
    EXPECT_EQ(c.ctx.getPixel(5, 6), kInk);
    EXPECT_EQ(c.ctx.getPixel(10, 9), kInk);
    EXPECT_EQ(c.ctx.getPixel(10, 6), kInk);
    EXPECT_FALSE(c.lit(7, 7));  // not filled
    EXPECT_FALSE(c.lit(11, 9));

    Canvas l;
    l.ctx.setFrameColor(kInk);
    l.ctx.drawLine(CPoint(2, 20), CPoint(12, 25));
    EXPECT_EQ(l.ctx.getPixel(2, 20), kInk);
    EXPECT_EQ(l.ctx.getPixel(12, 25), kInk);
    EXPECT_FALSE(l.lit(13, 25));
}

// setClipRect replaces the clip rather than intersecting it, so a clip of 5x5 can be widened to
// 20x20 again.
TEST(DrawingPixels, ClipCanGrowAgain)
{
    Canvas c;
    c.ctx.setClipRect(CRect(0, 0, 5, 5));
    c.ctx.setFillColor(kInk);
    c.ctx.fillRect(CRect(0, 0, 20, 20));
    EXPECT_TRUE(c.lit(4, 4));
    EXPECT_FALSE(c.lit(5, 5));
    c.ctx.setClipRect(CRect(0, 0, 20, 20));
    c.ctx.fillRect(CRect(0, 0, 20, 20));
    EXPECT_TRUE(c.lit(19, 19));
    CRect clip;
    // getClipRect writes into its argument and also returns it, and the test compares that return
    // value.
    EXPECT_EQ(c.ctx.getClipRect(clip), CRect(0, 0, 20, 20));
}

// The offset shifts drawing, but the clip stays in device pixels: the 30x30 fill lands at 10..40,
// and the clip 10..20 cuts it to (10,10)..(19,19).
TEST(DrawingPixels, OffsetMovesDrawingButNotTheClip)
{
    Canvas c;
    c.ctx.setClipRect(CRect(10, 10, 20, 20));
    c.ctx.setOffset(CPoint(10, 10));
    c.ctx.setFillColor(kInk);
    c.ctx.fillRect(CRect(0, 0, 30, 30));
    EXPECT_TRUE(c.lit(10, 10));
    EXPECT_FALSE(c.lit(20, 20));
    EXPECT_FALSE(c.lit(9, 9));
}

TEST(DrawingPixels, ShapesStayInsideTheirRectangle)
{
    Canvas c(60, 60);
    c.ctx.setFillColor(kInk);
    c.ctx.drawEllipse(CRect(10, 10, 30, 30), kDrawFilled);
    EXPECT_EQ(c.ctx.getPixel(20, 20), kInk);
    // The disc's edge passes well inside the box corner, and x 31 is past the box's right edge.
    EXPECT_FALSE(c.lit(10, 10));  // corner of the box lies outside the disc
    EXPECT_FALSE(c.lit(31, 20));
    const CPoint tri[3] = {CPoint(40, 40), CPoint(58, 40), CPoint(40, 58)};
    c.ctx.drawPolygon(tri, 3, kDrawFilled);
    EXPECT_EQ(c.ctx.getPixel(42, 42), kInk);
    // (56, 56) lies beyond the hypotenuse from (58, 40) to (40, 58), since 56 + 56 = 112 exceeds
    // the 98 every point on that edge sums to.
    EXPECT_FALSE(c.lit(56, 56));
    c.ctx.setFrameColor(kWhiteCColor);
    c.ctx.drawArc(CRect(0, 30, 20, 50), 0.0f, 90.0f);  // upper right quarter
    // The quarter from 0 to 90 degrees passes the right edge near mid-height (x 19, y 39), while
    // the left edge at (0, 40) belongs to the undrawn part.
    EXPECT_NE(c.ctx.getPixel(19, 39), kBack);
    EXPECT_EQ(c.ctx.getPixel(0, 40), kBack);
}

TEST(DrawingText, EmbeddedFontDrawsTheSameWidthEverywhere)
{
    Canvas c(120, 20);
    c.ctx.setFont(kNormalFont);
    // The bounds 20..60 are loose: they only check that a six-letter word measures like
    // normal-sized text.
    const int w = c.ctx.getStringWidth("Cutoff");
    EXPECT_GT(w, 20);
    EXPECT_LT(w, 60);
    c.ctx.setFont(kNormalFont, 12, kBoldFace);
    EXPECT_GT(c.ctx.getStringWidth("Cutoff"), w);
    c.ctx.setFontColor(kWhiteCColor);
    c.ctx.drawString("Cutoff", CRect(0, 0, 120, 20), false, kLeftText);
    int lit = 0;
    for (int x = 0; x < 120; ++x)
        for (int y = 0; y < 20; ++y)
            lit += c.lit(x, y) ? 1 : 0;
    // Over 40 lit pixels show real glyphs were drawn, and the empty column at x 100 shows the ink
    // stays within the measured width of under 60.
    EXPECT_GT(lit, 40);
    for (int y = 0; y < 20; ++y)
        EXPECT_FALSE(c.lit(100, y)) << "text runs past its width";
}

TEST(DrawingText, EmbeddedTypefaceReadsTheFontAsTheFrameworkDoes)
{
    // Kerned pairs (AV, Te, "r."), accents, a repeated pair, and a character
    // the font lacks (private use: the missing-glyph box).
    const juce::String text = juce::CharPointer_UTF8("AVATAR Tracking Te r. \xc3\x84\xc3\xb6\xc3\x9f\xe2\x82\xac "
                                                     "0123 AVAV \xee\x80\x80!");
    // The embedded typeface built from the raw font bytes must match the framework's own typeface
    // for the same bytes in name, ascent, glyph ids, offsets, width and every outline, for both
    // the regular and the bold font.
    for (bool bold : {false, true})
    {
        SCOPED_TRACE(bold);
        std::size_t size = 0;
        const void* data = fonts::embeddedFontData(bold, size);
        const juce::Typeface::Ptr ours = fonts::makeEmbeddedTypeface(data, size);
        const juce::Typeface::Ptr theirs = juce::Typeface::createSystemTypefaceFor(data, size);
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(ours->getName(), theirs->getName());
        EXPECT_EQ(ours->getAscent(), theirs->getAscent());
        juce::Array<int> ourGlyphs, theirGlyphs;
        juce::Array<float> ourOffsets, theirOffsets;
        ours->getGlyphPositions(text, ourGlyphs, ourOffsets);
        theirs->getGlyphPositions(text, theirGlyphs, theirOffsets);
        EXPECT_EQ(ourGlyphs, theirGlyphs);
        EXPECT_EQ(ourOffsets, theirOffsets);
        EXPECT_EQ(ours->getStringWidth(text), theirs->getStringWidth(text));
        for (int glyph : ourGlyphs)
        {
            juce::Path ourPath, theirPath;
            ASSERT_TRUE(ours->getOutlineForGlyph(glyph, ourPath));
            ASSERT_TRUE(theirs->getOutlineForGlyph(glyph, theirPath));
            EXPECT_TRUE(ourPath == theirPath) << "glyph " << glyph;
        }
    }
    // Bytes that are not a font yield nullptr rather than a typeface.
    EXPECT_EQ(fonts::makeEmbeddedTypeface("no font", 7), nullptr);
}

juce::Image testStrip()
{
    // Two 4x4 frames: the first red with a green (transparent) corner, the
    // second blue.
    juce::Image image(juce::Image::ARGB, 4, 8, true, juce::SoftwareImageType());
    image.clear({0, 0, 4, 4}, juce::Colour(255, 0, 0));
    image.clear({0, 0, 1, 1}, juce::Colour(0, 255, 0));
    image.clear({0, 4, 4, 4}, juce::Colour(0, 0, 255));
    return image;
}

TEST(DrawingBitmaps, TransparentGreenAndAlphaBlend)
{
    // The factory is what CBitmap(501) loads from; the int it receives is ignored here.
    drawing::bitmaps::registerSource(501, [](int) { return testStrip(); });
    auto* bitmap = new CBitmap(501);
    ASSERT_TRUE(bitmap->isLoaded());
    EXPECT_EQ(bitmap->getHeight(), 8);
    Canvas c;
    bitmap->draw(&c.ctx, CRect(0, 0, 4, 4));
    // Without a transparent colour set, the green corner is copied like any other pixel.
    EXPECT_EQ(c.ctx.getPixel(0, 0), kGreenCColor);  // plain draw keeps green
    bitmap->setTransparentColor(kTransparentGreen);
    bitmap->drawTransparent(&c.ctx, CRect(10, 0, 14, 4));
    EXPECT_EQ(c.ctx.getPixel(10, 0), kBack);
    EXPECT_EQ(c.ctx.getPixel(11, 1), kRedCColor);
    // The offset (0, 4) reads the source from row 4, which is the blue second frame.
    bitmap->drawTransparent(&c.ctx, CRect(20, 0, 24, 4), CPoint(0, 4));  // second frame
    EXPECT_EQ(c.ctx.getPixel(20, 0), kBlueCColor);
    bitmap->drawAlphaBlend(&c.ctx, CRect(30, 0, 34, 4), CPoint(0, 4), 128);
    const CColor mixed = c.ctx.getPixel(31, 1);
    // At alpha 128 each channel is about halfway: blue (255 + 30) / 2 = 142 and red (0 + 10) / 2 =
    // 5, within 2 for rounding.
    EXPECT_NEAR(mixed.blue, (255 + kBack.blue) / 2, 2);
    EXPECT_NEAR(mixed.red, kBack.red / 2, 2);
    bitmap->forget();
    // An id with no registered source gives a bitmap that is not loaded rather than failing.
    EXPECT_EQ(CBitmap(9999).isLoaded(), false);
    drawing::bitmaps::clearSources();
}

/// Pages of [data, data + size) the process holds, of those wholly inside.
std::pair<std::size_t, std::size_t> residentPages(const void* data, std::size_t size)
{
    // Only pages wholly inside the range are counted. With 4096-byte pages, data at 0x1010 and
    // size 0x3000 give begin 0x2000 and end 0x4000, which is two pages.
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
    std::vector<unsigned char> in((end - begin) / page);
    // An empty range or a failing mincore reports {0, 0}, which the caller's check on the page
    // count turns into a failure.
    if (end <= begin || mincore(reinterpret_cast<void*>(begin), end - begin, in.data()) != 0)
        return {0, 0};
    // mincore sets the lowest bit of each byte for a page that is resident; the other bits carry
    // no meaning here.
    return {static_cast<std::size_t>(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; })),
            in.size()};
}

TEST(DrawingImages, NewImageHoldsItsMemoryBeforeTheFirstWrite)
{
    // Larger than the C library's largest threshold for memory of its own
    // (32 MiB), so the pixels always come fresh from the system.
    constexpr int kWidth = 2100, kHeight = 4100;
    {
        // Probes one anonymous page to see whether the kernel accepts MADV_POPULATE_WRITE, and
        // skips the test when it does not, because the expectation below depends on it.
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* probe = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(probe, MAP_FAILED);
        const bool populates = madvise(probe, page, MADV_POPULATE_WRITE) == 0;
        munmap(probe, page);
        if (!populates)
            GTEST_SKIP() << "this kernel cannot populate memory ahead (Linux 5.14 and later can)";
    }
    for (bool cleared : {false, true})
    {
        SCOPED_TRACE(cleared);
        // Both variants must have every page resident straight after creation, before anything
        // writes to the pixels.
        const juce::Image image = drawing::newImage(kWidth, kHeight, cleared);
        ASSERT_EQ(image.getFormat(), juce::Image::ARGB);
        ASSERT_EQ(image.getWidth(), kWidth);
        const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
        const auto [resident, pages] = residentPages(pixels.data, pixels.size);
        ASSERT_GT(pages, 0u);
        EXPECT_EQ(resident, pages) << "pixels left to come page by page";
        if (cleared)
        {
            // Only the cleared variant promises zero bytes. The uncleared one may hold anything.
            EXPECT_TRUE(std::all_of(pixels.data, pixels.data + pixels.size, [](juce::uint8 b) { return b == 0; }));
        }
    }
    // A request for 0x0 still yields a 1x1 image.
    EXPECT_EQ(drawing::newImage(0, 0, true).getBounds(), juce::Rectangle<int>(0, 0, 1, 1));
}

TEST(DrawingOffscreen, CopyTakesTheSourceOffset)
{
    COffscreenContext source(nullptr, 10, 40, kBack);
    source.setFillColor(kInk);
    source.fillRect(CRect(0, 20, 10, 22));
    Canvas dest;
    // The destination rectangle 5..15 reads the source from the offset (0, 15), so source rows 20
    // and 21 land on destination rows 10 and 11, and row 12 stays background.
    source.copyFrom(&dest.ctx, CRect(5, 5, 15, 15), CPoint(0, 15));
    EXPECT_EQ(dest.ctx.getPixel(5, 10), kInk);
    EXPECT_EQ(dest.ctx.getPixel(14, 11), kInk);
    EXPECT_EQ(dest.ctx.getPixel(5, 12), kBack);
}

class Listener : public CControlListener
{
public:
    // Records each callback in order, with the control's value as it was at that moment.
    void valueChanged(CControl* c) override { events.push_back({c, c->getValue()}); }
    std::vector<std::pair<CControl*, float>> events;
};

TEST(DrawingFrame, MenusWithSubmenusByMouseKeyboardAndScript)
{
    CFrame frame(CRect(0, 0, 300, 200), nullptr);
    auto& input = *static_cast<HeadlessWindow*>(frame.getPlatformWindow());
    Listener listener;
    // A zero-sized menu still opens its popup on takeFocus. Tag 7 belongs to the root and tag 8 to
    // the sub-menu.
    auto* root = new COptionMenu(CRect(10, 10, 10, 10), &listener, 7);
    auto* sub = new COptionMenu(CRect(), &listener, 8);
    sub->addEntry("Deep A");
    sub->addEntry("Deep B");
    root->addEntry("First");
    root->addEntry("Off", -1, COptionMenu::kDisabled);
    root->addEntry(sub, "More");
    sub->forget();  // the entry holds it
    frame.addView(root);
    root->takeFocus();
    ASSERT_TRUE(frame.isMenuOpen());

    // chooseMenu takes a path of entry indexes, one per level. {1} names the disabled entry and is
    // refused, while {2, 1} goes through More to Deep B.
    EXPECT_FALSE(input.chooseMenu({1})) << "disabled entries cannot be chosen";
    ASSERT_TRUE(input.chooseMenu({2, 1}));
    ASSERT_EQ(listener.events.size(), 1u);
    EXPECT_EQ(listener.events[0].first, sub);
    // The chosen entry's index becomes the sub-menu's value, and the callback names the sub-menu,
    // not the root.
    EXPECT_EQ(listener.events[0].second, 1.0f);
    EXPECT_FALSE(frame.isMenuOpen());

    // Mouse: hover opens the sub-menu, a click chooses.
    root->takeFocus();
    // menuEntryRect takes the open-menu level and then the entry index, so (1, 0) is Deep A once
    // the sub-menu is open.
    const CRect more = frame.menuEntryRect(0, 2);
    input.mouseMove(more.left + 5, more.top + 5);
    ASSERT_EQ(frame.openMenus().size(), 2u);
    const CRect deepA = frame.menuEntryRect(1, 0);
    input.click(deepA.left + 5, deepA.top + 5);
    ASSERT_EQ(listener.events.size(), 2u);
    EXPECT_EQ(listener.events[1].second, 0.0f);

    // Keyboard: down skips the disabled entry, Return chooses.
    root->takeFocus();
    // With Off skipped, the two Downs end on More, so Right can open the sub-menu before Down and
    // Return choose in it.
    input.pressKey(VKEY_DOWN);
    input.pressKey(VKEY_DOWN);
    input.pressKey(VKEY_RIGHT);
    input.pressKey(VKEY_DOWN);
    input.pressKey(VKEY_RETURN);
    ASSERT_EQ(listener.events.size(), 3u);
    EXPECT_EQ(listener.events[2].first, sub);

    // A click outside closes without a choice.
    root->takeFocus();
    // The point lies far from both popups, so the menu closes and no event is added.
    input.click(290, 190);
    EXPECT_FALSE(frame.isMenuOpen());
    EXPECT_EQ(listener.events.size(), 3u);
}

TEST(DrawingFrame, MenuColumnsHoldAtMost24Entries)
{
    CFrame frame(CRect(0, 0, 800, 600), nullptr);
    auto* menu = new COptionMenu(CRect(0, 0, 0, 0));
    for (int i = 0; i < 30; ++i)
        menu->addEntry(("Item " + std::to_string(i)).c_str());
    frame.addView(menu);
    menu->takeFocus();
    const CRect first = frame.menuEntryRect(0, 0);
    // Entries 0..23 share the first column. Entry 24 starts a second column at the same top as
    // entry 0.
    EXPECT_EQ(frame.menuEntryRect(0, 23).left, first.left);
    EXPECT_GT(frame.menuEntryRect(0, 24).left, first.left);
    EXPECT_EQ(frame.menuEntryRect(0, 24).top, first.top);
}

TEST(DrawingFrame, TextEditTypesCommitsAndCancels)
{
    CFrame frame(CRect(0, 0, 200, 100), nullptr);
    auto& input = *static_cast<HeadlessWindow*>(frame.getPlatformWindow());
    Listener listener;
    auto* edit = new CTextEdit(CRect(10, 10, 110, 30), &listener, 3, "Bass");
    frame.addView(edit);
    // A click inside the edit starts editing with the caret placed for typing.
    input.click(20, 20);
    ASSERT_TRUE(edit->isEditing());
    input.typeText(" 2");
    input.pressKey(VKEY_LEFT);
    input.pressKey(VKEY_BACK);
    // " 2" gives "Bass 2", Left moves before the 2, and Back removes the space, so Return commits
    // "Bass2" with one event.
    input.pressKey(VKEY_RETURN);
    EXPECT_FALSE(edit->isEditing());
    EXPECT_EQ(edit->getText(), "Bass2");
    ASSERT_EQ(listener.events.size(), 1u);

    input.click(20, 20);
    input.typeText("xyz");
    // Escape drops the typed "xyz" and sends no event.
    input.pressKey(VKEY_ESCAPE);
    EXPECT_EQ(edit->getText(), "Bass2");
    EXPECT_EQ(listener.events.size(), 1u);

    input.click(20, 20);
    input.typeText("!");
    input.click(150, 80);  // a click elsewhere commits
    EXPECT_EQ(edit->getText(), "Bass2!");
    EXPECT_EQ(listener.events.size(), 2u);
}

// While a text edits its window holds the keyboard, and a key whose press
// a view used has its release used too, so that a host sees no half key.
TEST(DrawingFrame, AnEditedTextHoldsTheKeyboardAndTakesItsKeysWhole)
{
    CFrame frame(CRect(0, 0, 200, 100), nullptr);
    auto& input = *static_cast<HeadlessWindow*>(frame.getPlatformWindow());
    Listener listener;
    auto* edit = new CTextEdit(CRect(10, 10, 110, 30), &listener, 3, "Bass");
    frame.addView(edit);
    VstKeyCode q{'q', 0, 0};
    // With no edit open, key presses and releases are not used, and the window does not hold the
    // keyboard.
    EXPECT_FALSE(input.keyDown(q)) << "no view uses a key while nothing edits";
    EXPECT_FALSE(input.keyUp(q));
    EXPECT_FALSE(input.hasKeyboard());

    input.click(20, 20);
    EXPECT_TRUE(input.hasKeyboard());
    VstKeyCode shifted{'Q', 0, MODIFIER_SHIFT};
    EXPECT_TRUE(input.keyDown(shifted));
    // The release arrives as an unshifted 'q' but is still taken, because its press was used.
    EXPECT_TRUE(input.keyUp(q)) << "released after Shift, as 'q'";
    VstKeyCode enter{0, VKEY_RETURN, 0};
    EXPECT_TRUE(input.keyDown(enter));
    EXPECT_FALSE(edit->isEditing());
    EXPECT_FALSE(input.hasKeyboard()) << "the keyboard goes back when the edit ends";
    // Return ends the edit and gives the keyboard back, yet its later release is still taken once,
    // so the host never sees a release without its press.
    EXPECT_TRUE(input.keyUp(enter)) << "the release of the key that ended the edit";
    EXPECT_FALSE(input.keyUp(enter)) << "only once";
    EXPECT_EQ(edit->getText(), "BassQ");

    // The window system gives the keyboard to another window: the edit
    // stays open for the user to come back to, and a click elsewhere ends
    // it; closing the window instead drops it, as Escape does.
    input.click(20, 20);
    input.typeText("x");
    // Losing the keyboard keeps the edit open and editable, so "y" still types, and the click
    // elsewhere commits "BassQxy" as the second event.
    frame.keyboardLost();
    EXPECT_TRUE(edit->isEditing());
    input.typeText("y");
    input.click(150, 80);
    EXPECT_EQ(edit->getText(), "BassQxy");
    EXPECT_EQ(listener.events.size(), 2u);
    input.click(20, 20);
    input.typeText("z");
    frame.keyboardLost();
    // Hiding the window after losing the keyboard discards the pending "z" without an event, as
    // Escape does.
    input.hide();
    EXPECT_FALSE(edit->isEditing());
    EXPECT_EQ(edit->getText(), "BassQxy");
    EXPECT_EQ(listener.events.size(), 2u);
}

TEST(DrawingFrame, TooltipAfterDelayAndPngOnDemand)
{
    // The test moves this clock by hand in milliseconds, and the 1000 passed to CTooltipSupport is
    // the hover delay it counts against.
    drawing::ManualClock clock;
    CFrame frame(CRect(0, 0, 200, 100), nullptr);
    CTooltipSupport tips(&frame, 1000);
    auto& input = *static_cast<HeadlessWindow*>(frame.getPlatformWindow());
    auto* view = new CView(CRect(10, 10, 60, 40));
    view->setAttribute(kCViewTooltipAttribute, "Resonance");
    frame.addView(view);
    input.mouseMove(20, 20);
    clock.advance(999);
    frame.idle();
    EXPECT_FALSE(tips.isShowing());
    // 999 ms is one short of the delay and shows nothing, while a further 2 ms (1001 in all)
    // passes it and the next idle shows the tip.
    clock.advance(2);
    frame.idle();
    ASSERT_TRUE(tips.isShowing());
    EXPECT_EQ(tips.text(), "Resonance");
    const CRect r = tips.rect();
    // A pixel just inside the tip's rectangle carries its background colour in the back buffer.
    EXPECT_EQ(frame.getBackBuffer().getPixelAt(r.left + 1, r.top + 1), juce::Colour(255, 255, 225));

    const auto path = std::filesystem::temp_directory_path() / "vyr-tooltip.png";
    // writePng saves the back buffer, and the reloaded file must show the same tooltip pixel.
    ASSERT_TRUE(frame.writePng(path.string()));
    const juce::Image back = juce::ImageFileFormat::loadFrom(juce::File(path.string()));
    ASSERT_TRUE(back.isValid());
    EXPECT_EQ(back.getPixelAt(r.left + 1, r.top + 1), juce::Colour(255, 255, 225));
    std::filesystem::remove(path);

    input.mouseDown(20, 20);
    // Pressing the mouse hides the tooltip.
    EXPECT_FALSE(tips.isShowing());
}

TEST(DrawingFrame, ResizeToItsOwnSizeKeepsTheBackBufferAndRedraws)
{
    CFrame frame(CRect(0, 0, 120, 80), nullptr);
    auto& window = *static_cast<HeadlessWindow*>(frame.getPlatformWindow());
    frame.idle();
    const int presents = window.presentCount();
    auto pixels = [&frame] {
        const juce::Image::BitmapData data(frame.getBackBuffer(), juce::Image::BitmapData::readOnly);
        return data.data;
    };
    // Holds the address of the back buffer's pixels, so the next check can tell whether the buffer
    // was replaced.
    const juce::uint8* before = pixels();

    // A resize to the current size reuses the back buffer but still marks the whole frame dirty,
    // so the next idle presents once with the full rectangle.
    EXPECT_TRUE(frame.setSize(120, 80));
    EXPECT_EQ(pixels(), before) << "the same size made (and cleared) a new back buffer";
    frame.idle();
    EXPECT_EQ(window.presentCount(), presents + 1);
    EXPECT_EQ(window.lastDirty(), CRect(0, 0, 120, 80));

    // A real size change replaces the buffer at the new height and dirties the new full area.
    EXPECT_TRUE(frame.setSize(120, 90));
    EXPECT_EQ(frame.getBackBuffer().getHeight(), 90);
    EXPECT_EQ(frame.getHeight(), 90);
    frame.idle();
    EXPECT_EQ(window.lastDirty(), CRect(0, 0, 120, 90));
}

TEST(DrawingFrame, AnEditorKeepsThePicturesOfItsLastOpenOnly)
{
    using namespace drawing::imagepool;
    // An open's back buffer, once its first picture is drawn.
    auto open = [](int height) {
        CFrame frame(CRect(0, 0, 120, height), nullptr);
        frame.idle();
        const juce::Image::BitmapData pixels(frame.getBackBuffer(), juce::Image::BitmapData::readOnly);
        return static_cast<const void*>(pixels.data);
    };
    open(80);
    // Without a Keeper alive, a closed frame's back buffer is not kept.
    EXPECT_EQ(keptCount(), 0) << "kept with no editor object";
    {
        const Keeper editorObject;
        const void* first = open(80);
        EXPECT_EQ(keptCount(), 1) << "the back buffer went with its open";
        // The first one is still kept while the next is made: no other
        // picture can have its memory.
        EXPECT_EQ(open(80), first) << "the next open of that size made another";
        open(90);
        // After an open of another size, the count is still one.
        EXPECT_EQ(keptCount(), 1) << "the picture of the earlier size stayed";
    }
    // Destroying the last Keeper drops whatever was kept.
    EXPECT_EQ(keptCount(), 0) << "kept after the last editor object";
}

TEST(DrawingFrame, KickOnOffAndMovieBitmap)
{
    drawing::bitmaps::registerSource(502, [](int) { return testStrip(); });
    CFrame frame(CRect(0, 0, 100, 100), nullptr);
    auto& input = *static_cast<HeadlessWindow*>(frame.getPlatformWindow());
    Listener listener;
    auto* strip = new CBitmap(502);
    auto* kick = new CKickButton(CRect(0, 0, 4, 4), &listener, 1, 4, strip);
    auto* toggle = new COnOffButton(CRect(10, 0, 14, 4), &listener, 2, strip);
    auto* movie = new CMovieBitmap(CRect(20, 0, 24, 4), nullptr, 3, 2, 4, strip);
    // The controls hold the bitmap, so the test's own reference is released here.
    strip->forget();
    frame.addView(kick);
    frame.addView(toggle);
    frame.addView(movie);
    input.mouseDown(1, 1);
    frame.idle();
    // While the kick button is held, it draws the strip's second frame, which is blue.
    EXPECT_EQ(frame.getBackBuffer().getPixelAt(1, 1), juce::Colour(0, 0, 255));  // pressed frame
    input.mouseUp(1, 1);
    ASSERT_EQ(listener.events.size(), 2u);
    EXPECT_EQ(listener.events[0].second, 1.0f);
    // A kick button reports 1 on press and 0 on release, giving two events for one click.
    EXPECT_EQ(listener.events[1].second, 0.0f);
    input.click(11, 1);
    EXPECT_EQ(toggle->getValue(), 1.0f);
    movie->setValue(0.6f);
    // With two frames, a value of 0.6 selects frame 1, and the next idle draws that blue frame.
    EXPECT_EQ(movie->frameIndex(), 1);
    frame.idle();
    EXPECT_EQ(frame.getBackBuffer().getPixelAt(21, 1), juce::Colour(0, 0, 255));
    drawing::bitmaps::clearSources();
}
}  // namespace
