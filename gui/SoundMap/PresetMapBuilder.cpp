/*
 * Defines the four step status texts that RunMapBuildSteps shows in order.
 */
#include "PresetMapBuilder.h"

const char* const kStepMessages[4] = {
    "Analysing all presets (1-2 min.)...",
    "Placing presets on map (~10 min.)...",
    "Computing map background (~5 min.)...",
    "Completed !",
};
