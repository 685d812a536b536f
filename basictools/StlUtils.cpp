/*
 * Two text helpers. tokenize splits on any one delimiter character, and replace_all builds a new
 * copy piece by piece, leaving the source as it is.
 */
#include "StlUtils.h"

namespace Tembrix {
namespace stlutils {
void tokenize(const std::string& source, std::vector<std::string>& tokens, const std::string& delimiters)
{
    // Starting each token at the next non-delimiter is what skips leading and repeated delimiters:
    // "a,,b" with "," gives "a" and then "b".
    std::string::size_type start = source.find_first_not_of(delimiters);
    while (start != std::string::npos)
    {
        const std::string::size_type end = source.find_first_of(delimiters, start);
        tokens.push_back(source.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = source.find_first_not_of(delimiters, end);
    }
}

std::string replace_all(const std::string& source, const std::string& search, const std::string& replacement)
{
    // Without this guard, find would match the empty text at every position, from would never
    // advance, and the loop would not end.
    if (search.empty())
        return source;
    std::string result;
    std::string::size_type from = 0;
    for (;;)
    {
        const std::string::size_type at = source.find(search, from);
        if (at == std::string::npos)
            break;
        result.append(source, from, at - from);
        result += replacement;
        // Resuming after the match means inserted text is never searched again: "aaa" with "aa"
        // replaced by "b" gives "ba".
        from = at + search.size();
    }
    result.append(source, from, std::string::npos);
    return result;
}
}  // namespace stlutils
}  // namespace Tembrix
