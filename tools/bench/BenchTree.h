// Preset trees for the benchmarks: banks of eight sub-banks of 125 presets,
// named "Bank i", "Sub j" and "Preset n", each preset with knob settings of
// its own, written under the data folder of the current root.
#pragma once

#include <filesystem>

class PluginSpecific;

namespace benchtree {
constexpr int kPresetsPerSubBank = 125;
constexpr int kSubBanksPerBank = 8;

/// Replaces the data folder's "save" tree with `presets` presets; with
/// `ownCurves` every preset also has tracking curves of its own. Exits the
/// program with 2 when a file cannot be written.
void write(PluginSpecific& specific, const std::filesystem::path& data, int presets, bool ownCurves);
}  // namespace benchtree
