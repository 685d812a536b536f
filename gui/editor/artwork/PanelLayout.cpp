/*
 * Holds the editor's layout tables and derives the boxes and captions painted from them.
 * panelLayout lists every widget with its panel, kind, style index and position, and modules gives
 * each module its panel, label text and hue. captions gathers hand-placed labels, the labels
 * inputColumns finds by pairing sliders with the jacks below them, and one number per sequencer
 * step. widgetBox turns an entry into a rectangle by looking its style up in a size table for its
 * kind; captions and inputColumns both rely on it, so a size table, a layout position and a
 * hand-written caption box must change together. Each table is built on its first call and kept
 * until the module's end.
 */
#include "PanelLayout.h"

#include "patterns/ModuleStatics.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace editor::artwork {

// A panel's top is the toolbar height plus that panel's own offset, so changing kToolbarHeight
// moves all three panels alike.
int panelTop(Panel panel)
{
    switch (panel)
    {
    case Panel::Synth:
        return kToolbarHeight + kSynthTop;
    case Panel::Sequencer:
        return kToolbarHeight + kSequencerTop;
    case Panel::Keyboard:
        return kToolbarHeight + kKeyboardTop;
    }
    // Reached only for a value outside the three enumerators, because the switch has no default.
    return 0;
}

// Table order matters. captions numbers the Sequencer's style-18 sliders in the order they appear
// here, so the sixteen SWITCH_PAS entries must stay in step order, and there must be no more than
// sixteen of them. Each entry's style indexes widgetBox's size table for its kind, and its x and y
// are that box's top-left corner. Names need not be unique: two Mixer entries are called Out Left
// and two Out Right, at different positions, and four entries are called curve button. So a name
// alone does not pick out one entry.
const std::vector<LayoutEntry>& panelLayout()
{
    // Kept until the module's end (ModuleStatics.h): an editor may still
    // draw on another thread while the process's static objects go.
    static const auto& layout = vyr::ModuleStatics::adopt(new std::vector<LayoutEntry>{
        {Panel::Synth, Kind::Lamp, 1, "", "LED 0", 40, 27, 0, -1, 0, Group::Lamps, Module::External, ""},
        {Panel::Synth, Kind::Knob, 0, "", "AMOUNT_EXTERNAL_AUDIO", 63, 19, 113, -1, 0, Group::None, Module::External,
         "Amount"},
        {Panel::Synth, Kind::Output, 0, "External", "Out", 111, 82, 24, -1, 1, Group::None, Module::External, "Out"},
        {Panel::Synth, Kind::Slider, 3, "", "AMOUNT_AUDIO_ENV_FOLLOW", 39, 165, 51, -1, 0, Group::None,
         Module::EnvFollow, "Amount"},
        {Panel::Synth, Kind::Input, 1, "Env Follow", "In", 35, 252, 215, -1, 0, Group::None, Module::EnvFollow, "In"},
        {Panel::Synth, Kind::Output, 0, "Env Follow", "Out", 54, 195, 25, -1, 1, Group::None, Module::EnvFollow, "Out"},
        {Panel::Synth, Kind::Slider, 3, "", "AMOUNT_AUDIO1_RINGMOD", 76, 165, 52, -1, 0, Group::None, Module::RingMod,
         "In 1"},
        {Panel::Synth, Kind::Slider, 3, "", "AMOUNT_AUDIO2_RINGMOD", 114, 165, 53, -1, 0, Group::None, Module::RingMod,
         "In 2"},
        {Panel::Synth, Kind::Input, 1, "Ring Mod", "Audio1", 73, 252, 216, -1, 0, Group::None, Module::RingMod, "In 1"},
        {Panel::Synth, Kind::Input, 1, "Ring Mod", "Audio2", 110, 252, 217, -1, 0, Group::None, Module::RingMod,
         "In 2"},
        {Panel::Synth, Kind::Output, 0, "Ring Mod", "Out", 111, 116, 26, -1, 1, Group::None, Module::RingMod, "Out"},
        {Panel::Synth, Kind::Slider, 19, "", "RANGE_OSC1", 137, 74, 118, -1, 0, Group::None, Module::Osc1, "Range"},
        {Panel::Synth, Kind::Slider, 15, "", "SYNCHRO_OSC1", 179, 66, 119, -1, 0, Group::None, Module::Osc1, "Sync"},
        {Panel::Synth, Kind::Slider, 1, "", "COARSE_TUNE_OSC1", 144, 16, 2, -1, 0, Group::None, Module::Osc1, "Coarse"},
        {Panel::Synth, Kind::Slider, 1, "", "FINE_TUNE_OSC1", 144, 38, 1, -1, 0, Group::None, Module::Osc1, "Fine"},
        {Panel::Synth, Kind::Slider, 3, "", "AMOUNT_FM1_OSC1", 141, 165, 3, -1, 0, Group::None, Module::Osc1, ""},
        {Panel::Synth, Kind::Slider, 3, "", "AMOUNT_FM2_OSC1", 162, 165, 4, -1, 0, Group::None, Module::Osc1, ""},
        {Panel::Synth, Kind::Slider, 3, "", "AMOUNT_FM3_OSC1", 183, 165, 5, -1, 0, Group::None, Module::Osc1, ""},
        {Panel::Synth, Kind::Slider, 3, "", "AMOUNT_FM4_OSC1", 204, 165, 6, -1, 0, Group::None, Module::Osc1, ""},
        {Panel::Synth, Kind::Input, 1, "OSC1", "FM1", 138, 252, 178, -1, 0, Group::None, Module::Osc1, ""},
        {Panel::Synth, Kind::Input, 1, "OSC1", "FM2", 159, 252, 179, -1, 0, Group::None, Module::Osc1, ""},
        {Panel::Synth, Kind::Input, 1, "OSC1", "FM3", 180, 252, 180, -1, 0, Group::None, Module::Osc1, ""},
        {Panel::Synth, Kind::Input, 1, "OSC1", "FM4", 201, 252, 181, -1, 0, Group::None, Module::Osc1, ""},
        {Panel::Synth, Kind::Output, 0, "OSC1", "Saw", 201, 100, 1, -1, 1, Group::None, Module::Osc1, "Saw"},
        {Panel::Synth, Kind::Output, 0, "OSC1", "Square", 201, 134, 3, -1, 1, Group::None, Module::Osc1, "Sqr"},
        {Panel::Synth, Kind::Slider, 19, "", "RANGE_OSC2", 227, 74, 120, -1, 0, Group::None, Module::Osc2, "Range"},
        {Panel::Synth, Kind::Slider, 1, "", "COARSE_TUNE_OSC2", 242, 16, 10, -1, 0, Group::None, Module::Osc2,
         "Coarse"},
        {Panel::Synth, Kind::Slider, 1, "", "FINE_TUNE_OSC2", 242, 38, 9, -1, 0, Group::None, Module::Osc2, "Fine"},
        {Panel::Synth, Kind::Slider, 1, "", "WIDTH_OSC2", 242, 60, 8, -1, 0, Group::None, Module::Osc2, "Width"},
        {Panel::Synth, Kind::Slider, 3, "", "AMOUNT_FM1_OSC2", 231, 165, 11, -1, 0, Group::None, Module::Osc2, ""},
        {Panel::Synth, Kind::Slider, 3, "", "AMOUNT_FM2_OSC2", 252, 165, 12, -1, 0, Group::None, Module::Osc2, ""},
        {Panel::Synth, Kind::Slider, 3, "", "AMOUNT_FM3_OSC2", 273, 165, 13, -1, 0, Group::None, Module::Osc2, ""},
        {Panel::Synth, Kind::Slider, 3, "", "AMOUNT_FM4_OSC2", 294, 165, 14, -1, 0, Group::None, Module::Osc2, ""},
        {Panel::Synth, Kind::Slider, 3, "", "AMOUNT_PWM_OSC2", 316, 165, 15, -1, 0, Group::None, Module::Osc2, ""},
        {Panel::Synth, Kind::Input, 1, "OSC2", "FM1", 228, 252, 183, -1, 0, Group::None, Module::Osc2, ""},
        {Panel::Synth, Kind::Input, 1, "OSC2", "FM2", 249, 252, 184, -1, 0, Group::None, Module::Osc2, ""},
        {Panel::Synth, Kind::Input, 1, "OSC2", "FM3", 270, 252, 185, -1, 0, Group::None, Module::Osc2, ""},
        {Panel::Synth, Kind::Input, 1, "OSC2", "FM4", 291, 252, 186, -1, 0, Group::None, Module::Osc2, ""},
        {Panel::Synth, Kind::Input, 1, "OSC2", "PWM", 312, 252, 187, -1, 0, Group::None, Module::Osc2, ""},
        {Panel::Synth, Kind::Output, 0, "OSC2", "Tri", 291, 100, 7, -1, 1, Group::None, Module::Osc2, "Tri"},
        {Panel::Synth, Kind::Output, 0, "OSC2", "Saw", 312, 100, 6, -1, 1, Group::None, Module::Osc2, "Saw"},
        {Panel::Synth, Kind::Output, 0, "OSC2", "Sine", 291, 134, 5, -1, 1, Group::None, Module::Osc2, "Sine"},
        {Panel::Synth, Kind::Output, 0, "OSC2", "Square", 312, 134, 8, -1, 1, Group::None, Module::Osc2, "Sqr"},
        {Panel::Synth, Kind::Slider, 19, "", "RANGE_OSC3", 338, 74, 122, -1, 0, Group::None, Module::Osc3, "Range"},
        {Panel::Synth, Kind::Slider, 1, "", "COARSE_TUNE_OSC3", 354, 16, 18, -1, 0, Group::None, Module::Osc3,
         "Coarse"},
        {Panel::Synth, Kind::Slider, 1, "", "FINE_TUNE_OSC3", 354, 38, 17, -1, 0, Group::None, Module::Osc3, "Fine"},
        {Panel::Synth, Kind::Slider, 1, "", "WIDTH_OSC3", 354, 60, 16, -1, 0, Group::None, Module::Osc3, "Width"},
        {Panel::Synth, Kind::Slider, 4, "", "AMOUNT_FM1_OSC3", 345, 165, 19, -1, 0, Group::None, Module::Osc3, ""},
        {Panel::Synth, Kind::Slider, 4, "", "AMOUNT_FM2_OSC3", 366, 165, 20, -1, 0, Group::None, Module::Osc3, ""},
        {Panel::Synth, Kind::Slider, 4, "", "AMOUNT_FM3_OSC3", 387, 165, 21, -1, 0, Group::None, Module::Osc3, ""},
        {Panel::Synth, Kind::Slider, 4, "", "AMOUNT_FM4_OSC3", 408, 165, 22, -1, 0, Group::None, Module::Osc3, ""},
        {Panel::Synth, Kind::Slider, 4, "", "AMOUNT_PWM_OSC3", 429, 165, 23, -1, 0, Group::None, Module::Osc3, ""},
        {Panel::Synth, Kind::Input, 1, "OSC3", "FM1", 339, 252, 188, -1, 0, Group::None, Module::Osc3, ""},
        {Panel::Synth, Kind::Input, 1, "OSC3", "FM2", 360, 252, 189, -1, 0, Group::None, Module::Osc3, ""},
        {Panel::Synth, Kind::Input, 1, "OSC3", "FM3", 381, 252, 190, -1, 0, Group::None, Module::Osc3, ""},
        {Panel::Synth, Kind::Input, 1, "OSC3", "FM4", 402, 252, 191, -1, 0, Group::None, Module::Osc3, ""},
        {Panel::Synth, Kind::Input, 1, "OSC3", "PWM", 423, 252, 192, -1, 0, Group::None, Module::Osc3, ""},
        {Panel::Synth, Kind::Output, 0, "OSC3", "Tri", 402, 100, 12, -1, 1, Group::None, Module::Osc3, "Tri"},
        {Panel::Synth, Kind::Output, 0, "OSC3", "Saw", 423, 100, 11, -1, 1, Group::None, Module::Osc3, "Saw"},
        {Panel::Synth, Kind::Output, 0, "OSC3", "Sine", 402, 134, 10, -1, 1, Group::None, Module::Osc3, "Sine"},
        {Panel::Synth, Kind::Output, 0, "OSC3", "Square", 423, 134, 13, -1, 1, Group::None, Module::Osc3, "Sqr"},
        {Panel::Synth, Kind::Slider, 19, "", "TYPE_FILTER", 570, 25, 124, -1, 0, Group::None, Module::Filter, "Type"},
        {Panel::Synth, Kind::Slider, 1, "", "COARSE_TUNE_FILTER", 463, 16, 25, -1, 0, Group::None, Module::Filter,
         "Coarse"},
        {Panel::Synth, Kind::Slider, 1, "", "FINE_TUNE_FILTER", 463, 38, 24, -1, 0, Group::None, Module::Filter,
         "Fine"},
        {Panel::Synth, Kind::Slider, 1, "", "RESONANCE_FILTER", 463, 60, 26, -1, 0, Group::None, Module::Filter,
         "Resonance"},
        {Panel::Synth, Kind::Slider, 1, "", "NOTCH_FREQ_FILTER", 463, 82, 27, -1, 0, Group::None, Module::Filter,
         "Notch"},
        {Panel::Synth, Kind::Slider, 4, "", "AMOUNT_AUDIO1_FILTER", 456, 165, 28, -1, 0, Group::None, Module::Filter,
         ""},
        {Panel::Synth, Kind::Slider, 4, "", "AMOUNT_AUDIO2_FILTER", 477, 165, 29, -1, 0, Group::None, Module::Filter,
         ""},
        {Panel::Synth, Kind::Slider, 4, "", "AMOUNT_AUDIO3_FILTER", 498, 165, 30, -1, 0, Group::None, Module::Filter,
         ""},
        {Panel::Synth, Kind::Slider, 4, "", "AMOUNT_AUDIO4_FILTER", 519, 165, 31, -1, 0, Group::None, Module::Filter,
         ""},
        {Panel::Synth, Kind::Slider, 4, "", "AMOUNT_AUDIO5_FILTER", 540, 165, 32, -1, 0, Group::None, Module::Filter,
         ""},
        {Panel::Synth, Kind::Slider, 4, "", "AMOUNT_FM1_FILTER", 561, 165, 33, -1, 0, Group::None, Module::Filter, ""},
        {Panel::Synth, Kind::Slider, 4, "", "AMOUNT_FM2_FILTER", 582, 165, 34, -1, 0, Group::None, Module::Filter, ""},
        {Panel::Synth, Kind::Slider, 4, "", "AMOUNT_FM3_FILTER", 603, 165, 35, -1, 0, Group::None, Module::Filter, ""},
        {Panel::Synth, Kind::Input, 1, "VCF", "Audio1", 450, 252, 193, -1, 0, Group::None, Module::Filter, ""},
        {Panel::Synth, Kind::Input, 1, "VCF", "Audio2", 471, 252, 194, -1, 0, Group::None, Module::Filter, ""},
        {Panel::Synth, Kind::Input, 1, "VCF", "Audio3", 492, 252, 195, -1, 0, Group::None, Module::Filter, ""},
        {Panel::Synth, Kind::Input, 1, "VCF", "Audio4", 513, 252, 196, -1, 0, Group::None, Module::Filter, ""},
        {Panel::Synth, Kind::Input, 1, "VCF", "Audio5", 534, 252, 197, -1, 0, Group::None, Module::Filter, ""},
        {Panel::Synth, Kind::Input, 1, "VCF", "FM1", 555, 252, 198, -1, 0, Group::None, Module::Filter, ""},
        {Panel::Synth, Kind::Input, 1, "VCF", "FM2", 576, 252, 199, -1, 0, Group::None, Module::Filter, ""},
        {Panel::Synth, Kind::Input, 1, "VCF", "FM3", 597, 252, 200, -1, 0, Group::None, Module::Filter, ""},
        {Panel::Synth, Kind::Output, 0, "VCF", "Out", 597, 127, 15, -1, 1, Group::None, Module::Filter, "Out"},
        {Panel::Synth, Kind::Slider, 5, "", "ATTACK_ENVELOPPE1", 627, 20, 36, -1, 0, Group::None, Module::Adsr, "A"},
        {Panel::Synth, Kind::Slider, 5, "", "DECAY_ENVELOPPE1", 648, 20, 37, -1, 0, Group::None, Module::Adsr, "D"},
        {Panel::Synth, Kind::Slider, 5, "", "SUSTAIN_ENVELOPPE1", 669, 20, 38, -1, 0, Group::None, Module::Adsr, "S"},
        {Panel::Synth, Kind::Slider, 5, "", "RELEASE_ENVELOPPE1", 690, 20, 39, -1, 0, Group::None, Module::Adsr, "R"},
        {Panel::Synth, Kind::Input, 1, "ADSR", "Trig ADSR", 630, 127, 201, -1, 0, Group::None, Module::Adsr, "Trig"},
        {Panel::Synth, Kind::Output, 0, "ADSR", "Out", 686, 103, 16, -1, 2, Group::None, Module::Adsr, "Out"},
        {Panel::Synth, Kind::Kick, 9, "", "START_ENVELOPPES", 647, 170, 125, -1, 0, Group::None, Module::Ar, "Go"},
        {Panel::Synth, Kind::Slider, 5, "", "ATTACK_ENVELOPPE2", 627, 165, 40, -1, 0, Group::None, Module::Ar, "A"},
        {Panel::Synth, Kind::Slider, 5, "", "RELEASE_ENVELOPPE2", 690, 165, 41, -1, 0, Group::None, Module::Ar, "R"},
        {Panel::Synth, Kind::Slider, 16, "", "CHOIX_TRIGG_ENVELOPPES", 645, 216, 126, -1, 0, Group::None, Module::Ar,
         "Trig"},
        {Panel::Synth, Kind::Input, 1, "AR", "Trig all", 644, 252, 202, -1, 0, Group::None, Module::Ar, "Trig\nAll"},
        {Panel::Synth, Kind::Output, 0, "AR", "Out", 665, 167, 17, -1, 2, Group::None, Module::Ar, "Out"},
        {Panel::Synth, Kind::Output, 0, "Keyboard", "Keyboard Trig", 686, 252, 56, -1, 2, Group::None, Module::Ar,
         "Key\nTrig"},
        {Panel::Synth, Kind::Output, 0, "Keyboard", "Keyboard Gate", 665, 252, 57, -1, 2, Group::None, Module::Ar,
         "Key\nGate"},
        {Panel::Synth, Kind::Slider, 1, "", "VOLUME_GENERAL", 718, 16, 116, -1, 0, Group::None, Module::Vca, "Volume"},
        {Panel::Synth, Kind::Slider, 5, "", "AMOUNT_AUDIO1_VCA", 717, 165, 42, -1, 0, Group::None, Module::Vca, "In 1"},
        {Panel::Synth, Kind::Slider, 5, "", "AMOUNT_AUDIO2_VCA", 738, 165, 43, -1, 0, Group::None, Module::Vca, "In 2"},
        {Panel::Synth, Kind::Slider, 5, "", "AMOUNT_AM_LIN_VCA", 759, 165, 44, -1, 0, Group::None, Module::Vca,
         "AM\nLin"},
        {Panel::Synth, Kind::Slider, 5, "", "AMOUNT_AM_EXP_VCA", 780, 165, 45, -1, 0, Group::None, Module::Vca,
         "AM\nExp"},
        {Panel::Synth, Kind::Switch, 8, "", "MODE_AM1_VCA", 755, 246, 207, -1, 0, Group::None, Module::Vca, ""},
        {Panel::Synth, Kind::Switch, 8, "", "MODE_AM2_VCA", 776, 246, 208, -1, 0, Group::None, Module::Vca, ""},
        {Panel::Synth, Kind::Input, 1, "VCA", "Audio1", 713, 252, 203, -1, 0, Group::None, Module::Vca, "In 1"},
        {Panel::Synth, Kind::Input, 1, "VCA", "Audio2", 734, 252, 204, -1, 0, Group::None, Module::Vca, "In 2"},
        {Panel::Synth, Kind::Input, 1, "VCA", "IN_AM_LIN_VCA", 755, 252, 205, -1, 0, Group::None, Module::Vca,
         "AM\nLin"},
        {Panel::Synth, Kind::Input, 1, "VCA", "IN_AM_EXP_VCA", 776, 252, 206, -1, 0, Group::None, Module::Vca,
         "AM\nExp"},
        {Panel::Synth, Kind::Output, 0, "VCA", "Out", 776, 103, 18, -1, 1, Group::None, Module::Vca, "Out"},
        {Panel::Synth, Kind::Slider, 5, "", "AMOUNT_AUDIO1_MIXER", 807, 165, 46, -1, 0, Group::None, Module::Mixer,
         "In 1"},
        {Panel::Synth, Kind::Slider, 5, "", "AMOUNT_AUDIO2_MIXER", 828, 165, 47, -1, 0, Group::None, Module::Mixer,
         "In 2"},
        {Panel::Synth, Kind::Slider, 1, "", "AMOUNT_PAN_MIXER", 807, 38, 48, -1, 0, Group::None, Module::Mixer, "Pan"},
        {Panel::Synth, Kind::Input, 1, "Mixer", "Audio1", 803, 252, 209, -1, 0, Group::None, Module::Mixer, "In 1"},
        {Panel::Synth, Kind::Input, 1, "Mixer", "Audio2", 824, 252, 210, -1, 0, Group::None, Module::Mixer, "In 2"},
        {Panel::Synth, Kind::Input, 1, "Mixer", "Left", 803, 66, 211, -1, 0, Group::None, Module::Mixer, "In L"},
        {Panel::Synth, Kind::Input, 1, "Mixer", "Right", 865, 66, 212, -1, 0, Group::None, Module::Mixer, "In R"},
        {Panel::Synth, Kind::Input, 1, "Mixer", "Pan", 824, 66, 213, -1, 0, Group::None, Module::Mixer, "Pan"},
        {Panel::Synth, Kind::Output, 0, "Mixer", "Out Left", 803, 127, 19, -1, 1, Group::None, Module::Mixer, "Out\nL"},
        {Panel::Synth, Kind::Output, 0, "Mixer", "Out Right", 823, 127, 20, -1, 1, Group::None, Module::Mixer,
         "Out\nR"},
        {Panel::Synth, Kind::Output, 0, "Mixer", "Out Left", 814, 17, 22, -1, 1, Group::None, Module::Mixer, "Out\nL"},
        {Panel::Synth, Kind::Output, 0, "Mixer", "Out Right", 855, 17, 21, -1, 1, Group::None, Module::Mixer, "Out\nR"},
        {Panel::Synth, Kind::Slider, 5, "", "AMOUNT_LEFT_REVERB", 849, 92, 49, -1, 0, Group::None, Module::Reverb, "L"},
        {Panel::Synth, Kind::Slider, 5, "", "AMOUNT_RIGHT_REVERB", 870, 92, 50, -1, 0, Group::None, Module::Reverb,
         "R"},
        {Panel::Synth, Kind::Input, 1, "Reverb", "In", 845, 252, 214, -1, 0, Group::None, Module::Reverb, "In"},
        {Panel::Synth, Kind::Output, 0, "Reverb", "Out", 865, 228, 23, -1, 1, Group::None, Module::Reverb, "Out"},
        {Panel::Synth, Kind::Slider, 0, "", "RATE_CHORUS", 56, 350, 86, -1, 0, Group::EffectsDoor, Module::Chorus,
         "Rate"},
        {Panel::Synth, Kind::Slider, 0, "", "DEPTH_CHORUS", 74, 350, 87, -1, 0, Group::EffectsDoor, Module::Chorus,
         "Depth"},
        {Panel::Synth, Kind::Slider, 0, "", "DRY_WET_CHORUS", 90, 350, 88, -1, 0, Group::EffectsDoor, Module::Chorus,
         "Mix"},
        {Panel::Synth, Kind::Slider, 0, "", "TIME_LEFT_DELAY", 124, 350, 136, -1, 0, Group::EffectsDoor, Module::Delay,
         "L"},
        {Panel::Synth, Kind::Slider, 0, "", "TIME_RIGHT_DELAY", 141, 350, 137, -1, 0, Group::EffectsDoor, Module::Delay,
         "R"},
        {Panel::Synth, Kind::Slider, 0, "", "FEEDBACK_LEFT_DELAY", 158, 350, 89, -1, 0, Group::EffectsDoor,
         Module::Delay, "L"},
        {Panel::Synth, Kind::Slider, 0, "", "FEEDBACK_RIGHT_DELAY", 175, 350, 90, -1, 0, Group::EffectsDoor,
         Module::Delay, "R"},
        {Panel::Synth, Kind::Slider, 0, "", "DRY_WET_DELAY", 192, 350, 91, -1, 0, Group::EffectsDoor, Module::Delay,
         "Mix"},
        {Panel::Synth, Kind::Slider, 15, "", "SYNCHRO_DELAY", 109, 325, 138, -1, 0, Group::EffectsDoor, Module::Delay,
         "Mode"},
        {Panel::Synth, Kind::Slider, 3, "", "CUTOFFF_NOISE", 233, 348, 54, -1, 0, Group::None, Module::Noise, "Timbre"},
        {Panel::Synth, Kind::Slider, 3, "", "LEVEL_NOISE", 254, 348, 55, -1, 0, Group::None, Module::Noise, "Level"},
        {Panel::Synth, Kind::Output, 0, "Noise", "Out", 270, 374, 27, -1, 1, Group::None, Module::Noise, "Out"},
        {Panel::Synth, Kind::Slider, 2, "", "MIXE_1_2_VOLTAGE_PROCESSOR", 350, 332, 58, -1, 0, Group::None,
         Module::Processor, ""},
        {Panel::Synth, Kind::Slider, 2, "", "MIXE_3_4_VOLTAGE_PROCESSOR", 350, 364, 59, -1, 0, Group::None,
         Module::Processor, ""},
        {Panel::Synth, Kind::Slider, 2, "", "MIXE_5_6_VOLTAGE_PROCESSOR", 350, 396, 60, -1, 0, Group::None,
         Module::Processor, ""},
        {Panel::Synth, Kind::Slider, 2, "", "LEVEL_7_VOLTAGE_PROCESSOR", 350, 428, 61, -1, 0, Group::None,
         Module::Processor, ""},
        {Panel::Synth, Kind::Knob, 2, "", "LAG_1_2_VOLTAGE_PROCESSOR", 480, 332, 62, -1, 0, Group::None,
         Module::Processor, ""},
        {Panel::Synth, Kind::Knob, 2, "", "LAG_3_4_VOLTAGE_PROCESSOR", 480, 364, 63, -1, 0, Group::None,
         Module::Processor, ""},
        {Panel::Synth, Kind::Knob, 2, "", "LAG_5_6_VOLTAGE_PROCESSOR", 480, 396, 64, -1, 0, Group::None,
         Module::Processor, ""},
        {Panel::Synth, Kind::Knob, 2, "", "LAG_7_VOLTAGE_PROCESSOR", 480, 428, 65, -1, 0, Group::None,
         Module::Processor, ""},
        {Panel::Synth, Kind::Slider, 15, "", "LINK_3_4_VOLTAGE_PROCESSOR", 354, 355, 129, -1, 0, Group::None,
         Module::Processor, "Link"},
        {Panel::Synth, Kind::Slider, 15, "", "LINK_5_6_VOLTAGE_PROCESSOR", 354, 387, 130, -1, 0, Group::None,
         Module::Processor, "Link"},
        {Panel::Synth, Kind::Slider, 15, "", "LINK_7_VOLTAGE_PROCESSOR", 354, 419, 131, -1, 0, Group::None,
         Module::Processor, "Link"},
        {Panel::Synth, Kind::Input, 1, "Processor", "In 1", 323, 333, 223, -1, 0, Group::None, Module::Processor, ""},
        {Panel::Synth, Kind::Input, 1, "Processor", "In 2", 422, 333, 224, -1, 0, Group::None, Module::Processor, ""},
        {Panel::Synth, Kind::Input, 1, "Processor", "In 3", 323, 365, 225, -1, 0, Group::None, Module::Processor, ""},
        {Panel::Synth, Kind::Input, 1, "Processor", "In 4", 422, 365, 226, -1, 0, Group::None, Module::Processor, ""},
        {Panel::Synth, Kind::Input, 1, "Processor", "In 5", 323, 397, 227, -1, 0, Group::None, Module::Processor, ""},
        {Panel::Synth, Kind::Input, 1, "Processor", "In 6", 422, 397, 228, -1, 0, Group::None, Module::Processor, ""},
        {Panel::Synth, Kind::Input, 1, "Processor", "In 7", 323, 429, 229, -1, 0, Group::None, Module::Processor, ""},
        {Panel::Synth, Kind::Input, 1, "Processor", "In 8", 422, 429, 230, -1, 0, Group::None, Module::Processor, ""},
        {Panel::Synth, Kind::ModInput, 2, "Processor", "In AM 1-2", 299, 333, 231, 66, 0, Group::None,
         Module::Processor, ""},
        {Panel::Synth, Kind::ModInput, 2, "Processor", "In AM 3-4", 299, 365, 232, 67, 0, Group::None,
         Module::Processor, ""},
        {Panel::Synth, Kind::ModInput, 2, "Processor", "In AM 5-6", 299, 397, 233, 68, 0, Group::None,
         Module::Processor, ""},
        {Panel::Synth, Kind::ModInput, 2, "Processor", "In AM 7-8", 299, 429, 234, 69, 0, Group::None,
         Module::Processor, ""},
        {Panel::Synth, Kind::Output, 0, "Processor", "Out 1-2", 455, 333, 31, -1, 1, Group::None, Module::Processor,
         ""},
        {Panel::Synth, Kind::Output, 0, "Processor", "Out 3-4", 455, 365, 32, -1, 1, Group::None, Module::Processor,
         ""},
        {Panel::Synth, Kind::Output, 0, "Processor", "Out 5-6", 455, 397, 33, -1, 1, Group::None, Module::Processor,
         ""},
        {Panel::Synth, Kind::Output, 0, "Processor", "Out 7-8", 455, 429, 34, -1, 1, Group::None, Module::Processor,
         ""},
        {Panel::Synth, Kind::Switch, 10, "", "INV_1_2_VOLTAGE_PROCESSOR", 439, 334, 132, -1, 0, Group::SkinSwitches,
         Module::Processor, ""},
        {Panel::Synth, Kind::Switch, 10, "", "INV_3_4_VOLTAGE_PROCESSOR", 439, 367, 133, -1, 0, Group::SkinSwitches,
         Module::Processor, ""},
        {Panel::Synth, Kind::Switch, 10, "", "INV_5_6_VOLTAGE_PROCESSOR", 439, 399, 134, -1, 0, Group::SkinSwitches,
         Module::Processor, ""},
        {Panel::Synth, Kind::Switch, 10, "", "INV_7_VOLTAGE_PROCESSOR", 439, 430, 135, -1, 0, Group::SkinSwitches,
         Module::Processor, ""},
        {Panel::Synth, Kind::Lamp, 1, "", "LED 1", 391, 353, 1, -1, 0, Group::Lamps, Module::Processor, ""},
        {Panel::Synth, Kind::Lamp, 1, "", "LED 2", 391, 385, 2, -1, 0, Group::Lamps, Module::Processor, ""},
        {Panel::Synth, Kind::Lamp, 1, "", "LED 3", 391, 417, 3, -1, 0, Group::Lamps, Module::Processor, ""},
        {Panel::Synth, Kind::Slider, 4, "", "LEVEL_SAMPLE_HOLD", 550, 345, 56, -1, 0, Group::None, Module::SampleHold,
         "Level"},
        {Panel::Synth, Kind::Slider, 4, "", "RATE_SAMPLE_HOLD", 571, 345, 57, -1, 0, Group::None, Module::SampleHold,
         "Rate"},
        {Panel::Synth, Kind::Input, 1, "Sample & Hold", "In", 514, 309, 218, -1, 0, Group::None, Module::SampleHold,
         "In"},
        {Panel::Synth, Kind::Input, 1, "Sample & Hold", "Clock", 514, 419, 219, -1, 0, Group::None, Module::SampleHold,
         "Clock"},
        {Panel::Synth, Kind::Output, 0, "Sample & Hold", "Clock", 514, 374, 28, -1, 2, Group::None, Module::SampleHold,
         "Clock"},
        {Panel::Synth, Kind::Output, 0, "Sample & Hold", "Out", 514, 397, 29, -1, 2, Group::None, Module::SampleHold,
         "Out"},
        {Panel::Synth, Kind::Slider, 15, "", "SYNCHRO_SAMPLE_HOLD", 576, 441, 142, -1, 0, Group::None,
         Module::SampleHold, "Mode"},
        {Panel::Synth, Kind::Input, 1, "Elec. switch", "In A", 600, 353, 220, -1, 0, Group::None, Module::SampleHold,
         "In A"},
        {Panel::Synth, Kind::Input, 1, "Elec. switch", "In B", 600, 375, 221, -1, 0, Group::None, Module::SampleHold,
         "In B"},
        {Panel::Synth, Kind::Input, 1, "Elec. switch", "Clock", 585, 408, 222, -1, 0, Group::None, Module::SampleHold,
         "Clk"},
        {Panel::Synth, Kind::Output, 0, "Elec. switch", "Out", 600, 429, 30, -1, 1, Group::None, Module::SampleHold,
         "Out"},
        {Panel::Synth, Kind::Knob, 3, "", "FREQ_1_TRACKING", 667, 332, 78, -1, 0, Group::TrackingDoor, Module::Tracking,
         ""},
        {Panel::Synth, Kind::Knob, 3, "", "FREQ_2_TRACKING", 667, 357, 79, -1, 0, Group::TrackingDoor, Module::Tracking,
         ""},
        {Panel::Synth, Kind::Knob, 3, "", "FREQ_3_TRACKING", 667, 384, 80, -1, 0, Group::TrackingDoor, Module::Tracking,
         ""},
        {Panel::Synth, Kind::Knob, 3, "", "FREQ_4_TRACKING", 667, 410, 81, -1, 0, Group::TrackingDoor, Module::Tracking,
         ""},
        {Panel::Synth, Kind::Switch, 4, "", "SYNCHRO_1_TRACKING", 738, 320, 143, -1, 0, Group::TrackingDoor,
         Module::Tracking, ""},
        {Panel::Synth, Kind::Switch, 5, "", "SYNCHRO_2_TRACKING", 752, 320, 144, -1, 0, Group::TrackingDoor,
         Module::Tracking, ""},
        {Panel::Synth, Kind::Switch, 6, "", "SYNCHRO_3_TRACKING", 766, 320, 145, -1, 0, Group::TrackingDoor,
         Module::Tracking, ""},
        {Panel::Synth, Kind::Switch, 7, "", "SYNCHRO_4_TRACKING", 780, 320, 146, -1, 0, Group::TrackingDoor,
         Module::Tracking, ""},
        {Panel::Synth, Kind::Button, 0, "", "curve button", 855, 333, -1, -1, 0, Group::TrackingDoor, Module::Tracking,
         ""},
        {Panel::Synth, Kind::Button, 0, "", "curve button", 855, 359, -1, -1, 0, Group::TrackingDoor, Module::Tracking,
         ""},
        {Panel::Synth, Kind::Button, 0, "", "curve button", 855, 385, -1, -1, 0, Group::TrackingDoor, Module::Tracking,
         ""},
        {Panel::Synth, Kind::Button, 0, "", "curve button", 855, 411, -1, -1, 0, Group::TrackingDoor, Module::Tracking,
         ""},
        {Panel::Synth, Kind::Knob, 3, "", "SMOOTH_1_TRACKING", 806, 332, 74, -1, 0, Group::TrackingDoor,
         Module::Tracking, ""},
        {Panel::Synth, Kind::Knob, 3, "", "SMOOTH_2_TRACKING", 806, 357, 75, -1, 0, Group::TrackingDoor,
         Module::Tracking, ""},
        {Panel::Synth, Kind::Knob, 3, "", "SMOOTH_3_TRACKING", 806, 384, 76, -1, 0, Group::TrackingDoor,
         Module::Tracking, ""},
        {Panel::Synth, Kind::Knob, 3, "", "SMOOTH_4_TRACKING", 806, 410, 77, -1, 0, Group::TrackingDoor,
         Module::Tracking, ""},
        {Panel::Synth, Kind::ModInput, 2, "Tracking", "In 1", 645, 330, 235, 70, 0, Group::TrackingDoor,
         Module::Tracking, ""},
        {Panel::Synth, Kind::ModInput, 2, "Tracking", "In 2", 645, 355, 236, 71, 0, Group::TrackingDoor,
         Module::Tracking, ""},
        {Panel::Synth, Kind::ModInput, 2, "Tracking", "In 3", 645, 382, 237, 72, 0, Group::TrackingDoor,
         Module::Tracking, ""},
        {Panel::Synth, Kind::ModInput, 2, "Tracking", "In 4", 645, 408, 238, 73, 0, Group::TrackingDoor,
         Module::Tracking, ""},
        {Panel::Synth, Kind::Output, 0, "Tracking", "Out 1", 831, 330, 35, -1, 3, Group::TrackingDoor, Module::Tracking,
         ""},
        {Panel::Synth, Kind::Output, 0, "Tracking", "Out 2", 831, 355, 36, -1, 3, Group::TrackingDoor, Module::Tracking,
         ""},
        {Panel::Synth, Kind::Output, 0, "Tracking", "Out 3", 831, 382, 37, -1, 3, Group::TrackingDoor, Module::Tracking,
         ""},
        {Panel::Synth, Kind::Output, 0, "Tracking", "Out 4", 831, 408, 38, -1, 3, Group::TrackingDoor, Module::Tracking,
         ""},
        {Panel::Sequencer, Kind::Knob, 1, "", "TUNE_GENERAL", 38, 47, 117, -1, 0, Group::None, Module::Voice, "Tune"},
        {Panel::Sequencer, Kind::Knob, 1, "", "VOICE_DETUNE", 77, 47, 171, -1, 0, Group::None, Module::Voice, "Detune"},
        {Panel::Sequencer, Kind::Slider, 16, "", "A440 generator", 45, 106, 176, -1, 0, Group::None, Module::Voice,
         "A440"},
        {Panel::Sequencer, Kind::Slider, 16, "", "LEGATO_ON", 45, 171, 175, -1, 0, Group::None, Module::Voice,
         "Legato"},
        {Panel::Sequencer, Kind::Slider, 17, "", "MONO_UNI_POLY", 87, 93, 253, -1, 0, Group::None, Module::Voice,
         "Mode"},
        {Panel::Sequencer, Kind::Slider, 16, "", "KEYBOARD_HOLD", 66, 225, 172, -1, 0, Group::None, Module::Voice,
         "Hold"},
        {Panel::Sequencer, Kind::Slider, 17, "", "KEYB_AUTO_REPEAT", 87, 165, 255, -1, 0, Group::None, Module::Voice,
         "Repeat"},
        {Panel::Sequencer, Kind::Slider, 6, "", "SPEED_LFO", 115, 130, 82, -1, 0, Group::None, Module::Lfo, "Speed"},
        {Panel::Sequencer, Kind::Slider, 6, "", "DELAI_VIBRATO", 136, 130, 84, -1, 0, Group::None, Module::Lfo,
         "Delay"},
        {Panel::Sequencer, Kind::Slider, 6, "", "DEPTH_VIBRATO", 157, 130, 83, -1, 0, Group::None, Module::Lfo,
         "Depth"},
        {Panel::Sequencer, Kind::Slider, 16, "", "SYNCHRO_LFO", 138, 226, 141, -1, 0, Group::None, Module::Lfo, "Sync"},
        {Panel::Sequencer, Kind::ModInput, 2, "LFO", "AM Lfo", 155, 225, 240, 85, 0, Group::None, Module::Lfo, "AM"},
        {Panel::Sequencer, Kind::Input, 1, "LFO", "Ext Vibrato", 156, 70, 239, -1, 0, Group::None, Module::Lfo, "Vib"},
        {Panel::Sequencer, Kind::Output, 0, "LFO", "Sine", 156, 92, 39, -1, 2, Group::None, Module::Lfo, "Sine"},
        {Panel::Sequencer, Kind::Output, 0, "LFO", "Saw", 136, 92, 40, -1, 2, Group::None, Module::Lfo, "Saw"},
        {Panel::Sequencer, Kind::Output, 0, "LFO", "Square", 114, 92, 41, -1, 2, Group::None, Module::Lfo, "Sqr"},
        {Panel::Sequencer, Kind::Output, 0, "LFO", "Triangle", 114, 70, 43, -1, 2, Group::None, Module::Lfo, "Tri"},
        {Panel::Sequencer, Kind::Slider, 18, "", "SWITCH_PAS1_SEQUENCEUR", 209, 58, 147, -1, 0, Group::None,
         Module::Steps, ""},
        {Panel::Sequencer, Kind::Slider, 18, "", "SWITCH_PAS2_SEQUENCEUR", 229, 58, 148, -1, 0, Group::None,
         Module::Steps, ""},
        {Panel::Sequencer, Kind::Slider, 18, "", "SWITCH_PAS3_SEQUENCEUR", 250, 58, 149, -1, 0, Group::None,
         Module::Steps, ""},
        {Panel::Sequencer, Kind::Slider, 18, "", "SWITCH_PAS4_SEQUENCEUR", 271, 58, 150, -1, 0, Group::None,
         Module::Steps, ""},
        {Panel::Sequencer, Kind::Slider, 18, "", "SWITCH_PAS5_SEQUENCEUR", 292, 58, 151, -1, 0, Group::None,
         Module::Steps, ""},
        {Panel::Sequencer, Kind::Slider, 18, "", "SWITCH_PAS6_SEQUENCEUR", 313, 58, 152, -1, 0, Group::None,
         Module::Steps, ""},
        {Panel::Sequencer, Kind::Slider, 18, "", "SWITCH_PAS7_SEQUENCEUR", 334, 58, 153, -1, 0, Group::None,
         Module::Steps, ""},
        {Panel::Sequencer, Kind::Slider, 18, "", "SWITCH_PAS8_SEQUENCEUR", 355, 58, 154, -1, 0, Group::None,
         Module::Steps, ""},
        {Panel::Sequencer, Kind::Slider, 18, "", "SWITCH_PAS9_SEQUENCEUR", 397, 58, 155, -1, 0, Group::None,
         Module::Steps, ""},
        {Panel::Sequencer, Kind::Slider, 18, "", "SWITCH_PAS10_SEQUENCEUR", 418, 58, 156, -1, 0, Group::None,
         Module::Steps, ""},
        {Panel::Sequencer, Kind::Slider, 18, "", "SWITCH_PAS11_SEQUENCEUR", 439, 58, 157, -1, 0, Group::None,
         Module::Steps, ""},
        {Panel::Sequencer, Kind::Slider, 18, "", "SWITCH_PAS12_SEQUENCEUR", 460, 58, 158, -1, 0, Group::None,
         Module::Steps, ""},
        {Panel::Sequencer, Kind::Slider, 18, "", "SWITCH_PAS13_SEQUENCEUR", 481, 58, 159, -1, 0, Group::None,
         Module::Steps, ""},
        {Panel::Sequencer, Kind::Slider, 18, "", "SWITCH_PAS14_SEQUENCEUR", 502, 58, 160, -1, 0, Group::None,
         Module::Steps, ""},
        {Panel::Sequencer, Kind::Slider, 18, "", "SWITCH_PAS15_SEQUENCEUR", 523, 58, 161, -1, 0, Group::None,
         Module::Steps, ""},
        {Panel::Sequencer, Kind::Slider, 18, "", "SWITCH_PAS16_SEQUENCEUR", 544, 58, 162, -1, 0, Group::None,
         Module::Steps, ""},
        {Panel::Sequencer, Kind::Slider, 8, "", "SET_PAS1_SEQUENCEUR", 204, 130, 92, -1, 0, Group::None, Module::Steps,
         ""},
        {Panel::Sequencer, Kind::Slider, 8, "", "SET_PAS2_SEQUENCEUR", 225, 130, 93, -1, 0, Group::None, Module::Steps,
         ""},
        {Panel::Sequencer, Kind::Slider, 7, "", "SET_PAS3_SEQUENCEUR", 246, 130, 94, -1, 0, Group::None, Module::Steps,
         ""},
        {Panel::Sequencer, Kind::Slider, 7, "", "SET_PAS4_SEQUENCEUR", 267, 130, 95, -1, 0, Group::None, Module::Steps,
         ""},
        {Panel::Sequencer, Kind::Slider, 8, "", "SET_PAS5_SEQUENCEUR", 288, 130, 96, -1, 0, Group::None, Module::Steps,
         ""},
        {Panel::Sequencer, Kind::Slider, 8, "", "SET_PAS6_SEQUENCEUR", 309, 130, 97, -1, 0, Group::None, Module::Steps,
         ""},
        {Panel::Sequencer, Kind::Slider, 7, "", "SET_PAS7_SEQUENCEUR", 330, 130, 98, -1, 0, Group::None, Module::Steps,
         ""},
        {Panel::Sequencer, Kind::Slider, 7, "", "SET_PAS8_SEQUENCEUR", 351, 130, 99, -1, 0, Group::None, Module::Steps,
         ""},
        {Panel::Sequencer, Kind::Slider, 10, "", "SET_PAS9_SEQUENCEUR", 394, 130, 100, -1, 0, Group::None,
         Module::Steps, ""},
        {Panel::Sequencer, Kind::Slider, 10, "", "SET_PAS10_SEQUENCEUR", 415, 130, 101, -1, 0, Group::None,
         Module::Steps, ""},
        {Panel::Sequencer, Kind::Slider, 9, "", "SET_PAS11_SEQUENCEUR", 436, 130, 102, -1, 0, Group::None,
         Module::Steps, ""},
        {Panel::Sequencer, Kind::Slider, 9, "", "SET_PAS12_SEQUENCEUR", 457, 130, 103, -1, 0, Group::None,
         Module::Steps, ""},
        {Panel::Sequencer, Kind::Slider, 10, "", "SET_PAS13_SEQUENCEUR", 478, 130, 104, -1, 0, Group::None,
         Module::Steps, ""},
        {Panel::Sequencer, Kind::Slider, 10, "", "SET_PAS14_SEQUENCEUR", 499, 130, 105, -1, 0, Group::None,
         Module::Steps, ""},
        {Panel::Sequencer, Kind::Slider, 9, "", "SET_PAS15_SEQUENCEUR", 520, 130, 106, -1, 0, Group::None,
         Module::Steps, ""},
        {Panel::Sequencer, Kind::Slider, 9, "", "SET_PAS16_SEQUENCEUR", 541, 130, 107, -1, 0, Group::None,
         Module::Steps, ""},
        {Panel::Sequencer, Kind::Slider, 15, "", "SELECT_16_SEQUENCEUR", 279, 240, 163, -1, 0, Group::None,
         Module::Steps, "Step Size"},
        {Panel::Sequencer, Kind::Slider, 15, "", "SELECT_RANDOM_SEQUENCEUR", 469, 240, 164, -1, 0, Group::None,
         Module::Steps, "Seq/Random"},
        {Panel::Sequencer, Kind::Slider, 17, "", "SKIP_RESET_SEQUENCEUR", 576, 142, 169, -1, 0, Group::None,
         Module::SeqClock, "Bus 3\nMode"},
        {Panel::Sequencer, Kind::Slider, 15, "", "SEQ_START", 639, 122, 170, -1, 0, Group::None, Module::SeqClock,
         "Trig"},
        {Panel::Sequencer, Kind::Kick, 0, "", "sequencer next step", 591, 123, 166, -1, 0, Group::None,
         Module::SeqClock, "Next"},
        {Panel::Sequencer, Kind::Kick, 0, "", "sequencer reset", 591, 160, 167, -1, 0, Group::None, Module::SeqClock,
         "Reset"},
        {Panel::Sequencer, Kind::Kick, 0, "", "sequencer on/off", 634, 141, 168, -1, 0, Group::None, Module::SeqClock,
         "Run"},
        {Panel::Sequencer, Kind::Lamp, 2, "", "LED 4", 208, 224, 4, -1, 0, Group::None, Module::Steps, ""},
        {Panel::Sequencer, Kind::Lamp, 2, "", "LED 5", 229, 224, 5, -1, 0, Group::None, Module::Steps, ""},
        {Panel::Sequencer, Kind::Lamp, 2, "", "LED 6", 250, 224, 6, -1, 0, Group::None, Module::Steps, ""},
        {Panel::Sequencer, Kind::Lamp, 2, "", "LED 7", 271, 224, 7, -1, 0, Group::None, Module::Steps, ""},
        {Panel::Sequencer, Kind::Lamp, 2, "", "LED 8", 292, 224, 8, -1, 0, Group::None, Module::Steps, ""},
        {Panel::Sequencer, Kind::Lamp, 2, "", "LED 9", 313, 224, 9, -1, 0, Group::None, Module::Steps, ""},
        {Panel::Sequencer, Kind::Lamp, 2, "", "LED 10", 334, 224, 10, -1, 0, Group::None, Module::Steps, ""},
        {Panel::Sequencer, Kind::Lamp, 2, "", "LED 11", 355, 224, 11, -1, 0, Group::None, Module::Steps, ""},
        {Panel::Sequencer, Kind::Lamp, 2, "", "LED 12", 397, 224, 12, -1, 0, Group::None, Module::Steps, ""},
        {Panel::Sequencer, Kind::Lamp, 2, "", "LED 13", 418, 224, 13, -1, 0, Group::None, Module::Steps, ""},
        {Panel::Sequencer, Kind::Lamp, 2, "", "LED 14", 439, 224, 14, -1, 0, Group::None, Module::Steps, ""},
        {Panel::Sequencer, Kind::Lamp, 2, "", "LED 15", 460, 224, 15, -1, 0, Group::None, Module::Steps, ""},
        {Panel::Sequencer, Kind::Lamp, 2, "", "LED 16", 481, 224, 16, -1, 0, Group::None, Module::Steps, ""},
        {Panel::Sequencer, Kind::Lamp, 2, "", "LED 17", 502, 224, 17, -1, 0, Group::None, Module::Steps, ""},
        {Panel::Sequencer, Kind::Lamp, 2, "", "LED 18", 523, 224, 18, -1, 0, Group::None, Module::Steps, ""},
        {Panel::Sequencer, Kind::Lamp, 2, "", "LED 19", 544, 224, 19, -1, 0, Group::None, Module::Steps, ""},
        {Panel::Sequencer, Kind::Lamp, 2, "", "LED 20", 677, 98, 20, -1, 0, Group::None, Module::SeqClock, ""},
        {Panel::Sequencer, Kind::Slider, 11, "", "RATE_SEQUENCEUR", 692, 130, 108, -1, 0, Group::None, Module::SeqClock,
         "Rate"},
        {Panel::Sequencer, Kind::Slider, 11, "", "AMOUNT_FM_SEQUENCEUR", 713, 130, 109, -1, 0, Group::None,
         Module::SeqClock, "FM"},
        {Panel::Sequencer, Kind::Slider, 11, "", "WIDTH_SEQUENCEUR", 734, 130, 111, -1, 0, Group::None,
         Module::SeqClock, "Width"},
        {Panel::Sequencer, Kind::Slider, 16, "", "SYNCHRO_SEQUENCEUR", 750, 156, 165, -1, 0, Group::None,
         Module::SeqClock, "Sync"},
        {Panel::Sequencer, Kind::Input, 1, "Sequencer", "Keyboard", 813, 57, 241, -1, 0, Group::None, Module::SeqOut,
         "Key"},
        {Panel::Sequencer, Kind::Input, 1, "Sequencer", "Clock FM", 707, 220, 242, -1, 0, Group::None, Module::SeqClock,
         "FM"},
        {Panel::Sequencer, Kind::ModInput, 2, "Sequencer", "Clock PWM", 728, 220, 243, 110, 0, Group::None,
         Module::SeqClock, "PWM"},
        {Panel::Sequencer, Kind::Input, 1, "Sequencer", "In A", 787, 176, 244, -1, 0, Group::None, Module::SeqOut,
         "In A"},
        {Panel::Sequencer, Kind::Input, 1, "Sequencer", "In B", 841, 176, 245, -1, 0, Group::None, Module::SeqOut,
         "In B"},
        {Panel::Sequencer, Kind::Input, 1, "Sequencer", "Step", 595, 93, 249, -1, 0, Group::None, Module::SeqClock,
         "Step"},
        {Panel::Sequencer, Kind::Input, 1, "Sequencer", "Reset", 595, 194, 250, -1, 0, Group::None, Module::SeqClock,
         "Rst"},
        {Panel::Sequencer, Kind::Input, 1, "Sequencer", "On", 638, 93, 246, -1, 0, Group::None, Module::SeqClock, "On"},
        {Panel::Sequencer, Kind::Input, 1, "Sequencer", "Off", 638, 194, 247, -1, 0, Group::None, Module::SeqClock,
         "Off"},
        {Panel::Sequencer, Kind::Input, 1, "Sequencer", "On/Off", 659, 194, 248, -1, 0, Group::None, Module::SeqClock,
         "On/Off"},
        {Panel::Sequencer, Kind::Output, 0, "Sequencer", "Gate Bus 1", 607, 35, 44, -1, 1, Group::None,
         Module::SeqClock, "1"},
        {Panel::Sequencer, Kind::Output, 0, "Sequencer", "Gate Bus 2", 628, 35, 45, -1, 1, Group::None,
         Module::SeqClock, "2"},
        {Panel::Sequencer, Kind::Output, 0, "Sequencer", "Gate Bus 3", 649, 35, 46, -1, 1, Group::None,
         Module::SeqClock, "3"},
        {Panel::Sequencer, Kind::Output, 0, "Sequencer", "Position 1", 691, 35, 49, -1, 1, Group::None,
         Module::SeqClock, "Pos 1"},
        {Panel::Sequencer, Kind::Output, 0, "Sequencer", "Clock gate", 733, 35, 47, -1, 1, Group::None,
         Module::SeqClock, "Gate"},
        {Panel::Sequencer, Kind::Output, 0, "Sequencer", "Clock", 707, 93, 48, -1, 1, Group::None, Module::SeqClock,
         "Clock"},
        {Panel::Sequencer, Kind::Output, 0, "Sequencer", "Quantized A", 787, 35, 50, -1, 1, Group::None, Module::SeqOut,
         "Quant\nA"},
        {Panel::Sequencer, Kind::Output, 0, "Sequencer", "Quantized B", 841, 35, 51, -1, 1, Group::None, Module::SeqOut,
         "Quant\nB"},
        {Panel::Sequencer, Kind::Output, 0, "Sequencer", "Output A", 787, 219, 52, -1, 1, Group::None, Module::SeqOut,
         "Out A"},
        {Panel::Sequencer, Kind::Output, 0, "Sequencer", "Output B", 841, 219, 53, -1, 1, Group::None, Module::SeqOut,
         "Out B"},
        {Panel::Keyboard, Kind::Knob, 4, "", "pitch bend", 48, 89, 114, -1, 0, Group::None, Module::Keyboard, "Bend"},
        {Panel::Keyboard, Kind::Knob, 5, "", "COARSE_BENDER_OSC", 99, 95, 177, -1, 0, Group::None, Module::Keyboard,
         "Range"},
        {Panel::Keyboard, Kind::Knob, 6, "", "PORTAMENTO", 151, 81, 112, -1, 0, Group::None, Module::Keyboard, "Time"},
        {Panel::Keyboard, Kind::Knob, 7, "", "PORTAMENTO_ON", 126, 103, 174, -1, 0, Group::None, Module::Keyboard,
         "Porta"},
        {Panel::Keyboard, Kind::Output, 0, "Keyboard", "Voltage 1", 51, 35, 54, -1, 1, Group::None, Module::Keyboard,
         "Volt 1"},
        {Panel::Keyboard, Kind::Output, 0, "Keyboard", "Voltage 4", 86, 35, 55, -1, 1, Group::None, Module::Keyboard,
         "Volt 4"},
        {Panel::Keyboard, Kind::Output, 0, "Keyboard", "Velocity", 121, 59, 58, -1, 1, Group::None, Module::Keyboard,
         "Velo"},
        {Panel::Keyboard, Kind::Output, 0, "Keyboard", "Aftertouch", 155, 59, 59, -1, 1, Group::None, Module::Keyboard,
         "AT"},
        {Panel::Keyboard, Kind::Output, 0, "Keyboard", "Modulation wheel", 159, 35, 60, -1, 1, Group::None,
         Module::Keyboard, "Mod"},
        {Panel::Keyboard, Kind::Output, 0, "Keyboard", "Pitch bend", 125, 35, 61, -1, 1, Group::None, Module::Keyboard,
         "Bend"},
        {Panel::Keyboard, Kind::Input, 1, "Keyboard", "Portamento trigg", 43, 146, 251, -1, 0, Group::None,
         Module::Keyboard, "Porta\nTrig"},
        {Panel::Keyboard, Kind::Output, 0, "Keyboard", "Foot switch", 95, 146, 62, -1, 1, Group::None, Module::Keyboard,
         "Foot"},
        {Panel::Keyboard, Kind::Input, 1, "Keyboard", "Latch", 144, 146, 252, -1, 0, Group::None, Module::Keyboard,
         "Latch"},
    });
    // inputColumns pairs amount sliders with jacks by position alone. Moving an oscillator's or
    // the filter's amount slider, or its input jack, more than six pixels sideways from its
    // partner, or placing the jack above the slider, silently drops that column's caption.
    return layout;
}

