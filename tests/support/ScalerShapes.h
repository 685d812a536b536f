// Feature vectors of known shapes for the scaler's tests and benchmark, and
// the comparison of two placements in map pixels.
#pragma once

#include "MDSScaler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace soundmaptest {
enum class Shape
{
    Random,     ///< instrument part and uniform parameters: the benchmark's vectors
    Library,    ///< variations of a few base patches, a third of them switches
    Clustered,  ///< tight groups around a dozen centres
    Flat,       ///< a plane through the space, one side three times the other
    Collinear,  ///< a line through the space
};

inline const char* ShapeName(Shape shape)
{
    switch (shape)
    {
    case Shape::Random:
        return "random";
    case Shape::Library:
        return "library";
    case Shape::Clustered:
        return "clustered";
    case Shape::Flat:
        return "flat";
    case Shape::Collinear:
        return "collinear";
    }
    return "?";
}

/// The plug-in's vectors: 12 instrument values and 258 weighted parameters.
constexpr int kInstrumentValues = 12;
constexpr int kPluginVectorLength = 270;
constexpr float kInstrumentValue = 7.0f;  // instrument weight 1 x 7
constexpr float kParameterWeight = 7.0f;

/// `count` vectors of `length` values (at least 13) of the given shape.
inline FeatureVectors MakeShape(Shape shape, int count, int length, uint32_t seed)
{
    constexpr int kBasePatches = 40;
    constexpr float kChangedPart = 0.1f;  // parameters a library preset changes
    constexpr int kSwitchEvery = 3;       // every third parameter is a switch
    constexpr int kCentres = 12;
    constexpr float kClusterSpread = 0.3f;
    constexpr float kFlatSides[2] = {3.0f, 1.0f};

    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::uniform_int_distribution<int> type(0, kInstrumentValues - 1);
    const auto randomVector = [&](float spread) {
        std::vector<float> v(static_cast<size_t>(length));
        for (float& x : v)
            x = spread * unit(random);
        return v;
    };
    const int parameters = length - kInstrumentValues;

    FeatureVectors vectors;
    vectors.reserve(static_cast<size_t>(count));
    std::vector<std::vector<float>> bases;
    if (shape == Shape::Library)
        for (int b = 0; b < kBasePatches; ++b)
            bases.push_back(randomVector(1.0f));
    if (shape == Shape::Clustered)
        for (int c = 0; c < kCentres; ++c)
            bases.push_back(randomVector(kParameterWeight));
    std::vector<float> origin = randomVector(kParameterWeight);
    std::vector<float> direction[2] = {randomVector(1.0f), randomVector(1.0f)};
    for (int i = 0; i < count; ++i)
    {
        std::vector<float> v(static_cast<size_t>(length), 0.0f);
        switch (shape)
        {
        case Shape::Random:
        case Shape::Library:
        {
            const int t = type(random);
            for (int k = 0; k < kInstrumentValues; ++k)
                v[static_cast<size_t>(k)] = k == t ? kInstrumentValue : 0.0f;
            const std::vector<float>* base =
                shape == Shape::Library ? &bases[static_cast<size_t>(i % kBasePatches)] : nullptr;
            for (int k = 0; k < parameters; ++k)
            {
                const size_t at = static_cast<size_t>(kInstrumentValues + k);
                float value = base != nullptr && unit(random) >= kChangedPart ? (*base)[at] : unit(random);
                if (shape == Shape::Library && k % kSwitchEvery == 0)
                    value = value < 0.5f ? 0.0f : 1.0f;
                v[at] = kParameterWeight * value;
            }
            break;
        }
        case Shape::Clustered:
        {
            const std::vector<float>& centre = bases[static_cast<size_t>(i % kCentres)];
            for (size_t k = 0; k < v.size(); ++k)
                v[k] = centre[k] + kClusterSpread * normal(random);
            break;
        }
        case Shape::Flat:
        case Shape::Collinear:
        {
            const float s = kFlatSides[0] * unit(random), t = kFlatSides[1] * unit(random);
            for (size_t k = 0; k < v.size(); ++k)
                v[k] = origin[k] + s * direction[0][k] + (shape == Shape::Flat ? t * direction[1][k] : 0.0f);
            break;
        }
        }
        vectors.push_back(std::move(v));
    }
    return vectors;
}

/// The largest difference in map pixels between two placements of the same
/// vectors, each axis compared as it stands or reflected (p to 1023 - p),
/// whichever matches better: the direction of an axis is the solver's.
inline float LargestDifference(const std::vector<MapPoint>& a, const std::vector<MapPoint>& b)
{
    float worst = 0.0f;
    for (float MapPoint::*axis : {&MapPoint::x, &MapPoint::y})
    {
        float same = 0.0f, reflected = 0.0f;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        {
            same = std::max(same, std::fabs(a[i].*axis - b[i].*axis));
            reflected = std::max(reflected, std::fabs(kMapMaxCoordinate - a[i].*axis - b[i].*axis));
        }
        worst = std::max(worst, std::min(same, reflected));
    }
    return a.size() == b.size() ? worst : kMapMaxCoordinate;
}
}  // namespace soundmaptest
