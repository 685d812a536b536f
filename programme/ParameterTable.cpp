/*
 * Describes every parameter, numbered 0..264, in one constant table, and answers questions about
 * each: its word in a programme record, its default, its conversion to engine units, and how raw
 * values are checked and decoded. Lookups by number index the table directly, which the
 * compile-time index check guarantees. Lookups by word go through a reverse map built at compile
 * time. readParameter, storeParameter and copyProgramme access parameter words and the MIDI
 * channel through relaxed atomic word access. storeParameter sanitises first, then applies snap
 * rules that read other parameters of the same record, then writes.
 */
#include "ParameterTable.h"

#include "ConversionCurves.h"

#include <cmath>
#include <cstring>

namespace vyr {
namespace {
// One row per index 0..264, in index order.
constexpr ParameterInfo kTable[kParameterCount] = {
    {0, "WidthO1", "Width Osc1", 0, ParameterKind::Continuous, 0, ModuleGroup::Osc1, Conversion::Width},
    {1, "FinTunO1", "Fine Tune Osc1", 1, ParameterKind::Continuous, 0, ModuleGroup::Osc1, Conversion::FineTune},
    {2, "CoaTunO1", "Coarse Tune Osc1", 2, ParameterKind::Continuous, 0, ModuleGroup::Osc1, Conversion::CoarseTuneLfo},
    {3, "AmnFM1O1", "Amount FM1 Osc1", 3, ParameterKind::Continuous, 0, ModuleGroup::Osc1Mod, Conversion::Amount},
    {4, "AmnFM2O1", "Amount FM2 Osc1", 4, ParameterKind::Continuous, 0, ModuleGroup::Osc1Mod, Conversion::Amount},
    {5, "AmnFM3O1", "Amount FM3 Osc1", 5, ParameterKind::Continuous, 0, ModuleGroup::Osc1Mod, Conversion::Amount},
    {6, "AmnFM4O1", "Amount FM4 Osc1", 6, ParameterKind::Continuous, 0, ModuleGroup::Osc1Mod, Conversion::Amount},
    {7, "AmnPWMO1", "Amount PWM Osc1", 7, ParameterKind::Continuous, 0, ModuleGroup::Osc1Mod, Conversion::Amount},
    {8, "WidthO2", "Width Osc2", 15, ParameterKind::Continuous, 0, ModuleGroup::Osc2, Conversion::Width},
    {9, "FinTunO2", "Fine Tune Osc2", 16, ParameterKind::Continuous, 0, ModuleGroup::Osc2, Conversion::FineTune},
    {10, "CoaTunO2", "Coarse Tune Osc2", 17, ParameterKind::Continuous, 0, ModuleGroup::Osc2,
     Conversion::CoarseTuneLfo},
    {11, "AmnFM1O2", "Amount FM1 Osc2", 18, ParameterKind::Continuous, 0, ModuleGroup::Osc2Mod, Conversion::Amount},
    {12, "AmnFM2O2", "Amount FM2 Osc2", 19, ParameterKind::Continuous, 0, ModuleGroup::Osc2Mod, Conversion::Amount},
    {13, "AmnFM3O2", "Amount FM3 Osc2", 20, ParameterKind::Continuous, 0, ModuleGroup::Osc2Mod, Conversion::Amount},
    {14, "AmnFM4O2", "Amount FM4 Osc2", 21, ParameterKind::Continuous, 0, ModuleGroup::Osc2Mod, Conversion::Amount},
    {15, "AmnPWMO2", "Amount PWM Osc2", 22, ParameterKind::Continuous, 0, ModuleGroup::Osc2Mod, Conversion::Amount},
    {16, "WidthO3", "Width Osc3", 30, ParameterKind::Continuous, 0, ModuleGroup::Osc3, Conversion::Width},
    {17, "FinTunO3", "Fine Tune Osc3", 31, ParameterKind::Continuous, 0, ModuleGroup::Osc3, Conversion::FineTune},
    {18, "CoaTunO3", "Coarse Tune Osc3", 32, ParameterKind::Continuous, 0, ModuleGroup::Osc3,
     Conversion::CoarseTuneLfo},
    {19, "AmnFM1O3", "Amount FM1 Osc3", 33, ParameterKind::Continuous, 0, ModuleGroup::Osc3Mod, Conversion::Amount},
    {20, "AmnFM2O3", "Amount FM2 Osc3", 34, ParameterKind::Continuous, 0, ModuleGroup::Osc3Mod, Conversion::Amount},
    {21, "AmnFM3O3", "Amount FM3 Osc3", 35, ParameterKind::Continuous, 0, ModuleGroup::Osc3Mod, Conversion::Amount},
    {22, "AmnFM4O3", "Amount FM4 Osc3", 36, ParameterKind::Continuous, 0, ModuleGroup::Osc3Mod, Conversion::Amount},
    {23, "AmnPWMO3", "Amount PWM Osc3", 37, ParameterKind::Continuous, 0, ModuleGroup::Osc3Mod, Conversion::Amount},
    {24, "TuneFil", "Fine Tune Filter", 45, ParameterKind::Continuous, 0, ModuleGroup::Filter, Conversion::FineTune},
    {25, "CoarFil", "Coarse Tune Filter", 46, ParameterKind::Continuous, 0, ModuleGroup::Filter,
     Conversion::CoarseFreqFiltre},
    {26, "ResFil", "Resonance Filter", 47, ParameterKind::Continuous, 0, ModuleGroup::Filter,
     Conversion::ResonnanceFiltre},
    {27, "NotcFil", "Notch Frequency Filter", 48, ParameterKind::Continuous, 0, ModuleGroup::Filter,
     Conversion::NotchFreq},
    {28, "AmIn1Fil", "Amount Audio In1 Filter", 49, ParameterKind::Continuous, 0, ModuleGroup::Filter,
     Conversion::Amount},
    {29, "AmIn2Fil", "Amount Audio In2 Filter", 50, ParameterKind::Continuous, 0, ModuleGroup::Filter,
     Conversion::Amount},
    {30, "AmIn3Fil", "Amount Audio In3 Filter", 51, ParameterKind::Continuous, 0, ModuleGroup::Filter,
     Conversion::Amount},
    {31, "AmIn4Fil", "Amount Audio In4 Filter", 52, ParameterKind::Continuous, 0, ModuleGroup::Filter,
     Conversion::Amount},
    {32, "AmIn5Fil", "Amount Audio In5 Filter", 53, ParameterKind::Continuous, 0, ModuleGroup::Filter,
     Conversion::Amount},
    {33, "AmFm1Fil", "Amount FM1 Filter", 54, ParameterKind::Continuous, 0, ModuleGroup::Filter, Conversion::Amount},
    {34, "AmFm2Fil", "Amount FM2 Filter", 55, ParameterKind::Continuous, 0, ModuleGroup::Filter, Conversion::Amount},
    {35, "AmFm3Fil", "Amount FM3 Filter", 56, ParameterKind::Continuous, 0, ModuleGroup::Filter, Conversion::Amount},
    {36, "AttEnv1", "Attack Envelope1", 66, ParameterKind::Continuous, 0, ModuleGroup::Adsr, Conversion::EnvAttack},
    {37, "DecEnv1", "Decay Envelope1", 67, ParameterKind::Continuous, 0, ModuleGroup::Adsr, Conversion::EnvDecay},
    {38, "SusEnv1", "Sustain Envelope1", 68, ParameterKind::Continuous, 0, ModuleGroup::Adsr, Conversion::None},
    {39, "RelEnv1", "Release Envelope1", 69, ParameterKind::Continuous, 0, ModuleGroup::Adsr, Conversion::EnvRelease},
    {40, "AttEnv2", "Attack Envelope2", 70, ParameterKind::Continuous, 0, ModuleGroup::Ar, Conversion::EnvAttack},
    {41, "RelEnv2", "Release Envelope2", 71, ParameterKind::Continuous, 0, ModuleGroup::Ar, Conversion::EnvRelease},
    {42, "AmIn1Vca", "Amount Audio1 Vca", 76, ParameterKind::Continuous, 0, ModuleGroup::Vca, Conversion::Amount},
    {43, "AmIn2Vca", "Amount Audio2 Vca", 77, ParameterKind::Continuous, 0, ModuleGroup::Vca, Conversion::Amount},
    {44, "AmAmLVca", "Amount Am Lin. Vca", 78, ParameterKind::Continuous, 0, ModuleGroup::Vca, Conversion::Amount},
    {45, "AmAmEVca", "Amount Am Exp. Vca", 79, ParameterKind::Continuous, 0, ModuleGroup::Vca, Conversion::Amount},
    {46, "AmIn1Mix", "Amount Audio1 Mixer", 86, ParameterKind::Continuous, 0, ModuleGroup::Mixer, Conversion::Amount},
    {47, "AmIn2Mix", "Amount Audio2 Mixer", 87, ParameterKind::Continuous, 0, ModuleGroup::Mixer, Conversion::Amount},
    {48, "PanMix", "Panoramic Mixer", 88, ParameterKind::Continuous, 0, ModuleGroup::Mixer, Conversion::Panoramique},
    {49, "AmLefRev", "Amount Left Reverb", 94, ParameterKind::Continuous, 0, ModuleGroup::Reverb, Conversion::Amount},
    {50, "AmRigRev", "Amount Right Reverb", 95, ParameterKind::Continuous, 0, ModuleGroup::Reverb, Conversion::Amount},
    {51, "AmAudE.F", "Amount Audio Env.Follow.", 97, ParameterKind::Continuous, 0, ModuleGroup::Follower,
     Conversion::TempsSuiveur},
    {52, "AmAud1RM", "Amount Audio1 Ring Mod.", 99, ParameterKind::Continuous, 0, ModuleGroup::Ring,
     Conversion::Amount},
    {53, "AmAud2RM", "Amount Audio2 Ring Mod.", 100, ParameterKind::Continuous, 0, ModuleGroup::Ring,
     Conversion::Amount},
    {54, "TimbNois", "Timbral Noise", 105, ParameterKind::Continuous, 0, ModuleGroup::Noise, Conversion::CutOffNoise},
    {55, "LevNois", "Level Noise", 106, ParameterKind::Continuous, 0, ModuleGroup::Noise, Conversion::Amount},
    {56, "LevS&H", "Level Sample&Hold", 107, ParameterKind::Continuous, 0, ModuleGroup::SampleHold, Conversion::Amount},
    {57, "RatS&H", "Rate Sample&Hold", 108, ParameterKind::Continuous, 0, ModuleGroup::SampleHold,
     Conversion::RateSampleHold},
    {58, "Mix12VP", "Mix In 1-2 Volt. Proc.", 115, ParameterKind::Continuous, 0, ModuleGroup::Vp1, Conversion::Amount},
    {59, "Mix34VP", "Mix In 3-4 Volt. Proc.", 116, ParameterKind::Continuous, 0, ModuleGroup::Vp2, Conversion::Amount},
    {60, "Mix56VP", "Mix In 5-6 Volt. Proc.", 117, ParameterKind::Continuous, 0, ModuleGroup::Vp3, Conversion::Amount},
    {61, "Lev7VP", "Mix In 7-8 Volt. Proc.", 118, ParameterKind::Continuous, 0, ModuleGroup::Vp4, Conversion::Amount},
    {62, "Lag12VP", "Lag In 1-2 Volt. Proc.", 119, ParameterKind::Continuous, 0, ModuleGroup::Vp1,
     Conversion::TempsSuiveur},
    {63, "Lag34VP", "Lag In 3-4 Volt. Proc.", 120, ParameterKind::Continuous, 0, ModuleGroup::Vp2,
     Conversion::TempsSuiveur},
    {64, "Lag56VP", "Lag In 5-6 Volt. Proc.", 121, ParameterKind::Continuous, 0, ModuleGroup::Vp3,
     Conversion::TempsSuiveur},
    {65, "Lag7VP", "Lag In 7-8 Volt. Proc.", 122, ParameterKind::Continuous, 0, ModuleGroup::Vp4,
     Conversion::TempsSuiveur},
    {66, "AM12VP", "Amount AM 1-2 Volt. Proc.", 142, ParameterKind::Continuous, 0, ModuleGroup::Vp1,
     Conversion::AmountSym},
    {67, "AM34P", "Amount AM 3-4 Volt. Proc.", 143, ParameterKind::Continuous, 0, ModuleGroup::Vp2,
     Conversion::AmountSym},
    {68, "AM56VP", "Amount AM 5-6 Volt. Proc.", 144, ParameterKind::Continuous, 0, ModuleGroup::Vp3,
     Conversion::AmountSym},
    {69, "AM7VP", "Amount AM 7-8 Volt. Proc.", 145, ParameterKind::Continuous, 0, ModuleGroup::Vp4,
     Conversion::AmountSym},
    {70, "AmInTr1", "Amount In Tracking1", 146, ParameterKind::Continuous, 0, ModuleGroup::Track1,
     Conversion::AmountSym},
    {71, "AmInTr2", "Amount In Tracking2", 147, ParameterKind::Continuous, 0, ModuleGroup::Track2,
     Conversion::AmountSym},
    {72, "AmInTr3", "Amount In Tracking3", 148, ParameterKind::Continuous, 0, ModuleGroup::Track3,
     Conversion::AmountSym},
    {73, "AmInTr4", "Amount In Tracking4", 149, ParameterKind::Continuous, 0, ModuleGroup::Track4,
     Conversion::AmountSym},
    {74, "SmootTr1", "Smooth Tracking1", 150, ParameterKind::Continuous, 0, ModuleGroup::Track1,
     Conversion::TempsSuiveur},
    {75, "SmootTr2", "Smooth Tracking2", 151, ParameterKind::Continuous, 0, ModuleGroup::Track2,
     Conversion::TempsSuiveur},
    {76, "SmootTr3", "Smooth Tracking3", 152, ParameterKind::Continuous, 0, ModuleGroup::Track3,
     Conversion::TempsSuiveur},
    {77, "SmootTr4", "Smooth Tracking4", 153, ParameterKind::Continuous, 0, ModuleGroup::Track4,
     Conversion::TempsSuiveur},
    {78, "FreqTr1", "Frequency Tracking1", 154, ParameterKind::Continuous, 0, ModuleGroup::Track1,
     Conversion::RateSampleHold},
    {79, "FreqTr2", "Frequency Tracking2", 155, ParameterKind::Continuous, 0, ModuleGroup::Track2,
     Conversion::RateSampleHold},
    {80, "FreqTr3", "Frequency Tracking3", 156, ParameterKind::Continuous, 0, ModuleGroup::Track3,
     Conversion::RateSampleHold},
    {81, "FreqTr4", "Frequency Tracking4", 157, ParameterKind::Continuous, 0, ModuleGroup::Track4,
     Conversion::RateSampleHold},
    {82, "SpeedLfo", "Lfo Speed", 166, ParameterKind::Continuous, 0, ModuleGroup::Lfo, Conversion::RateSampleHold},
    {83, "DepthVib", "Vibrato Depth", 167, ParameterKind::Continuous, 0, ModuleGroup::Lfo, Conversion::Amount},
    {84, "DelayVib", "Vibrato Delay", 168, ParameterKind::Continuous, 0, ModuleGroup::Lfo, Conversion::DelaiMs},
    {85, "AmtAMLfo", "Amount AM Lfo", 170, ParameterKind::Continuous, 0, ModuleGroup::Lfo, Conversion::Amount},
    {86, "RateChor", "Chorus Rate", 173, ParameterKind::Continuous, 0, ModuleGroup::Effects, Conversion::CoarseTuneLfo},
    {87, "DeptChor", "Chorus Depth", 174, ParameterKind::Continuous, 0, ModuleGroup::Effects, Conversion::ChorusDepth},
    {88, "DryWChor", "Chorus Dry/Wet", 175, ParameterKind::Continuous, 0, ModuleGroup::Effects, Conversion::DryWet},
    {89, "FeedLDel", "Delay FeedBack Left", 177, ParameterKind::Continuous, 0, ModuleGroup::Effects, Conversion::None},
    {90, "FeedRDel", "Delay FeedBack Right", 178, ParameterKind::Continuous, 0, ModuleGroup::Effects, Conversion::None},
    {91, "DryWeDel", "Delay Dry/Wet", 182, ParameterKind::Continuous, 0, ModuleGroup::Effects, Conversion::DryWet},
    {92, "Step1Seq", "Sequencer Set Step 1", 184, ParameterKind::Continuous, 0, ModuleGroup::Step, Conversion::Bipolar},
    {93, "Step2Seq", "Sequencer Set Step 2", 185, ParameterKind::Continuous, 0, ModuleGroup::Step, Conversion::Bipolar},
    {94, "Step3Seq", "Sequencer Set Step 3", 186, ParameterKind::Continuous, 0, ModuleGroup::Step, Conversion::Bipolar},
    {95, "Step4Seq", "Sequencer Set Step 4", 187, ParameterKind::Continuous, 0, ModuleGroup::Step, Conversion::Bipolar},
    {96, "Step5Seq", "Sequencer Set Step 5", 188, ParameterKind::Continuous, 0, ModuleGroup::Step, Conversion::Bipolar},
    {97, "Step6Seq", "Sequencer Set Step 6", 189, ParameterKind::Continuous, 0, ModuleGroup::Step, Conversion::Bipolar},
    {98, "Step7Seq", "Sequencer Set Step 7", 190, ParameterKind::Continuous, 0, ModuleGroup::Step, Conversion::Bipolar},
    {99, "Step8Seq", "Sequencer Set Step 8", 191, ParameterKind::Continuous, 0, ModuleGroup::Step, Conversion::Bipolar},
    {100, "Step9Seq", "Sequencer Set Step 9", 192, ParameterKind::Continuous, 0, ModuleGroup::Step,
     Conversion::Bipolar},
    {101, "Ste10Seq", "Sequencer Set Step 10", 193, ParameterKind::Continuous, 0, ModuleGroup::Step,
     Conversion::Bipolar},
    {102, "Ste11Seq", "Sequencer Set Step 11", 194, ParameterKind::Continuous, 0, ModuleGroup::Step,
     Conversion::Bipolar},
    {103, "Ste12Seq", "Sequencer Set Step 12", 195, ParameterKind::Continuous, 0, ModuleGroup::Step,
     Conversion::Bipolar},
    {104, "Ste13Seq", "Sequencer Set Step 13", 196, ParameterKind::Continuous, 0, ModuleGroup::Step,
     Conversion::Bipolar},
    {105, "Ste14Seq", "Sequencer Set Step 14", 197, ParameterKind::Continuous, 0, ModuleGroup::Step,
     Conversion::Bipolar},
    {106, "Ste15Seq", "Sequencer Set Step 15", 198, ParameterKind::Continuous, 0, ModuleGroup::Step,
     Conversion::Bipolar},
    {107, "Ste16Seq", "Sequencer Set Step 16", 199, ParameterKind::Continuous, 0, ModuleGroup::Step,
     Conversion::Bipolar},
    {108, "RateSeq", "Sequencer Rate", 219, ParameterKind::Continuous, 0, ModuleGroup::Seq, Conversion::RateSampleHold},
    {109, "AmFMSeq", "Sequencer Amount FM", 220, ParameterKind::Continuous, 0, ModuleGroup::Seq, Conversion::Amount},
    {110, "AmPWSeq", "Sequencer Amount PWM", 221, ParameterKind::Continuous, 0, ModuleGroup::Seq,
     Conversion::AmountSym},
    {111, "WidthSeq", "Sequencer Pulse Width", 222, ParameterKind::Continuous, 0, ModuleGroup::Seq,
     Conversion::WidthSeq},
    {112, "Portamen", "Portamento Time", 242, ParameterKind::Continuous, 0, ModuleGroup::Porta,
     Conversion::TempsSuiveur},
    {113, "AmExtAud", "Amount External Audio", 246, ParameterKind::Continuous, 0, ModuleGroup::ExtIn,
     Conversion::Amount},
    {114, "PitchBnd", "Pitch Bend Wheel", 252, ParameterKind::Continuous, 0, ModuleGroup::Bend, Conversion::Bipolar},
    {115, "WheelMod", "Modulation Wheel", 253, ParameterKind::Continuous, 0, ModuleGroup::Wheel, Conversion::None},
    {116, "GenVol", "General Volume", 256, ParameterKind::Continuous, 0, ModuleGroup::Master, Conversion::DbGain},
    {117, "GenTune", "General Tune", 257, ParameterKind::Continuous, 0, ModuleGroup::Master, Conversion::FineTune},
    {118, nullptr, "Range Osc1", 8, ParameterKind::Switch, 5, ModuleGroup::Osc1, Conversion::None},
    {119, nullptr, "Synchronisation Osc1", 9, ParameterKind::Switch, 2, ModuleGroup::Osc1, Conversion::None},
    {120, nullptr, "Range Osc2", 23, ParameterKind::Switch, 5, ModuleGroup::Osc2, Conversion::None},
    {121, nullptr, "Synchronisation Osc2", 24, ParameterKind::Switch, 2, ModuleGroup::Osc2, Conversion::None},
    {122, nullptr, "Range Osc3", 38, ParameterKind::Switch, 5, ModuleGroup::Osc3, Conversion::None},
    {123, nullptr, "Synchronisation Osc3", 39, ParameterKind::Switch, 2, ModuleGroup::Osc3, Conversion::None},
    {124, nullptr, "Type Filter", 57, ParameterKind::Switch, 5, ModuleGroup::Filter, Conversion::None},
    {125, nullptr, "Start Envelope", 72, ParameterKind::Switch, 2, ModuleGroup::EnvStart, Conversion::None},
    {126, nullptr, "Envelope Trigg Choice", 73, ParameterKind::Switch, 2, ModuleGroup::EnvTrig, Conversion::None},
    {127, nullptr, nullptr, 101, ParameterKind::Switch, 2, ModuleGroup::Ring, Conversion::None},
    {128, nullptr, nullptr, 102, ParameterKind::Switch, 2, ModuleGroup::Ring, Conversion::None},
    {129, nullptr, "Linl 3-4 Volt. Proc.", 123, ParameterKind::Switch, 2, ModuleGroup::Vp2, Conversion::None},
    {130, nullptr, "Linl 5-6 Volt. Proc.", 124, ParameterKind::Switch, 2, ModuleGroup::Vp3, Conversion::None},
    {131, nullptr, "Linl 7-8 Volt. Proc.", 125, ParameterKind::Switch, 2, ModuleGroup::Vp4, Conversion::None},
    {132, nullptr, nullptr, 126, ParameterKind::Switch, 2, ModuleGroup::Vp1, Conversion::None},
    {133, nullptr, nullptr, 127, ParameterKind::Switch, 2, ModuleGroup::Vp2, Conversion::None},
    {134, nullptr, nullptr, 128, ParameterKind::Switch, 2, ModuleGroup::Vp3, Conversion::None},
    {135, nullptr, nullptr, 129, ParameterKind::Switch, 2, ModuleGroup::Vp4, Conversion::None},
    {136, nullptr, "Delay Time Left", 179, ParameterKind::Continuous, 0, ModuleGroup::Effects, Conversion::DelaiMs},
    {137, nullptr, "Delay Time Right", 180, ParameterKind::Continuous, 0, ModuleGroup::Effects, Conversion::DelaiMs},
    {138, nullptr, "Delay Mode", 181, ParameterKind::Switch, 2, ModuleGroup::Effects, Conversion::None},
    {139, nullptr, nullptr, 183, ParameterKind::Switch, 2, ModuleGroup::None, Conversion::None},
    {140, nullptr, nullptr, 176, ParameterKind::Switch, 2, ModuleGroup::Effects, Conversion::None},
    {141, nullptr, "Lfo Mode", 169, ParameterKind::Switch, 2, ModuleGroup::Lfo, Conversion::None},
    {142, nullptr, "Mode Sample&Hold", 109, ParameterKind::Switch, 2, ModuleGroup::SampleHold, Conversion::None},
    {143, nullptr, "Synchro Tracking1", 158, ParameterKind::Switch, 2, ModuleGroup::Track1, Conversion::None},
    {144, nullptr, "Synchro Tracking2", 159, ParameterKind::Switch, 2, ModuleGroup::Track2, Conversion::None},
    {145, nullptr, "Synchro Tracking3", 160, ParameterKind::Switch, 2, ModuleGroup::Track3, Conversion::None},
    {146, nullptr, "Synchro Tracking4", 161, ParameterKind::Switch, 2, ModuleGroup::Track4, Conversion::None},
    {147, nullptr, "Sequencer Bus Switch 1", 202, ParameterKind::Switch, 3, ModuleGroup::Bus, Conversion::None},
    {148, nullptr, "Sequencer Bus Switch 2", 203, ParameterKind::Switch, 3, ModuleGroup::Bus, Conversion::None},
    {149, nullptr, "Sequencer Bus Switch 3", 204, ParameterKind::Switch, 3, ModuleGroup::Bus, Conversion::None},
    {150, nullptr, "Sequencer Bus Switch 4", 205, ParameterKind::Switch, 3, ModuleGroup::Bus, Conversion::None},
    {151, nullptr, "Sequencer Bus Switch 5", 206, ParameterKind::Switch, 3, ModuleGroup::Bus, Conversion::None},
    {152, nullptr, "Sequencer Bus Switch 6", 207, ParameterKind::Switch, 3, ModuleGroup::Bus, Conversion::None},
    {153, nullptr, "Sequencer Bus Switch 7", 208, ParameterKind::Switch, 3, ModuleGroup::Bus, Conversion::None},
    {154, nullptr, "Sequencer Bus Switch 8", 209, ParameterKind::Switch, 3, ModuleGroup::Bus, Conversion::None},
    {155, nullptr, "Sequencer Bus Switch 9", 210, ParameterKind::Switch, 3, ModuleGroup::Bus, Conversion::None},
    {156, nullptr, "Sequencer Bus Switch 10", 211, ParameterKind::Switch, 3, ModuleGroup::Bus, Conversion::None},
    {157, nullptr, "Sequencer Bus Switch 11", 212, ParameterKind::Switch, 3, ModuleGroup::Bus, Conversion::None},
    {158, nullptr, "Sequencer Bus Switch 12", 213, ParameterKind::Switch, 3, ModuleGroup::Bus, Conversion::None},
    {159, nullptr, "Sequencer Bus Switch 13", 214, ParameterKind::Switch, 3, ModuleGroup::Bus, Conversion::None},
    {160, nullptr, "Sequencer Bus Switch 14", 215, ParameterKind::Switch, 3, ModuleGroup::Bus, Conversion::None},
    {161, nullptr, "Sequencer Bus Switch 15", 216, ParameterKind::Switch, 3, ModuleGroup::Bus, Conversion::None},
    {162, nullptr, "Sequencer Bus Switch 16", 217, ParameterKind::Switch, 3, ModuleGroup::Bus, Conversion::None},
    {163, nullptr, "Sequencer Step Size", 200, ParameterKind::Switch, 2, ModuleGroup::Seq, Conversion::None},
    {164, nullptr, "Sequencer Seq/Random", 201, ParameterKind::Switch, 2, ModuleGroup::Seq, Conversion::None},
    {165, nullptr, "Sequencer Midi Sync.", 218, ParameterKind::Switch, 2, ModuleGroup::Seq, Conversion::None},
    {166, nullptr, "Sequencer Next Step", 223, ParameterKind::Switch, 2, ModuleGroup::SeqButtons, Conversion::None},
    {167, nullptr, "Sequencer Reset", 224, ParameterKind::Switch, 2, ModuleGroup::SeqButtons, Conversion::None},
    {168, nullptr, "Sequencer On/Off", 225, ParameterKind::Switch, 2, ModuleGroup::SeqButtons, Conversion::None},
    {169, nullptr, "Bus 3 Mode", 226, ParameterKind::Switch, 3, ModuleGroup::Seq, Conversion::None},
    {170, nullptr, "Sequencer Trig. Mode", 227, ParameterKind::Switch, 2, ModuleGroup::Seq, Conversion::None},
    {171, nullptr, "Voice Detune", 238, ParameterKind::Continuous, 0, ModuleGroup::Detune, Conversion::None},
    {172, nullptr, "Keyboard Hold", 241, ParameterKind::Switch, 2, ModuleGroup::Hold, Conversion::None},
    {173, nullptr, nullptr, 243, ParameterKind::Switch, 2, ModuleGroup::Sw173, Conversion::None},
    {174, nullptr, "Portamento", 244, ParameterKind::Switch, 2, ModuleGroup::Porta, Conversion::None},
    {175, nullptr, "Playing Mode", 245, ParameterKind::Switch, 2, ModuleGroup::Porta, Conversion::None},
    {176, nullptr, "A440 generation", 255, ParameterKind::Switch, 2, ModuleGroup::A440, Conversion::None},
    {177, nullptr, "Osc. Coarse Bender", 254, ParameterKind::Continuous, 0, ModuleGroup::Bender, Conversion::None},
    {178, nullptr, nullptr, 10, ParameterKind::Jack, 0, ModuleGroup::Osc1Mod, Conversion::None},
    {179, nullptr, nullptr, 11, ParameterKind::Jack, 0, ModuleGroup::Osc1Mod, Conversion::None},
    {180, nullptr, nullptr, 12, ParameterKind::Jack, 0, ModuleGroup::Osc1Mod, Conversion::None},
    {181, nullptr, nullptr, 13, ParameterKind::Jack, 0, ModuleGroup::Osc1Mod, Conversion::None},
    {182, nullptr, nullptr, 14, ParameterKind::Jack, 0, ModuleGroup::Osc1Mod, Conversion::None},
    {183, nullptr, nullptr, 25, ParameterKind::Jack, 0, ModuleGroup::Osc2Mod, Conversion::None},
    {184, nullptr, nullptr, 26, ParameterKind::Jack, 0, ModuleGroup::Osc2Mod, Conversion::None},
    {185, nullptr, nullptr, 27, ParameterKind::Jack, 0, ModuleGroup::Osc2Mod, Conversion::None},
    {186, nullptr, nullptr, 28, ParameterKind::Jack, 0, ModuleGroup::Osc2Mod, Conversion::None},
    {187, nullptr, nullptr, 29, ParameterKind::Jack, 0, ModuleGroup::Osc2Mod, Conversion::None},
    {188, nullptr, nullptr, 40, ParameterKind::Jack, 0, ModuleGroup::Osc3Mod, Conversion::None},
    {189, nullptr, nullptr, 41, ParameterKind::Jack, 0, ModuleGroup::Osc3Mod, Conversion::None},
    {190, nullptr, nullptr, 42, ParameterKind::Jack, 0, ModuleGroup::Osc3Mod, Conversion::None},
    {191, nullptr, nullptr, 43, ParameterKind::Jack, 0, ModuleGroup::Osc3Mod, Conversion::None},
    {192, nullptr, nullptr, 44, ParameterKind::Jack, 0, ModuleGroup::Osc3Mod, Conversion::None},
    {193, nullptr, nullptr, 58, ParameterKind::Jack, 0, ModuleGroup::Filter, Conversion::None},
    {194, nullptr, nullptr, 59, ParameterKind::Jack, 0, ModuleGroup::Filter, Conversion::None},
    {195, nullptr, nullptr, 60, ParameterKind::Jack, 0, ModuleGroup::Filter, Conversion::None},
    {196, nullptr, nullptr, 61, ParameterKind::Jack, 0, ModuleGroup::Filter, Conversion::None},
    {197, nullptr, nullptr, 62, ParameterKind::Jack, 0, ModuleGroup::Filter, Conversion::None},
    {198, nullptr, nullptr, 63, ParameterKind::Jack, 0, ModuleGroup::Filter, Conversion::None},
    {199, nullptr, nullptr, 64, ParameterKind::Jack, 0, ModuleGroup::Filter, Conversion::None},
    {200, nullptr, nullptr, 65, ParameterKind::Jack, 0, ModuleGroup::Filter, Conversion::None},
    {201, nullptr, nullptr, 74, ParameterKind::Jack, 0, ModuleGroup::EnvTrig, Conversion::None},
    {202, nullptr, nullptr, 75, ParameterKind::Jack, 0, ModuleGroup::EnvTrig, Conversion::None},
    {203, nullptr, nullptr, 80, ParameterKind::Jack, 0, ModuleGroup::Vca, Conversion::None},
    {204, nullptr, nullptr, 81, ParameterKind::Jack, 0, ModuleGroup::Vca, Conversion::None},
    {205, nullptr, nullptr, 82, ParameterKind::Jack, 0, ModuleGroup::Vca, Conversion::None},
    {206, nullptr, nullptr, 83, ParameterKind::Jack, 0, ModuleGroup::Vca, Conversion::None},
    {207, nullptr, nullptr, 84, ParameterKind::Switch, 2, ModuleGroup::Vca, Conversion::None},
    {208, nullptr, nullptr, 85, ParameterKind::Switch, 2, ModuleGroup::Vca, Conversion::None},
    {209, nullptr, nullptr, 89, ParameterKind::Jack, 0, ModuleGroup::Mixer, Conversion::None},
    {210, nullptr, nullptr, 90, ParameterKind::Jack, 0, ModuleGroup::Mixer, Conversion::None},
    {211, nullptr, nullptr, 91, ParameterKind::Jack, 0, ModuleGroup::Mixer, Conversion::None},
    {212, nullptr, nullptr, 92, ParameterKind::Jack, 0, ModuleGroup::Mixer, Conversion::None},
    {213, nullptr, nullptr, 93, ParameterKind::Jack, 0, ModuleGroup::Mixer, Conversion::None},
    {214, nullptr, nullptr, 96, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {215, nullptr, nullptr, 98, ParameterKind::Jack, 0, ModuleGroup::Follower, Conversion::None},
    {216, nullptr, nullptr, 103, ParameterKind::Jack, 0, ModuleGroup::Ring, Conversion::None},
    {217, nullptr, nullptr, 104, ParameterKind::Jack, 0, ModuleGroup::Ring, Conversion::None},
    {218, nullptr, nullptr, 110, ParameterKind::Jack, 0, ModuleGroup::SampleHold, Conversion::None},
    {219, nullptr, nullptr, 111, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {220, nullptr, nullptr, 112, ParameterKind::Jack, 0, ModuleGroup::SwitchJacks, Conversion::None},
    {221, nullptr, nullptr, 113, ParameterKind::Jack, 0, ModuleGroup::SwitchJacks, Conversion::None},
    {222, nullptr, nullptr, 114, ParameterKind::Jack, 0, ModuleGroup::SwitchJacks, Conversion::None},
    {223, nullptr, nullptr, 130, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {224, nullptr, nullptr, 131, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {225, nullptr, nullptr, 132, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {226, nullptr, nullptr, 133, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {227, nullptr, nullptr, 134, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {228, nullptr, nullptr, 135, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {229, nullptr, nullptr, 136, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {230, nullptr, nullptr, 137, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {231, nullptr, nullptr, 138, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {232, nullptr, nullptr, 139, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {233, nullptr, nullptr, 140, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {234, nullptr, nullptr, 141, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {235, nullptr, nullptr, 162, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {236, nullptr, nullptr, 163, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {237, nullptr, nullptr, 164, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {238, nullptr, nullptr, 165, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {239, nullptr, nullptr, 171, ParameterKind::Jack, 0, ModuleGroup::Lfo, Conversion::None},
    {240, nullptr, nullptr, 172, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {241, nullptr, nullptr, 228, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {242, nullptr, nullptr, 229, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {243, nullptr, nullptr, 230, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {244, nullptr, nullptr, 231, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {245, nullptr, nullptr, 232, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {246, nullptr, nullptr, 233, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {247, nullptr, nullptr, 234, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {248, nullptr, nullptr, 235, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {249, nullptr, nullptr, 236, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {250, nullptr, nullptr, 237, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {251, nullptr, nullptr, 247, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {252, nullptr, nullptr, 248, ParameterKind::Jack, 0, ModuleGroup::Jack, Conversion::None},
    {253, nullptr, "Mode", 239, ParameterKind::Switch, 3, ModuleGroup::VoiceMode, Conversion::None},
    {254, nullptr, nullptr, 240, ParameterKind::Integer, 0, ModuleGroup::Voices, Conversion::None},
    {255, nullptr, "Keyb. Repeat", 258, ParameterKind::Switch, 3, ModuleGroup::Voices, Conversion::None},
    {256, nullptr, nullptr, 249, ParameterKind::Selector, 0, ModuleGroup::Nav, Conversion::None},
    {257, nullptr, nullptr, 250, ParameterKind::Selector, 0, ModuleGroup::Nav, Conversion::None},
    {258, nullptr, nullptr, 251, ParameterKind::Selector, 0, ModuleGroup::Nav, Conversion::None},
    {259, nullptr, nullptr, -1, ParameterKind::Command, 0, ModuleGroup::Curve, Conversion::None},
    {260, nullptr, nullptr, -1, ParameterKind::Command, 0, ModuleGroup::Curve, Conversion::None},
    {261, nullptr, nullptr, -1, ParameterKind::Command, 0, ModuleGroup::Curve, Conversion::None},
    {262, nullptr, nullptr, -1, ParameterKind::Command, 0, ModuleGroup::Curve, Conversion::None},
    {263, nullptr, nullptr, 259, ParameterKind::Switch, 2, ModuleGroup::Effects, Conversion::None},
    {264, nullptr, nullptr, -1, ParameterKind::Integer, 0, ModuleGroup::Midi, Conversion::None},
};

// Defaults of a fresh record as runs of indices (first, last, value). The
// selectors 256..258 keep what they held; 259..262 and 264 are not in the
// parameter words.
struct DefaultRun
{
    // First parameter number of the run, inclusive.
    int first;
    // Last number, inclusive; a run of one parameter has first equal to last.
    int last;
    // Normalised default, or kCableNotConnected for jacks.
    float value;
};

constexpr DefaultRun kDefaults[] = {
    {0, 2, 0.5f},
    {3, 3, 1.0f},
    {4, 7, 0.0f},
    {8, 10, 0.5f},
    {11, 15, 0.0f},
    {16, 18, 0.5f},
    {19, 23, 0.0f},
    {24, 27, 0.5f},
    {28, 28, 0.0f},
    {29, 29, 1.0f},
    {30, 37, 0.0f},
    {38, 38, 1.0f},
    {39, 41, 0.0f},
    {42, 42, 1.0f},
    {43, 44, 0.0f},
    {45, 45, 1.0f},
    {46, 46, 0.0f},
    {47, 47, 1.0f},
    {48, 48, 0.5f},
    {49, 56, 0.0f},
    {57, 57, 0.5f},
    {58, 58, 0.0f},
    {59, 60, 0.5f},
    {61, 65, 0.0f},
    {66, 87, 0.5f},
    {88, 88, 0.0f},
    {89, 90, 0.5f},
    {91, 91, 0.0f},
    {92, 108, 0.5f},
    {109, 109, 0.0f},
    {110, 110, 1.0f},
    {111, 112, 0.5f},
    {113, 113, 0.0f},
    {114, 114, 0.5f},
    {115, 115, 0.0f},
    {116, 118, 0.5f},
    {119, 119, 0.0f},
    {120, 120, 0.5f},
    {121, 121, 0.0f},
    {122, 122, 0.5f},
    {123, 135, 0.0f},
    {136, 137, 0.5f},
    {138, 169, 0.0f},
    {170, 170, 1.0f},
    {171, 177, 0.0f},
    {178, 206, kCableNotConnected},
    {207, 207, 0.0f},
    {208, 208, 1.0f},
    {209, 252, kCableNotConnected},
    {253, 253, 1.0f},
    {254, 254, 0.09375f},
    {255, 255, 0.5f},
    {263, 263, 0.0f},
};

// Reverse of the word column, built once at compile time.
struct WordMap
{
    // Parameter number held by each word, or −1 for a word no row names; 16 bits are enough
    // because numbers stop at 264.
    int16_t index[kProgrammeWordCount];
};

// Evaluated at compile time into kWordMap, so word lookups build nothing at run time.
constexpr WordMap buildWordMap()
{
    WordMap m{};
    // Every word starts unused, so a word missing from the table's word column reads −1.
    for (int w = 0; w < kProgrammeWordCount; ++w)
        m.index[w] = -1;
    for (const ParameterInfo& p : kTable)
    {
        // Rows whose word is −1 (the four curve commands and the MIDI channel) are skipped. If two
        // rows named the same word, the later row would win.
        if (p.word >= 0 && p.word < kProgrammeWordCount)
            m.index[p.word] = p.index;
    }
    return m;
}

// Word order follows the record layout, not parameter numbers: parameter 8 stores in word 15, so
// word 15 maps back to 8, while word 8 belongs to the switch at 118.
constexpr WordMap kWordMap = buildWordMap();

// parameterInfo, isJack and parameterWord use the parameter number as the array position, which is
// correct only while row i carries index i.
constexpr bool tableInIndexOrder()
{
    for (int i = 0; i < kParameterCount; ++i)
    {
        if (kTable[i].index != i)
            return false;
    }
    return true;
}
static_assert(tableInIndexOrder(), "the parameter table is indexed by parameter number");

bool isJack(int index)
{
    // Out-of-range numbers are not jacks, so sanitiseParameter moves on to its other rules for
    // them.
    return index >= 0 && index < kParameterCount && kTable[index].kind == ParameterKind::Jack;
}
}  // namespace

const ParameterInfo* parameterInfo(int index)
{
    // Unknown numbers give nullptr, which callers must check; convertParameter treats it as no
    // conversion.
    if (index < 0 || index >= kParameterCount)
        return nullptr;
    return &kTable[index];
}

// Converts a stored normalised value to engine units by its row's conversion; most cases hand off
// to a curve in ConversionCurves.
float convertParameter(int index, float x)
{
    // Chorus depth is linear: x = 1 gives 0.15, x = 0.5 gives 0.075.
    constexpr float kChorusDepthScale = 0.15f;
    const ParameterInfo* info = parameterInfo(index);
    // An unknown parameter number takes the None path and comes back unchanged.
    switch (info != nullptr ? info->conversion : Conversion::None)
    {
    // Used by switches, jacks, selectors and commands, and by some continuous parameters such as
    // sustain, delay feedback, the modulation wheel, voice detune and the coarse bender, whose raw
    // value goes to the engine as is.
    case Conversion::None:
        return x;
    case Conversion::Width:
        return ParamToWidth(x);
    case Conversion::WidthSeq:
        return ParamToWidthSeq(x);
    case Conversion::FineTune:
        return ParamToFineTune(x);
    case Conversion::CoarseTuneLfo:
        return ParamToCoarseTuneLfo(x);
    case Conversion::CoarseFreqFiltre:
        return ParamToCoarseFreqFiltre(x);
    case Conversion::ResonnanceFiltre:
        return ParamToResonnanceFiltre(x);
    case Conversion::NotchFreq:
        return ParamToNotchFreq(x);
    case Conversion::Amount:
        return ParamToAmount(x);
    case Conversion::AmountSym:
        return ParamToAmountSym(x);
    case Conversion::EnvAttack:
        return ParamToEnvAttack(x);
    // Decay and release read the same curve.
    case Conversion::EnvDecay:
        return ParamToEnvDecay(x);
    case Conversion::EnvRelease:
        return ParamToEnvRelease(x);
    case Conversion::Panoramique:
        return ParamToPanoramique(x);
    case Conversion::TempsSuiveur:
        return ParamToTempsSuiveur(x);
    case Conversion::CutOffNoise:
        return ParamToCutOffNoise(x);
    case Conversion::RateSampleHold:
        return ParamToRateSampleHold(x);
    case Conversion::DelaiMs:
        return ParamToDelaiMs(x);
    case Conversion::DryWet:
        return ParamToDryWet(x);
    case Conversion::DbGain:
        return ParamTodBGain(x);
    case Conversion::ChorusDepth:
        return x * kChorusDepthScale;
    // Maps 0..1 onto −1..1 (0 → −1, 0.5 → 0, 1 → 1) for the sixteen sequencer steps and the pitch
    // bend wheel.
    case Conversion::Bipolar:
        return 2.0f * x - 1.0f;
    }
    // Reached only if the conversion holds a value the switch does not name.
    return x;
}

// Returns the position in ParamProgramme::params. It gives −1 for numbers outside the table and
// for the four curve commands and the MIDI channel, which have no word.
int parameterWord(int index)
{
    if (index < 0 || index >= kParameterCount)
        return -1;
    return kTable[index].word;
}

int parameterOfWord(int word)
{
    // A word beyond the record's 260, or one no parameter names, gives −1.
    if (word < 0 || word >= kProgrammeWordCount)
        return -1;
    return kWordMap.index[word];
}

// Linear scan of the runs. A number in no run, including any outside the table, gets 0.
float parameterDefault(int index)
{
    for (const DefaultRun& run : kDefaults)
    {
        if (index >= run.first && index <= run.last)
            return run.value;
    }
    return 0.0f;
}

namespace {
// Uses the GCC/Clang atomic builtin with relaxed order, so a read racing a write sees either the
// old or the new float, never a mix of their bytes. No order against other words is implied, so a
// reader may see some words old and some new.
float loadWord(const float& word)
{
    float value;
    __atomic_load(&word, &value, __ATOMIC_RELAXED);
    return value;
}

// Relaxed atomic counterpart of loadWord, with the same per-word guarantee.
void storeWord(float& word, float value)
{
    __atomic_store(&word, &value, __ATOMIC_RELAXED);
}
}  // namespace

// Checked first because the MIDI channel's number has no word; it lives in its own field of the
// record.
float readParameter(const ParamProgramme& programme, int index)
{
    if (index == kParamMidiChannel)
        return loadWord(programme.midiChannel);
    const int word = parameterWord(index);
    // Parameters without a word read as 0.
    return word >= 0 ? loadWord(programme.params[word]) : 0.0f;
}

// Copies field by field rather than as one block, so parameter words and the MIDI channel go
// through the atomic word access. Version, tag, curves, path, name and map id are plain copies.
void copyProgramme(ParamProgramme& to, const ParamProgramme& from)
{
    // Copying onto itself would hand memcpy overlapping buffers, which memcpy does not allow, and
    // could change nothing anyway.
    if (&to == &from)
        return;
    to.version = from.version;
    std::memcpy(to.tag, from.tag, sizeof(to.tag));
    for (int word = 0; word < kProgrammeWordCount; ++word)
        storeWord(to.params[word], loadWord(from.params[word]));
    std::memcpy(to.curves, from.curves, sizeof(to.curves));
    std::memcpy(to.path, from.path, sizeof(to.path));
    std::memcpy(to.name, from.name, sizeof(to.name));
    storeWord(to.midiChannel, loadWord(from.midiChannel));
    to.controlMapId = from.controlMapId;
}

// Brings any float a host or a file supplies into what its parameter accepts. The jack,
// voice-count and MIDI-channel rules run before the general finite check, so those parameters
// never get that check's default.
float sanitiseParameter(int index, float value)
{
    if (isJack(index))
    {
        // Not-a-number fails both comparisons and becomes not connected, like any value outside
        // the dummy-plug to last-output span.
        const bool inRange = value >= kCableDummyPlug && value <= kLastEngineOutput;
        return inRange ? value : kCableNotConnected;
    }
    if (index == kParamVoiceCount)
    {
        // An infinite or not-a-number count reverts to the table default, not to a clamp bound.
        if (!std::isfinite(value))
            return parameterDefault(index);
        return std::fmin(std::fmax(value, 0.0f), kMaxVoiceCountValue);
    }
    if (index == kParamMidiChannel)
    {
        // Negative values, values at or beyond one past kMaxMidiChannel, and not-a-number (which
        // fails the test as written) all mean channel 0.
        if (!(value >= 0.0f && value < kMaxMidiChannel + 1.0f))
            return 0.0f;
        // Fractions are dropped, so 3.7 stores as 3.
        return std::trunc(value);
    }
    // For the remaining parameters, non-finite values take the default before any clamping.
    if (!std::isfinite(value))
        return parameterDefault(index);
    // Normalised kinds hold 0..1: a value beyond it (a host or a file may
    // send any float) would drive the engine far outside its working range.
    const ParameterInfo* info = parameterInfo(index);
    // Only the Continuous and Switch kinds are clamped.
    if (info != nullptr && (info->kind == ParameterKind::Continuous || info->kind == ParameterKind::Switch))
        return std::fmin(std::fmax(value, 0.0f), 1.0f);
    // Integer, Selector and Command kinds, and unknown numbers, keep finite values unclamped.
    return value;
}

// Sanitises, applies a snap rule where one exists, writes the word and returns what was stored,
// which can differ from value.
float storeParameter(ParamProgramme& programme, int index, float value)
{
    float v = sanitiseParameter(index, value);
    // Both snap rules read another parameter of the same record. The filter's FM1 amount snaps
    // only while its jack reads exactly −1. The sequencer's FM amount is quantised while the MIDI
    // sync switch reads 0.5 or more. Running them after sanitising means they see the cleaned
    // value.
    if (index == kParamFilterFm1Amount)
        v = SnapTunedAmount(v, readParameter(programme, kParamFilterFm1Jack));
    else if (index == kParamSeqFmAmount)
        v = SnapRatioAmount(v, readParameter(programme, kParamSeqMidiSync) >= 0.5f);

    if (index == kParamMidiChannel)
    {
        // The MIDI channel has its own field outside params; the sanitised value is returned.
        storeWord(programme.midiChannel, v);
        return v;
    }
    const int word = parameterWord(index);
    // Numbers with no word store nothing and return the caller's value unsanitised.
    if (word < 0)
        return value;
    // One store of the final value, so a concurrent reader never sees the unsnapped value.
    storeWord(programme.params[word], v);
    return v;
}

int selectionPosition(int count, float x)
{
    // A count of zero or less returns position 0.
    if (count <= 0)
        return 0;
    // Adding 0.5 before truncating rounds non-negative values to the nearest position.
    const float scaled = static_cast<float>(count) * x + 0.5f;
    // Clamping to −1..1e6 before the cast keeps the float-to-int conversion inside int's range;
    // infinities and not-a-number go straight to 0.
    int index = std::isfinite(scaled) ? static_cast<int>(std::fmin(std::fmax(scaled, -1.0f), 1e6f)) : 0;
    if (index > count - 1)
        index = count - 1;
    // The cast truncates toward zero, so values between −1 and 0 already give 0; only −1 itself
    // needs this last check.
    return index < 0 ? 0 : index;
}

// With 5 bands, 0.39 gives band 1 and 0.4f gives band 2. With one band or fewer the loop never
// runs, giving 0; negatives and not-a-number also give 0, and values above 1 give the last band.
int switchBand(float value, int bands)
{
    // Band k covers k/n up to, not including, (k+1)/n; compared in double so
    // that a float such as 0.2f (slightly above 0.2) lands in band 1.
    int band = 0;
    const double v = value;
    for (int k = 1; k < bands; ++k)
    {
        // No early exit: the thresholds rise with k, so the last one met is the band.
        if (v >= static_cast<double>(k) / bands)
            band = k;
    }
    return band;
}

int readSwitch(int index, float value)
{
    // The envelope start switch needs strictly more than 0.5 for position 1, so 0.5 reads 0,
    // whereas a two-band switch through switchBand reads 0.5 as 1.
    if (index == kParamEnvStart)
        return value > 0.5f ? 1 : 0;
    const ParameterInfo* info = parameterInfo(index);
    // Unknown numbers and every non-switch kind read position 0.
    if (info == nullptr || info->kind != ParameterKind::Switch)
        return 0;
    // bands comes from the row, for example 5 for the oscillator ranges and filter type and 3 for
    // the sequencer bus switches.
    return switchBand(value, info->bands);
}
}  // namespace vyr