// Each module appears once with its panel, label text and hue. moduleInfo returns the first match,
// so a second row for the same module would never be read.
const std::vector<ModuleInfo>& modules()
{
    // Kept until the module's end, as every table an editor draws from.
    static const auto& list = vyr::ModuleStatics::adopt(new std::vector<ModuleInfo>{
        {Module::External, Panel::Synth, "EXTERNAL", Hue::Utility},
        {Module::EnvFollow, Panel::Synth, "ENV FOLLOW", Hue::Modulation},
        {Module::RingMod, Panel::Synth, "RING MOD", Hue::Utility},
        {Module::Osc1, Panel::Synth, "OSC 1", Hue::Oscillator},
        {Module::Osc2, Panel::Synth, "OSC 2", Hue::Oscillator},
        {Module::Osc3, Panel::Synth, "OSC 3", Hue::Oscillator},
        {Module::Filter, Panel::Synth, "FILTER", Hue::Filter},
        {Module::Adsr, Panel::Synth, "ADSR", Hue::Envelope},
        {Module::Ar, Panel::Synth, "AR", Hue::Envelope},
        {Module::Vca, Panel::Synth, "VCA", Hue::Envelope},
        {Module::Mixer, Panel::Synth, "MIXER", Hue::Utility},
        {Module::Reverb, Panel::Synth, "REVERB", Hue::Effects},
        {Module::Chorus, Panel::Synth, "CHORUS", Hue::Effects},
        {Module::Delay, Panel::Synth, "DELAY", Hue::Effects},
        {Module::Noise, Panel::Synth, "NOISE", Hue::Oscillator},
        {Module::Processor, Panel::Synth, "PROCESSOR", Hue::Modulation},
        {Module::SampleHold, Panel::Synth, "S&H / SWITCH", Hue::Modulation},
        {Module::Tracking, Panel::Synth, "TRACKING", Hue::Modulation},
        {Module::Voice, Panel::Sequencer, "VOICE", Hue::Utility},
        {Module::Lfo, Panel::Sequencer, "LFO", Hue::Modulation},
        {Module::Steps, Panel::Sequencer, "SEQUENCER", Hue::Sequencer},
        {Module::SeqClock, Panel::Sequencer, "CLOCK", Hue::Sequencer},
        {Module::SeqOut, Panel::Sequencer, "SEQ OUT", Hue::Sequencer},
        {Module::Keyboard, Panel::Keyboard, "KEYBOARD", Hue::Utility},
    });
    return list;
}

