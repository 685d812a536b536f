#include "FileDialogs.h"

#include <atomic>

namespace {
// The system dialogs on Linux: the desktop's "zenity" helper, run as a child
// process (JUCE's own Linux file chooser does the same). JUCE's modal loops
// are switched off in this build, so the call blocks the calling GUI thread
// until the helper exits; the editor's window is not redrawn meanwhile.
// Without the helper every dialog answers as cancelled.
class SystemFileDialogs final : public IFileDialogs
{
public:
    bool chooseFileToOpen(const juce::String& title, const juce::File& startFolder, const juce::String& patterns,
                          juce::File& chosen) override
    {
        return runChooser(title, startFolder, patterns, false, chosen);
    }

    bool chooseFileToSave(const juce::String& title, const juce::File& startFolder, const juce::String& patterns,
                          juce::File& chosen) override
    {
        return runChooser(title, startFolder, patterns, true, chosen);
    }

    bool askQuestion(const juce::String& title, const juce::String& message, const juce::String& confirmButton,
                     const juce::String& cancelButton) override
    {
        juce::StringArray args{"zenity",
                               "--question",
                               "--title=" + title,
                               "--text=" + message,
                               "--ok-label=" + confirmButton,
                               "--cancel-label=" + cancelButton};
        juce::String output;
        return run(args, output);
    }

    void showWarning(const juce::String& title, const juce::String& message, const juce::String& button) override
    {
        juce::StringArray args{"zenity", "--warning", "--title=" + title, "--text=" + message, "--ok-label=" + button};
        juce::String output;
        run(args, output);
    }

private:
    static bool run(const juce::StringArray& args, juce::String& output)
    {
        juce::ChildProcess child;
        if (!child.start(args, juce::ChildProcess::wantStdOut))
            return false;
        output = child.readAllProcessOutput();
        return child.getExitCode() == 0;
    }

    static bool runChooser(const juce::String& title, const juce::File& startFolder, const juce::String& patterns,
                           bool save, juce::File& chosen)
    {
        juce::StringArray args{"zenity", "--file-selection", "--title=" + title};
        if (save)
            args.add("--save");
        args.add("--filename=" + startFolder.getFullPathName() + "/");
        if (patterns.isNotEmpty())
            args.add("--file-filter=" + patterns.replaceCharacter(';', ' '));
        juce::String output;
        if (!run(args, output))
            return false;
        const juce::String path = output.upToFirstOccurrenceOf("\n", false, false).trim();
        if (!juce::File::isAbsolutePath(path))
            return false;
        chosen = juce::File(path);
        return true;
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
    static SystemFileDialogs systemDialogs;
    return systemDialogs;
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
