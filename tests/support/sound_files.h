#pragma once
// Audio fixtures for the input and player tests, made by sox (lame for MP3, ffmpeg for M4A) in the
// build folder on first use, started with an argument vector.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace soundfiles
{
inline bool run (const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back (const_cast<char*> (a.c_str()));
    args.push_back (nullptr);
    pid_t pid = 0;
    if (posix_spawnp (&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return false;
    int status = 0;
    while (waitpid (pid, &status, 0) < 0)
        ;
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

/** A fresh folder for this test's files, in its own temporary folder (removed with it). */
inline std::string folder (const std::string& name)
{
    const auto dir = std::filesystem::temp_directory_path() / "sound-files" / name;
    std::filesystem::remove_all (dir);
    std::filesystem::create_directories (dir);
    return dir.string();
}

/** A file made by sox from nothing: `format` options before the file name (rate,
    channels, encoding), `effects` after it. Kept in the build folder under `name`. */
inline std::string sox (const std::string& name, const std::string& ext, const std::vector<std::string>& format,
                        const std::vector<std::string>& effects)
{
    const auto dir = std::filesystem::path (VANTELO_TEST_BINARY_DIR) / "sound-files";
    std::filesystem::create_directories (dir);
    const std::string out = (dir / (name + "." + ext)).string();
    if (std::filesystem::exists (out))
        return out;
    const std::string tmp = out + ".part." + std::to_string (getpid()) + "." + ext;
    std::vector<std::string> argv { "sox", "-n" };
    argv.insert (argv.end(), format.begin(), format.end());
    argv.push_back (tmp);
    argv.insert (argv.end(), effects.begin(), effects.end());
    std::error_code ec;
    if (! run (argv))
    {
        std::filesystem::remove (tmp, ec);
        return {};
    }
    std::filesystem::rename (tmp, out, ec);
    return ec ? std::string() : out;
}

/** How `tone` encodes: sox itself, or lame or ffmpeg (AAC or ALAC in MPEG-4) from a 16-bit
    WAV that sox made. */
enum class Encoder
{
    sox,
    lame,
    aac,
    alac
};

/** A 440 Hz tone at half level: `seconds` long at `rate` with `channels` channels, encoded
    with the given sox options (or by another encoder from a 16-bit WAV). Empty when
    encoding failed. */
inline std::string tone (const std::string& name, const std::string& ext, int rate, int channels, double seconds,
                         const std::vector<std::string>& encoding = {}, Encoder encoder = Encoder::sox)
{
    const auto dir = std::filesystem::path (VANTELO_TEST_BINARY_DIR) / "sound-files";
    std::filesystem::create_directories (dir);
    const std::string out = (dir / (name + "." + ext)).string();
    if (std::filesystem::exists (out))
        return out;
    const std::string tmp = out + ".part." + std::to_string (getpid());
    const bool viaWav = encoder != Encoder::sox;
    const std::string soxTarget = viaWav ? tmp + ".wav" : tmp + "." + ext;
    std::vector<std::string> argv { "sox", "-n", "-r", std::to_string (rate), "-c", std::to_string (channels) };
    argv.insert (argv.end(), encoding.begin(), encoding.end());
    argv.insert (argv.end(), { soxTarget, "synth", std::to_string (seconds), "sine", "440", "vol", "0.5" });
    bool ok = run (argv);
    if (ok && encoder == Encoder::lame)
        ok = run ({ "lame", "--quiet", "-b", "128", soxTarget, tmp + "." + ext });
    if (ok && (encoder == Encoder::aac || encoder == Encoder::alac))
        ok = run ({ "ffmpeg",
                    "-nostdin",
                    "-v",
                    "error",
                    "-y",
                    "-i",
                    soxTarget,
                    "-c:a",
                    encoder == Encoder::aac ? "aac" : "alac",
                    "-f",
                    "mp4",
                    tmp + "." + ext });
    std::error_code ec;
    if (ok)
        std::filesystem::rename (tmp + "." + ext, out, ec);
    std::filesystem::remove (tmp + ".wav", ec);
    return ok && std::filesystem::exists (out) ? out : std::string();
}
} // namespace soundfiles
