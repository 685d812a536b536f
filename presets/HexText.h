// Byte strings as lower-case hex, as the autoload record and its notices
// keep names and texts: one word a field, whatever bytes the text holds.
#pragma once

#include <cstddef>
#include <string>

namespace hextext {
/// The hex of every byte of `text`.
inline std::string Of(const std::string& text)
{
    static const char* const kDigits = "0123456789abcdef";
    std::string hex;
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0f]);
    }
    return hex;
}

/// A lower-case hex digit's value, or -1.
inline int Digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

/// The bytes `hex` stands for, at most maxBytes of them; false for anything
/// else (odd length, another character, too long).
inline bool From(const std::string& hex, std::string& text, std::size_t maxBytes)
{
    if (hex.size() % 2 != 0 || hex.size() / 2 > maxBytes)
        return false;
    text.clear();
    for (std::size_t n = 0; n < hex.size(); n += 2)
    {
        const int high = Digit(hex[n]);
        const int low = Digit(hex[n + 1]);
        if (high < 0 || low < 0)
            return false;
        text.push_back(static_cast<char>(high * 16 + low));
    }
    return true;
}
}  // namespace hextext
