#include "CFiltrage.h"

#include "MailboxCodes.h"
#include "OutilsSignal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// No upper bound on a setting (the cutoff is limited while rendering).
constexpr float kNoTop = std::numeric_limits<float>::max();
constexpr double kMinFc = 30.0;

double Limite(double x, double lo, double hi)
{
    return x < lo ? lo : (x > hi ? hi : x);
}

bool EstLadder(long type)
{
    return type >= vyr::kFilterLadder && type <= vyr::kFilterLadderLast;
}

// Drops values that decayed to the denormal range.
double Net(double x)
{
    return std::fabs(x) < 1e-30 ? 0.0 : x;
}

}  // namespace

long CFiltrage::Init(ParamFiltrage* record, long initCode, long sampleRate)
{
    (void)initCode;
    Fin();
    voiceCount_ =
        record->voiceCount < 1 ? 1 : (record->voiceCount > vyr::kMaxVoices ? vyr::kMaxVoices : record->voiceCount);

    const long points = vyr::kTablePoints;
    if (record->pow512Table.table != nullptr && record->tanTable.table != nullptr)
    {
        pow512_ = record->pow512Table;
        tan_ = record->tanTable;
    }
    else
    {
        ownTables_ = vyr::AlloueTableau<float>(2 * points);
        if (ownTables_ == nullptr)
            return 1;
        for (long i = 0; i < points; ++i)
        {
            ownTables_[i] = static_cast<float>(std::pow(512.0, 6.0 * i / points - 3.0));
            ownTables_[points + i] = static_cast<float>(std::tan(i * (vyr::kPi / 2.0) / points));
        }
        pow512_ = {points, ownTables_.get(), -3.0f, 3.0f};
        tan_ = {points, ownTables_.get() + points, 0.0f, static_cast<float>(vyr::kPi / 2.0)};
    }

    voix_ = vyr::AlloueTableau<Voix>(vyr::kMaxVoices);
    conception_ = vyr::AlloueTableau<vyr::VoiesConception>(1);
    biquadVoies_ = vyr::AlloueTableau<vyr::VoiesBiquad>(1);
    ladderVoies_ = vyr::AlloueTableau<vyr::VoiesLadder>(1);
    if (voix_ == nullptr || conception_ == nullptr || biquadVoies_ == nullptr || ladderVoies_ == nullptr)
    {
        Fin();
        return 1;
    }
    for (long v = 0; v < vyr::kMaxVoices; ++v)
    {
        Voix& V = voix_[v];
        std::memset(static_cast<void*>(&V), 0, sizeof(Voix));
        V.out.controlRate = 0;  // an audio signal: readers must not take their per-block path
        V.out.sharedByVoices = 0;
        V.out.data = V.outMem + kH;
        V.out.historyLength = kH;
        V.out.blockLength = kN;
        V.out.positions = nullptr;
        V.out.kind = 0;
        V.requested = 20000.0f;
        V.drifted = 20000.0;
        V.type = vyr::kFilterLowPass;
        V.latchedType = vyr::kFilterLowPass;
        V.resValue = 1.0f;
        V.gain = 1.0f;
        V.notch = 1.0f;
        V.state = vyr::kVoiceIdle;
        V.runState = vyr::kVoiceIdle;
        vyr::VoiesBiquad& B = biquadVoies_[0];
        for (long j = 0; j < 5; ++j)
            B.cur[j][v] = B.tgt[j][v] = j == 0 ? 1.0 : 0.0;
        B.x[0][v] = B.x[1][v] = B.y[0][v] = B.y[1][v] = 0.0;
        V.peak = 1.0f;
        V.scale = 1.0f;
        V.scaleTarget = 1.0f;
        V.kickPeriod = 1.0f / 20000.0f;
    }
    for (float& l : levels_)
        l = 0.0f;
    for (float& a : fmAmounts_)
        a = 0.0f;
    driftX_ = 0.1;
    driftY_ = 0.0;
    driftCoef_ = 2e-6f;
    driftAmount_ = 1.0f;
    users_.Init();
    ConstantesTaux(static_cast<float>(sampleRate));
    mode_ = vyr::MeilleurModeVoies();
    return 0;
}

void CFiltrage::ChoisitModeVoies(vyr::ModeVoies mode)
{
    const vyr::ModeVoies best = vyr::MeilleurModeVoies();
    mode_ = (mode == vyr::ModeVoies::Avx && best != vyr::ModeVoies::Avx) ? best : mode;
}

void CFiltrage::Fin()
{
    voix_.reset();
    conception_.reset();
    biquadVoies_.reset();
    ladderVoies_.reset();
    ownTables_.reset();
    pow512_ = vyr::TableDescr();
    tan_ = vyr::TableDescr();
    users_.Init();
}

