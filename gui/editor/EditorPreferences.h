// The editor's preferences (skin, page, window height) in the process-wide
// preferences store.
#pragma once

namespace vyr_editor {
/// The key's integer, the default when it is absent (then stored).
int readPreference(const char* key, int defaultValue);
void writePreference(const char* key, int value);
}  // namespace vyr_editor
