// Test tool: the words that put a program under flock_fault.cpp (built as
// FLOCK_FAULT), whose lock requests on the update log's files then fail.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace flockfault {
/// What the update log's files' paths hold.
constexpr const char* kLogFiles = "/updatemanager/logs/updatemanager_";
/// What every file's path holds: a home where no lock can be taken.
constexpr const char* kEveryFile = "/";

/// The words to put before a program so that a lock request (flock) on the
/// files whose paths hold `files` (its update log's) fails with `error`,
/// after the first `after` ones.
inline std::vector<std::string> Prefix(int error, int after = 0, const char* files = kLogFiles)
{
    // The sanitizer's runtime must otherwise be the first library loaded.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions =
        std::string(asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
    return {"/usr/bin/env",
            std::string("LD_PRELOAD=") + FLOCK_FAULT,
            "FLOCK_FAULT_ERRNO=" + std::to_string(error),
            "FLOCK_FAULT_AFTER=" + std::to_string(after),
            std::string("FLOCK_FAULT_PATH=") + files,
            "ASAN_OPTIONS=" + asanOptions};
}
}  // namespace flockfault
