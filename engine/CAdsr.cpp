#include "CAdsr.h"

#include "OutilsSignal.h"

#include <algorithm>

using namespace vyr;

namespace {
constexpr float kFinSegment = 0.001f;  // distance at which attack, slope and decay end
constexpr float kFinRelachement = 0.0001f;
constexpr float kDepassement = 1.5f;  // the attack aims above its end level
constexpr float kSousCible = 0.1f;    // decay and release aim below their end level
constexpr float kPlancher = 0.0f;
constexpr float kTempsMaintien = 2.0f;  // ms
}  // namespace

long CAdsr::Init(ParamAdsr* p, long initCode, long sampleRate)
{
    nbVoix_ = (initCode == kCodeVoiceCount && p != nullptr) ? std::clamp(p->voiceCount, 1L, kMaxVoices) : 1;
    if (!sorties_.Alloue(1, 1, 0))
        return 1;
    fs_ = static_cast<float>(sampleRate);
    regle_ = false;
    kAttaque_ = kPente_ = kDecroissance_ = kRelachement_ = 1.0f;
    kMaintien_ = CoefLissage(kTempsMaintien, fs_);
    pic_ = 1.0f;
    maintien_ = 1.0f;
    utilisateurs_.Init();
    for (long v = 0; v < kMaxVoices; ++v)
    {
        etat_[v] = kRepos;
        porte_[v] = 0;
        echelle_[v] = 1.0f;
        demarre_[v] = 0;
        entree_[v] = nullptr;
    }
    return 0;
}

void CAdsr::Fin()
{
    sorties_.Libere();
}

void CAdsr::ChgtFreq(float sampleRate)
{
    fs_ = sampleRate > 0.0f ? sampleRate : 44100.0f;
    kMaintien_ = CoefLissage(kTempsMaintien, fs_);
    // Recomputed from the stored times: a host sets its rate after the first
    // parameters arrive, and the envelope must keep its times in ms.
    CalculeCoefficients();
}

void CAdsr::CalculeCoefficients()
{
    if (!regle_)
        return;
    kAttaque_ = CoefLissage(tauAttaque_, fs_);
    kPente_ = CoefLissage(tauPente_, fs_);
    kDecroissance_ = CoefLissage(tauDecroissance_, fs_);
    kRelachement_ = CoefLissage(tauRelachement_, fs_);
}

long CAdsr::VoixBornee(long v) const
{
    return std::clamp(v, 0L, nbVoix_ - 1);
}

long CAdsr::Parametrage(ParamAdsr* p, long code)
{
    switch (code)
    {
    case kCodeVoiceCount:
    {
        const long n = std::clamp(p->voiceCount, 1L, kMaxVoices);
        for (long v = n; v < nbVoix_; ++v)
        {
            etat_[v] = kRepos;
            porte_[v] = 0;
            sorties_.EffaceVoix(v);
        }
        nbVoix_ = n;
        break;
    }
    case kCodeVoiceIdle:
        etat_[VoixBornee(p->voice)] = kRepos;
        break;
    case kCodeSettings:
        pic_ = p->peakLevel;
        maintien_ = p->sustainLevel;
        tauAttaque_ = std::max(1.5f * p->attackTime, 0.3f);
        tauPente_ = std::max(p->slopeTime, 1.0f);
        tauDecroissance_ = std::max(1.1f * p->decayTime, 1.0f);
        tauRelachement_ = std::max(p->releaseTime, 10.0f);
        regle_ = true;
        CalculeCoefficients();
        break;
    default:
        break;
    }
    return 0;
}

long CAdsr::SortieEtat(long voice) const
{
    if (!utilisateurs_.Actif() || voice < 0 || voice >= kMaxVoices)
        return kRepos;
    return etat_[voice];
}

BufferAudio* CAdsr::GetAdrOutput(long /*type*/, long voice)
{
    utilisateurs_.Prend();
    return sorties_.DescripteurVoix(0, voice);
}

void CAdsr::LibereAdrOutput(long /*type*/, long /*voice*/)
{
    utilisateurs_.Rend();
}

void CAdsr::SetAdrBufferInput(BufferAudio* d, long voice)
{
    BrancheEntree(entree_, voice, d);
}

void CAdsr::LibereAdrInput(long voice)
{
    BrancheEntree(entree_, voice, nullptr);
}

void CAdsr::GestionAdsr()
{
    if (!utilisateurs_.Actif())
    {
        if (utilisateurs_.AEffacer())
        {
            sorties_.EffaceTout();
            for (long v = 0; v < kMaxVoices; ++v)
            {
                etat_[v] = kRepos;
                porte_[v] = 0;
            }
        }
        return;
    }
    for (long v = 0; v < nbVoix_; ++v)
    {
        if (entree_[v] != nullptr)
        {
            const float g = SourceVoix(entree_, v)->data[0];
            const long porte = g > 0.4f ? 1 : (g < 0.1f ? 0 : porte_[v]);
            if (porte != porte_[v])
            {
                porte_[v] = porte;
                if (porte)
                {
                    etat_[v] = kAttaque;
                    echelle_[v] = 1.0f;
                    demarre_[v] = 1;
                }
                else
                {
                    etat_[v] = kRelachement;
                }
            }
        }
        RendVoix(v);
    }
}

// Renders one block of voice v from the last sample of the previous block.
// A segment that ends inside the block hands over to the next one at once.
void CAdsr::RendVoix(long v)
{
    BufferAudio& b = *sorties_.Descripteur(0, v);
    float* out = b.data;
    long& etat = etat_[v];
    const float r = echelle_[v];

    if (etat != kAttaque && etat != kPente && etat != kDecroissance && etat != kMaintien && etat != kRelachement)
    {
        if (demarre_[v])
        {
            demarre_[v] = 0;
            etat = kRepos;
            RemplitBloc(b, kPlancher);
        }
        return;
    }

    DeplaceHistorique(b);
    float y = out[-1];
    if (etat == kDecroissance && y < maintien_ + kFinSegment)
        etat = kMaintien;

    for (long i = 0; i < b.blockLength; ++i)
    {
        switch (etat)
        {
        case kAttaque:
            y += (kDepassement * r - y) * kAttaque_;
            if (y > r - kFinSegment)
            {
                y = r;
                etat = (pic_ != 1.0f) ? kPente : kDecroissance;
            }
            break;
        case kPente:
            y += (pic_ - kSousCible * r - y) * kPente_;
            if (y < pic_ + kFinSegment)
                etat = kDecroissance;
            break;
        case kDecroissance:
            y += (maintien_ - kSousCible * r - y) * kDecroissance_;
            if (y < maintien_ + kFinSegment)
                etat = kMaintien;
            break;
        case kMaintien:
        {
            const float avant = y;
            y += (maintien_ - y) * kMaintien_;
            y = Flush(y);
            if (y == avant)
            {
                // At its fixed point the sustain step changes nothing any
                // more: the rest of the block holds the level.
                for (long j = i; j < b.blockLength; ++j)
                    out[j] = y;
                return;
            }
            break;
        }
        case kRelachement:
            y += (kPlancher - kSousCible * r - y) * kRelachement_;
            if (y < kPlancher + kFinRelachement)
            {
                // At the floor: the rest of the block stays there, and a block
                // that begins at the floor ends the release.
                for (long j = i; j < b.blockLength; ++j)
                    out[j] = kPlancher;
                if (i == 0)
                    etat = kRepos;
                return;
            }
            break;
        default:
            break;
        }
        out[i] = y;
    }
}
