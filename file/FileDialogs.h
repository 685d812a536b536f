// The dialogs behind the bank-file import and export of the file-access
// layer, as a small interface that tests script. Their answers come back
// from the call, so a set that waits for a user would hold the calling
// thread: without an installed set every dialog answers as cancelled at
// once. The editor chooses bank files through its own non-blocking dialogs
// instead, and the plug-in's messages reach the user through the editor.
//
// Thread-safety: the calling thread; install a set before the first dialog
// is asked for and keep it alive while installed.
#pragma once

#include <juce_core/juce_core.h>

class IFileDialogs
{
public:
    virtual ~IFileDialogs() = default;

    /// Asks for an existing file. `patterns` is a ';'-separated wildcard
    /// list. True with `chosen` set, false when the user cancelled.
    virtual bool chooseFileToOpen(const juce::String& title, const juce::File& startFolder,
                                  const juce::String& patterns, juce::File& chosen) = 0;

    /// Asks for a file to save to, without a replace warning of its own.
    virtual bool chooseFileToSave(const juce::String& title, const juce::File& startFolder,
                                  const juce::String& patterns, juce::File& chosen) = 0;

    /// A question box with a question icon; true for `confirmButton`.
    virtual bool askQuestion(const juce::String& title, const juce::String& message, const juce::String& confirmButton,
                             const juce::String& cancelButton) = 0;
};

/// The texts of the bank-file dialogs (also shown by the editor's own).
inline constexpr const char* kImportDialogTitle = "Please select the file you want to import...";
inline constexpr const char* kExportDialogTitle = "Please select the file you want to export...";
inline constexpr const char* kReplaceQuestionText =
    "A file or folder with the same name already exists. Replacing it will overwrite its contents.";
inline constexpr const char* kReplaceButton = "Replace";
inline constexpr const char* kCancelButton = "Cancel";
/// "NAME already exists. Do you want to replace it ?"
juce::String ReplaceQuestionTitle(const juce::String& fileName);

/// Installs the dialogs used by every file-access object (not owned); null
/// restores the default set, which answers every dialog as cancelled.
void SetFileDialogs(IFileDialogs* dialogs);

/// The installed dialogs, or the default set when none is installed.
IFileDialogs& GetFileDialogs();

/// The import pattern list of an extension: "*" put before an extension
/// that begins with '.', then, when that ends with '2', ";" and the same
/// without its final '2' (".vyrbank2" gives "*.vyrbank2;*.vyrbank").
juce::String ImportPatternList(const juce::String& extension);
