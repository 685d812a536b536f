// Helpers for driving engine modules directly: a signal source that a test
// fills block by block, handed to a module as its producer's descriptor.
#pragma once

#include "BufferAudio.h"
#include "EngineLimits.h"

#include <cmath>
#include <vector>

namespace vyrtest {

constexpr long N = vyr::kBlockLength;

// One signal of one voice, owned by the test.
struct Source
{
    float memory[vyr::kBufferLength] = {};
    BufferAudio desc{};

    explicit Source(long controlRate = 0, long shared = 0)
    {
        desc.controlRate = controlRate;
        desc.sharedByVoices = shared;
        desc.data = memory + vyr::kHistoryLength;
        desc.historyLength = vyr::kHistoryLength;
        desc.blockLength = vyr::kBlockLength;
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    void Set(float v)
    {
        vyr::DeplaceHistorique(desc);
        vyr::RemplitBloc(desc, v);
    }
    template<class F> void Fill(F f)
    {
        vyr::DeplaceHistorique(desc);
        for (long i = 0; i < N; ++i)
            desc.data[i] = f(i);
    }
    float* data() { return desc.data; }
};

// One-pole coefficient for T ms at fs Hz.
inline double Coef(double ms, double fs)
{
    return 1.0 - std::exp(-1.0 / (ms * fs / 1000.0));
}

// Appends one block of a descriptor to a recording.
inline void Append(std::vector<float>& rec, const BufferAudio* b)
{
    rec.insert(rec.end(), b->data, b->data + b->blockLength);
}

}  // namespace vyrtest
