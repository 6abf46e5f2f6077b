// Export speed: a 10-minute 48 kHz stereo 24-bit result converted by the engine to every
// export format and depth, each next to sox doing the same conversion, and the plain
// 24-bit WAV copy next to cp. Prints wall times, the ratio to the tool, and the peak
// resident memory after each engine conversion (flat when the conversion streams). Then
// what judging a result's file by its audio costs: one read of its samples for their
// fingerprint, and each export of a result's file, checked before it takes its name,
// next to the same export unchecked.
// Run by hand: build/bench/bench_export [WORK_FOLDER]   (sox and cp on the path)

#include "generation/export_target.h"
#include "audio/pcm_player.h"
#include "generation/result_files.h"
#include "vantelo_engine.h"

#include "sox_input.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <unistd.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace
{

/** The best of three wall times, in seconds; `before` runs untimed ahead of each round. */
double timeIt (const std::function<bool()>& f, const std::function<void()>& before = {})
{
    double best = 1e30;
    for (int i = 0; i < 3; ++i)
    {
        if (before)
            before();
        const auto t0 = std::chrono::steady_clock::now();
        if (! f())
            return -1.0;
        best = std::min (best, std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

long peakRssMb()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}
} // namespace

int main (int argc, char** argv)
{
    namespace fs = std::filesystem;
    const fs::path dir = argc > 1 ? fs::path (argv[1]) : fs::temp_directory_path() / "vantelo-bench-export";
    fs::create_directories (dir);
    const std::string src = (dir / "result.wav").string();
    if (! fs::exists (src)
        && ! bench::runTool (
            { "sox", "-n", "-r", "48000", "-c", "2", "-b", "24", src, "synth", "600", "pinknoise", "brownnoise", "tremolo", "0.3", "60", "vol", "0.5" }))
    {
        std::fprintf (stderr, "sox could not make the 10-minute input\n");
        return 1;
    }
    std::printf ("input: 10 min, 48 kHz, stereo, 24-bit WAV (%.1f MB)\n", double (fs::file_size (src)) / 1048576.0);
    std::printf ("%-8s %10s %10s %7s %12s\n", "export", "engine s", "tool s", "ratio", "peak RSS MB");

    struct Case
    {
        const char* name;
        int format; // 0 WAV, 1 FLAC, 2 Ogg Vorbis, 3 AIFF
        int bits;
        const char* ext;
        std::vector<std::string> soxOptions; // before the output file
    };
    // FLAC: the engine writes at its default compression level 5, as sox does by default.
    const Case cases[] = {
        { "WAV16", 0, 16, "wav", { "-b", "16" } },
        { "AIFF16", 3, 16, "aiff", { "-b", "16" } },
        { "AIFF24", 3, 24, "aiff", { "-b", "24" } },
        { "FLAC16", 1, 16, "flac", { "-b", "16", "-C", "5" } },
        { "FLAC24", 1, 24, "flac", { "-b", "24", "-C", "5" } },
        { "OGG", 2, 24, "ogg", { "-C", "6" } },
    };
    for (const auto& c : cases)
    {
        const std::string mine = (dir / (std::string ("engine.") + c.ext)).string();
        const std::string theirs = (dir / (std::string ("sox.") + c.ext)).string();
        const double engine = timeIt (
            [&] { return vantelo_convert_file (src.c_str(), mine.c_str(), c.format, c.bits, nullptr, nullptr) == 0; });
        const long rss = peakRssMb();
        std::vector<std::string> args { "sox", src };
        args.insert (args.end(), c.soxOptions.begin(), c.soxOptions.end());
        args.push_back (theirs);
        const double tool = timeIt ([&] { return bench::runTool (args); });
        std::printf ("%-8s %10.3f %10.3f %7.2f %12ld\n", c.name, engine, tool, tool > 0 ? engine / tool : 0.0, rss);
    }

    const std::string copy = (dir / "copy.wav").string();
    const std::string cpCopy = (dir / "cp.wav").string();
    // Both copies go to a new file each round: freeing the old one's blocks is not timed.
    const double staged = timeIt ([&] { return vantelo::copyFileStaged (src, copy); }, [&] { fs::remove (copy); });
    const double cp = timeIt ([&] { return bench::runTool ({ "cp", src, cpCopy }); }, [&] { fs::remove (cpCopy); });
    std::printf ("%-8s %10.3f %10.3f %7.2f %12ld\n", "WAV24cp", staged, cp, cp > 0 ? staged / cp : 0.0, peakRssMb());

    std::optional<vantelo::AudioPrint> print;
    const double fingerprint = timeIt ([&] { return (print = vantelo::readAudioPrint (src)).has_value(); });
    std::printf ("\nfingerprint of the samples: %.3f s read from the file", fingerprint);
    if (! print)
        return 1;
    // Play decodes the file anyway: there the fingerprint is taken of what it decoded.
    if (auto decoded = decodeAudioFile (src, 8))
    {
        bool same = false;
        const double inMemory = timeIt ([&] {
            same = vantelo::printOfChannels (
                       decoded->planar.channelPointers(), decoded->channels(), decoded->frames(), decoded->sampleRate)
                       .samples
                == print->samples;
            return true;
        });
        std::printf (", %.3f s of audio decoded for playing%s", inMemory, same ? "" : " (differs!)");
    }
    std::printf ("\n");
    vantelo::ResultFile expected;
    expected.frames = print->frames;
    expected.channels = print->channels;
    expected.sampleRate = print->sampleRate;
    expected.samples = print->samples;
    expected.size = int64_t (fs::file_size (src));
    std::printf ("%-8s %10s %10s %10s\n", "export", "checked s", "plain s", "added s");
    const int in = ::open (src.c_str(), O_RDONLY | O_CLOEXEC);
    const std::string checkedOut = (dir / "checked.out").string();
    for (const auto& [name, format, bits] : { std::tuple { "WAV24cp", 0, 24 },
                                              std::tuple { "WAV16", 0, 16 },
                                              std::tuple { "FLAC16", 1, 16 },
                                              std::tuple { "OGG", 2, 24 } })
    {
        // A structured binding is captured by name (clang 14 refuses it by default capture).
        const double checked = timeIt (
            [&, format = format, bits = bits] {
                return vantelo::exportLibraryFile (in, src, &expected, checkedOut, format, bits).ok;
            },
            [&] { fs::remove (checkedOut); });
        const double plain = timeIt (
            [&, format = format, bits = bits] {
                return format == 0 && bits == 24 ? vantelo::copyFileStaged (src, checkedOut)
                                                 : vantelo::convertFile (src, checkedOut, format, bits);
            },
            [&] { fs::remove (checkedOut); });
        std::printf ("%-8s %10.3f %10.3f %10.3f\n", name, checked, plain, checked - plain);
    }
    ::close (in);
    return 0;
}
