#include "CDiffusion.h"

long CDiffusion::Init(ParamDiffusion* record, long initCode, long sampleRate)
{
    (void)record;
    (void)initCode;
    sampleRate_ = static_cast<float>(sampleRate);
    users_ = 0;
    return sorties_.Alloue(2, 0, 1) ? 0 : 1;
}

void CDiffusion::Fin()
{
    sorties_.Libere();
}

void CDiffusion::ChgtFreq(float sampleRate)
{
    sampleRate_ = sampleRate;
}

long CDiffusion::Parametrage(ParamDiffusion* record, long code)
{
    if (code == 2)
        reverbType_ = record->reverbType;
    return 0;
}

void CDiffusion::GestionDiffusion(float* input)
{
    (void)input;  // Silent: the outputs stay zero.
}

BufferAudio* CDiffusion::GetAdrOutput(long type, long voice)
{
    (void)voice;
    if (type != 1 && type != 2)
        return nullptr;
    ++users_;
    return sorties_.Descripteur(type - 1, 0);
}

void CDiffusion::LibereAdrOutput(long type, long voice)
{
    (void)voice;
    if ((type == 1 || type == 2) && users_ > 0)
        --users_;
}
