// Morphing: up to four programmes sit at points of a view; the nearer the
// mouse to a point, the more that programme weighs, and every walked
// parameter is blended by its morphing method (0 weighted mean, 1 value of
// the heaviest programme, 2 rounded weighted mean, any other 0).
//
// Threads: GUI thread. Templates over the support type (the plug-in's
// ISoundMapSupport, a stand-in in tests).
#pragma once

#include "ParamProgramme.h"
#include "PresetCache.h"

#include <cmath>

/// Slots 0 North, 1 East, 2 South, 3 West.
constexpr int kMorphSlotCount = 4;
extern const char* const sPlaceNames[kMorphSlotCount];

/// Morphing methods of the support's getMorphingMethod.
enum MorphMethod
{
    kMorphMean = 0,
    kMorphHeaviest = 1,
    kMorphRoundedMean = 2,
};

/// Weight of a slot whose point is under the mouse.
constexpr float kMorphOnPointWeight = 1000000.0f;
/// Distances below this count as "on the point".
constexpr float kMorphOnPointDistance = 0.000001f;

/// One snapshot memory of a morph view.
struct CMorphSlot
{
    bool filled = false;      ///< shows a cache entry
    CPresetCacheEntry entry;  ///< the entry shown, when filled
    float x = 0.0f;           ///< the slot's point in the owning view's pixels
    float y = 0.0f;
    ParamProgramme programme{};
};

/// w_k = 0 for an empty slot, else 1 / (distance from (x, y) to its point),
/// or kMorphOnPointWeight on the point.
void ComputeMorphWeights(const CMorphSlot (&slots)[kMorphSlotCount], float x, float y,
                         float (&weights)[kMorphSlotCount]);

template<class Support> class CMorphEngineT
{
public:
    explicit CMorphEngineT(Support* s = nullptr)
        : support(s)
    {}
    void setSupport(Support* s) { support = s; }

    /// Writes the blend of `programmes` into `out`, one walked parameter at
    /// a time (parameters outside the walk keep out's values).
    void morph(ParamProgramme& out, const ParamProgramme* const* programmes, const float* weights, int count) const
    {
        float total = 0.0f;
        for (int k = 0; k < count; ++k)
            total += weights[k];
        for (int id = support->getNextParameterID(-1); id >= 0; id = support->getNextParameterID(id))
        {
            float value = 0.0f;
            switch (support->getMorphingMethod(id))
            {
            case kMorphMean:
                value = weightedMean(id, programmes, weights, count, total);
                break;
            case kMorphRoundedMean:
                value = std::floor(weightedMean(id, programmes, weights, count, total) + 0.5f);
                break;
            case kMorphHeaviest:
            {
                int heaviest = -1;
                for (int k = 0; k < count; ++k)
                    if (weights[k] > 0.0f && (heaviest < 0 || weights[k] > weights[heaviest]))
                        heaviest = k;
                value = heaviest >= 0 ? support->getParameterValue(id, programmes[heaviest]) : 0.0f;
                break;
            }
            default:
                value = 0.0f;
                break;
            }
            support->setParameterValue(id, &out, value);
        }
    }

private:
    float weightedMean(int id, const ParamProgramme* const* programmes, const float* weights, int count,
                       float total) const
    {
        float sum = 0.0f;
        for (int k = 0; k < count; ++k)
            if (weights[k] > 0.0f)
                sum += weights[k] * support->getParameterValue(id, programmes[k]);
        return sum / total;
    }

    Support* support;
};
