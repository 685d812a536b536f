// Locale-independent conversions between numbers and text.
//
// Every text file of the preset store (patch texts, chunk records, the
// preferences file) must read and write numbers the same way whatever locale
// the host process has set: a host with a comma decimal separator must not
// change what "1.5" means. The C library's "%f" and strtod follow the process
// locale, so the store uses these helpers instead.
//
// Thread-safety: pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>

namespace vyr {
enum class NumberParse
{
    ok,          ///< a number was read and stored
    noNumber,    ///< no digits where the number should start; nothing stored
    outOfRange,  ///< digits that do not fit the type; nothing stored
};

/// Parses the leading decimal integer of `text` like "%d": leading
/// whitespace skipped, an optional sign, decimal digits. `value` is written
/// only on NumberParse::ok. `text` may be null (noNumber). Reads at most
/// `maxLength` bytes and stops at a zero byte.
NumberParse parseLeadingInt(const char* text, std::size_t maxLength, int& value);

/// The same for a long.
NumberParse parseLeadingLong(const char* text, std::size_t maxLength, long& value);

/// Parses the leading decimal floating-point number of `text` like strtod in
/// the "C" locale (leading whitespace, sign, digits, '.', exponent, "inf",
/// "nan"). Returns false (value unchanged) when no number is there.
/// Out-of-range values give +-HUGE_VAL or 0 as strtod does.
bool parseLeadingDouble(const char* text, std::size_t maxLength, double& value);

/// Formats `value` with `decimals` digits after a '.' (like "%.Nf" in the
/// "C" locale).
std::string formatFixed(double value, int decimals);
}  // namespace vyr