// A linear search over the modules table. Any module not listed, Module::None included, gets one
// shared entry with an empty name on the synth panel, so the result is always a reference to a
// live object.
const ModuleInfo& moduleInfo(Module module)
{
    for (const ModuleInfo& m : modules())
        if (m.module == module)
            return m;
    // Built on the first miss and adopted like the tables, so the reference returned here stays
    // valid as long as those tables do.
    static const auto& none = vyr::ModuleStatics::adopt(new ModuleInfo{Module::None, Panel::Synth, "", Hue::Utility});
    return none;
}

namespace {

// Returns the smallest box holding both. For example, {141,165,18,78} and {138,252,19,19} give x
// 138, y 165, width max(159,157) − 138 = 21 and height max(243,271) − 165 = 106.
Box unionOf(const Box& a, const Box& b)
{
    // Neither box is checked for zero size, so a 0×0 box at the origin would still stretch the
    // union to reach the origin; inputColumns avoids that by starting from the first real box.
    const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.x + a.w, b.x + b.w) - x, std::max(a.y + a.h, b.y + b.h) - y};
}

/// The oscillators' and the filter's input columns, each an amount slider
/// over its jack: one name per column, between slider and jack (the
/// input's number, or PWM), and the name of each group of numbered columns
/// (FM, In) over its sliders.
std::vector<Caption> inputColumns()
{
    // Groups are matched by parameter-name prefix only. For each module, kGroups' order sets the
    // order in which the groups' captions come out.
    struct Group
    {
        const char* prefix;  ///< of its sliders' parameter names, before the number
        const char* name;    ///< over the group; null: the column is named by it
    };
    // No prefix here begins another, so each slider falls into at most one group. The PWM group
    // has no name, so it gets no caption over its sliders and each of its columns is labelled PWM.
    static const Group kGroups[] = {{"AMOUNT_FM", "FM"}, {"AMOUNT_AUDIO", "In"}, {"AMOUNT_PWM", nullptr}};
    /// A jack stands this near under its slider's left edge.
    constexpr int kColumnSlack = 6;
    // Indexed by the digit that follows the prefix. Index 0 is never read, since a column is
    // numbered only when its digit is 1 to 5.
    static const char* const kNumbers[] = {"", "1", "2", "3", "4", "5"};
    static const char* const kPwm = "PWM";
    // Captions come out grouped by module and then by group, with the column captions of a group
    // before that group's own caption.
    std::vector<Caption> out;
    // Each group scans the whole layout for sliders and, for every matching slider, scans it again
    // for jacks. This runs only once, because captions caches its result.
    for (Module module : {Module::Osc1, Module::Osc2, Module::Osc3, Module::Filter})
        for (const Group& g : kGroups)
        {
            // A width of zero means no slider of this group has been paired yet. The first pairing
            // replaces this box instead of joining it, which keeps the origin out of the union.
            Box sliders{0, 0, 0, 0};
            for (const LayoutEntry& slider : panelLayout())
            {
                // Copied into a std::string so the prefix test and the digit lookup below can use
                // string operations.
                const std::string name = slider.name;
                // rfind with position 0 only tests whether the name starts with the prefix. For
                // example, AMOUNT_FM2_OSC3 matches AMOUNT_FM, while AMOUNT_AUDIO1_RINGMOD has the
                // right prefix but is dropped by the module test.
                if (slider.module != module || slider.kind != Kind::Slider || name.rfind(g.prefix, 0) != 0)
                    continue;
                for (const LayoutEntry& jack : panelLayout())
                {
                    // A jack belongs to a slider's column when it is an Input of the same module,
                    // lies lower (larger y) and its left edge is within kColumnSlack of the
                    // slider's. For example, the OSC1 FM1 jack at x 138 pairs with AMOUNT_FM1_OSC1
                    // at x 141 (3 apart), while the FM2 jack at x 159 is 18 away and is skipped.
                    if (jack.module != module || jack.kind != Kind::Input || jack.y <= slider.y
                        || std::abs(jack.x - slider.x) > kColumnSlack)
                        continue;
                    // Reads the character right after the prefix as a digit: AMOUNT_FM3_OSC1 gives
                    // 3 and AMOUNT_AUDIO5_FILTER gives 5. For AMOUNT_PWM_OSC2 the character is an
                    // underscore, but that value is never used because the PWM group has no name.
                    const int number = name[std::strlen(g.prefix)] - '0';
                    // A column falls back to the PWM label whenever its group has no name or its
                    // digit lies outside 1 to 5.
                    const bool numbered =
                        g.name != nullptr && number >= 1 && number < static_cast<int>(std::size(kNumbers));
                    // The column box runs from the slider's top to the jack's bottom, so a caption
                    // placed Between has the gap between the two to sit in.
                    const Box column = unionOf(widgetBox(slider), widgetBox(jack));
                    // Every matching jack adds a caption, so a slider with two jacks within reach
                    // would get two captions; the table keeps one jack under each slider.
                    out.push_back({slider.panel, numbered ? kNumbers[number] : kPwm, column.x, column.y, column.w,
                                   column.h, Side::Between, module});
                    // Only sliders that found a jack widen the group's box. The jacks stay out of
                    // it, so the group's name sits above the sliders alone.
                    sliders = sliders.w == 0 ? widgetBox(slider) : unionOf(sliders, widgetBox(slider));
                }
            }
            // A caption goes over the sliders only for named groups that paired at least one
            // slider. Its panel is fixed to Synth, which holds all four modules scanned here.
            if (g.name != nullptr && sliders.w > 0)
                out.push_back({Panel::Synth, g.name, sliders.x, sliders.y, sliders.w, sliders.h, Side::Above, module});
        }
    return out;
}

}  // namespace

