#pragma once
// Checks that hold only for a user other than the superuser, who reads and writes any file
// whatever its mode: as root they run in a child process that first becomes the
// unprivileged user nobody, so they check the same thing on every machine, a runner that
// tests as root included.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace other_user
{
/** The user and group a child of root becomes. */
constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

/** Becomes nobody when root; false when that fails. Only in a child just forked. */
inline bool dropPrivileges()
{
    return ::geteuid() != 0 || (::setgroups (0, nullptr) == 0 && ::setgid (nogroup) == 0 && ::setuid (nobody) == 0);
}

/** Makes path and everything below it the child's user's when this process is root (who
    still reaches them), so that the owner's permission bits are the ones that count for
    the child; as any other user they are the user's own already. */
inline void handOver (const std::filesystem::path& path)
{
    if (::geteuid() != 0)
        return;
    namespace fs = std::filesystem;
    ::lchown (path.c_str(), nobody, nogroup);
    std::error_code ec;
    if (fs::is_directory (fs::symlink_status (path, ec)))
        for (const auto& e : fs::recursive_directory_iterator (path, ec))
            ::lchown (e.path().c_str(), nobody, nogroup);
}

/** Runs look in a forked child as a user other than the superuser (nobody when this
    process is root) and returns the text it gave back; a text beginning "no answer:" when
    the child could not become that user or ended without answering. */
inline std::string seenByAnotherUser (const std::function<std::string()>& look)
{
    int fds[2];
    if (::pipe (fds) != 0)
        return "no answer: no pipe";
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close (fds[0]);
        if (! dropPrivileges())
            ::_exit (2);
        const std::string seen = look();
        for (size_t done = 0; done < seen.size();)
        {
            const ssize_t n = ::write (fds[1], seen.data() + done, seen.size() - done);
            if (n <= 0)
                ::_exit (3);
            done += size_t (n);
        }
        ::_exit (0);
    }
    ::close (fds[1]);
    std::string seen;
    char buffer[512];
    for (ssize_t n; child > 0 && (n = ::read (fds[0], buffer, sizeof buffer)) > 0;)
        seen.append (buffer, size_t (n));
    ::close (fds[0]);
    int status = 0;
    if (child < 0 || ::waitpid (child, &status, 0) != child)
        return "no answer: no child";
    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return "no answer: the child ended with status " + std::to_string (status);
    return seen;
}

/** Runs the calling test once more, alone, in a new process of this test program as
    nobody: for a test whose every step needs a user other than the superuser, and whose
    window and worker threads a fork would not carry. Its temporary and runtime folders
    are made below scratch and handed over. True when the test ran there and passed; its
    output goes to this program's. */
inline bool passesAsAnotherUser (const std::filesystem::path& scratch)
{
    namespace fs = std::filesystem;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string ("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const std::string report = "--gtest_output=xml:" + (scratch / "report.xml").string();
    fs::create_directories (scratch / "tmp");
    fs::create_directories (scratch / "runtime");
    fs::permissions (scratch / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    handOver (scratch);
    // Resolved here: the child, once another user, may no longer read its own link.
    const std::string program = fs::read_symlink ("/proc/self/exe").string();

    // The same environment, minus the shard this process may be one of (the one test
    // would otherwise be dealt to another shard and nothing would run).
    std::vector<std::string> variables;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
    {
        const std::string entry (*e);
        const std::string name = entry.substr (0, entry.find ('='));
        if (name != "TMPDIR" && name != "XDG_RUNTIME_DIR" && name != "GTEST_TOTAL_SHARDS" && name != "GTEST_SHARD_INDEX"
            && name != "GTEST_SHARD_STATUS_FILE" && name != "GTEST_OUTPUT")
            variables.push_back (entry);
    }
    variables.push_back ("TMPDIR=" + (scratch / "tmp").string());
    variables.push_back ("XDG_RUNTIME_DIR=" + (scratch / "runtime").string());
    std::vector<char*> env, argv;
    for (auto& v : variables)
        env.push_back (v.data());
    env.push_back (nullptr);
    std::string arguments[] = { program, filter, report };
    for (auto& a : arguments)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    const pid_t child = ::fork();
    if (child == 0)
    {
        if (! dropPrivileges())
            ::_exit (2);
        ::execve (program.c_str(), argv.data(), env.data());
        ::_exit (127);
    }
    int status = 0;
    if (child < 0 || ::waitpid (child, &status, 0) != child || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return false;
    // Passed only where the one test ran to its end: not skipped, not filtered away.
    std::ifstream in (scratch / "report.xml");
    const std::string xml { std::istreambuf_iterator<char> (in), {} };
    return xml.find (" tests=\"1\" failures=\"0\" disabled=\"0\" errors=\"0\"") != std::string::npos
        && xml.find ("result=\"completed\"") != std::string::npos && xml.find ("<skipped") == std::string::npos;
}
} // namespace other_user
