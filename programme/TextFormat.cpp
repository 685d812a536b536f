/*
 * Formats printf-style text by hand: formatTextV walks the format string, reads flags, width,
 * precision and any 'l' after each '%', and hands integers, doubles and strings to helpers that
 * build digits and pad them through a Sink. The Sink counts every character but stores only while
 * a byte is left for the terminator. Floating digits come from std::to_chars, which never consults
 * the locale. formatText only wraps formatTextV with its own va_list.
 */
#include "TextFormat.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace vyr {
namespace {
// Bounded output: characters past the buffer are dropped.
struct Sink
{
    char* out;
    size_t size;
    size_t length = 0;

    void put(char c)
    {
        // Keeps the last byte for the terminator: with size 4, putting "abcdef" stores "abc" while
        // length reaches 6; a null out only counts.
        if (out != nullptr && length + 1 < size)
            out[length] = c;
        ++length;
    }
    void put(const char* s, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            put(s[i]);
    }
    void pad(char c, int n)
    {
        for (int i = 0; i < n; ++i)
            put(c);
    }
};

struct Spec
{
    bool left = false;
    bool plus = false;
    bool space = false;
    bool zero = false;
    int width = 0;
    int precision = -1;
};

// Writes sign and digits with the flags' padding. `body` holds the digits
// without any sign.
void emitNumber(Sink& sink, const Spec& spec, bool negative, const char* body, size_t n, bool zeroAllowed)
{
    // A minus beats the plus flag, which beats the space flag.
    const char sign = negative ? '-' : spec.plus ? '+' : spec.space ? ' ' : '\0';
    const int len = static_cast<int>(n) + (sign != '\0' ? 1 : 0);
    const int padding = spec.width > len ? spec.width - len : 0;
    // Zero padding goes between sign and digits, so width 6 turns -42 into "-00042"; it yields to
    // left justification and to callers that forbid it.
    if (!spec.left && !(spec.zero && zeroAllowed))
        sink.pad(' ', padding);
    if (sign != '\0')
        sink.put(sign);
    if (!spec.left && spec.zero && zeroAllowed)
        sink.pad('0', padding);
    sink.put(body, n);
    if (spec.left)
        sink.pad(' ', padding);
}

void emitInteger(Sink& sink, const Spec& spec, long long value, bool isUnsigned)
{
    char digits[32];
    const bool negative = !isUnsigned && value < 0;
    // Subtracting from 0ULL gives the magnitude of the most negative value without the overflow a
    // signed negation would hit.
    unsigned long long magnitude = isUnsigned ? static_cast<unsigned long long>(value)
        : negative                            ? 0ULL - static_cast<unsigned long long>(value)
                                              : static_cast<unsigned long long>(value);
    const auto res = std::to_chars(digits, digits + sizeof(digits), magnitude);
    size_t n = static_cast<size_t>(res.ptr - digits);
    char body[64];
    size_t bn = 0;
    // Precision adds leading zeros (7 with precision 3 gives "007"); body holds 64 characters, so
    // longer results are cut there.
    if (spec.precision > static_cast<int>(n))
    {
        for (int i = 0; i < spec.precision - static_cast<int>(n) && bn < sizeof(body); ++i)
            body[bn++] = '0';
    }
    for (size_t i = 0; i < n && bn < sizeof(body); ++i)
        body[bn++] = digits[i];
    // Value zero with precision 0 prints no digits, only sign and padding.
    if (spec.precision == 0 && magnitude == 0)
        bn = 0;
    // As in printf, a given precision turns the zero flag off for integers.
    emitNumber(sink, spec, negative, body, bn, spec.precision < 0);
}

void emitFloat(Sink& sink, const Spec& spec, double value, std::chars_format fmt)
{
    const int precision = spec.precision < 0 ? 6 : spec.precision;
    // signbit keeps the minus of -0.0 and of negative NaN, which fabs would lose.
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    char body[400];
    size_t n = 0;
    if (std::isnan(value))
    {
        std::memcpy(body, "nan", 3);
        n = 3;
    }
    else if (std::isinf(value))
    {
        std::memcpy(body, "inf", 3);
        n = 3;
    }
    else
    {
        const auto res = std::to_chars(body, body + sizeof(body), magnitude, fmt, precision);
        // When the digits do not fit in body, a single '?' is printed instead.
        if (res.ec != std::errc())
        {
            body[0] = '?';
            n = 1;
        }
        else
        {
            n = static_cast<size_t>(res.ptr - body);
        }
    }
    // nan and inf are padded with spaces even under the zero flag.
    emitNumber(sink, spec, negative, body, n, std::isfinite(value));
}
}  // namespace

