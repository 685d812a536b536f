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
}  // namespace stlutils
}  // namespace Tembrix
