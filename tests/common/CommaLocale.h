#pragma once

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vyrtest {
// Switches LC_NUMERIC to a comma-decimal locale: an installed one, or one
// compiled with localedef into `scratchFolder` (a folder of the test's
// root). False when neither works.
inline bool switchToCommaLocale(const std::string& scratchFolder)
{
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
    {
        const std::string mkdir = "mkdir -p \"" + scratchFolder + "\"";
        const std::string localedef =
            "localedef -i de_DE -f UTF-8 \"" + scratchFolder + "/de_DE.UTF-8\" >/dev/null 2>&1";
        if (std::system(mkdir.c_str()) != 0 || std::system(localedef.c_str()) != 0)
            return false;
        setenv("LOCPATH", scratchFolder.c_str(), 1);
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
            return false;
    }
    char text[16];
    std::snprintf(text, sizeof(text), "%.1f", 1.5);
    return std::strcmp(text, "1,5") == 0;
}
}  // namespace vyrtest
