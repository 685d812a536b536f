// Descriptor of one signal of one voice, and the buffer helpers every
// producer uses. The producing module owns the memory and the descriptor;
// consumers keep a pointer to the descriptor and read `data` directly.
#pragma once

#include "Allocation.h"
#include "EngineLimits.h"

#include <cstdint>

struct BufferAudio
{
    long controlRate;     // 1: slow control voltage, readers may take a per-block path
    long sharedByVoices;  // 1: one signal for all voices, read voice 0's descriptor
    float* data;          // first sample of the block; data[-historyLength..-1] is history
    long historyLength;
    long blockLength;
    std::int64_t* positions;  // sync outputs only: per-sample phase positions
    long kind;                // 1: oscillator sync-position signal
    float frequency;          // sync outputs only
    float period;             // sync outputs only
};

namespace vyr {

// The engine's own buffers all have the fixed geometry: the helpers below
// take a path with constant lengths for them, which the compiler unrolls.
inline bool GeometrieFixe(const BufferAudio& b)
{
    return b.historyLength == kHistoryLength && b.blockLength == kBlockLength;
}

// Moves the last history samples of the previous block in front of the block.
inline void DeplaceHistorique(BufferAudio& b)
{
    if (GeometrieFixe(b))
    {
        float* d = b.data;
        for (long i = 0; i < kHistoryLength; ++i)
            d[i - kHistoryLength] = d[kBlockLength - kHistoryLength + i];
        return;
    }
    for (long i = 0; i < b.historyLength; ++i)
        b.data[i - b.historyLength] = b.data[b.blockLength - b.historyLength + i];
}

// Zeroes history and block.
inline void EffaceBuffer(BufferAudio& b)
{
    if (GeometrieFixe(b))
    {
        float* d = b.data - kHistoryLength;
        for (long i = 0; i < kBufferLength; ++i)
            d[i] = 0.0f;
        return;
    }
    for (long i = -b.historyLength; i < b.blockLength; ++i)
        b.data[i] = 0.0f;
}

inline void RemplitBloc(BufferAudio& b, float v)
{
    if (GeometrieFixe(b))
    {
        float* d = b.data;
        for (long i = 0; i < kBlockLength; ++i)
            d[i] = v;
        return;
    }
    for (long i = 0; i < b.blockLength; ++i)
        b.data[i] = v;
}

// A voice index from a caller, kept inside 0..kMaxVoices-1.
inline long VoixBornee(long voice)
{
    return voice < 0 ? 0 : (voice >= kMaxVoices ? kMaxVoices - 1 : voice);
}

// Plugs (or, with null, unplugs) one voice of an input: `entrees` is the
// input's table of kMaxVoices sources. A voice outside the table is ignored.
inline void BrancheEntree(BufferAudio** entrees, long voice, BufferAudio* source)
{
    if (voice >= 0 && voice < kMaxVoices)
        entrees[voice] = source;
}

// The descriptor a reader should use for voice v: voice 0's when the source
// says it is shared by all voices.
inline const BufferAudio* SourceVoix(BufferAudio* const* slots, long v)
{
    const BufferAudio* b0 = slots[0];
    if (b0 != nullptr && b0->sharedByVoices == 1)
        return b0;
    return slots[v];
}

// A set of per-voice output buffers owned by one module: `outputs` signals of
// kMaxVoices voices, each kBufferLength floats, allocated once in Alloue.
class CBanqueSorties
{
public:
    CBanqueSorties() = default;
    ~CBanqueSorties() { Libere(); }
    CBanqueSorties(const CBanqueSorties&) = delete;
    CBanqueSorties& operator=(const CBanqueSorties&) = delete;

    // Allocates and zeroes; false when memory is missing. Init only.
    bool Alloue(long outputs, long controlRate, long sharedByVoices);
    void Libere();
    BufferAudio* Descripteur(long output, long voice)
    {
        return desc_ != nullptr ? &desc_[output * kMaxVoices + voice] : nullptr;
    }
    // The same for a voice index from a caller (GetAdrOutput), clamped.
    BufferAudio* DescripteurVoix(long output, long voice) { return Descripteur(output, VoixBornee(voice)); }
    void EffaceVoix(long voice);  // zeroes every output of the voice
    void EffaceTout();
    long Sorties() const { return outputs_; }

private:
    long outputs_ = 0;
    Tableau<float> memory_;
    Tableau<BufferAudio> desc_;
};

}  // namespace vyr
