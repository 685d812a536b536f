// The worker of the autoload pass that imports the new bank files of the
// autoload folder (BankAutoLoader.cpp describes the pass).
#pragma once

#include "AutoloadNotices.h"
#include "AutoloadRecord.h"
#include "FileIdentity.h"
#include "IAutoloaderSupport.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace autoloadnotices {
class Keeper;
}

/// One bank file of the autoload folder as the pass's first look saw it.
struct AutoloadFile
{
    juce::File file;
    vyr::FileVersion version;
    /// Its time as the earlier builds read it (AutoloadRecord::Present).
    std::int64_t earlierTime = 0;
};

/// The work of a pass that holds the data folder, on the files of its first
/// look. It is a thread object by type but is never started: the pass calls
/// run() directly on its own thread.
class BankAutoLoader : public juce::Thread
{
public:
    BankAutoLoader(IAutoloaderSupport* support, const std::vector<AutoloadFile>* files, int newFiles,
                   AutoloadRecord* record);
    ~BankAutoLoader() override;

    /// Sets a damaged record aside (the user is told), settles the pending
    /// imports a cut pass left, then takes each file of the list whose base
    /// name is no loaded bank (asked again for each file, so a bank imported
    /// earlier in the pass counts): a version the record knows is skipped,
    /// the bytes of one it does not are read and imported unless the record
    /// or the source mark of a bank in the folders holds them already. A
    /// file that changed since the first look, or while it was imported, is
    /// left for a later pass; one the presets have no room for is told once
    /// and looked at only once they have room. Writes the record when it
    /// changed.
    ///
    /// A long pass goes in steps of kStepFiles files read or more (a
    /// quarter of the record's entries, so that writing the record stays in
    /// proportion to the work): each step ends with its notices and the
    /// record on the disk, lets the data folder go and takes it again
    /// (support->holdFolders; after a long step a moment later, so that
    /// another process's edit waiting for them goes first), then reads the
    /// record again, as another process may have changed both meanwhile.
    /// When the folders are held by then, the pass ends there, leaving the
    /// rest for a later one.
    void run() override;

    /// Files read in a step before it ends, at least.
    static constexpr int kStepFiles = 256;

    int GetNewFiles() const { return newFiles; }
    /// Whether the pass still holds the data folder (a step may end without).
    bool Holding() const { return holding; }

private:
    void SetAsideDamaged();
    /// A pending import whose temporary folder is still there was cut: it
    /// is undone (the folder goes once the record says so); one whose folder
    /// is gone was put in place.
    void SettlePending();
    void Take(const AutoloadFile& entry);
    void Import(const AutoloadFile& entry, const std::string& bytes, const AutoloadRecord::Entry& identity,
                const vyr::FileVersion& read);
    /// Tells (log, and the box through the support) that the bank of `file`
    /// could not be written into its temporary `folder`, naming a full disk.
    void TellNotWritten(const juce::File& file, const std::string& folder);
    /// Whether a bank of the folders bears the source mark of these bytes.
    bool Marked(std::int64_t size, const std::string& digest);
    /// Whether the presets hold the most banks they can.
    bool TreeFull();
    /// Passes a message on to the user and notes the entry (if any) as told.
    void Tell(AutoloadRecord::Entry* entry, const std::string& title, const std::string& text);
    /// Tells the user in one message of the files this pass found no room
    /// for, and notes them as told.
    void TellNoRoom();
    /// Writes the record, after the notices it counts on; true when it is
    /// on disk.
    bool SaveRecord();
    /// Puts the notices kept since the last flush on the disk; logs those
    /// that could not be.
    void FlushNotices();
    /// Tells the counts of the files past the notices kept (the last each
    /// title and text got), once, at the pass's end.
    void TellCounts();
    /// Ends a step (see run); false when the pass ends here.
    bool NextStep();

    IAutoloaderSupport* support;
    const std::vector<AutoloadFile>* files;
    int newFiles;
    AutoloadRecord* record;
    std::vector<AutoloadRecord::Present> present;  ///< the files of the folder, for the record
    bool changed = false;                          ///< the record holds what the disk does not yet
    bool saveFailureLogged = false;                ///< the log told of a record that could not be written
    int banks = -1;                                ///< banks in the folders; -1: not counted yet
    bool marksRead = false;
    std::set<std::string> marks;                      ///< the source marks of the banks in the folders
    std::vector<std::string> noRoomFor;               ///< files found no room for by this pass
    std::unique_ptr<autoloadnotices::Keeper> keeper;  ///< the notices of this pass; made when one is kept
    /// The counts kept so far, by title and text (AutoloadNotices).
    std::map<std::pair<std::string, std::string>, AutoloadNotice> counts;
    int readInStep = 0;   ///< files read since the step began
    bool holding = true;  ///< the data folder is held
    std::chrono::steady_clock::time_point stepBegan = std::chrono::steady_clock::now();
};
