// Engine benchmark: renders 10 s of 32 held voices, each three oscillators
// (saw) through the four-pole filter and the amplifier under the ADSR, at a
// low, a middle and a high pitch. Prints the real-time factor (seconds of
// audio per CPU second of the rendering thread), the worst block time against
// the 44-sample budget, and the heap allocations made while rendering.
//
// Run by hand on an otherwise quiet machine: build/tools/engine_bench
#include "CVyr7391.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

std::atomic<long> gAllocations{0};

double ThreadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

struct Result
{
    double realTime;
    double worstBlockUs;
    double meanBlockUs;
    long allocations;
    double rms;
};

Result Run(double hz, double seconds)
{
    auto engine = std::make_unique<CVyr7391>();
    ParamVyr7391 m{};
    m.outputChannelCount = 2;
    engine->Init(&m);
    m.sampleRate = 44100.0f;
    engine->Parametrage(&m, 20);

    m.voiceMode = 2;  // poly
    engine->Parametrage(&m, 19);
    m.voiceCount = 32;
    m.flag = 0;
    engine->Parametrage(&m, 48);
    m.fine = 0.3f;  // some drift, as a patch would have
    engine->Parametrage(&m, 55);

    // Three oscillators in fixed-frequency mode, slightly apart.
    const double spread[3] = {1.0, 1.003, 0.997};
    for (long n = 0; n < 3; ++n)
    {
        m.oscillatorIndex = n;
        m.pulseWidth = 0.5f;
        m.range = 0;
        m.fixedFrequency = static_cast<float>(hz * spread[n]);
        m.fine = 1.0f;
        m.syncMode = 0;
        engine->Parametrage(&m, 3);
    }
    // Filter: four-pole low-pass, the three saws mixed in.
    m.cutoffFrequency = 2500.0f;
    m.resonance = 8.0f;
    m.filterType = 12;
    m.notchRatio = 1.0f;
    m.filterAux = 0.0f;
    engine->Parametrage(&m, 5);
    for (float& l : m.levels)
        l = 0.0f;
    m.levels[0] = m.levels[1] = m.levels[2] = 0.33f;
    engine->Parametrage(&m, 6);
    // ADSR with full sustain drives the amplifier.
    m.envelopeTimes[0] = 5.0f;
    m.envelopeTimes[1] = 100.0f;
    m.envelopeTimes[2] = 200.0f;
    m.envelopeTimes[3] = 1.0f;
    engine->Parametrage(&m, 1);
    for (float& l : m.levels)
        l = 0.0f;
    m.levels[0] = 1.0f;  // level of audio input 1
    m.levels[2] = 1.0f;  // amount of control input 1
    m.flag = 0;
    m.channelValue = 0;
    engine->Parametrage(&m, 18);

    engine->ValideConnection(1, 18);   // oscillator 1 saw -> filter audio 1
    engine->ValideConnection(6, 19);   // oscillator 2 saw -> filter audio 2
    engine->ValideConnection(11, 20);  // oscillator 3 saw -> filter audio 3
    engine->ValideConnection(15, 28);  // filter -> amplifier audio 1
    engine->ValideConnection(57, 26);  // keyboard gate -> ADSR gate
    engine->ValideConnection(16, 30);  // ADSR -> amplifier control 1
    engine->ValideConnection(18, 32);  // amplifier -> panner

    for (long v = 0; v < 32; ++v)
    {
        m.flag = 3;
        m.note = 40 + v;
        m.velocity = 100;
        engine->Parametrage(&m, 0);
    }

    const long block = 44;
    const long blocks = static_cast<long>(seconds * 44100.0 / block);
    float left[block], right[block];
    // Warm-up: one second, not timed.
    for (long b = 0; b < 44100 / block; ++b)
    {
        long count = block, more = 0;
        engine->SortieEchantillons(left, right, &count, &more);
    }

    double worst = 0.0;
    double sum2 = 0.0;
    const long allocBefore = gAllocations.load();
    const double start = ThreadSeconds();
    for (long b = 0; b < blocks; ++b)
    {
        const double t0 = ThreadSeconds();
        long count = block, more = 0;
        engine->SortieEchantillons(left, right, &count, &more);  // renders exactly one block
        const double dt = ThreadSeconds() - t0;
        worst = std::max(worst, dt);
        for (long i = 0; i < count; ++i)
            sum2 += static_cast<double>(left[i]) * left[i];
    }
    const double cpu = ThreadSeconds() - start;
    const long allocations = gAllocations.load() - allocBefore;
    engine->Fin();

    Result r{};
    r.realTime = (static_cast<double>(blocks * block) / 44100.0) / cpu;
    r.worstBlockUs = worst * 1e6;
    r.meanBlockUs = cpu / static_cast<double>(blocks) * 1e6;
    r.allocations = allocations;
    r.rms = std::sqrt(sum2 / static_cast<double>(blocks * block));
    return r;
}

}  // namespace

void* operator new(std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return ::operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return ::operator new(size, tag);
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const double budgetUs = 44.0 / 44100.0 * 1e6;
    std::printf("32 voices x 3 oscillators -> four-pole filter -> amplifier, %.0f s per pitch\n", seconds);
    std::printf("block budget: %.1f us (44 samples at 44100 Hz)\n\n", budgetUs);
    std::printf("%8s  %12s  %14s  %14s  %12s  %8s\n", "pitch", "real time x", "mean block us", "worst block us",
                "allocations", "rms");
    int status = 0;
    const double only = argc > 2 ? std::atof(argv[2]) : 0.0;
    for (double hz : {110.0, 440.0, 7000.0})
    {
        if (only > 0.0 && hz != only)
            continue;
        const Result r = Run(hz, seconds);
        std::printf("%6.0f Hz  %12.1f  %14.1f  %14.1f  %12ld  %8.3f\n", hz, r.realTime, r.meanBlockUs, r.worstBlockUs,
                    r.allocations, r.rms);
        if (r.allocations != 0)
            status = 1;
    }
    return status;
}
