/*
 * Init keeps the integer sample rate as a float; Init and Parametrage both return 0 for any input,
 * so neither reports a failure.
 */
#include "CDelai.h"

long CDelai::Init(long sampleRate)
{
    sampleRate_ = static_cast<float>(sampleRate);
    return 0;
}

long CDelai::Parametrage(ParamDelaiSte* record, long code)
{
    (void)record;
    (void)code;
    return 0;
}

void CDelai::TraitementMono(float* input, float* left, float* right, long count)
{
    (void)input;
    (void)left;
    (void)right;
    (void)count;
}

void CDelai::TraitementStereo(float* inLeft, float* inRight, float* left, float* right, long count)
{
    (void)inLeft;
    (void)inRight;
    (void)left;
    (void)right;
    (void)count;
}
