// Small text helpers shared by the updater.
// Thread-safety: pure functions; any thread.
#pragma once

#include <string>
#include <vector>

namespace Tembrix {
namespace stlutils {
/// Appends to `tokens` (without clearing it) every maximal run of `source`
/// that holds none of the characters of `delimiters`, in order. Runs of
/// delimiters, leading and trailing delimiters give no empty tokens.
void tokenize(const std::string& source, std::vector<std::string>& tokens, const std::string& delimiters);

/// Copy of `source` with every occurrence of `search` replaced by
/// `replacement`, scanning from the left; the search resumes right after the
/// inserted text. An empty `search` leaves the text unchanged.
std::string replace_all(const std::string& source, const std::string& search, const std::string& replacement);

/// Copy of a log text with every password taken out, applied to every record
/// of the update log and of the diagnostic log engine. Credentials are hidden
/// only where they are credentials; every other text stays as it is:
///  - in an address with a scheme ("http://user:pw@host/...") the user
///    information keeps only the user name ("http://user@host/..."); the
///    user information is everything between "//" and the last "@" before
///    the next "/", "?" or "#";
///  - a line that begins with an "Authorization:" or "Proxy-Authorization:"
///    header (any case) keeps its scheme word and shows "<hidden>" for the
///    credentials.
std::string hide_passwords(const std::string& text);
}  // namespace stlutils
}  // namespace Tembrix
