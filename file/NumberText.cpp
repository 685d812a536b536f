/*
 * Parses and formats numbers without the process locale. Integers are parsed by hand, doubles with
 * strtod_l in a C locale made once, and formatting uses std::to_chars. Each parser first copies
 * the bounded input into its own string.
 */
#include "NumberText.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

namespace vyr {
namespace {
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Copies at most `maxLength` bytes of `text` (up to a zero byte) into a
// terminated string so that the parsers never read beyond the caller's area.
std::string bounded(const char* text, std::size_t maxLength)
{
    std::size_t n = 0;
    while (n < maxLength && text[n] != '\0')
        ++n;
    return std::string(text, n);
}

template<typename Int> NumberParse parseLeading(const char* text, std::size_t maxLength, Int& value)
{
    if (text == nullptr)
        return NumberParse::noNumber;
    const std::string s = bounded(text, maxLength);
    std::size_t i = 0;
    while (i < s.size() && isSpace(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    if (i >= s.size() || s[i] < '0' || s[i] > '9')
        return NumberParse::noNumber;
    // Accumulate as a negative number so that the minimum value fits.
    const Int lowest = std::numeric_limits<Int>::min();
    Int acc = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    {
        const Int digit = static_cast<Int>(s[i] - '0');
        // Example for int: an acc of -214748364 with digit 8 passes, since (lowest + 8) / 10 =
        // -214748364, and gives -2147483648; digit 9 gives -214748363 as the limit and fails.
        if (acc < (lowest + digit) / 10)
            return NumberParse::outOfRange;
        acc = static_cast<Int>(acc * 10 - digit);
    }
    if (!negative)
    {
        // The minimum has no positive counterpart, so "2147483648" without a minus is out of range
        // for int.
        if (acc == lowest)
            return NumberParse::outOfRange;
        acc = static_cast<Int>(-acc);
    }
    value = acc;
    return NumberParse::ok;
}

locale_t cLocale()
{
    // The C locale object is made on first use and kept for the process.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}
}  // namespace

NumberParse parseLeadingInt(const char* text, std::size_t maxLength, int& value)
{
    return parseLeading<int>(text, maxLength, value);
}

NumberParse parseLeadingLong(const char* text, std::size_t maxLength, long& value)
{
    return parseLeading<long>(text, maxLength, value);
}

bool parseLeadingDouble(const char* text, std::size_t maxLength, double& value)
{
    if (text == nullptr)
        return false;
    const std::string s = bounded(text, maxLength);
    char* end = nullptr;
    const double v = strtod_l(s.c_str(), &end, cLocale());
    // end left at the start means nothing was parsed; an overflowing value still counts as a
    // number.
    if (end == s.c_str())
        return false;
    value = v;
    return true;
}

std::string formatFixed(double value, int decimals)
{
    char buffer[400];
    const auto r =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals < 0 ? 0 : decimals);
    if (r.ec != std::errc())
        return std::string();
    return std::string(buffer, r.ptr);
}
}  // namespace vyr
