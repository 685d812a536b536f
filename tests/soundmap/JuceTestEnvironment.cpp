// The sound-map tests create components: the test thread becomes the GUI
// framework's message thread for the whole run, and the framework's
// singletons are deleted before the process exits. No display is opened.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace {
class JuceMessageThreadEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce::MessageManager::getInstance(); }
    void TearDown() override
    {
        juce::DeletedAtShutdown::deleteAll();
        juce::MessageManager::deleteInstance();
    }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new JuceMessageThreadEnvironment);
}  // namespace
