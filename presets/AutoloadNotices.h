// What the autoload pass has to tell the user about bank files that are no
// bank files, kept in the data folder until an editor has shown it: a pass
// may run where no editor ever opens (a host that only scans its plug-ins),
// and the record marks such a file done, so it is never read again.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class PluginSpecific;

/// One message of the autoload pass about one file version.
struct AutoloadNotice
{
    std::string key;   ///< the digest of the file's bytes (64 hex digits)
    std::string file;  ///< the file's name in the autoload folder
    std::string title;
    std::string text;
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
extern const char* const kFolderName;  // "autoload-notices"

/// Keeps the notice until Told: 0, or the file layer's code.
int Keep(PluginSpecific* specific, const AutoloadNotice& notice);
/// The notices kept (the first kMaxNotices by key), in byte order of their
/// files' names; files that are no notice are left out.
std::vector<AutoloadNotice> List(PluginSpecific* specific);
/// The user has answered the notice's box.
void Told(PluginSpecific* specific, const std::string& key);

/// A notice's file text, and back (false for text that is no notice).
std::string Format(const AutoloadNotice& notice);
bool Parse(const std::string& bytes, AutoloadNotice& notice);
}  // namespace autoloadnotices
