#include "PluginMessages.h"

#include <juce_core/juce_core.h>

#include <algorithm>

PluginMessages& PluginMessages::instance()
{
    // Never destroyed: an instance a host deletes from its own exit handlers
    // still finds it.
    static PluginMessages* const messages = new PluginMessages;
    return *messages;
}

void PluginMessages::post(const void* owner, const std::string& title, const std::string& text)
{
    juce::Logger::writeToLog(juce::String::fromUTF8(title.c_str()) + ": " + juce::String::fromUTF8(text.c_str()));
    const std::lock_guard<std::mutex> guard(lock_);
    if (waiting_.size() < kMaxWaiting)
        waiting_.push_back({owner, title, text});
}

bool PluginMessages::take(const void* owner, std::string& title, std::string& text)
{
    const std::lock_guard<std::mutex> guard(lock_);
    const auto it = std::find_if(waiting_.begin(), waiting_.end(),
                                 [owner](const Message& m) { return m.owner == owner || m.owner == nullptr; });
    if (it == waiting_.end())
        return false;
    title = std::move(it->title);
    text = std::move(it->text);
    waiting_.erase(it);
    return true;
}

void PluginMessages::drop(const void* owner)
{
    if (owner == nullptr)
        return;
    const std::lock_guard<std::mutex> guard(lock_);
    waiting_.erase(
        std::remove_if(waiting_.begin(), waiting_.end(), [owner](const Message& m) { return m.owner == owner; }),
        waiting_.end());
}
