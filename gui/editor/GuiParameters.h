// The editor's own commands, carried as parameters after the sound
// parameters. Widgets send them through the interface; the plug-in stores
// nothing for 266..278 and echoes them back to the editor, where they reach
// every receptor registered for the index. 279 and 280 never leave the
// interface.
#pragma once

#include "ParameterTable.h"

enum Vyr7391GuiParameter
{
    kParamSkin = 266,
    kParamCurveEditor = 267,
    kParamCurveEditor0 = 268,
    kParamCurveEditor1 = 269,
    kParamCurveEditor2 = 270,
    kParamCurveEditor3 = 271,
    kParamCableAnimation = 272,
    kParamPageTop = 273,
    kParamPageBottom = 274,
    kParamPageAll = 275,
    kParamHeightPlus = 276,
    kParamHeightMinus = 277,
    kParamSoundMap = 278,
    kParamLearnMin = 279,
    kParamLearnMax = 280,
};

namespace vyr_editor {
/// Pitch bend: its echo does not mark the preset as modified.
constexpr int kPitchBendParameter = vyr::kParamPitchBend;
/// The effects section's on/off parameter (opens and closes its door).
constexpr int kEffectsParameter = vyr::kParamEffectsDoor;
/// The last index whose echo marks the preset as modified.
constexpr int kLastModifyingParameter = vyr::kParameterCount - 1;
/// Echo indices from here on are highlights of index - kHighlightBase.
constexpr int kHighlightBase = 100000;
/// Skins 0..kSkinCount - 1; anything else counts as skin 0.
constexpr int kSkinCount = 3;
/// Skin number from a parameter value.
inline int skinFromValue(float value)
{
    return value < 0.0f || value > static_cast<float>(kSkinCount - 1) ? 0 : static_cast<int>(value);
}
}  // namespace vyr_editor
