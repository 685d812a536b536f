// The delay lines' memory: once sized, every page is resident, however the
// zone came to its size, so that the audio thread writes it without a page
// fault; a smaller size gives the pages beyond it back to the system.
#include "ZoneResidente.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include <linux/perf_event.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kOdd = 12;  // bytes beyond a whole page

std::size_t Page()
{
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

/// Pages of [p, p + bytes) in memory; -1 when part of the range is not mapped.
long PagesResidentes(void* p, std::size_t bytes)
{
    std::vector<unsigned char> pages((bytes + Page() - 1) / Page());
    if (mincore(p, bytes, pages.data()) != 0)
        return -1;
    long resident = 0;
    for (unsigned char page : pages)
        resident += page & 1;
    return resident;
}

/// A zone left unpopulated faults on every page; the system may still take
/// a few faults of its own on a populated one (a page being migrated or
/// sampled for memory balancing as the test writes it).
long AuPlusFautesDuSysteme(std::size_t bytes)
{
    constexpr std::size_t kPagesParFauteTolere = 64;
    return static_cast<long>(bytes / Page() / kPagesParFauteTolere);
}

/// Faults on the address sanitizer's shadow of a range (a byte for every 8)
/// that a pass over its pages takes first: none without the sanitizer.
long FautesDeLOmbre(std::size_t bytes)
{
#ifdef VYR_SANITIZED
    constexpr std::size_t kOctetsParOctetDOmbre = 8;
    return static_cast<long>(bytes / kOctetsParOctetDOmbre / Page() + 1);
#else
    (void)bytes;
    return 0;
#endif
}

/// Page faults the calling thread takes writing every page of the range.
long FautesEnEcrivant(void* p, std::size_t bytes)
{
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    for (std::size_t at = 0; at < bytes; at += Page())
        static_cast<volatile char*>(p)[at] = 1;
    getrusage(RUSAGE_THREAD, &after);
    return (after.ru_minflt + after.ru_majflt) - (before.ru_minflt + before.ru_majflt);
}

struct Cas
{
    const char* label;
    std::vector<std::size_t> sizes;  // in turn, from a new zone
};

void PrintTo(const Cas& c, std::ostream* os)
{
    *os << c.label;
}

class ZoneSizes : public ::testing::TestWithParam<Cas>
{};

TEST_P(ZoneSizes, EveryPageIsResidentOnceSized)
{
    const Cas& c = GetParam();
    vyr::ZoneResidente zone;
    for (std::size_t bytes : c.sizes)
        ASSERT_TRUE(zone.Dimensionne(bytes));
    ASSERT_NE(zone.Debut(), nullptr);
    ASSERT_GE(zone.Taille(), c.sizes.back());
    const auto pages = static_cast<long>(zone.Taille() / Page());
    EXPECT_EQ(PagesResidentes(zone.Debut(), zone.Taille()), pages);
    EXPECT_LE(FautesEnEcrivant(zone.Debut(), zone.Taille()), AuPlusFautesDuSysteme(zone.Taille()));
}

const Cas kCas[] = {
    {"New", {5 * kMiB + kOdd}},
    {"Grown", {kMiB + kOdd, 5 * kMiB + kOdd}},
    {"Shrunk", {5 * kMiB + kOdd, kMiB + kOdd}},
    {"GrownAfterAShrink", {5 * kMiB, kMiB + kOdd, 3 * kMiB + kOdd}},
};

std::string CasName(const ::testing::TestParamInfo<Cas>& info)
{
    return info.param.label;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ZoneSizes, ::testing::ValuesIn(kCas), CasName);

TEST(ZoneResidente, AShrinkAndAReleaseGiveThePagesBack)
{
    vyr::ZoneResidente zone;
    ASSERT_TRUE(zone.Dimensionne(5 * kMiB));
    char* const start = static_cast<char*>(zone.Debut());
    ASSERT_TRUE(zone.Dimensionne(kMiB + kOdd));
    ASSERT_EQ(zone.Debut(), start) << "a shrink moved the zone";
    EXPECT_EQ(PagesResidentes(start + zone.Taille(), 5 * kMiB - zone.Taille()), -1) << "the pages beyond are mapped";
    EXPECT_EQ(errno, ENOMEM);
    zone.Libere();
    EXPECT_EQ(PagesResidentes(start, Page()), -1) << "a released zone is still mapped";
}

/// Page faults the calling thread takes in its own code from now on (the
/// system's software counter, which leaves out the pages the kernel itself
/// populates in a mapping call, unlike the thread's usage figures). Not
/// there where the system refuses the counter to the process.
class FautesDuCode
{
public:
    FautesDuCode()
    {
        perf_event_attr attr{};
        attr.size = sizeof attr;
        attr.type = PERF_TYPE_SOFTWARE;
        attr.config = PERF_COUNT_SW_PAGE_FAULTS;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, PERF_FLAG_FD_CLOEXEC));
    }
    ~FautesDuCode()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    FautesDuCode(const FautesDuCode&) = delete;
    FautesDuCode& operator=(const FautesDuCode&) = delete;
    bool Compte() const { return fd_ >= 0; }
    long Lues() const
    {
        uint64_t count = 0;
        return read(fd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count) ? static_cast<long>(count) : -1;
    }

private:
    int fd_ = -1;
};

TEST(ZoneResidente, TheOlderKernelsWayPopulatesToo)
{
    const std::size_t bytes = 4 * kMiB;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    // The mapping call populates the range: the pass over the pages that
    // follows it finds them there and takes no fault of its own.
    const FautesDuCode fautes;
    ASSERT_TRUE(vyr::PeupleParMmap(p, bytes));
    if (fautes.Compte())
        EXPECT_LE(fautes.Lues(), AuPlusFautesDuSysteme(bytes) + FautesDeLOmbre(bytes))
            << "the pages were made resident one fault at a time";
    else
        std::cout << "[ the system counts no page fault for this process: the populating call is not checked ]\n";
    EXPECT_EQ(PagesResidentes(p, bytes), static_cast<long>(bytes / Page()));
    EXPECT_LE(FautesEnEcrivant(p, bytes), AuPlusFautesDuSysteme(bytes));
    munmap(p, bytes);
}

// The address sanitizer still sees a read past the bytes asked for, as it
// would past an array of their size.
TEST(ZoneResidente, AReadPastTheBytesAskedForIsCaughtBySanitizers)
{
#ifndef VYR_SANITIZED
    GTEST_SKIP() << "only the address sanitizer sees it";
#endif
    const std::size_t bytes = kMiB + 2 * sizeof(float);
    vyr::ZoneResidente zone;
    ASSERT_TRUE(zone.Dimensionne(bytes));
    ASSERT_GT(zone.Taille(), bytes);
    const auto* floats = static_cast<const volatile float*>(zone.Debut());
    const std::size_t last = bytes / sizeof(float) - 1;
    EXPECT_EQ(floats[last], 0.0f);
    EXPECT_DEATH((void)floats[last + 1], "use-after-poison");
}

}  // namespace
