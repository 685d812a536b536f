#include "LogText.h"

#include <cctype>
#include <cstring>

namespace Tembrix {
namespace stlutils {
namespace {
using size_type = std::string::size_type;
constexpr size_type npos = std::string::npos;

bool isAlnum(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

bool isSpaceOrControl(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return std::isspace(u) != 0 || u < 0x20 || u == 0x7F;
}

bool startsWithNoCase(const std::string& text, size_type at, const char* prefix)
{
    for (size_type i = 0; prefix[i] != '\0'; ++i)
    {
        if (at + i >= text.size()
            || std::tolower(static_cast<unsigned char>(text[at + i])) != static_cast<unsigned char>(prefix[i]))
            return false;
    }
    return true;
}

bool equalsNoCase(const std::string& text, const char* word)
{
    return text.size() == std::strlen(word) && startsWithNoCase(text, 0, word);
}

bool endsWithNoCase(const std::string& text, const char* suffix)
{
    const size_type length = std::strlen(suffix);
    return text.size() >= length && startsWithNoCase(text, text.size() - length, suffix);
}

// Authorization headers ----------------------------------------------------

// Schemes whose word marks an authorization header anywhere in a line.
const char* const kAuthSchemes[] = {"basic", "bearer", "digest", "negotiate", "ntlm", "token", "oauth", "hoba"};

bool isKnownScheme(const std::string& word)
{
    for (const char* scheme : kAuthSchemes)
        if (equalsNoCase(word, scheme))
            return true;
    return false;
}

// `line` from `at` holds a header name and its colon: keeps the name and the
// scheme word and hides the rest of the line.
std::string hideHeaderValue(const std::string& line, size_type colon)
{
    size_type valueStart = colon + 1;
    while (valueStart < line.size() && isBlank(line[valueStart]))
        ++valueStart;
    size_type schemeEnd = valueStart;
    while (schemeEnd < line.size() && !isBlank(line[schemeEnd]))
        ++schemeEnd;
    const bool hasCredentials = schemeEnd < line.size();
    std::string result = line.substr(0, colon + 1) + " ";
    if (hasCredentials)
        result += line.substr(valueStart, schemeEnd - valueStart) + " ";
    result += kHiddenText;
    return result;
}

// The colon of an authorization header name that starts at `at`, or npos.
size_type headerColonAt(const std::string& line, size_type at)
{
    for (const char* name : {"authorization:", "proxy-authorization:"})
        if (startsWithNoCase(line, at, name))
            return at + std::strlen(name) - 1;
    return npos;
}

// The scheme word after a header's colon.
std::string schemeWordAfter(const std::string& line, size_type colon)
{
    size_type start = colon + 1;
    while (start < line.size() && isBlank(line[start]))
        ++start;
    size_type end = start;
    while (end < line.size() && !isBlank(line[end]))
        ++end;
    return line.substr(start, end - start);
}

// Where an authorization header begins in `line` (npos: none). At the start
// of the line (after blanks) any header counts; within the line one that is
// written in its usual capitals or names a known scheme, so that prose like
// "Failed authorization: retrying later" stays as it is.
size_type findAuthorizationHeader(const std::string& line)
{
    size_type first = 0;
    while (first < line.size() && isBlank(line[first]))
        ++first;
    if (headerColonAt(line, first) != npos)
        return first;
    for (size_type at = line.find_first_of("aApP", first + 1); at != npos; at = line.find_first_of("aApP", at + 1))
    {
        const char before = line[at - 1];
        if (isAlnum(before) || before == '-' || before == '_')
            continue;
        const size_type colon = headerColonAt(line, at);
        if (colon == npos)
            continue;
        const std::string name = line.substr(at, colon + 1 - at);
        if (name == "Authorization:" || name == "Proxy-Authorization:" || isKnownScheme(schemeWordAfter(line, colon)))
            return at;
    }
    return npos;
}

// Addresses ----------------------------------------------------------------

bool isSchemeChar(char c)
{
    return isAlnum(c) || c == '+' || c == '-' || c == '.';
}

// Characters of user information besides letters and digits (RFC 3986:
// unreserved, percent-encoded and sub-delimiters, without ':').
bool isUserChar(char c)
{
    return isAlnum(c) || std::strchr("-._~%!$&'()*+,;=", c) != nullptr;
}

bool isHostStart(char c)
{
    return isAlnum(c) || c == '[' || c == '%';
}

// The authority of an address runs from "//" to the next "/", "?" or "#".
// Characters that an address never holds unencoded and that log lines put
// around addresses (blanks, double quotes, angle brackets) end it as well,
// unless an "@" follows them before the authority's real end.
bool endsAuthority(char c)
{
    return c == '/' || c == '?' || c == '#' || c == '"' || c == '<' || c == '>' || isSpaceOrControl(c);
}

// The last "@" in [from, to), or npos.
size_type lastAtIn(const std::string& text, size_type from, size_type to)
{
    if (to <= from)
        return npos;
    const size_type at = text.rfind('@', to - 1);
    return at != npos && at >= from ? at : npos;
}

// Erases the password of the user information that runs from `start` to the
// "@" at `at`; returns where scanning goes on.
size_type erasePassword(std::string& line, size_type start, size_type at)
{
    const size_type colon = line.find(':', start);
    if (colon >= at)
        return at + 1;
    line.erase(colon, at - colon);
    return colon + 1;
}

void hideSchemeAddresses(std::string& line)
{
    size_type from = 0;
    for (;;)
    {
        const size_type marker = line.find("://", from);
        if (marker == npos)
            return;
        const size_type authority = marker + 3;
        from = authority;
        if (marker == 0 || !isSchemeChar(line[marker - 1]))
            continue;
        size_type end = authority;
        while (end < line.size() && !endsAuthority(line[end]))
            ++end;
        size_type at = lastAtIn(line, authority, end);
        if (at == npos && end < line.size() && line[end] != '/' && line[end] != '?' && line[end] != '#')
        {
            // A blank or quote inside the user information: the "@" that
            // ends it comes before the authority's real end.
            size_type realEnd = line.find_first_of("/?#\n", end);
            if (realEnd == npos)
                realEnd = line.size();
            at = lastAtIn(line, end, realEnd);
        }
        if (at != npos)
            from = erasePassword(line, authority, at);
    }
}

// "user:pw@host..." at the start of a word: an address without scheme.
void hideSchemelessAddresses(std::string& line)
{
    for (size_type start = 0; start < line.size(); ++start)
    {
        if (start > 0)
        {
            const char before = line[start - 1];
            if (!isSpaceOrControl(before) && std::strchr("\"'(<,:", before) == nullptr)
                continue;
        }
        size_type colon = start;
        while (colon < line.size() && isUserChar(line[colon]))
            ++colon;
        if (colon == start || colon >= line.size() || line[colon] != ':')
            continue;
        size_type end = colon + 1;
        while (end < line.size() && !endsAuthority(line[end]))
            ++end;
        const size_type at = lastAtIn(line, colon + 1, end);
        if (at == npos || at + 1 >= line.size() || !isHostStart(line[at + 1]))
            continue;
        line.erase(colon, at - colon);
    }
}

// Secret parameters ---------------------------------------------------------

const char* const kSecretNames[] = {"password",     "passwd",        "pwd",      "pass",     "passphrase", "token",
                                    "access_token", "refresh_token", "id_token", "auth",     "secret",     "key",
                                    "api_key",      "apikey",        "sig",      "signature"};

bool isSecretName(const std::string& name)
{
    for (const char* secret : kSecretNames)
        if (equalsNoCase(name, secret))
            return true;
    return endsWithNoCase(name, "password") || endsWithNoCase(name, "token") || endsWithNoCase(name, "secret")
        || endsWithNoCase(name, "_key");
}

bool isNameChar(char c)
{
    return isAlnum(c) || c == '_' || c == '-' || c == '.';
}

// Every "name=value" whose name is a secret's shows "name=<hidden>". The
// value ends at `stops` or, when `stopAtBlank`, at a blank or quote too.
void hideSecretParameters(std::string& text, const char* stops, bool stopAtBlank)
{
    for (size_type start = 0; start < text.size(); ++start)
    {
        if (!isNameChar(text[start]) || (start > 0 && isNameChar(text[start - 1])))
            continue;
        size_type end = start;
        while (end < text.size() && isNameChar(text[end]))
            ++end;
        if (end >= text.size() || text[end] != '=' || !isSecretName(text.substr(start, end - start)))
        {
            start = end;
            continue;
        }
        size_type valueEnd = end + 1;
        while (valueEnd < text.size() && std::strchr(stops, text[valueEnd]) == nullptr
               && !(stopAtBlank && (isSpaceOrControl(text[valueEnd]) || std::strchr("\"'<>", text[valueEnd]))))
            ++valueEnd;
        if (valueEnd > end + 1 && text.compare(end + 1, valueEnd - end - 1, kHiddenText) != 0)
            text.replace(end + 1, valueEnd - end - 1, kHiddenText);
        start = end;
    }
}

std::string hideLine(const std::string& line)
{
    const size_type header = findAuthorizationHeader(line);
    std::string head = header == npos ? line : line.substr(0, header);
    hideSchemeAddresses(head);
    hideSchemelessAddresses(head);
    hideSecretParameters(head, "&#;", true);
    if (header == npos)
        return head;
    const std::string tail = line.substr(header);
    return head + hideHeaderValue(tail, headerColonAt(tail, 0));
}
}  // namespace

std::string hide_passwords(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    size_type from = 0;
    for (;;)
    {
        const size_type newline = text.find('\n', from);
        result += hideLine(text.substr(from, newline == npos ? npos : newline - from));
        if (newline == npos)
            break;
        result += '\n';
        from = newline + 1;
    }
    return result;
}

std::string hide_url_credentials(const std::string& address)
{
    std::string result = address;
    size_type start = 0;
    const size_type marker = result.find("://");
    if (marker != npos && marker > 0 && result.find_first_of("/?#") > marker)
    {
        bool scheme = true;
        for (size_type i = 0; i < marker; ++i)
            scheme = scheme && isSchemeChar(result[i]);
        if (scheme)
            start = marker + 3;
    }
    size_type end = result.find_first_of("/?#", start);
    if (end == npos)
        end = result.size();
    const size_type at = lastAtIn(result, start, end);
    if (at != npos)
        erasePassword(result, start, at);
    const size_type query = result.find('?', start);
    if (query != npos)
    {
        const size_type fragment = result.find('#', query);
        std::string parameters = result.substr(query + 1, fragment == npos ? npos : fragment - query - 1);
        hideSecretParameters(parameters, "&;", false);
        result.replace(query + 1, fragment == npos ? npos : fragment - query - 1, parameters);
    }
    return result;
}

std::string escape_controls(const std::string& text, bool keepLineBreaks)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    for (const char c : text)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F)
        {
            result += c;
            continue;
        }
        if (keepLineBreaks && (c == '\n' || c == '\t'))
            result += c;
        else if (c == '\n')
            result += "\\n";
        else if (c == '\r')
            result += "\\r";
        else if (c == '\t')
            result += "\\t";
        else
        {
            result += "\\x";
            result += kHex[u >> 4];
            result += kHex[u & 0x0F];
        }
    }
    return result;
}
}  // namespace stlutils
}  // namespace Tembrix