void CFiltrage::ConstantesTaux(float fs)
{
    fs_ = fs > 0.0f ? fs : 44100.0f;
    maxFc_ = 0.45 * fs_;
    k03_ = vyr::CoefLissage(0.3, fs_);
    k5_ = vyr::CoefLissage(5.0, fs_);
    k05_ = vyr::CoefLissage(0.5, fs_);
}

void CFiltrage::ChgtFreq(float sampleRate)
{
    ConstantesTaux(sampleRate);
}

long CFiltrage::Parametrage(ParamFiltrage* record, long code)
{
    if (voix_ == nullptr)
        return 0;
    // Voice indexes are limited to the 32 voices that exist.
    const long v = vyr::VoixBornee(record->voice);
    switch (code)
    {
    case kCodeVoice:
    {
        // A cutoff or resonance that is not a finite number of 0 or more is
        // refused: the voice keeps every setting it had.
        if (!vyr::ReglageValide(record->cutoff, 0.0f, kNoTop) || !vyr::ReglageValide(record->resonance, 0.0f, kNoTop))
            break;
        Voix& V = voix_[v];
        V.requested = record->cutoff;
        V.gain = record->gain;
        V.notch = record->notchRatio;
        V.type = record->filterType;
        if (EstLadder(V.type))
        {
            V.ladder = true;
            const float value = record->resonance * 0.2f < 4.0f ? record->resonance * 0.2f : 4.0f;
            if (V.type == vyr::kFilterLadder && value > 3.99f && value != V.resValue)
            {
                V.kickPeriod = record->cutoff == 0.0f ? 100.0f : 1.0f / record->cutoff;
                if (V.peak < 0.001f)
                    V.kick = BlocsKick(V.kickPeriod);
            }
            V.resValue = value;
        }
        else
        {
            V.ladder = false;
            if (V.type == vyr::kFilterPeak || V.type == vyr::kFilterBandPass || V.type == vyr::kFilterNotch)
                V.resValue = record->resonance + 0.01f;
            else
                V.resValue = 4.0f * record->resonance + 0.707f;
        }
        break;
    }
    case kCodeAudioLevels:
        for (long i = 0; i < 5; ++i)
            levels_[i] = record->amounts[i];
        break;
    case kCodeFmAmounts:
        for (long i = 0; i < 3; ++i)
            fmAmounts_[i] = record->amounts[i];
        break;
    case kCodeVoiceState:
        voix_[v].state = record->voiceState;
        break;
    case kCodeVoiceCount:
    {
        long count = record->voiceCount < vyr::kMaxVoices ? record->voiceCount : vyr::kMaxVoices;
        if (count < 1)
            count = 1;
        for (long u = count; u < voiceCount_; ++u)
        {
            voix_[u].state = vyr::kVoiceIdle;
            vyr::EffaceBuffer(voix_[u].out);
        }
        voiceCount_ = count;
        break;
    }
    case kCodeDrift:
        driftAmount_ = record->driftAmount;
        driftCoef_ = record->driftCoefficient;
        break;
    default:
        break;
    }
    return 0;
}

BufferAudio* CFiltrage::GetAdrOutput(long voice)
{
    if (voix_ == nullptr)
        return nullptr;
    users_.Prend();
    return &voix_[vyr::VoixBornee(voice)].out;
}

void CFiltrage::LibereAdrOutput(long voice)
{
    (void)voice;
    users_.Rend();
}

void CFiltrage::SetAdrBufferInput(long type, BufferAudio* source, long voice)
{
    if (voix_ == nullptr || type < 0 || type > 7)
        return;
    voix_[vyr::VoixBornee(voice)].inputs[type] = source;
}

void CFiltrage::LibereAdrInput(long type, long voice)
{
    SetAdrBufferInput(type, nullptr, voice);
}

// Blocks of start-up noise: three periods of the cutoff, and at least one
// block, so that cutoffs above about 3 kHz (three periods shorter than a
// block) get their kick too.
long CFiltrage::BlocsKick(float period) const
{
    const long blocks = static_cast<long>(fs_ * 3.0f * period / kN + 0.1f);
    return blocks < 1 ? 1 : blocks;
}

double CFiltrage::Derive()
{
    driftX_ = (1.0 - driftX_) * 4.0 * driftX_;
    if (driftX_ <= 0.0)
        driftX_ = 1e-6;
    if (driftX_ >= 1.0)
        driftX_ = 0.999999;
    return driftX_;
}

