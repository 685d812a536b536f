/*
 * Both functions forward to the process-wide jucePreferencesManagerImplementation singleton, so
 * every call reads or writes the same store by key.
 */
#include "EditorPreferences.h"

#include "patterns/Singleton.h"
#include "jucePreferencesManagerImplementation.h"

namespace vyr_editor {

int readPreference(const char* key, int defaultValue)
{
    return Singleton<jucePreferencesManagerImplementation>::getInstance().getPrefIntValue(key, defaultValue);
}

void writePreference(const char* key, int value)
{
    Singleton<jucePreferencesManagerImplementation>::getInstance().setPrefIntValue(key, value);
}

}  // namespace vyr_editor
