// Engine benchmark: renders four scenarios through the engine's output
// queue in host blocks and prints, for each, the real-time factor (seconds of
// audio per CPU second of the rendering thread), the mean, 99.9th-percentile
// and worst host-block times against the block's budget, and the heap
// allocations made while rendering (any allocation makes it exit with 1).
//
//   idle     no notes, output mixer on, effects off
//   typical  32 voices, three saws into the low-pass filter and amplifier,
//            LFO vibrato, chorus, delay and reverb on, notes over MIDI 36..96
//   heavy    as typical, the oscillators three octaves up, the ring modulator
//            into the four-pole filter at full resonance, the sequencer on
//   tail     typical, then a panic (all notes off, the effects' lines cleared)
//            on the audio thread and 60 s of its silent tail: the panic's
//            block and the mean and worst block of every 10 s of the tail
//
// Run by hand on an otherwise quiet machine, pinned to one core:
//   taskset -c 3 build/tools/engine_bench [--seconds S] [--block N] [--scenario NAME]
#include "AllocationCount.h"
#include "CVyr7391.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 44100.0;

double ThreadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

enum class Scenario
{
    Idle,
    Typical,
    Heavy,
    Tail
};

const char* Name(Scenario s)
{
    switch (s)
    {
    case Scenario::Idle:
        return "idle";
    case Scenario::Typical:
        return "typical";
    case Scenario::Heavy:
        return "heavy";
    default:
        return "tail";
    }
}

constexpr double kTailSeconds = 60.0;
constexpr long kTailSegments = 6;

struct Result
{
    double realTime;
    double meanUs;
    double p999Us;
    double worstUs;
    long allocations;
    double rms;
    double panicUs;                       // tail: the host block that carried the panic
    double segmentMeanUs[kTailSegments];  // tail: per 10 s
    double segmentWorstUs[kTailSegments];
};

void Connect(CVyr7391& e, long output, long input)
{
    e.ValideConnection(output, input);
}