void CFiltrage::Filtrage()
{
    if (voix_ == nullptr)
        return;
    biquadCount_ = 0;
    ladderCount_ = 0;
    conceptionCount_ = 0;
    if (users_.Actif() == 0)
    {
        if (users_.AEffacer())
        {
            for (long v = 0; v < vyr::kMaxVoices; ++v)
                vyr::EffaceBuffer(voix_[v].out);
        }
        return;
    }
    for (long v = 0; v < voiceCount_; ++v)
    {
        Voix& V = voix_[v];
        if (V.state == vyr::kVoiceRunning)
        {
            VoixBloc(V, v);
            V.runState = vyr::kVoiceRunning;  // set after the block has looked at it
        }
        else
        {
            V.runState = vyr::kVoiceIdle;
        }
    }
    ConceptionEnVoies();
    BiquadEnVoies();
    LadderEnVoies();
}

void CFiltrage::VoixBloc(Voix& V, long v)
{
    // 1. Input mix, clipped to +-5; the filter reads 10 samples behind it.
    std::memmove(V.mix, V.mix + kN, sizeof(float) * kInputLag);
    const float* sources[5];
    float levels[5];
    long count = 0;
    for (long i = 0; i < 5; ++i)
    {
        const BufferAudio* d0 = voix_[0].inputs[3 + i];
        const BufferAudio* d = (d0 != nullptr && d0->sharedByVoices == 1) ? d0 : V.inputs[3 + i];
        if (d == nullptr || levels_[i] == 0.0f)
            continue;
        sources[count] = d->data;
        levels[count] = levels_[i];
        ++count;
    }
    vyr::MixeEntrees(sources, levels, count, V.mix + kInputLag, mode_);

    // 2. Output history (the spare samples after the block move along).
    vyr::DeplaceHistorique(V.out);

    // 3. FM sum.
    const BufferAudio* src[3] = {};
    bool fmAny = false;
    fmControl_ = true;
    for (long i = 0; i < 3; ++i)
    {
        const BufferAudio* d0 = voix_[0].inputs[i];
        const BufferAudio* d = (d0 != nullptr && d0->sharedByVoices == 1) ? d0 : V.inputs[i];
        if (d != nullptr && fmAmounts_[i] != 0.0f)
        {
            src[i] = d;
            fmAny = true;
            if (d->controlRate != 1)
                fmControl_ = false;
        }
    }
    const long fmCount = fmControl_ ? 1 : kN;
    for (long n = 0; n < fmCount; ++n)
    {
        float sum = 0.0f;
        if (fmAny)
            for (long i = 0; i < 3; ++i)
                if (src[i] != nullptr)
                    sum += fmAmounts_[i] * src[i]->data[n];
        fmSum_[n] = sum;
    }

    // 4. Drift of the cutoff.
    const double x = Derive();
    driftY_ = driftY_ - (driftY_ - (1.0 - 2.0 * x)) * driftCoef_;
    V.drifted = V.drifted + (V.drifted - (driftY_ * driftAmount_ + 1.0) * V.requested) * (-0.07);

    // 5. A type change restarts the filter state.
    if (V.type != V.latchedType)
        V.runState = vyr::kVoiceIdle;

    // 6. The block set-up in voice order (it draws from the drift generator),
    // then the samples: in lanes after every voice's set-up, or here.
    const bool lanes = mode_ != vyr::ModeVoies::Scalaire;
    if (V.ladder)
    {
        if (!LadderDebut(V))
            return;
        if (lanes && !V.glide)
            ladderVoix_[ladderCount_++] = v;
        else
            Ladder(V, V.mix);
    }
    else
    {
        BiquadDebut(V, v);
        if (lanes && fmControl_)
            biquadVoix_[biquadCount_++] = v;  // designed and sorted after every voice's set-up
        else
            Biquad(V, v, V.mix);
    }
}

double CFiltrage::Gain(double gainDb) const
{
    if (gainDb != gainDb_)
    {
        gainLin_ = std::pow(10.0, gainDb / 20.0);
        gainDb_ = gainDb;
    }
    return gainLin_;
}