int formatTextV(char* out, size_t size, const char* format, va_list args)
{
    Sink sink{out, size};
    // A null format gives an empty, terminated output.
    for (const char* p = format; p != nullptr && *p != '\0'; ++p)
    {
        if (*p != '%')
        {
            sink.put(*p);
            continue;
        }
        ++p;
        Spec spec;
        for (;; ++p)
        {
            if (*p == '-')
                spec.left = true;
            else if (*p == '+')
                spec.plus = true;
            else if (*p == ' ')
                spec.space = true;
            else if (*p == '0')
                spec.zero = true;
            else
                break;
        }
        while (*p >= '0' && *p <= '9')
            spec.width = spec.width * 10 + (*p++ - '0');
        if (*p == '.')
        {
            ++p;
            spec.precision = 0;
            while (*p >= '0' && *p <= '9')
                spec.precision = spec.precision * 10 + (*p++ - '0');
        }
        bool isLong = false;
        while (*p == 'l')
        {
            isLong = true;
            ++p;
        }
        switch (*p)
        {
        case 'd':
        case 'i':
            // Any run of 'l' reads a long, so "%lld" reads long too.
            emitInteger(sink, spec, isLong ? va_arg(args, long) : va_arg(args, int), false);
            break;
        case 'u':
            // The cast to long long keeps the bits; emitInteger casts back for unsigned values.
            emitInteger(sink, spec,
                        static_cast<long long>(isLong ? va_arg(args, unsigned long) : va_arg(args, unsigned int)),
                        true);
            break;
        case 'f':
            emitFloat(sink, spec, va_arg(args, double), std::chars_format::fixed);
            break;
        case 'e':
            emitFloat(sink, spec, va_arg(args, double), std::chars_format::scientific);
            break;
        case 's':
        {
            const char* s = va_arg(args, const char*);
            if (s == nullptr)
                s = "(null)";
            size_t n = std::strlen(s);
            if (spec.precision >= 0 && static_cast<size_t>(spec.precision) < n)
                n = static_cast<size_t>(spec.precision);
            const int padding = spec.width > static_cast<int>(n) ? spec.width - static_cast<int>(n) : 0;
            if (!spec.left)
                sink.pad(' ', padding);
            sink.put(s, n);
            if (spec.left)
                sink.pad(' ', padding);
            break;
        }
        case 'c':
            sink.put(static_cast<char>(va_arg(args, int)));
            break;
        case '%':
            sink.put('%');
            break;
        case '\0':
            // Steps back so the loop's increment lands on the terminator and the loop ends.
            --p;  // a lone '%' at the end
            break;
        default:
            // An unknown conversion is printed as it stands with its '%'; the flags and width
            // before it are dropped.
            sink.put('%');
            sink.put(*p);
            break;
        }
    }
    if (out != nullptr && size > 0)
        out[sink.length < size ? sink.length : size - 1] = '\0';
    // The count is of characters stored, capped at size - 1, not of characters the format asked
    // for.
    return static_cast<int>(sink.length < size ? sink.length : (size > 0 ? size - 1 : 0));
}

int formatText(char* out, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = formatTextV(out, size, format, args);
    va_end(args);
    return n;
}
}  // namespace vyr
