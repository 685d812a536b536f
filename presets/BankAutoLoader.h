// The worker of the autoload pass that imports the new bank files of the
// autoload folder (BankAutoLoader.cpp describes the pass).
#pragma once

#include "AutoloadRecord.h"
#include "FileIdentity.h"
#include "IAutoloaderSupport.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/// One bank file of the autoload folder as the pass's first look saw it.
struct AutoloadFile
{
    juce::File file;
    vyr::FileVersion version;
};

/// The work of a pass that holds the data folder, on the files of its first
/// look. It is a thread object by type but is never started: the pass calls
/// run() directly on its own thread.
class BankAutoLoader : public juce::Thread
{
public:
    BankAutoLoader(IAutoloaderSupport* support, const std::vector<AutoloadFile>* files, int newFiles,
                   AutoloadRecord* record);
    ~BankAutoLoader() override = default;

    /// Settles the pending imports a cut pass left, then takes each file of
    /// the list whose base name is no loaded bank (asked again for each file,
    /// so a bank imported earlier in the pass counts): a version the record
    /// knows is skipped, the bytes of one it does not are read and imported
    /// unless the record holds them already. A file that changed since the
    /// first look, or while it was imported, is left for a later pass.
    /// Writes the record when it changed.
    void run() override;

    int GetNewFiles() const { return newFiles; }

private:
    void Take(const AutoloadFile& entry);
    void Import(const AutoloadFile& entry, const std::string& bytes, const AutoloadRecord::Entry& identity,
                const vyr::FileVersion& read);
    /// Writes the record; true when it is on disk.
    bool SaveRecord();

    IAutoloaderSupport* support;
    const std::vector<AutoloadFile>* files;
    int newFiles;
    AutoloadRecord* record;
    bool changed = false;            ///< the record holds what the disk does not yet
    bool saveFailureLogged = false;  ///< the log told of a record that could not be written
};