void CFiltrage::CoefficientsBiquad(long type, double fc, double q, double gainDb, double notch, double c[5]) const
{
    const double K = 2.0 * fs_;
    const double omega = K * vyr::LitTable(tan_, static_cast<float>(vyr::kPi * fc / fs_));
    if (q < 0.01)
        q = 0.01;
    const double wq = omega / q;
    const double w2 = omega * omega;
    // Prototype (m s^2 + o s + l) / (d s^2 + e s + g).
    double m = 0, o = 0, l = 0, d = 1, e = wq, g = w2;
    bool pass = false;
    double G = Gain(gainDb);
    const bool cut = G < 1.0;
    if (cut)
        G = 1.0 / G;
    switch (type)
    {
    case vyr::kFilterPeak:
        pass = gainDb == 0.0;
        m = 1;
        o = G * wq;
        l = w2;
        break;
    case vyr::kFilterHighPass:
        m = 1;
        break;
    case vyr::kFilterLowPass:
        l = w2;
        break;
    case vyr::kFilterBandPass:
        o = wq;
        break;
    case vyr::kFilterHighShelf:
        pass = gainDb == 0.0;
        m = G;
        o = std::sqrt(G) * wq;
        l = w2;
        break;
    case vyr::kFilterLowShelf:
        pass = gainDb == 0.0;
        m = 1;
        o = std::sqrt(G) * wq;
        l = G * w2;
        break;
    case vyr::kFilterNotch:
        m = 1;
        l = notch * notch * w2;
        e = notch * wq;
        break;
    default:
        pass = true;  // kFilterPassThrough, and types without a defined response
        break;
    }
    if (pass)
    {
        c[0] = 1;
        c[1] = c[2] = c[3] = c[4] = 0;
        return;
    }
    if (cut && (type == vyr::kFilterPeak || type == vyr::kFilterHighShelf || type == vyr::kFilterLowShelf))
    {
        double t;
        t = m;
        m = d;
        d = t;
        t = o;
        o = e;
        e = t;
        t = l;
        l = g;
        g = t;
    }
    // Bilinear transform s = K (z - 1) / (z + 1).
    const double K2 = K * K;
    const double a0 = d * K2 + e * K + g;
    c[0] = (m * K2 + o * K + l) / a0;
    c[1] = (2.0 * l - 2.0 * m * K2) / a0;
    c[2] = (m * K2 - o * K + l) / a0;
    c[3] = (2.0 * g - 2.0 * d * K2) / a0;
    c[4] = (d * K2 - e * K + g) / a0;
}

void CFiltrage::BiquadDebut(Voix& V, long v)
{
    vyr::VoiesBiquad& B = biquadVoies_[0];
    const double fm0 = fmSum_[0];
    if (V.latchedLadder || V.runState == vyr::kVoiceIdle)
    {
        V.drifted = V.requested;
        double fc = V.drifted;
        if (fm0 != 0.0)
            fc *= Puissance512(fmSum_[0]);
        fc = Limite(fc, kMinFc, maxFc_);
        double c[5];
        CoefficientsBiquad(V.type, fc, V.resValue, V.gain, V.notch, c);
        for (long j = 0; j < 5; ++j)
            B.cur[j][v] = B.tgt[j][v] = c[j];
        B.x[0][v] = B.x[1][v] = B.y[0][v] = B.y[1][v] = 0.0;
        V.lastFc = fc;
        V.fcCur = fc;
        V.lastQ = V.resValue;
        V.lastGain = V.gain;
        V.lastNotch = V.notch;
        V.lastType = V.type;
        V.latchedType = V.type;
        V.latchedLadder = false;
    }
    V.settled = false;
    if (!fmControl_)
        return;  // the cutoff moves sample by sample
    double fc = V.drifted;
    if (fm0 != 0.0)
        fc *= Puissance512(fmSum_[0]);
    fc = Limite(fc, kMinFc, maxFc_);
    const bool lanes = mode_ != vyr::ModeVoies::Scalaire;
    if (fc != V.lastFc || V.resValue != V.lastQ || V.gain != V.lastGain || V.type != V.lastType
        || V.notch != V.lastNotch)
    {
        if (lanes)
        {
            NoteConception(v, V.type, fc, V.resValue, V.gain, V.notch);
            conceptionVoix_[conceptionCount_++] = v;
        }
        else
        {
            double c[5];
            CoefficientsBiquad(V.type, fc, V.resValue, V.gain, V.notch, c);
            for (long j = 0; j < 5; ++j)
                B.tgt[j][v] = c[j];
        }
        V.lastFc = fc;
        V.lastQ = V.resValue;
        V.lastGain = V.gain;
        V.lastNotch = V.notch;
        V.lastType = V.type;
    }
    V.fcCur = fc;
    if (!lanes)
        V.settled = Pose(v);
}

bool CFiltrage::Pose(long v)
{
    vyr::VoiesBiquad& B = biquadVoies_[0];
    bool settled = true;
    for (long j = 0; j < 5; ++j)
        if (std::fabs(B.cur[j][v] - B.tgt[j][v]) > 1e-9 * (1.0 + std::fabs(B.tgt[j][v])))
            settled = false;
    if (settled)
    {
        for (long j = 0; j < 5; ++j)
            B.cur[j][v] = B.tgt[j][v];
    }
    return settled;
}

