// Turns bytes read from a file someone else may have written into a
// juce::String without ever reading past them.
//
// juce::String's UTF-8 constructors trust their input: a lead byte that
// announces more continuation bytes than remain makes them copy past the
// end of the buffer. Text from files goes through this decoder instead,
// which accepts only well-formed UTF-8 and puts U+FFFD in place of every
// byte that does not start a well-formed sequence.
//
// Thread-safety: pure function; any thread.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace vyr {
/// Decodes `size` bytes at `data` (which may hold zero bytes: they end the
/// text). Never reads outside [data, data + size).
juce::String stringFromUntrustedUtf8(const char* data, std::size_t size);
}  // namespace vyr
