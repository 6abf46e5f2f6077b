#pragma once
// The made-up input of the road benchmarks: three minutes of slowly trembling noise at
// 48 kHz, written by sox (which must be on the path).

#include <spawn.h>
#include <sys/wait.h>

#include <string>

extern char** environ;

namespace bench
{
/** Writes the stereo input (pink noise left, brown noise right) to path; false when sox
    could not make it. */
inline bool makeStereoInput (const std::string& path)
{
    const char* argv[] = { "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", path.c_str(), "synth", "180", "pinknoise", "brownnoise",
                           "tremolo", "0.3", "60", "vol", "0.5", nullptr };
    pid_t pid = 0;
    if (posix_spawnp (&pid, "sox", nullptr, nullptr, const_cast<char* const*> (argv), environ) != 0)
        return false;
    int status = 0;
    waitpid (pid, &status, 0);
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
} // namespace bench