// The prototype of CoefficientsBiquad as the design lanes take it: the
// per-voice factors (gain, its square root, the notch ratio) are formed
// here in the same way; the lanes multiply them by w/q and w^2.
void CFiltrage::NoteConception(long v, long type, double fc, double q, double gainDb, double notch)
{
    vyr::VoiesConception& C = conception_[0];
    double G = Gain(gainDb);
    const bool cut = G < 1.0;
    if (cut)
        G = 1.0 / G;
    double m = 0, oMul = 0, lMul = 0, eMul = 1;
    bool o = false, l = false, pass = false, swap = false;
    switch (type)
    {
    case vyr::kFilterPeak:
        pass = gainDb == 0.0;
        swap = cut;
        m = 1;
        o = true;
        oMul = G;
        l = true;
        lMul = 1;
        break;
    case vyr::kFilterHighPass:
        m = 1;
        break;
    case vyr::kFilterLowPass:
        l = true;
        lMul = 1;
        break;
    case vyr::kFilterBandPass:
        o = true;
        oMul = 1;
        break;
    case vyr::kFilterHighShelf:
        pass = gainDb == 0.0;
        swap = cut;
        m = G;
        o = true;
        oMul = std::sqrt(G);
        l = true;
        lMul = 1;
        break;
    case vyr::kFilterLowShelf:
        pass = gainDb == 0.0;
        swap = cut;
        m = 1;
        o = true;
        oMul = std::sqrt(G);
        l = true;
        lMul = G;
        break;
    case vyr::kFilterNotch:
        m = 1;
        l = true;
        lMul = notch * notch;
        eMul = notch;
        break;
    default:
        pass = true;
        break;
    }
    C.fc[v] = fc;
    C.q[v] = q;
    C.m[v] = m;
    C.oMul[v] = oMul;
    C.lMul[v] = lMul;
    C.eMul[v] = eMul;
    C.oSel[v] = o ? -1 : 0;
    C.lSel[v] = l ? -1 : 0;
    C.swap[v] = swap ? -1 : 0;
    C.pass[v] = pass ? -1 : 0;
    C.notee[v] = -1;
}

// Lanes of voices not noted keep their targets.
void CFiltrage::ConceptionEnVoies()
{
    const long count = conceptionCount_;
    if (count == 0)
        return;
    vyr::VoiesConception& C = conception_[0];
    const long last = conceptionVoix_[count - 1];  // noted in voice order
    const long lanes = (last + vyr::kVoiesGroupe) / vyr::kVoiesGroupe * vyr::kVoiesGroupe;
    vyr::ConceptionVoies(C, lanes, fs_, tan_, biquadVoies_[0].tgt, mode_);
    for (long s = 0; s < count; ++s)
        C.notee[conceptionVoix_[s]] = 0;
}

void CFiltrage::Biquad(Voix& V, long v, const float* x)
{
    vyr::VoiesBiquad& B = biquadVoies_[0];
    float* y = V.out.data;
    double x1 = B.x[1][v], x2 = B.x[0][v], y1 = B.y[1][v], y2 = B.y[0][v];
    if (fmControl_)
    {
        if (V.settled)
        {
            const double b0 = B.cur[0][v], b1 = B.cur[1][v], b2 = B.cur[2][v], a1 = B.cur[3][v], a2 = B.cur[4][v];
            for (long n = 0; n < kN; ++n)
            {
                const double in = x[n];
                const double out = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                x2 = x1;
                x1 = in;
                y2 = y1;
                y1 = out;
                y[n] = static_cast<float>(out);
            }
        }
        else
        {
            const double k = k03_;
            for (long n = 0; n < kN; ++n)
            {
                for (long j = 0; j < 5; ++j)
                    B.cur[j][v] -= (B.cur[j][v] - B.tgt[j][v]) * k;
                const double in = x[n];
                const double out =
                    B.cur[0][v] * in + B.cur[1][v] * x1 + B.cur[2][v] * x2 - B.cur[3][v] * y1 - B.cur[4][v] * y2;
                x2 = x1;
                x1 = in;
                y2 = y1;
                y1 = out;
                y[n] = static_cast<float>(out);
            }
        }
    }
    else
    {
        double c[5];
        for (long n = 0; n < kN; ++n)
        {
            const double target = V.drifted * Puissance512(fmSum_[n]);
            V.fcCur = Limite(V.fcCur - (V.fcCur - target) * k5_, kMinFc, maxFc_);
            CoefficientsBiquad(V.type, V.fcCur, V.resValue, V.gain, V.notch, c);
            const double in = x[n];
            const double out = c[0] * in + c[1] * x1 + c[2] * x2 - c[3] * y1 - c[4] * y2;
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = out;
            y[n] = static_cast<float>(out);
        }
        for (long j = 0; j < 5; ++j)
            B.cur[j][v] = B.tgt[j][v] = c[j];
        V.lastFc = V.fcCur;
        V.lastQ = V.resValue;
        V.lastGain = V.gain;
        V.lastNotch = V.notch;
        V.lastType = V.type;
    }
    B.x[1][v] = Net(x1);
    B.x[0][v] = Net(x2);
    B.y[1][v] = Net(y1);
    B.y[0][v] = Net(y2);
}

