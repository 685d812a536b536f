/*
 * Gives each of the four morph slots an inverse-distance weight from the point (x, y), with zero
 * for an empty slot.
 */
#include "Morphing.h"

const char* const sPlaceNames[kMorphSlotCount] = {"North", "East", "South", "West"};

void ComputeMorphWeights(const CMorphSlot (&slots)[kMorphSlotCount], float x, float y,
                         float (&weights)[kMorphSlotCount])
{
    for (int k = 0; k < kMorphSlotCount; ++k)
    {
        if (!slots[k].filled)
        {
            weights[k] = 0.0f;
            continue;
        }
        const float dx = x - slots[k].x, dy = y - slots[k].y;
        const float d = std::sqrt(dx * dx + dy * dy);
        // Below kMorphOnPointDistance, a fixed large weight replaces 1 / d, so d = 0 never
        // divides; at d = 4 the weight is 0.25.
        weights[k] = d < kMorphOnPointDistance ? kMorphOnPointWeight : 1.0f / d;
    }
}