void SetUp(CVyr7391& engine, ParamVyr7391& m, Scenario scenario)
{
    m.outputChannelCount = 2;
    engine.Init(&m);
    m.sampleRate = static_cast<float>(kRate);
    engine.Parametrage(&m, 20);
    // Output mixer: input A at full level from the amplifier.
    m.levels[0] = 1.0f;
    m.levels[1] = 0.0f;
    m.levels[2] = 0.5f;
    engine.Parametrage(&m, 57);
    Connect(engine, 18, 33);  // amplifier -> output mixer A
    if (scenario == Scenario::Idle)
        return;

    m.voiceMode = 2;  // poly
    engine.Parametrage(&m, 19);
    m.voiceCount = 32;
    m.flag = 0;
    engine.Parametrage(&m, 48);
    m.fine = 0.3f;  // some drift, as a patch would have
    engine.Parametrage(&m, 55);

    const bool heavy = scenario == Scenario::Heavy;  // the tail plays the typical patch
    const double spread[3] = {1.0, 1.003, 0.997};
    for (long n = 0; n < 3; ++n)
    {
        m.oscillatorIndex = n;
        m.pulseWidth = 0.5f;
        m.range = 3;  // keyboard-tracking range
        m.fixedFrequency = heavy ? 1.0f : 0.5f;
        m.fine = static_cast<float>(spread[n]);
        m.syncMode = 0;
        engine.Parametrage(&m, 3);
    }
    m.cutoffFrequency = heavy ? 4000.0f : 2500.0f;
    m.resonance = heavy ? 40.0f : 2.0f;
    m.filterType = heavy ? 12 : 10;
    m.notchRatio = 1.0f;
    m.filterAux = 0.0f;
    engine.Parametrage(&m, 5);
    for (float& l : m.levels)
        l = 0.0f;
    m.levels[0] = heavy ? 1.0f : 0.0f;  // filter audio 1: the ring modulator
    m.levels[1] = m.levels[2] = m.levels[3] = 0.33f;
    engine.Parametrage(&m, 6);
    // ADSR with full sustain drives the amplifier.
    m.envelopeTimes[0] = 5.0f;
    m.envelopeTimes[1] = 100.0f;
    m.envelopeTimes[2] = 200.0f;
    m.envelopeTimes[3] = 1.0f;
    engine.Parametrage(&m, 1);
    for (float& l : m.levels)
        l = 0.0f;
    m.levels[0] = 1.0f;  // level of audio input 1
    m.levels[3] = 1.0f;  // exponential amount of control input 2
    m.flag = 0;
    m.channelValue = 0;
    engine.Parametrage(&m, 18);
    // LFO vibrato.
    m.rate = 5.0f;
    m.lfoValue2 = 0.5f;
    m.lfoValue3 = 0.0f;
    m.lfoValue4 = 0.1f;
    m.levels[0] = m.levels[1] = m.levels[2] = 0.0f;
    m.tempoSync = 0;
    engine.Parametrage(&m, 35);
    m.levels[0] = 0.05f;
    engine.Parametrage(&m, 68);
    // Chorus, delay and reverb.
    m.flag = 1;
    m.wetLevel = 0.3f;
    m.chorusRate = 0.5f;
    m.chorusDepth = 0.1f;
    engine.Parametrage(&m, 34);
    m.delayTimeLeft = 350.0f;
    m.delayTimeRight = 500.0f;
    m.delayFeedbackLeft = m.delayFeedbackRight = 0.5f;
    m.tempoMultiplier = m.delaySyncRight = 1;
    engine.Parametrage(&m, 33);
    m.levels[0] = m.levels[1] = 0.3f;
    m.flag = 6;
    engine.Parametrage(&m, 70);

    Connect(engine, 1, 19);   // oscillator 1 saw -> filter audio 2
    Connect(engine, 6, 20);   // oscillator 2 saw -> filter audio 3
    Connect(engine, 11, 21);  // oscillator 3 saw -> filter audio 4
    Connect(engine, 15, 28);  // filter -> amplifier audio 1
    Connect(engine, 57, 26);  // keyboard gate -> ADSR gate
    Connect(engine, 16, 31);  // ADSR -> amplifier control 2 (exponential)
    Connect(engine, 39, 37);  // LFO -> vibrato
    if (heavy)
    {
        m.levels[0] = m.levels[1] = 1.0f;
        m.flag = 1;
        engine.Parametrage(&m, 53);
        Connect(engine, 1, 40);   // oscillator 1 saw -> ring modulator A
        Connect(engine, 8, 41);   // oscillator 2 square -> ring modulator B
        Connect(engine, 26, 18);  // ring modulator -> filter audio 1
        m.rate = 8.0f;
        m.levels[0] = m.levels[1] = 0.0f;
        m.pulseWidth = 0.5f;
        m.flag = 1;
        m.sequencerSelect = 0;
        m.stepGate = 0;
        m.channelValue = 0;
        m.tempoSync = 0;
        m.tempoMultiplier = 1;
        engine.Parametrage(&m, 37);
        engine.Parametrage(&m, 40);  // sequencer on
        Connect(engine, 44, 3);      // sequencer -> oscillator 1 FM 4
    }
    for (long v = 0; v < 32; ++v)
    {
        m.flag = 3;
        m.note = 36 + (v * 60) / 31;
        m.velocity = 100;
        engine.Parametrage(&m, 0);
    }
}

Result Run(Scenario scenario, double seconds, long hostBlock)
{
    auto engine = std::make_unique<CVyr7391>();
    ParamVyr7391 m{};
    SetUp(*engine, m, scenario);
    std::vector<float> left(static_cast<size_t>(hostBlock)), right(left.size());
    auto hostCall = [&]() {
        long done = 0;
        while (done < hostBlock)
        {
            long count = hostBlock - done, more = 0;
            engine->SortieEchantillons(left.data() + done, right.data() + done, &count, &more);
            done += count;
        }
    };
    // Warm-up: one second, not timed.
    for (long b = 0; b < static_cast<long>(kRate) / hostBlock; ++b)
        hostCall();

    const bool tail = scenario == Scenario::Tail;
    if (tail)
        seconds = kTailSeconds;
    const long calls = static_cast<long>(seconds * kRate / static_cast<double>(hostBlock));
    std::vector<double> times(static_cast<size_t>(calls));
    double sum2 = 0.0;
    double panic = 0.0;
    const long allocBefore = benchalloc::counted();
    benchalloc::count(true);
    if (tail)
    {
        const double t0 = ThreadSeconds();
        engine->PanicReStart();
        hostCall();
        panic = ThreadSeconds() - t0;
    }
    const double start = ThreadSeconds();
    for (long b = 0; b < calls; ++b)
    {
        const double t0 = ThreadSeconds();
        hostCall();
        times[static_cast<size_t>(b)] = ThreadSeconds() - t0;
        for (long i = 0; i < hostBlock; ++i)
            sum2 += static_cast<double>(left[static_cast<size_t>(i)]) * left[static_cast<size_t>(i)];
    }
    double cpu = ThreadSeconds() - start;
    // Reading the thread's CPU clock is a system call, which at an idle
    // engine costs as much as the block itself: the real-time factor and the
    // mean come from a second pass of the same length timed only as a whole
    // (the tail, which changes as it goes, keeps the timed pass).
    if (!tail)
    {
        const double plainStart = ThreadSeconds();
        for (long b = 0; b < calls; ++b)
            hostCall();
        cpu = ThreadSeconds() - plainStart;
    }
    benchalloc::count(false);
    const long allocations = benchalloc::counted() - allocBefore;
    engine->Fin();

    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    Result r{};
    r.realTime = (static_cast<double>(calls * hostBlock) / kRate) / cpu;
    r.meanUs = cpu / static_cast<double>(calls) * 1e6;
    r.p999Us = sorted[static_cast<size_t>(0.999 * static_cast<double>(calls - 1))] * 1e6;
    r.worstUs = sorted.back() * 1e6;
    r.allocations = allocations;
    r.rms = std::sqrt(sum2 / static_cast<double>(calls * hostBlock));
    r.panicUs = panic * 1e6;
    const long perSegment = calls / kTailSegments;
    for (long k = 0; tail && k < kTailSegments; ++k)
    {
        double sum = 0.0, worst = 0.0;
        for (long b = k * perSegment; b < (k + 1) * perSegment; ++b)
        {
            sum += times[static_cast<size_t>(b)];
            worst = std::max(worst, times[static_cast<size_t>(b)]);
        }
        r.segmentMeanUs[k] = sum / static_cast<double>(perSegment) * 1e6;
        r.segmentWorstUs[k] = worst * 1e6;
    }
    return r;
}