// The second-order voices whose coefficients hold or glide toward targets
// fixed for the block run in their columns of the rows, which hold their
// state: only the inputs go in (by a transpose) and the outputs out. Every
// column up to the last lane voice's group runs; the others' columns carry
// silence in and have their coefficients put back after (their state rows
// are not written).
void CFiltrage::BiquadEnVoies()
{
    const long count = biquadCount_;
    if (count == 0)
        return;
    vyr::VoiesBiquad& L = biquadVoies_[0];
    const long lanes = (biquadVoix_[count - 1] + vyr::kVoiesGroupe) / vyr::kVoiesGroupe * vyr::kVoiesGroupe;
    for (long v = 0; v < lanes; ++v)
        L.voie[v] = 0;
    for (long s = 0; s < count; ++s)
        L.voie[biquadVoix_[s]] = -1;
    vyr::PoseVoies(L, lanes);
    for (long v = 0; v < lanes; ++v)
    {
        if (L.seul[v] != 0)
        {
            // Settled on a target that is not finite: one voice at a time.
            L.voie[v] = 0;
            voix_[v].settled = true;
            fmControl_ = true;  // every voice here has its cutoff held for the block
            Biquad(voix_[v], v, voix_[v].mix);
        }
        if (L.voie[v] == 0)
        {
            for (long j = 0; j < 5; ++j)
                L.garde[j][v] = L.cur[j][v];
        }
    }
    for (long i = 0; i < lanes; i += vyr::kVoiesGroupe)
    {
        const float* src[vyr::kVoiesGroupe];
        for (long j = 0; j < vyr::kVoiesGroupe; ++j)
            src[j] = L.voie[i + j] != 0 ? voix_[i + j].mix : nullptr;
        vyr::VersVoies(src, L.x + L.kPasse, i, mode_);
    }
    vyr::BiquadVoies(L, lanes, k03_, mode_);
    for (long i = 0; i < lanes; i += vyr::kVoiesGroupe)
    {
        float* dst[vyr::kVoiesGroupe];
        for (long j = 0; j < vyr::kVoiesGroupe; ++j)
            dst[j] = L.voie[i + j] != 0 ? voix_[i + j].out.data : nullptr;
        vyr::DepuisVoies(L.y + L.kPasse, i, dst, mode_);
    }
    vyr::FinBiquadVoies(L, lanes);
    for (long v = 0; v < lanes; ++v)
    {
        if (L.voie[v] == 0)
        {
            for (long j = 0; j < 5; ++j)
                L.cur[j][v] = L.garde[j][v];
        }
    }
}

// The coefficient set for a cutoff: the bilinear transform (T = 1) of
// w^4 / ((s + w)^4 + k w^4) split into p (the k-free part of the denominator)
// and n = w^4 {1, 4, 6, 4, 1}; the denominator is p + k n.
void CFiltrage::CoefficientsLadder(Voix& V, double fc) const
{
    const double w = 2.0 * vyr::LitTable(tan_, static_cast<float>(vyr::kPi * fc / fs_));
    const double w2 = w * w;
    const double w3 = w2 * w;
    const double w4 = w2 * w2;
    const double a = 2.0 + w;
    const double b = 2.0 - w;
    V.p[0] = a * a * a * a;
    V.p[1] = 4.0 * w4 - 64.0 + 2.0 * (8.0 * w3 - 32.0 * w);
    V.p[2] = 6.0 * w4 - 48.0 * w2 + 96.0;
    V.p[3] = 4.0 * w4 - 64.0 - 2.0 * (8.0 * w3 - 32.0 * w);
    V.p[4] = b * b * b * b;
    V.nw = w4;
}

