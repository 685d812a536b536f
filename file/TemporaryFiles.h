// The names of the temporaries a file is written to before it is moved over
// its target, and how to recognise them afterwards.
//
// A write that is cut (crash, kill, power cut) leaves its temporary behind.
// The temporary is a hidden sibling of the target, ".NAME.part", or, when
// that name is taken, the same with a number added before ".part"
// (".NAME2.part", ".NAME_2.part" after a name ending in a digit), so that a
// sweep at start-up can remove exactly the temporaries of the files it
// knows and nothing else.
//
// Thread-safety: pure functions on names; temporarySiblingOf looks at the
// folder. Any thread.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

namespace vyr {
/// A free hidden sibling to write `target`'s new content into.
juce::File temporarySiblingOf(const juce::File& target);

/// True when `name` is a temporary that temporarySiblingOf makes for a file
/// whose name `isTarget` accepts.
bool isTemporaryOf(const std::string& name, const std::function<bool(const std::string&)>& isTarget);
}  // namespace vyr
