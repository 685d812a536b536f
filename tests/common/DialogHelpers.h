// The desktop's dialog helper programs as tests meet them: a stand-in for
// "zenity" that answers a file selection at once with a given path and keeps
// any other box open 20 s (a user who has not answered yet), and a PATH
// without any helper (the machine as installed). Header only; test thread.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace vyrtest {
/// How long the stand-in keeps a box other than a file selection open.
constexpr int kStandInBoxSeconds = 20;

/// Writes the stand-in "zenity" into folder (made when missing) and
/// answers the process's PATH with folder first.
inline std::string pathWithStandInZenity(const std::filesystem::path& folder, const std::string& answer)
{
    std::filesystem::create_directories(folder);
    const std::filesystem::path script = folder / "zenity";
    {
        std::ofstream out(script, std::ios::trunc);
        out << "#!/bin/sh\n"
               "case \" $* \" in\n"
               "  *\" --file-selection \"*) echo '"
            << answer
            << "'; exit 0 ;;\n"
               "esac\n"
               "sleep "
            << kStandInBoxSeconds << "\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    return folder.string() + (path != nullptr ? ":" + std::string(path) : std::string());
}

/// The process's PATH without the folders that hold a dialog helper.
inline std::string pathWithoutDialogHelpers()
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    std::string kept;
    for (std::string folder; std::getline(folders, folder, ':');)
    {
        const bool helper =
            access((folder + "/zenity").c_str(), X_OK) == 0 || access((folder + "/kdialog").c_str(), X_OK) == 0;
        if (!helper && !folder.empty())
            kept += (kept.empty() ? "" : ":") + folder;
    }
    return kept;
}

/// The commands of the processes whose parent is `parent` (zombies
/// included), but for those the GUI framework starts by itself: it asks
/// "gsettings" for the desktop's scale and theme, and leaves the process
/// unreaped when it takes longer than 0.2 s (a busy machine).
inline std::vector<std::string> childrenOf(int parent)
{
    std::vector<std::string> children;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec))
    {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: the command may hold blanks and parentheses.
        const std::size_t open = line.find('(');
        const std::size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        const std::string command = line.substr(open + 1, close - open - 1);
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        int ppid = 0;
        if (rest >> state >> ppid && ppid == parent && command != "gsettings")
            children.push_back(command);
    }
    return children;
}

/// The working folder of a process.
inline std::string workingFolderOf(int pid)
{
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", ec).string();
}
}  // namespace vyrtest
