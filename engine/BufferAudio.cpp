/*
 * Allocates one module's outputs as a single block of floats, plus one descriptor for each output
 * and voice. Descriptor (o, v) sits at o*kMaxVoices+v and points into its own kBufferLength slice.
 */
#include "BufferAudio.h"

#include <cstddef>

namespace vyr {

bool CBanqueSorties::Alloue(long outputs, long controlRate, long sharedByVoices)
{
    // Freeing first lets a second Alloue replace the arrays; after a failure outputs_ stays 0, so
    // EffaceVoix and EffaceTout do nothing.
    Libere();
    const long n = outputs * kMaxVoices;
    memory_ = AlloueTableau<float>(n * kBufferLength);
    desc_ = AlloueTableau<BufferAudio>(n);
    if (memory_ == nullptr || desc_ == nullptr)
    {
        Libere();
        return false;
    }
    outputs_ = outputs;
    for (long i = 0; i < n; ++i)
    {
        BufferAudio& b = desc_[i];
        b.controlRate = controlRate;
        b.sharedByVoices = sharedByVoices;
        // data skips the slice's history: for i = 3 it starts 3*kBufferLength + kHistoryLength
        // floats into the block.
        b.data = memory_.get() + i * kBufferLength + kHistoryLength;
        b.historyLength = kHistoryLength;
        b.blockLength = kBlockLength;
        b.positions = nullptr;
        b.kind = 0;
    }
    return true;
}

void CBanqueSorties::Libere()
{
    memory_.reset();
    desc_.reset();
    outputs_ = 0;
}

void CBanqueSorties::EffaceVoix(long voice)
{
    for (long o = 0; o < outputs_; ++o)
        EffaceBuffer(*Descripteur(o, voice));
}

void CBanqueSorties::EffaceTout()
{
    for (long i = 0; i < outputs_ * kMaxVoices * kBufferLength; ++i)
        memory_[i] = 0.0f;
}

}  // namespace vyr
