// The resources server's JSON answer, checked before any parser sees it: an
// answer larger than kMaxAnswerBytes or nested deeper than kMaxAnswerDepth is
// refused, so that no answer can exhaust the memory or the stack.
#pragma once

#include <boost/property_tree/ptree_fwd.hpp>

#include <cstddef>
#include <string>

namespace Tembrix {
namespace UpdateManager {
/// The largest answer read; a product description takes a few hundred bytes.
constexpr std::size_t kMaxAnswerBytes = 65536;
/// The deepest nesting of objects and arrays accepted; a product
/// description nests five deep.
constexpr int kMaxAnswerDepth = 16;

enum class AnswerShape
{
    Acceptable,
    TooLarge,
    TooDeep
};

/// The size and the nesting of `text` (brackets inside strings do not
/// count). Any thread.
AnswerShape CheckAnswerShape(const std::string& text);

/// Parses `text` as JSON into `tree` after CheckAnswerShape; false, with
/// error records on the internet channel, when the answer is refused or is
/// not JSON. Never throws. Any thread.
bool ParseJsonAnswer(const std::string& text, boost::property_tree::ptree& tree);
}  // namespace UpdateManager
}  // namespace Tembrix
