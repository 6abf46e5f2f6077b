#pragma once
// What a system tool prints, for tests that read a file's access list or attributes with
// the tools a user would (getfacl, getfattr) rather than with the code under test.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace tool_output
{
/** The standard output of the command argv (started with an argument vector), or
    "failed: ..." when it could not be started or did not end with status 0. */
inline std::string of (const std::vector<std::string>& argv)
{
    int fds[2];
    if (::pipe2 (fds, O_CLOEXEC) != 0)
        return "failed: no pipe";
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back (const_cast<char*> (a.c_str()));
    args.push_back (nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], 1);
    pid_t pid = 0;
    const int started = posix_spawnp (&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (fds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; started == 0 && (n = ::read (fds[0], buffer, sizeof buffer)) > 0;)
        text.append (buffer, size_t (n));
    ::close (fds[0]);
    if (started != 0)
        return "failed: " + argv[0] + " did not start";
    int status = 0;
    while (::waitpid (pid, &status, 0) < 0)
        ;
    return WIFEXITED (status) && WEXITSTATUS (status) == 0 ? text : "failed: " + argv[0] + " ended with an error";
}

/** The access list of the file at path as getfacl shows it (entries only, one a line). */
inline std::string accessListOf (const std::string& path)
{
    return of ({ "getfacl", "--omit-header", "--absolute-names", "--", path });
}

/** The user's extended attributes of the file at path as getfattr dumps them. */
inline std::string userAttributesOf (const std::string& path)
{
    return of ({ "getfattr", "--dump", "--absolute-names", "--match=^user\\.", "--", path });
}
} // namespace tool_output