// Built once, on the first call, from three sources in order: the hand-placed captions, then the
// input columns, then one number per sequencer step. Code that relies on a caption's position in
// the list sees that order.
const std::vector<Caption>& captions()
{
    // Kept until the module's end, as every table an editor draws from.
    static const auto& list = vyr::ModuleStatics::adopt(new std::vector<Caption>([] {
        // Each hand-placed box is the union of the widgets it names, copied out by hand from
        // widgetBox sizes. For example, Mix 350,332,67,21 is a style-2 slider's 67×21; Inv
        // 439,334,17,122 runs from the first Inv switch at y 334 to the last at 430 plus its
        // height of 26; Time 124,350,34,81 spans the left delay slider at x 124 to the right one
        // at 141 plus its width of 17. A box must be redone when its widgets move or change style.
        std::vector<Caption> c = {
            // The voltage processor's four rows share one name per column.
            {Panel::Synth, "AM", 299, 333, 20, 20, Side::Above, Module::Processor},
            {Panel::Synth, "In", 323, 333, 19, 19, Side::Above, Module::Processor},
            {Panel::Synth, "Mix", 350, 332, 67, 21, Side::Above, Module::Processor},
            {Panel::Synth, "In", 422, 333, 19, 19, Side::Above, Module::Processor},
            {Panel::Synth, "Inv", 439, 334, 17, 122, Side::Below, Module::Processor},
            {Panel::Synth, "Out", 455, 333, 19, 19, Side::Above, Module::Processor},
            {Panel::Synth, "Lag", 480, 332, 24, 23, Side::Above, Module::Processor},
            // So do the four tracking generators.
            {Panel::Synth, "In", 645, 330, 20, 20, Side::Above, Module::Tracking},
            {Panel::Synth, "Freq", 667, 332, 22, 22, Side::Above, Module::Tracking},
            {Panel::Synth, "Sync", 738, 320, 54, 13, Side::Left, Module::Tracking},
            {Panel::Synth, "Slew", 806, 332, 22, 22, Side::Above, Module::Tracking},
            {Panel::Synth, "Out", 831, 330, 19, 19, Side::Above, Module::Tracking},
            {Panel::Synth, "Edit", 855, 333, 24, 92, Side::Below, Module::Tracking},
            // The amplifier's two modulation mode switches.
            {Panel::Synth, "Mode", 755, 246, 42, 5, Side::Left, Module::Vca},
            // The delay's pairs of left and right sliders.
            {Panel::Synth, "Time", 124, 350, 34, 81, Side::Above, Module::Delay},
            {Panel::Synth, "Feedback", 158, 350, 34, 81, Side::Above, Module::Delay},
            // The doors' buttons.
            {Panel::Synth, "Effects", kEffectsDoor.zone.x, kEffectsDoor.zone.y, kEffectsDoor.zone.w,
             kEffectsDoor.zone.h, Side::Right, Module::None},
            {Panel::Synth, "Tracking", kTrackingDoor.zone.x, kTrackingDoor.zone.y, kTrackingDoor.zone.w,
             kTrackingDoor.zone.h, Side::Left, Module::None},
            // The sequencer's rows of bus switches and step sliders.
            {Panel::Sequencer, "Bus", 355, 58, 18, 38, Side::Right, Module::Steps},
            {Panel::Sequencer, "CV", 351, 130, 17, 86, Side::Right, Module::Steps},
            // The sequencer's three gate bus outputs.
            {Panel::Sequencer, "Bus", 607, 35, 19, 19, Side::Left, Module::SeqClock},
        };
        // The oscillators' and the filter's input columns, an amount slider
        // over its jack, carry one name each between slider and jack: the
        // input's number, or PWM; over each group of numbered columns its
        // name, FM or In.
        const std::vector<Caption> columns = inputColumns();
        // Column captions follow all the hand-placed ones; nothing here removes duplicates, so a
        // hand-placed caption must not repeat a column that inputColumns already finds.
        c.insert(c.end(), columns.begin(), columns.end());
        // Each of the sixteen steps is numbered between its bus switch and
        // its slider.
        static const char* const kNumbers[] = {"1", "2",  "3",  "4",  "5",  "6",  "7",  "8",
                                               "9", "10", "11", "12", "13", "14", "15", "16"};
        // step indexes kNumbers, so the layout must hold no more than sixteen Sequencer sliders of
        // style 18. They are numbered in table order, not by x.
        int step = 0;
        // The 18×38 box is the bus switch's own size, the same as widgetBox's size for slider
        // style 18. Changing that table entry requires the same change here.
        for (const LayoutEntry& e : panelLayout())
            if (e.panel == Panel::Sequencer && e.kind == Kind::Slider && e.style == 18)
                c.push_back({Panel::Sequencer, kNumbers[step++], e.x, e.y, 18, 38, Side::Below, Module::Steps});
        return c;
    }()));
    return list;
}

