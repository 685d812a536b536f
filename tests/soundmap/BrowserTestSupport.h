// Shared by the browser tests: a fixture cache of five presets at known
// places and a way to deliver the framework's pending messages.
#pragma once

#include "FakeSoundMapSupport.h"

#include <juce_events/juce_events.h>

namespace juce {
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}  // namespace juce

namespace soundmaptest {
/// Delivers what is pending (asynchronous notifications, action messages).
inline void deliverMessages(int rounds = 200)
{
    for (int k = 0; k < rounds && juce::dispatchNextMessageOnSystemQueue(true); ++k)
    {}
}

/// Five presets: Pad A (100,100), Bass A (200,100), Bass B (100,200),
/// Pad B (200,200), Far (1023,1023); types 1 (Pad) and 2 (Bass).
inline void writeFixtureCache(FakeSoundMapSupport& support)
{
    dataFolder().getChildFile("save").createDirectory();
    writeBytes(support.cachePath,
               "1001001,1,1.000000e+02,1.000000e+02,0,0,Pad_A,F\n"
               "1001002,2,2.000000e+02,1.000000e+02,0,0,Bass_A,F\n"
               "1001003,2,1.000000e+02,2.000000e+02,0,0,Bass_B,F\n"
               "1002001,1,2.000000e+02,2.000000e+02,0,0,Pad_B,F\n"
               "1002002,2,1.023000e+03,1.023000e+03,0,0,Far,F\n");
    dataFile(support.imagePath).deleteFile();
    support.presets = {{1001001, "Pad A", "F", 1, 0.1f},
                       {1001002, "Bass A", "F", 2, 0.2f},
                       {1001003, "Bass B", "F", 2, 0.3f},
                       {1002001, "Pad B", "F", 1, 0.4f},
                       {1002002, "Far", "F", 2, 0.5f}};
}
}  // namespace soundmaptest
