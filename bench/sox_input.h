#pragma once
// The made-up inputs of the road benchmarks: three minutes of slowly trembling noise,
// written by sox (which must be on the path).

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace bench
{
/** Runs a program found on the path with an argument vector; true on exit status 0. */
inline bool runTool (std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    pid_t pid = 0;
    if (posix_spawnp (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid (pid, &status, 0);
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

/** Writes three minutes of trembling noise to path: mono pink noise, or stereo with pink
    noise left and brown noise right; false when sox could not make it. */
inline bool makeNoiseInput (const std::string& path, const char* rate, bool stereo)
{
    std::vector<const char*> argv { "sox", "-n", "-r",         rate,    "-c",  stereo ? "2" : "1",
                                    "-b",  "16", path.c_str(), "synth", "180", "pinknoise" };
    if (stereo)
        argv.push_back ("brownnoise");
    for (const char* word : { "tremolo", "0.3", "60", "vol", "0.5" })
        argv.push_back (word);
    argv.push_back (nullptr);
    pid_t pid = 0;
    if (posix_spawnp (&pid, "sox", nullptr, nullptr, const_cast<char* const*> (argv.data()), environ) != 0)
        return false;
    int status = 0;
    waitpid (pid, &status, 0);
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

/** The stereo input of the stereo road: 48 kHz. */
inline bool makeStereoInput (const std::string& path)
{
    return makeNoiseInput (path, "48000", true);
}
} // namespace bench