// Returns false when the block is done (types without a response are
// silent). Adds the start-up kick to the voice's input mix in place: the
// samples it changes are not carried into the next block.
bool CFiltrage::LadderDebut(Voix& V)
{
    float* y = V.out.data;
    const double fm0 = fmSum_[0];
    if (!V.latchedLadder || V.runState == vyr::kVoiceIdle)
    {
        V.drifted = V.requested;
        V.k = V.resValue;
        double fc = V.drifted;
        if (fm0 != 0.0)
            fc *= Puissance512(fmSum_[0]);
        fc = Limite(fc, kMinFc, maxFc_ * (4.0 - V.k / 16.0) / 4.0);
        for (long j = 0; j < 4; ++j)
            V.lx[j] = V.ly[j] = 0.0;
        V.latchedType = V.type;
        V.latchedLadder = true;
        if (V.type == vyr::kFilterLadder)
            CoefficientsLadder(V, fc);
        V.prevFc = fc;
        V.peak = 1.0f;
        V.scale = 1.0f;
        V.scaleTarget = 1.0f;
        V.kick = V.k > 3.99 ? BlocsKick(V.kickPeriod) : 0;
    }
    if (V.type != vyr::kFilterLadder)
    {
        // Types 13..15 have no response of their own: they stay silent.
        for (long n = 0; n < kN; ++n)
            y[n] = 0.0f;
        return false;
    }

    float* x = V.mix;
    if (V.kick > 0)
    {
        // Start-up kick: noise that lets a silent ladder at full feedback ring.
        for (long n = 0; n < kN; ++n)
            x[n] += static_cast<float>(2.0 * (2.0 * Derive() - 1.0));
        --V.kick;
    }

    const double maxLadder = maxFc_ * (4.0 - V.k / 16.0) / 4.0;
    V.glide = !fmControl_;
    V.heldTarget = 0.0;
    if (fmControl_)
    {
        double fc = V.drifted;
        if (fm0 != 0.0)
            fc *= Puissance512(fmSum_[0]);
        const double f = Limite(fc, kMinFc, maxLadder);
        const double ratio = V.prevFc / f;
        const bool small =
            V.prevFc >= maxLadder ? (ratio >= 0.995 && ratio <= 1.005) : (ratio >= 0.9756 && ratio <= 1.025);
        if (small)
        {
            if (f != V.prevFc)
            {
                V.prevFc = f;
                CoefficientsLadder(V, f);
            }
        }
        else
        {
            V.glide = true;  // a large step glides over the block
            V.heldTarget = f;
        }
        if (V.resValue < 3.5f)
        {
            V.peak = 1.0f;
            V.scale = 1.0f;
        }
    }
    return true;
}

void CFiltrage::Ladder(Voix& V, const float* x)
{
    float* y = V.out.data;
    const double maxLadder = maxFc_ * (4.0 - V.k / 16.0) / 4.0;
    const bool glide = V.glide;
    const double heldTarget = V.heldTarget;

    // The numerator's part, x + 4 x1 + 6 x2 + 4 x3 + x4, for the whole block
    // first: it does not depend on the output.
    double fir[kN];
    {
        double x1 = V.lx[0], x2 = V.lx[1], x3 = V.lx[2], x4 = V.lx[3];
        for (long n = 0; n < kN; ++n)
        {
            const double in = x[n];
            fir[n] = in + 4.0 * x1 + 6.0 * x2 + 4.0 * x3 + x4;
            x4 = x3;
            x3 = x2;
            x2 = x1;
            x1 = in;
        }
        V.lx[0] = x1;
        V.lx[1] = x2;
        V.lx[2] = x3;
        V.lx[3] = x4;
    }
    double ly0 = V.ly[0], ly1 = V.ly[1], ly2 = V.ly[2], ly3 = V.ly[3];
    double k = V.k;
    float peak = V.peak;
    float scale = V.scale;
    float scaleTarget = V.scaleTarget;
    const double c05 = k05_;
    const float keep = 1.0f - static_cast<float>(c05);
    // Denominator p + k n and the output coefficients scaled by 1 / d0; they
    // are formed again only when k or the cutoff moved. The tests on k and on
    // the scale are nearly always predicted, which keeps the limiter's long
    // loop (output, peak, scale, k) off the sample-to-sample dependency.
    double e1 = 0, e2 = 0, e3 = 0, e4 = 0, g = 0;
    bool dirty = true;
    for (long n = 0; n < kN; ++n)
    {
        if (glide)
        {
            const double target =
                fmControl_ ? heldTarget : Limite(V.drifted * Puissance512(fmSum_[n]), kMinFc, maxLadder);
            V.prevFc -= (V.prevFc - target) * k5_;
            CoefficientsLadder(V, V.prevFc);
            dirty = true;
        }
        const double kTarget = static_cast<double>(V.resValue) * scale;
        if (k != kTarget)
        {
            k -= (k - kTarget) * c05;
            if (std::fabs(k - kTarget) < 1e-9)
                k = kTarget;
            dirty = true;
        }
        if (dirty)
        {
            const double kn = k * V.nw;
            const double inv = 1.0 / (V.p[0] + kn);
            e1 = (V.p[1] + 4.0 * kn) * inv;
            e2 = (V.p[2] + 6.0 * kn) * inv;
            e3 = (V.p[3] + 4.0 * kn) * inv;
            e4 = (V.p[4] + kn) * inv;
            g = V.nw * inv;
            dirty = false;
        }
        double out = (g * fir[n] - (e2 * ly1 + e3 * ly2 + e4 * ly3)) - e1 * ly0;
        // Peak limiter: lowers the feedback while the output grows too large.
        // The peak follows a rise at once and decays otherwise (the max makes
        // that choice: the decayed value stays above |y| only when |y| is lower).
        const float a = static_cast<float>(std::fabs(out));
        peak = std::max(a, peak * keep + a * static_cast<float>(c05));
        if (peak >= 5.0f)
        {
            k = 0.0;
            dirty = true;
            ly0 = ly1 = ly2 = ly3 = 0.0;
            out = 0.0;
        }
        else
        {
            // A peak of exactly 1 (where low-resonance blocks restart the
            // follower) leaves the feedback alone.
            scaleTarget = peak <= 1.0f ? 1.0f : (peak < 1.3f ? 0.99f : (peak < 1.5f ? 0.9f : 1.0f / peak));
        }
        if (scale != scaleTarget)
        {
            scale -= (scale - scaleTarget) * static_cast<float>(c05);
            if (std::fabs(scale - scaleTarget) < 1e-7f)
                scale = scaleTarget;
        }
        ly3 = ly2;
        ly2 = ly1;
        ly1 = ly0;
        ly0 = out;
        y[n] = static_cast<float>(2.0 * out);
    }
    V.ly[0] = Net(ly0);
    V.ly[1] = Net(ly1);
    V.ly[2] = Net(ly2);
    V.ly[3] = Net(ly3);
    V.k = k;
    V.peak = vyr::Flush(peak);
    V.scale = scale;
    V.scaleTarget = scaleTarget;
}

