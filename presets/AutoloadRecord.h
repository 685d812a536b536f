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
/// they moved. An import under way is an entry "pending" with the name its
/// bank gets, written before the bank goes in: a later pass finds the bank
/// there (the import is done) or not (it is undone). A record of the
/// earlier form (size, time and name only) is read as entries without a
/// digest, which a pass completes.
class AutoloadRecord
{
public:
    /// Most entries kept; beyond it the oldest entries go first.
    static constexpr int kMaxEntries = 4096;
    /// A record file larger than this is not read.
    static constexpr std::size_t kMaxBytes = std::size_t{4} << 20;
    static const char* const kFileName;  // "autoload.dat"

    enum class State
    {
        done,     ///< imported, or no bank file
        pending,  ///< an import that may have been cut: its bank is `bank`
    };
    struct Entry
    {
        State state = State::done;
        std::int64_t size = 0;
        std::int64_t modified = 0;  ///< milliseconds since 1970
        std::string digest;         ///< SHA-256 of the bytes as hex; empty: not known (an older record)
        std::string name;           ///< the file's name
        std::string bank;           ///< the bank's name, for a pending import
    };

    /// Reads the record of the data folder; a missing one is empty.
    explicit AutoloadRecord(PluginSpecific* specific);
    /// False when a record is there but cannot be read (not a regular file,
    /// larger than kMaxBytes, or refused): it is then never written over.
    bool readable() const { return readable_; }

    /// The entries a record's bytes hold, either form; a line that is no
    /// entry is left out, and entries beyond kMaxEntries.
    static std::vector<Entry> Parse(const std::string& bytes);
    static std::string Format(const std::vector<Entry>& entries);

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
    /// Writes the record all or nothing: 0, or the file layer's code (the
    /// old record then stays as it was).
    int Save() const;

private:
    PluginSpecific* specific;
    bool readable_ = true;
    std::vector<Entry> entries;
};
