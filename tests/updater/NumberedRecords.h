// Test tool: the numbered records the update log probe writes, "TAG N"
// followed by padding whose length varies with N, so that records cross the
// disk's pages at many places.
#pragma once

#include <cstddef>

namespace numbered {
constexpr std::size_t kLeastPadding = 300;
constexpr std::size_t kPaddingStep = 37;
constexpr std::size_t kPaddingSpread = 700;

/// The padding's length of record N.
inline std::size_t PaddingOf(int n)
{
    return kLeastPadding + (static_cast<std::size_t>(n) * kPaddingStep) % kPaddingSpread;
}
}  // namespace numbered
