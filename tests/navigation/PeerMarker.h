// What a peer program's soak writes into a preset: the marker parameter
// holds a value made from the preset's name, so a patch that lands under
// another name shows. Shared by the peer and the tests that check its work.
#pragma once

#include <functional>
#include <string>

namespace navtest {
/// The parameter of the mark (the fine tune of oscillator 1).
constexpr int kPeerMarkerIndex = 1;
/// The mark of a name: steps of 1/1000, which the patch text keeps exactly
/// enough.
inline float peerMarkerFor(const std::string& name)
{
    constexpr unsigned kSteps = 997;
    return static_cast<float>(std::hash<std::string>{}(name) % kSteps + 1) / 1000.0f;
}
}  // namespace navtest
