/*
 * Builds the process's tool set once, with each path taken from an environment variable or its
 * macOS default, and runs external programs directly through posix_spawn rather than a shell.
 * RunProgram sends standard output to a file when one is named, closes every other descriptor in
 * the child, and waits for the child, returning its raw wait status. The privileged setup used
 * here is a stub whose two steps always succeed.
 */
#include "InstallTools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

// Handed to each spawned program, which therefore inherits this process's environment, the
// VYR7391_* variables included.
extern char** environ;

namespace Tembrix {
namespace UpdateManager {
namespace {
// Half an hour: far longer than any package install.
constexpr unsigned kHelperReplyTimeoutMs = 30u * 60u * 1000u;

std::string fromEnvironment(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    // An unset variable and one set to the empty text both give the fallback.
    return value != nullptr && *value != '\0' ? value : fallback;
}

// Reports success at both steps without doing anything.
class NoPrivilegedSetup : public IPrivilegedSetup
{
public:
    bool Authorize() override { return true; }
    bool InstallHelper(const std::string&) override { return true; }
};
}  // namespace

InstallTools& InstallTools::Get()
{
    // A function-local static, built on the first call in a thread-safe way; environment changes
    // made after that call are never seen.
    static InstallTools tools{fromEnvironment("VYR7391_TOOL_HDIUTIL", "/usr/bin/hdiutil"),
                              fromEnvironment("VYR7391_TOOL_UMOUNT", "/sbin/umount"),
                              fromEnvironment("VYR7391_TOOL_INSTALLER", "/usr/sbin/installer"),
                              fromEnvironment("VYR7391_TOOL_OPEN", "/usr/bin/open"),
                              fromEnvironment("VYR7391_TOOL_PKGCHECK", "/usr/sbin/pkgutil"),
                              fromEnvironment("VYR7391_PACKAGE_SIGNER", "Developer ID Installer: Tembrix"),
                              kHelperReplyTimeoutMs,
                              std::make_shared<NoPrivilegedSetup>()};
    return tools;
}

int RunProgram(const std::vector<std::string>& argv, const std::string& stdoutFile)
{
    if (argv.empty())
        return -1;
    // posix_spawn takes non-const char pointers, so the arguments are copied; the copies stay
    // alive until the spawn has returned.
    std::vector<std::string> copies = argv;
    std::vector<char*> args;
    for (std::string& a : copies)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!stdoutFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
    // The tool gets standard input, output and error only: none of the
    // updater's logs, files or sockets.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = 0;
    // posix_spawn, not posix_spawnp: argv[0] is used as a path and is never looked up in PATH.
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    // Retries only when interrupted by a signal; any other wait failure returns -1 although the
    // child may still be running.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    // The raw status, so a nonzero exit code or a death by signal both come back nonzero.
    return status;
}
}  // namespace UpdateManager
}  // namespace Tembrix
