// Engine outputs as jack parameter values (ParameterTable.h: an engine output
// 0..62, kCableNotConnected or kCableDummyPlug) that the editor names.
// Patches store them, so they never move. They are the engine's output
// identifiers (engine/JackIds.h), which the programme layer does not
// include; the plug-in core checks at compile time that the two agree.
#pragma once

namespace vyr {
enum PatchOutput : int
{
    kPatchOutTrack1 = 35,  ///< tracking generators 1..4
    kPatchOutTrack4 = 38,
};
}  // namespace vyr
