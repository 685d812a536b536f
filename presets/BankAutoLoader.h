// The worker of one autoload pass: imports the new bank files of its list.
// It is a thread object by type but is never started: the pass calls run()
// directly on the constructing thread.
#pragma once

#include "IAutoloaderSupport.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

/// One bank file of the autoload folder as the pass knows it.
struct AutoloadFile
{
    juce::File file;
    std::int64_t size = 0;
    std::int64_t modified = 0;  ///< milliseconds since 1970

    /// The record text identifying this version of the file.
    std::string Key() const;
};

/// The files that earlier passes imported, kept in the data folder.
class AutoloadRecord
{
public:
    /// Most entries read back from the record file.
    static constexpr int kMaxEntries = 4096;

    explicit AutoloadRecord(PluginSpecific* specific);
    bool Contains(const AutoloadFile& file) const;
    void Add(const AutoloadFile& file);
    /// Rewrites the record with the entries of `present` that it holds.
    /// 0, or the file layer's code.
    int Save(const std::vector<AutoloadFile>& present) const;

    static const char* const kFileName;  // "autoload.dat"

private:
    PluginSpecific* specific;
    std::set<std::string> keys;
};

class BankAutoLoader : public juce::Thread
{
public:
    BankAutoLoader(IAutoloaderSupport* support, const std::vector<AutoloadFile>* files, int newFiles,
                   AutoloadRecord* record);
    ~BankAutoLoader() override = default;

    /// Imports every file of the list whose base name is no loaded bank (asked
    /// again for each file, so a bank imported earlier in the pass counts) and
    /// that the record does not hold; records each file importBank is done
    /// with (imported, or no bank file).
    void run() override;

    int GetNewFiles() const { return newFiles; }

private:
    IAutoloaderSupport* support;
    const std::vector<AutoloadFile>* files;
    int newFiles;
    AutoloadRecord* record;
};