// The ladders whose coefficient set holds over the block: gathered into
// lanes (voice-major), run, scattered back. Lanes past the last voice carry
// a silent filter and are not read.
void CFiltrage::LadderEnVoies()
{
    const long count = ladderCount_;
    if (count == 0)
        return;
    vyr::VoiesLadder& L = ladderVoies_[0];
    const long lanes = (count + vyr::kVoiesGroupe - 1) / vyr::kVoiesGroupe * vyr::kVoiesGroupe;
    for (long s = count; s < lanes; ++s)
    {
        for (long j = 0; j < 5; ++j)
            L.p[j][s] = j == 0 ? 1.0 : 0.0;
        L.nw[s] = L.k[s] = L.res[s] = 0.0;
        L.peak[s] = L.scale[s] = L.scaleTarget[s] = 1.0f;
        for (long n = 0; n < L.kPasse; ++n)
            L.x[n][s] = L.y[n][s] = 0.0;
    }
    for (long s = 0; s < count; ++s)
    {
        const Voix& V = voix_[ladderVoix_[s]];
        for (long j = 0; j < 5; ++j)
            L.p[j][s] = V.p[j];
        L.nw[s] = V.nw;
        L.k[s] = V.k;
        L.res[s] = static_cast<double>(V.resValue);
        L.peak[s] = V.peak;
        L.scale[s] = V.scale;
        L.scaleTarget[s] = V.scaleTarget;
        for (long j = 0; j < 4; ++j)
        {
            L.x[L.kPasse - 1 - j][s] = V.lx[j];
            L.y[L.kPasse - 1 - j][s] = V.ly[j];
        }
    }
    for (long i = 0; i < lanes; i += vyr::kVoiesGroupe)
    {
        const float* src[vyr::kVoiesGroupe];
        for (long j = 0; j < vyr::kVoiesGroupe; ++j)
            src[j] = i + j < count ? voix_[ladderVoix_[i + j]].mix : nullptr;
        vyr::VersVoies(src, L.x + L.kPasse, i, mode_);
    }
    vyr::LadderVoies(L, lanes, k05_, mode_);
    for (long i = 0; i < lanes; i += vyr::kVoiesGroupe)
    {
        float* dst[vyr::kVoiesGroupe];
        for (long j = 0; j < vyr::kVoiesGroupe; ++j)
            dst[j] = i + j < count ? voix_[ladderVoix_[i + j]].out.data : nullptr;
        vyr::DepuisVoies(L.out, i, dst, mode_);
    }
    for (long s = 0; s < count; ++s)
    {
        Voix& V = voix_[ladderVoix_[s]];
        for (long j = 0; j < 4; ++j)
        {
            V.lx[j] = L.x[L.kPasse + kN - 1 - j][s];
            V.ly[j] = Net(L.y[L.kPasse + kN - 1 - j][s]);
        }
        V.k = L.k[s];
        V.peak = vyr::Flush(L.peak[s]);
        V.scale = L.scale[s];
        V.scaleTarget = L.scaleTarget[s];
    }
}
