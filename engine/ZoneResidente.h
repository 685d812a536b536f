// Memory of the delay lines: pages of their own, taken from the system (an
// anonymous mapping) and made resident in one call, so the audio thread
// takes no page fault on them, and given back to the system as soon as a
// smaller size leaves them out. A new size keeps the pages the zone has:
// growing populates only the pages it adds, shrinking costs no new page.
//
// Thread-safety: none. Never the audio thread (every call but Debut and
// Taille enters the system).
#pragma once

#include <cstddef>

namespace vyr {

class ZoneResidente
{
public:
    ZoneResidente() = default;
    ~ZoneResidente() { Libere(); }
    ZoneResidente(const ZoneResidente&) = delete;
    ZoneResidente& operator=(const ZoneResidente&) = delete;

    // At least `bytes` bytes, every page resident. Bytes kept from the
    // old size hold what they held, added ones are zero. False when memory
    // is missing: the zone then holds its old size (it may have moved).
    bool Dimensionne(std::size_t bytes);
    void Libere();
    void* Debut() const { return base_; }
    // Bytes mapped: whole pages.
    std::size_t Taille() const { return bytes_; }

private:
    // The mapping taken, grown or shrunk to `size` (whole pages).
    bool Mappe(std::size_t size);

    void* base_ = nullptr;
    std::size_t bytes_ = 0;
    std::size_t used_ = 0;  // the size last asked for
};

// Makes the pages of [p, p + bytes), part of an anonymous private mapping
// that holds nothing yet, resident and writable in one call; false when
// memory is missing.
bool Peuple(void* p, std::size_t bytes);
// The way kernels without MADV_POPULATE_WRITE (before 5.14) take: the range
// is mapped again, populated by that mapping call itself. Peuple falls back
// to it.
bool PeupleParMmap(void* p, std::size_t bytes);

}  // namespace vyr
