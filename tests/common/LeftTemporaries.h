// The temporaries that cut writes, creations, deletions and imports leave
// in a data folder: hidden ".NAME.part" files and ".new-", ".gone-",
// ".import-" and ".autoload-" folders, anywhere below it. Header only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vyrtest {
/// Their paths relative to the data folder.
inline std::vector<std::string> leftTemporaries(const std::filesystem::path& data)
{
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    for (auto it = fs::recursive_directory_iterator(data); it != fs::recursive_directory_iterator(); ++it)
    {
        const std::string name = it->path().filename().string();
        const bool part = name.size() > 6 && name[0] == '.' && name.compare(name.size() - 5, 5, ".part") == 0;
        const bool folder = name.rfind(".new-", 0) == 0 || name.rfind(".gone-", 0) == 0
            || name.rfind(".import-", 0) == 0 || name.rfind(".autoload-", 0) == 0;
        if (part || folder)
            found.push_back(fs::relative(it->path(), data).string());
    }
    return found;
}
}  // namespace vyrtest