void Usage(FILE* out)
{
    std::fprintf(out,
                 "usage: engine_bench [--seconds S] [--block N] [--scenario idle|typical|heavy|tail|all]\n"
                 "  --seconds S    seconds of audio timed per scenario (default 10; the tail\n"
                 "                 is always 60 s)\n"
                 "  --block N      host block in frames, 1..4096 (default 64)\n"
                 "  --scenario X   one scenario, or all (default)\n"
                 "  --help         this text\n"
                 "Pin it to one quiet core: taskset -c 3 engine_bench\n");
}

}  // namespace

int main(int argc, char** argv)
{
    double seconds = 10.0;
    long hostBlock = 64;
    std::string only = "all";
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--help" || a == "-h")
        {
            Usage(stdout);
            return 0;
        }
        if (a == "--seconds" && hasValue)
            seconds = std::atof(argv[++i]);
        else if (a == "--block" && hasValue)
            hostBlock = std::atol(argv[++i]);
        else if (a == "--scenario" && hasValue)
            only = argv[++i];
        else
        {
            std::fprintf(stderr, "engine_bench: unknown or incomplete argument '%s'\n", a.c_str());
            Usage(stderr);
            return 2;
        }
    }
    if (!(seconds > 0.0) || hostBlock < 1 || hostBlock > 4096
        || (only != "all" && only != "idle" && only != "typical" && only != "heavy" && only != "tail"))
    {
        Usage(stderr);
        return 2;
    }
    const double budgetUs = static_cast<double>(hostBlock) / kRate * 1e6;
    std::printf("%.0f s per scenario, %ld-frame host blocks at 44100 Hz: budget %.1f us\n\n", seconds, hostBlock,
                budgetUs);
    std::printf("%-8s  %11s  %10s  %13s  %12s  %11s  %8s\n", "scenario", "real time x", "mean us", "99.9% us",
                "worst us", "allocations", "rms");
    int status = 0;
    for (Scenario sc : {Scenario::Idle, Scenario::Typical, Scenario::Heavy, Scenario::Tail})
    {
        if (only != "all" && only != Name(sc))
            continue;
        const Result r = Run(sc, seconds, hostBlock);
        std::printf("%-8s  %11.1f  %10.2f  %6.1f (%3.0f%%)  %5.1f (%3.0f%%)  %11ld  %8.4f\n", Name(sc), r.realTime,
                    r.meanUs, r.p999Us, 100.0 * r.p999Us / budgetUs, r.worstUs, 100.0 * r.worstUs / budgetUs,
                    r.allocations, r.rms);
        if (sc == Scenario::Idle)
            std::printf("%-8s  %.3f %% of a core\n", "", 100.0 / r.realTime);
        if (sc == Scenario::Tail)
        {
            std::printf("%-8s  panic block %.1f us (%.0f%%)\n", "", r.panicUs, 100.0 * r.panicUs / budgetUs);
            std::printf("%-8s  per 10 s, mean / worst us:", "");
            for (long k = 0; k < kTailSegments; ++k)
                std::printf("  %.1f / %.0f", r.segmentMeanUs[k], r.segmentWorstUs[k]);
            std::printf("\n");
        }
        if (r.allocations != 0)
            status = 1;
    }
    return status;
}
