// Owned arrays of the engine and its modules. They are made in Init, never on
// the audio thread, and freed by their owner; a request the memory cannot meet
// gives null, which Init reports as its error code.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace vyr {

template<typename T> using Tableau = std::unique_ptr<T[]>;

// `n` values, value-initialised (zero for numbers): every page is written,
// so the array is resident before the audio thread first uses it. Null when
// memory is missing.
template<typename T> Tableau<T> AlloueTableau(long n)
{
    return Tableau<T>(new (std::nothrow) T[static_cast<std::size_t>(n)]());
}

}  // namespace vyr
