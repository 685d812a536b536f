// What the autoload pass has to tell the user about bank files that are no
// bank files, kept in the data folder until an editor has shown it: a pass
// may run where no editor ever opens (a host that only scans its plug-ins),
// and the record marks such a file done, so it is never read again.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vyr {
class FileBatch;
}

class PluginSpecific;

/// One message of the autoload pass about one file version.
struct AutoloadNotice
{
    std::string key;   ///< the digest of the file's bytes (64 hex digits)
    std::string file;  ///< the file's name in the autoload folder
    std::string title;
    std::string text;
    /// Written to the log already by the pass: the box only.
    bool logged = false;
    /// Not one file's notice but the count of files of this title and text
    /// that only the log was told of (past kMaxNotices); `file` is empty.
    std::size_t loggedOnly = 0;
};

/// The notices not yet told, one small file each in the folder
/// "autoload-notices" of the data folder, named by its key: kept by the pass
/// that holds the data folder, removed once the user answered its box. Each
/// is written whole and removed in one step, so processes need no lock
/// between them: two may show the same notice, none loses one. The record
/// (AutoloadRecord) does not name them; a build that does not know the
/// folder leaves it alone.
namespace autoloadnotices {
/// Most notices kept; later ones only go to the log.
constexpr int kMaxNotices = 4096;
/// A notice file larger than this is no notice.
constexpr std::size_t kMaxNoticeBytes = std::size_t{64} << 10;
/// Files a count names by their keys at most; past it, the oldest are
/// counted without theirs (their record entries were written long before).
constexpr std::size_t kMostCountedKeys = 65536;
extern const char* const kFolderName;  // "autoload-notices"

/// Keep's answer when kMaxNotices are kept already and the notice is none
/// of them (the file layer's codes are negative).
constexpr int kAtBound = 1;

/// The notices a pass keeps, written together: the folder is made, swept of
/// cut writes and listed once, each notice is written at Keep and all are put
/// in place, on the disk, at Flush, so that keeping N notices costs in
/// proportion to N (vyr::FileBatch: each one's own data written out, then
/// one flush of the folder). Past kMaxNotices, Flush keeps a count of the notices left out
/// instead (Counts). The caller holds
/// the data folder (its lock) from Keep to Flush, and flushes before it
/// writes anything that counts on the notices being kept (the record).
class Keeper
{
public:
    explicit Keeper(PluginSpecific* specific);
    ~Keeper();
    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;

    /// Writes the notice, kept once Flush put it in place: 0; kAtBound; or
    /// the file layer's code.
    int Keep(const AutoloadNotice& notice);
    /// Puts the notices written since the last Flush in place, with the
    /// count of those Keep found no place for (kAtBound), by title and
    /// text, added to the counts kept before; the file names
    /// (AutoloadNotice::file) of those that could not be.
    ///
    /// A title and text's count is one file that names the files it counts
    /// (their keys) and the count files it replaced. It is put in place
    /// first, and only then are those it replaced removed: a reader that
    /// finds both counts only the new one (Counts), and a file a cut pass
    /// counted but did not record is not counted again when a later pass
    /// takes it again.
    std::vector<std::string> Flush();
    /// The counts the last Flush kept (their notices' loggedOnly; key empty
    /// for one that could not be kept).
    const std::vector<AutoloadNotice>& Counted() const { return counted; }

private:
    bool Ready();
    /// Adds the counts of this pass to those kept, into the batch.
    void AddCounts();

    PluginSpecific* specific;
    int folderCode = 1;          ///< 1: not made yet; else 0 or the file layer's code
    std::set<std::string> keys;  ///< the notices in the folder, and those written since
    std::unique_ptr<vyr::FileBatch> batch;
    struct Written
    {
        std::string key;
        std::string file;
        bool keptBefore;  ///< a notice of this key was in the folder already
    };
    std::vector<Written> written;  ///< not yet put in place
    /// The keys of the notices past the bound since the last Flush, by
    /// title and text.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> atBound;
    std::vector<std::string> countFiles;  ///< the count files in the folder
    std::vector<AutoloadNotice> counted;
    std::vector<std::size_t> added;                  ///< of each count, the files of this Flush
    std::vector<std::vector<std::string>> replaces;  ///< of each count, the count files it replaces
};

/// Keeps one notice until Told, on the disk when this returns: 0, kAtBound,
/// or the file layer's code.
int Keep(PluginSpecific* specific, const AutoloadNotice& notice);
/// The notices kept (the first kMaxNotices by key), in byte order of their
/// files' names; files that are no notice are left out.
std::vector<AutoloadNotice> List(PluginSpecific* specific);
/// The counts of files only the log was told of (AutoloadNotice::loggedOnly),
/// one for each title and text, kept until Told like a notice. A count file
/// another one replaced (a pass cut before it removed it) is left out, and
/// removed, when that one counts every file it counts and more, under the
/// same title and text; a name a count file lists alone removes nothing.
std::vector<AutoloadNotice> Counts(PluginSpecific* specific);
/// The user has answered the notice's (or the count's) box: its file goes
/// when it reads as one. A count goes with the count files it replaced and
/// counts the files of.
void Told(PluginSpecific* specific, const std::string& key);

/// A notice's file text, and back (false for text that is no notice).
std::string Format(const AutoloadNotice& notice);
bool Parse(const std::string& bytes, AutoloadNotice& notice);
}  // namespace autoloadnotices
