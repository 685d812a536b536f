// The sound-map support's texts (preset names, authors, file names) as
// std::string, whichever string type the support answers with.
#pragma once

#include <juce_core/juce_core.h>

#include <string>

inline std::string SoundMapText(const std::string& text)
{
    return text;
}

inline std::string SoundMapText(const juce::String& text)
{
    return text.toStdString();
}

inline std::string SoundMapText(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
}
