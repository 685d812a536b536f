// The map's background picture: every preset spreads a soft glow in its
// instrument type's colour; the channels are then stretched to 40..255.
#include "PresetCache.h"

#include "CCPFileIO.h"
#include "InstrumentTypes.h"
#include "TembrixFileOutputStream.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
constexpr float kBaseRed = 0.1f, kBaseGreen = 0.2f, kBaseBlue = 0.1f;  // empty-map colour
constexpr float kGlowPeak = 40.0f;                                     // glow strength at the preset's position
constexpr float kGlowExponent = 0.33f;                                 // strength falls with (squared distance) ^ this
// Beyond this many pixels on either axis the glow is 0 (it ends at about 267.5).
constexpr int kGlowReach = 269;
constexpr float kDarkest = 40.0f;  // output channel range 40..255
constexpr float kOutputSpan = 215.0f;
constexpr float kSeedHi = 0.0f;
constexpr float kSeedLo = 10000000.0f;
constexpr int kChannels = 3;
}  // namespace

juce::Image CPresetCache::createBackground(const StopCheck& stop, const ProgressReport& progress) const
{
    // One float triple per map pixel, row by row; glows add up here without bound and are mapped
    // to bytes only after every preset is done.
    std::vector<float> pixels(static_cast<size_t>(kMapSize) * kMapSize * kChannels);
    for (size_t p = 0; p < pixels.size(); p += kChannels)
    {
        pixels[p] = kBaseRed;
        pixels[p + 1] = kBaseGreen;
        pixels[p + 2] = kBaseBlue;
    }

    for (size_t k = 0; k < entries.size(); ++k)
    {
        // A stop request returns an empty image, which writeBackground treats as a failure.
        if (stop && stop())
            return {};
        if (progress)
            progress(static_cast<double>(k) / static_cast<double>(entries.size()));
        const CPresetCacheEntry& entry = entries[k];
        const InstrumentColour& colour = sColorTable[ValidInstrumentType(entry.type)];
        const float r = colour.r / 255.0f, g = colour.g / 255.0f, b = colour.b / 255.0f;
        // A preset with a non-finite position adds nothing, since its box could not be bounded.
        if (!std::isfinite(entry.x) || !std::isfinite(entry.y))
            continue;
        // Pixels outside the glow's reach would gain 0; the box leaves them out.
        const int left = std::max(0, static_cast<int>(std::floor(entry.x)) - kGlowReach);
        // floor and ceil keep both neighbouring pixels of a fractional position inside the box;
        // the box is then clamped to the map.
        const int right = std::min(kMapSize - 1, static_cast<int>(std::ceil(entry.x)) + kGlowReach);
        const int top = std::max(0, static_cast<int>(std::floor(entry.y)) - kGlowReach);
        const int bottom = std::min(kMapSize - 1, static_cast<int>(std::ceil(entry.y)) + kGlowReach);
        for (int j = top; j <= bottom; ++j)
        {
            const float dy = entry.y - static_cast<float>(j);
            for (int i = left; i <= right; ++i)
            {
                const float dx = entry.x - static_cast<float>(i);
                const float d2 = dx * dx + dy * dy;
                // Strength is 40 at the preset itself; at 10 pixels away d2 = 100 and 100^0.33 is
                // about 4.57, so a is about 35.4.
                float a = kGlowPeak
                    - static_cast<float>(std::pow(static_cast<double>(d2), static_cast<double>(kGlowExponent)));
                if (a < 0.0f)
                    continue;
                // Row-major: pixel (i, j) starts at (j * kMapSize + i) * 3.
                float* px = &pixels[(static_cast<size_t>(j) * kMapSize + static_cast<size_t>(i)) * kChannels];
                px[0] += r * a;
                px[1] += g * a;
                px[2] += b * a;
            }
        }
    }

    // These become the brightest and darkest values over every channel of every pixel.
    float hi = kSeedHi, lo = kSeedLo;
    for (float v : pixels)
    {
        hi = std::max(hi, v);
        lo = std::min(lo, v);
    }
    // lo maps to 40 and hi to 255. With no presets, hi = 0.2 and lo = 0.1, so factor = 2150: red
    // and blue come out 40 and green 255. Equal extremes give factor 0, and every channel becomes
    // 40.
    const float factor = hi > lo ? kOutputSpan / (hi - lo) : 0.0f;

    juce::Image image(juce::Image::RGB, kMapSize, kMapSize, false);
    juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    for (int j = 0; j < kMapSize; ++j)
        for (int i = 0; i < kMapSize; ++i)
        {
            const float* px = &pixels[(static_cast<size_t>(j) * kMapSize + static_cast<size_t>(i)) * kChannels];
            const auto channel = [&](float v) {
                return static_cast<juce::uint8>(static_cast<int>((v - lo) * factor + kDarkest));
            };
            data.setPixelColour(i, j, juce::Colour(channel(px[0]), channel(px[1]), channel(px[2])));
        }
    return image;
}

bool CPresetCache::writeBackground(const std::string& path, PluginSpecific* specific, const StopCheck& stop,
                                   const ProgressReport& progress) const
{
    const juce::Image image = createBackground(stop, progress);
    // The stop is checked again because createBackground looks at it only once per preset, not
    // while normalising and drawing.
    if (!image.isValid() || (stop && stop()))
        return false;
    std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(specific));
    // A failure to get or open the file returns false before anything is written.
    if (file == nullptr || file->Open(path.c_str(), "wb") != CCPFileIO::kOk)
        return false;
    TembrixFileOutputStream stream(*file);
    if (!juce::PNGImageFormat().writeImageToStream(image, stream))
        return false;  // deleting the object unclosed leaves the old file
    // Success also needs the file to close cleanly, not just the PNG encoding.
    return file->Close() == CCPFileIO::kOk;
}
