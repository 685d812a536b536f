#include "EmbeddedTypeface.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

/// Outlines in font units, unhinted, as the font draws them at any size.
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING;
constexpr float kHalf = 0.5f;

/// The outline as a path, scaled so that ascent plus descent is 1 (y down).
/// A contour's off-curve points are quadratic controls (two in a row imply
/// an on-curve point half-way) or pairs of cubic controls. False for a
/// cubic segment that does not end on the curve.
bool outlineToPath(const FT_Outline& outline, float scale, juce::Path& path)
{
    auto at = [&](int i) {
        return juce::Point<float>(scale * static_cast<float>(outline.points[i].x),
                                  -scale * static_cast<float>(outline.points[i].y));
    };
    auto tag = [&](int i) { return FT_CURVE_TAG(outline.tags[i]); };
    auto halfway = [](juce::Point<float> a, juce::Point<float> b) {
        return juce::Point<float>((a.x + b.x) * kHalf, (a.y + b.y) * kHalf);
    };

    int first = 0;
    for (int c = 0; c < outline.n_contours; ++c)
    {
        const int last = outline.contours[c];
        auto next = [&](int i) { return i == last ? first : i + 1; };

        // A contour that starts off the curve starts at its last point when
        // that one is on it, else half-way between the two.
        if (tag(first) == FT_CURVE_TAG_CONIC)
            path.startNewSubPath(tag(last) == FT_CURVE_TAG_ON ? at(last) : halfway(at(first), at(last)));
        else
            path.startNewSubPath(at(first));

        for (int p = first; p <= last; ++p)
        {
            const int t = tag(p);
            if (t == FT_CURVE_TAG_ON)
            {
                if (p != first)
                    path.lineTo(at(p));
            }
            else if (t == FT_CURVE_TAG_CONIC)
            {
                const int n = next(p);
                if (tag(n) == FT_CURVE_TAG_CONIC)
                {
                    path.quadraticTo(at(p), halfway(at(p), at(n)));
                }
                else
                {
                    path.quadraticTo(at(p), at(n));
                    ++p;  // the end point is taken
                }
            }
            else  // cubic: two controls, then a point on the curve
            {
                const int c1 = p + 1;
                const int end = p == last - 1 ? first : p + 2;
                if (p >= last || tag(c1) != FT_CURVE_TAG_CUBIC || tag(end) != FT_CURVE_TAG_ON)
                    return false;
                path.cubicTo(at(p), at(c1), at(end));
                p += 2;
            }
        }
        path.closeSubPath();
        first = last + 1;
    }
    return true;
}

class EmbeddedTypeface final : public juce::CustomTypeface
{
public:
    EmbeddedTypeface(FT_Library library, FT_Face face)
        : library_(library)
        , face_(face)
        , unitsPerHeight_(static_cast<float>(face->ascender - face->descender))
    {
        setCharacteristics(face->family_name, face->style_name, static_cast<float>(face->ascender) / unitsPerHeight_,
                           L' ');
    }

    ~EmbeddedTypeface() override
    {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }

    float getStringWidth(const juce::String& text) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        prepare(text);
        return CustomTypeface::getStringWidth(text);
    }

    void getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        prepare(text);
        CustomTypeface::getGlyphPositions(text, glyphs, xOffsets);
    }

    bool getOutlineForGlyph(int glyphNumber, juce::Path& path) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return CustomTypeface::getOutlineForGlyph(glyphNumber, path);
    }

    juce::EdgeTable* getEdgeTableForGlyph(int glyphNumber, const juce::AffineTransform& transform,
                                          float fontHeight) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return CustomTypeface::getEdgeTableForGlyph(glyphNumber, transform, fontHeight);
    }

protected:
    /// Adds the glyph of c (the font's missing-glyph shape when it has none
    /// for c; an empty one when FreeType cannot give an outline).
    bool loadGlyphIfPossible(juce::juce_wchar c) override
    {
        if (glyphIndex_.count(c) != 0)
            return false;  // added already; CustomTypeface finds it itself
        const FT_UInt index = FT_Get_Char_Index(face_, static_cast<FT_ULong>(c));
        const float scale = 1.0f / unitsPerHeight_;
        juce::Path shape;
        float advance = 0.0f;
        if (FT_Load_Glyph(face_, index, kLoadFlags) == 0 && face_->glyph->format == FT_GLYPH_FORMAT_OUTLINE
            && outlineToPath(face_->glyph->outline, scale, shape))
            advance = static_cast<float>(face_->glyph->metrics.horiAdvance) * scale;
        else
            shape.clear();
        addGlyph(c, shape, advance);
        glyphIndex_.emplace(c, index);
        return true;
    }

private:
    /// Loads the glyphs of text and adds the kerning of each pair of
    /// neighbours the first time the pair occurs.
    void prepare(const juce::String& text)
    {
        for (auto t = text.getCharPointer(); !t.isEmpty();)
        {
            const juce::juce_wchar c = t.getAndAdvance();
            if (glyphIndex_.count(c) == 0)
                loadGlyphIfPossible(c);
            const juce::juce_wchar n = *t;
            if (n == 0 || (face_->face_flags & FT_FACE_FLAG_KERNING) == 0)
                continue;
            const std::uint64_t pair = (static_cast<std::uint64_t>(c) << 32) | static_cast<std::uint32_t>(n);
            if (!kernedPairs_.insert(pair).second)
                continue;
            const FT_UInt right = FT_Get_Char_Index(face_, static_cast<FT_ULong>(n));
            FT_Vector kerning{};
            if (right != 0 && FT_Get_Kerning(face_, glyphIndex_[c], right, FT_KERNING_UNSCALED, &kerning) == 0
                && kerning.x != 0)
                addKerningPair(c, n, static_cast<float>(kerning.x) / unitsPerHeight_);
        }
    }

    FT_Library library_;
    FT_Face face_;
    const float unitsPerHeight_;  ///< ascent plus descent, in font units
    std::mutex mutex_;
    std::unordered_map<juce::juce_wchar, FT_UInt> glyphIndex_;  ///< the glyphs added, by character
    std::unordered_set<std::uint64_t> kernedPairs_;             ///< pairs whose kerning was looked up
};

}  // namespace

juce::Typeface::Ptr fonts::makeEmbeddedTypeface(const void* data, std::size_t size)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, static_cast<const FT_Byte*>(data), static_cast<FT_Long>(size), 0, &face) != 0
        || face->ascender - face->descender <= 0)
    {
        if (face != nullptr)
            FT_Done_Face(face);
        FT_Done_FreeType(library);
        return nullptr;
    }
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 && face->num_charmaps > 0)
        FT_Set_Charmap(face, face->charmaps[0]);
    return new EmbeddedTypeface(library, face);
}
