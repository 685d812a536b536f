#include "FileDialogs.h"

#include "patterns/ModuleStatics.h"

#include <atomic>

namespace {
// The default set: no dialog is shown. A dialog helper program run as a
// child process (the desktop's "zenity") would hold the calling host thread
// until the user answered, and would move the process's working folder.
class NoFileDialogs final : public IFileDialogs
{
public:
    bool chooseFileToOpen(const juce::String&, const juce::File&, const juce::String&, juce::File&) override
    {
        return false;
    }
    bool chooseFileToSave(const juce::String&, const juce::File&, const juce::String&, juce::File&) override
    {
        return false;
    }
    bool askQuestion(const juce::String&, const juce::String&, const juce::String&, const juce::String&) override
    {
        return false;
    }
};

std::atomic<IFileDialogs*> gInstalledDialogs{nullptr};
}  // namespace

void SetFileDialogs(IFileDialogs* dialogs)
{
    gInstalledDialogs.store(dialogs);
}

IFileDialogs& GetFileDialogs()
{
    if (IFileDialogs* installed = gInstalledDialogs.load())
        return *installed;
    // Kept until the module's end: an editor may still ask for it at the
    // process's end.
    static auto& noDialogs = vyr::ModuleStatics::adopt(new NoFileDialogs);
    return noDialogs;
}

juce::String ImportPatternList(const juce::String& extension)
{
    juce::String patterns = extension;
    if (patterns.startsWithChar('.'))
        patterns = "*" + patterns;
    if (patterns.endsWithChar('2'))
    {
        const juce::String previousGeneration = patterns.dropLastCharacters(1);
        patterns << ";" << previousGeneration;
    }
    return patterns;
}

juce::String ReplaceQuestionTitle(const juce::String& fileName)
{
    return fileName + " already exists. Do you want to replace it ?";
}
