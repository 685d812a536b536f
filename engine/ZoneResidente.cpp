#include "ZoneResidente.h"

#include <cerrno>

#include <sanitizer/asan_interface.h>

#include <sys/mman.h>
#include <unistd.h>

namespace vyr {

namespace {
constexpr int kProtection = PROT_READ | PROT_WRITE;
constexpr int kAnonymous = MAP_PRIVATE | MAP_ANONYMOUS;

std::size_t EnPages(std::size_t bytes)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

// The address sanitizer's view: the bytes asked for may be used, the rest
// of the last page may not, so that a read past them is still caught. The
// whole zone is marked usable again before the system moves or unmaps it.
void Marque(void* base, std::size_t used, std::size_t size)
{
    ASAN_UNPOISON_MEMORY_REGION(base, used);
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(base) + used, size - used);
}

void Efface(void* base, std::size_t size)
{
    ASAN_UNPOISON_MEMORY_REGION(base, size);
}
}  // namespace

bool Peuple(void* p, std::size_t bytes)
{
    // Written page by page, every page would cost a fault (on a virtual
    // machine, microseconds to tens of them); one call populates the range
    // without one.
#ifdef MADV_POPULATE_WRITE
    if (madvise(p, bytes, MADV_POPULATE_WRITE) == 0)
        return true;
    if (errno != EINVAL)
        return false;
#endif
    return PeupleParMmap(p, bytes);
}

bool PeupleParMmap(void* p, std::size_t bytes)
{
    // The kernel does not report pages it could not populate here; those
    // would fault when first written.
    return mmap(p, bytes, kProtection, kAnonymous | MAP_FIXED | MAP_POPULATE, -1, 0) != MAP_FAILED;
}

bool ZoneResidente::Dimensionne(std::size_t bytes)
{
    Efface(base_, bytes_);
    const bool done = Mappe(EnPages(bytes));
    if (done)
        used_ = bytes;
    Marque(base_, used_, bytes_);
    return done;
}

bool ZoneResidente::Mappe(std::size_t size)
{
    if (size == bytes_)
        return true;
    if (size == 0)
    {
        if (base_ != nullptr)
            munmap(base_, bytes_);
        base_ = nullptr;
        bytes_ = 0;
        return true;
    }
    if (base_ == nullptr)
    {
        void* p = mmap(nullptr, size, kProtection, kAnonymous, -1, 0);
        if (p == MAP_FAILED)
            return false;
        if (!Peuple(p, size))
        {
            munmap(p, size);
            return false;
        }
        base_ = p;
        bytes_ = size;
        return true;
    }
    if (size < bytes_)
    {
        // Should the system refuse, the zone stays larger, still resident.
        if (munmap(static_cast<char*>(base_) + size, bytes_ - size) == 0)
            bytes_ = size;
        return true;
    }
    // The pages move with the mapping when it cannot grow where it is.
    void* p = mremap(base_, bytes_, size, MREMAP_MAYMOVE);
    if (p == MAP_FAILED)
        return false;
    base_ = p;
    if (!Peuple(static_cast<char*>(p) + bytes_, size - bytes_))
    {
        // Back to the old size (unmapping a mapping's end splits nothing,
        // so it cannot fail for want of memory).
        munmap(static_cast<char*>(p) + bytes_, size - bytes_);
        return false;
    }
    bytes_ = size;
    return true;
}

void ZoneResidente::Libere()
{
    if (base_ != nullptr)
    {
        Efface(base_, bytes_);
        munmap(base_, bytes_);
    }
    base_ = nullptr;
    bytes_ = 0;
    used_ = 0;
}

}  // namespace vyr
