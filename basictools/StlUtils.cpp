#include "StlUtils.h"

#include <cctype>

namespace Tembrix {
namespace stlutils {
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

namespace {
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

// A line that begins with an "Authorization:" or "Proxy-Authorization:"
// header keeps the header name and the scheme word and hides the rest.
bool hideAuthorizationHeader(std::string& line)
{
    std::string::size_type at = 0;
    while (at < line.size() && isBlank(line[at]))
        ++at;
    std::string::size_type colon = std::string::npos;
    for (const char* name : {"authorization:", "proxy-authorization:"})
        if (startsWithNoCase(line, at, name))
            colon = at + std::char_traits<char>::length(name) - 1;
    if (colon == std::string::npos)
        return false;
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

bool isSchemeChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// The authority of an address runs from "//" to the next "/", "?" or "#".
// Characters that an address never holds unencoded and that log lines put
// around addresses (blanks, double quotes, angle brackets) end it as well.
bool endsAuthority(char c)
{
    return c == '/' || c == '?' || c == '#' || c == '"' || c == '<' || c == '>'
        || std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c));
}

// In every address with a scheme ("scheme://user:pw@host/...") the user
// information keeps only the user name: everything from its first ':' to
// the last '@' of the authority goes.
void hideAddressPasswords(std::string& line)
{
    std::string::size_type from = 0;
    for (;;)
    {
        const std::string::size_type marker = line.find("://", from);
        if (marker == std::string::npos)
            return;
        const std::string::size_type authority = marker + 3;
        from = authority;
        if (marker == 0 || !isSchemeChar(line[marker - 1]))
            continue;
        std::string::size_type end = authority;
        while (end < line.size() && !endsAuthority(line[end]))
            ++end;
        const std::string::size_type lastAt = line.rfind('@', end == authority ? authority : end - 1);
        if (lastAt == std::string::npos || lastAt < authority || lastAt >= end)
            continue;
        const std::string::size_type colon = line.find(':', authority);
        if (colon < lastAt)
            line.erase(colon, lastAt - colon);
    }
}
}  // namespace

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
            hideAddressPasswords(line);
        result += line;
        if (newline == std::string::npos)
            break;
        result += '\n';
        from = newline + 1;
    }
    return result;
}
}  // namespace stlutils
}  // namespace Tembrix
