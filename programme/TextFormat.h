// printf-style formatting that never depends on the process locale: a host
// may switch LC_NUMERIC to a decimal comma, but texts the plug-in writes
// (display values, stored files) always use a decimal point.
//
// Supports flags "-+ 0", a width, a precision and the conversions d, i, u,
// f, e, s, c and %%. Output is always terminated and cut to the buffer.
//
// Thread-safety: pure; any thread (no allocation).
#pragma once

#include <cstdarg>
#include <cstddef>

namespace vyr {
/// Formats into `out` (at most size - 1 characters and a terminator).
/// Returns the number of characters written, without the terminator.
int formatText(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

int formatTextV(char* out, size_t size, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
}  // namespace vyr
