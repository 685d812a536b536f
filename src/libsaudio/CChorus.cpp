/*
 * Init takes its sample rate from the record rather than from an argument and returns 0;
 * Parametrage returns 0 for every code.
 */
#include "CChorus.h"

long CChorus::Init(ParamChorus* record)
{
    sampleRate_ = record->sampleRate;
    return 0;
}

long CChorus::Parametrage(ParamChorus* record, long code)
{
    (void)record;
    (void)code;
    return 0;
}

void CChorus::Traitement(float* input, float* left, float* right, long count)
{
    (void)input;
    (void)left;
    (void)right;
    (void)count;
}
