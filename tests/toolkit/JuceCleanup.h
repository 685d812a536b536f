// Deletes JUCE's shut-down-time singletons (font caches and the like) when a
// toolkit test program ends, as the plug-in's framework shutdown does.
#pragma once

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace toolkit_test {
class JuceCleanup : public ::testing::Environment
{
public:
    void TearDown() override { juce::DeletedAtShutdown::deleteAll(); }
};
}  // namespace toolkit_test
