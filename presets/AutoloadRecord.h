// The autoload pass's record of what it did with the bank files of the
// autoload folder, kept in the data folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class PluginSpecific;

/// What earlier passes did with bank files, kept in the data folder
/// ("autoload.dat"): one entry per file version the pass was done with
/// (imported, or no bank file), by its name, size and modification time
/// (milliseconds) and the digest of its bytes, kept after the file left
/// the folder, so that the same bytes are never imported again, wherever
/// they moved. An import under way is an entry "pending" naming the
/// temporary folder its bank is written into, written before that folder
/// fills: a later pass finds the folder still there (the import was cut,
/// and is undone) or gone (it was put in place).
///
/// The file ends with its own length and digest, so that a record damaged
/// or rewritten by another program is told from one this pass wrote; it
/// also holds, for the earlier builds' readers, the lines they look for.
/// Records the earlier builds wrote are read as well.
class AutoloadRecord
{
public:
    /// Most entries kept of files no longer in the autoload folder; beyond
    /// it those that left first go. Entries of files still there are never
    /// dropped.
    static constexpr int kMaxEntries = 4096;
    /// A record file larger than this is not read (it is set aside).
    static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;
    static const char* const kFileName;      // "autoload.dat"
    static const char* const kSetAsideName;  // "autoload.dat.damaged"

    enum class State
    {
        done,     ///< imported, or no bank file
        pending,  ///< an import that may have been cut: in `folder`, or by the name `bank`
        noRoom,   ///< not imported: the presets held the most banks they can; taken again once they have room
    };
    struct Entry
    {
        State state = State::done;
        std::int64_t size = 0;
        std::int64_t modified = 0;  ///< milliseconds since 1970
        std::string digest;         ///< SHA-256 of the bytes as hex; empty: not known (an older record, noRoom)
        std::string name;           ///< the file's name
        std::string bank;           ///< the bank's name, for a pending import
        /// A pending import's temporary folder in the user folder; empty for
        /// one an earlier build left (settled by the bank's name).
        std::string folder;
        /// The user was told what became of the file (no bank file, no
        /// room); false while that is still to be shown.
        bool told = true;
    };
    /// A bank file in the autoload folder now.
    struct Present
    {
        std::string name;
        std::int64_t size = 0;
        std::int64_t modified = 0;  ///< milliseconds
        /// The time as the earlier builds read it (milliseconds, at the
        /// precision the platform's file times give them).
        std::int64_t earlierTime = 0;
    };

    /// What the record file was read as.
    enum class Form
    {
        none,      ///< no record yet
        present,   ///< written by this build
        previous,  ///< the form of the build before (no length nor digest of its own)
        earlier,   ///< the earliest form: size, time and name only
        damaged,   ///< there but not a record: no regular file, too large, empty, cut, garbage or rewritten
        /// a regular file the system would not read now (no right, an I/O
        /// error, no file descriptor left): left as it is for a later pass
        unreadable,
    };

    /// Reads the record of the data folder; a missing one is empty. A
    /// damaged one gives the entries that could still be read from it.
    explicit AutoloadRecord(PluginSpecific* specific);
    Form form() const { return form_; }
    bool damaged() const { return form_ == Form::damaged; }
    /// The system's error code when the form is unreadable.
    int readError() const { return readError_; }

    /// The form of a record's bytes and the entries they hold; a damaged
    /// record gives every line that still reads as an entry.
    static Form Read(const std::string& bytes, std::vector<Entry>& entries);
    /// The entries a record's bytes hold, any form.
    static std::vector<Entry> Parse(const std::string& bytes);
    /// The record's bytes: `present` names the files in the folder now,
    /// whose entries come first and for which the earlier builds' lines are
    /// written.
    static std::string Format(const std::vector<Entry>& entries, const std::vector<Present>& present = {});

    /// The newest entry of this name, size and time; null when none.
    Entry* Find(const std::string& name, std::int64_t size, std::int64_t modified);
    /// Whether an entry holds bytes of this size and digest.
    bool HoldsContent(std::int64_t size, const std::string& digest) const;
    bool HasPending() const;
    std::vector<Entry>& Entries() { return entries; }
    /// Appended as the newest entry.
    void Add(const Entry& entry);
    /// The pending entry of this digest becomes done, or goes when the
    /// import did not happen.
    void Settle(const std::string& digest, bool imported);
    /// Moves a damaged record away (kSetAsideName), so that a new one can be
    /// written and the old one is still there to look at; 0 or -1.
    int SetAside();
    /// Writes the record all or nothing: 0, or the file layer's code (the
    /// old record then stays as it was). Entries of files gone from the
    /// folder beyond kMaxEntries are dropped first, oldest first.
    int Save(const std::vector<Present>& present);

private:
    PluginSpecific* specific;
    Form form_ = Form::none;
    int readError_ = 0;
    std::vector<Entry> entries;
};
