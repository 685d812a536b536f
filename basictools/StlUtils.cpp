#include "StlUtils.h"

#include <cctype>

namespace Tembrix
{
namespace stlutils
{
void tokenize(const std::string& source, std::vector<std::string>& tokens, const std::string& delimiters)
{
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
        from = at + search.size();
    }
    result.append(source, from, std::string::npos);
    return result;
}

namespace
{
const char* const kHidden = "<hidden>";

bool startsWithNoCase(const std::string& text, std::string::size_type at, const char* prefix)
{
    for (std::string::size_type i = 0; prefix[i] != '\0'; ++i)
    {
        if (at + i >= text.size()
            || std::tolower(static_cast<unsigned char>(text[at + i])) != static_cast<unsigned char>(prefix[i]))
            return false;
    }
    return true;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// "... Authorization: Basic xyz" (also "Proxy-Authorization:") keeps the
// header name and the scheme word and hides the rest of the line.
bool hideAuthorizationHeader(std::string& line)
{
    std::string::size_type at = 0;
    for (;; ++at)
    {
        if (at + 14 > line.size())
            return false;
        if (startsWithNoCase(line, at, "authorization:")
            && (at == 0 || !std::isalnum(static_cast<unsigned char>(line[at - 1]))))
            break;
    }
    const std::string::size_type colon = at + 13;
    std::string::size_type valueStart = colon + 1;
    while (valueStart < line.size() && isBlank(line[valueStart]))
        ++valueStart;
    std::string::size_type schemeEnd = valueStart;
    while (schemeEnd < line.size() && !isBlank(line[schemeEnd]))
        ++schemeEnd;
    const bool hasCredentials = schemeEnd < line.size();
    std::string result = line.substr(0, colon + 1) + " ";
    if (hasCredentials)
        result += line.substr(valueStart, schemeEnd - valueStart) + " ";
    result += kHidden;
    line = result;
    return true;
}

// "... UserInfo: user:pw" keeps the user name only.
void hideUserInfoValue(std::string& line)
{
    for (std::string::size_type at = 0; at + 9 <= line.size(); ++at)
    {
        if (!startsWithNoCase(line, at, "userinfo:"))
            continue;
        std::string::size_type value = at + 9;
        while (value < line.size() && isBlank(line[value]))
            ++value;
        std::string::size_type end = value;
        while (end < line.size() && !isBlank(line[end]))
            ++end;
        const std::string::size_type colon = line.find(':', value);
        if (colon != std::string::npos && colon < end)
            line.erase(colon, end - colon);
        return;
    }
}

bool endsSegment(char c)
{
    return isBlank(c) || c == '"' || c == '\'' || c == '/' || c == '?' || c == '#' || c == '<' || c == '>';
}

// In every segment "user:pw@host" the text from the first ':' to the last
// '@' goes, so "user@host" stays.
void hideAddressPasswords(std::string& line)
{
    std::string::size_type start = 0;
    while (start < line.size())
    {
        std::string::size_type end = start;
        while (end < line.size() && !endsSegment(line[end]))
            ++end;
        const std::string::size_type lastAt = line.rfind('@', end == 0 ? 0 : end - 1);
        if (end > start && lastAt != std::string::npos && lastAt >= start)
        {
            const std::string::size_type colon = line.find(':', start);
            if (colon != std::string::npos && colon < lastAt)
            {
                line.erase(colon, lastAt - colon);
                end -= lastAt - colon;
            }
        }
        start = end + 1;
    }
}
} // namespace

std::string hide_passwords(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    std::string::size_type from = 0;
    while (from <= text.size())
    {
        const std::string::size_type newline = text.find('\n', from);
        std::string line = text.substr(from, newline == std::string::npos ? std::string::npos : newline - from);
        if (!hideAuthorizationHeader(line))
        {
            hideUserInfoValue(line);
            hideAddressPasswords(line);
        }
        result += line;
        if (newline == std::string::npos)
            break;
        result += '\n';
        from = newline + 1;
    }
    return result;
}
} // namespace stlutils
} // namespace Tembrix