// The box is the entry's x and y with a size picked by kind and style. A style outside its kind's
// table gives 0×0, so a new style shows no extent until its size is added. Switch, Kick and Lamp
// share the switches table: a style-1 Lamp is 11×11, a style-9 Kick is 13×13 and a style-0 Kick is
// 24×33. Buttons and jacks ignore style.
Box widgetBox(const LayoutEntry& e)
{
    struct Size
    {
        int w, h;
    };
    // Indexed by knob style from 0 to 7. For example, the tracking knobs use style 3 (22×22), and
    // the keyboard's Porta knob uses style 7 (16×24).
    static const Size knobs[] = {{47, 38}, {27, 24}, {24, 23}, {22, 22}, {46, 39}, {22, 40}, {25, 59}, {16, 24}};
    // Indexed by slider style from 0 to 19. For example, style 3 is the 18×78 amount slider in the
    // input columns, style 18 is the step bus switch whose size captions copies, and style 19 is
    // 15×40.
    static const Size sliders[] = {{17, 81}, {82, 21}, {67, 21}, {18, 78}, {16, 79}, {17, 78}, {17, 86},
                                   {17, 86}, {17, 86}, {21, 86}, {21, 86}, {12, 86}, {14, 9},  {18, 14},
                                   {22, 40}, {14, 9},  {18, 18}, {18, 36}, {18, 38}, {15, 40}};
    // Indexed by the style of a switch, kick or lamp. For example, style 8 (21×5) is the VCA mode
    // switches, whose hand-placed Mode caption spans two of them, and style 10 (17×26) is the
    // processor's Inv switches.
    static const Size switches[] = {{24, 33}, {11, 11}, {11, 11}, {16, 24}, {12, 13}, {12, 13}, {12, 13},
                                    {12, 13}, {21, 5},  {13, 13}, {17, 26}, {17, 26}, {17, 26}};
    // Plain inputs and outputs, whatever their style.
    constexpr Size kJack{19, 19};
    // One pixel larger each way than a plain jack, so the AM and tracking input captions use 20×20
    // boxes.
    constexpr Size kModulationJack{20, 20};
    // The only button in the layout, so its size does not depend on style.
    constexpr Size kCurveButton{24, 14};
    // Checks both ends, so a negative style or one past the table gives 0×0 instead of a read
    // outside the array.
    auto pick = [&](const Size* sizes, std::size_t count) {
        return e.style >= 0 && static_cast<std::size_t>(e.style) < count ? sizes[e.style] : Size{0, 0};
    };
    // Stays 0×0 for any kind the switch does not list.
    Size s{0, 0};
    // Every kind the layout table uses has a case. A kind later added to Kind but not here gets a
    // 0×0 box.
    switch (e.kind)
    {
    case Kind::Knob:
        s = pick(knobs, std::size(knobs));
        break;
    case Kind::Slider:
        s = pick(sliders, std::size(sliders));
        break;
    case Kind::Switch:
    // Kick and Lamp share the switches table, so their styles index the same rows as switches.
    case Kind::Kick:
    case Kind::Lamp:
        s = pick(switches, std::size(switches));
        break;
    case Kind::Button:
        s = kCurveButton;
        break;
    case Kind::Output:
    case Kind::Input:
        s = kJack;
        break;
    case Kind::ModInput:
        s = kModulationJack;
        break;
    }
    // The corner is taken as it is: the box is in the entry's own coordinates, with no panelTop
    // offset added.
    return {e.x, e.y, s.w, s.h};
}

// Copies the entries on one panel, by value and in table order. Each call walks the whole table
// and builds a new vector.
std::vector<LayoutEntry> panelEntries(Panel panel)
{
    std::vector<LayoutEntry> out;
    for (const LayoutEntry& e : panelLayout())
        if (e.panel == panel)
            out.push_back(e);
    return out;
}

}  // namespace editor::artwork
