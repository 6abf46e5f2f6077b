/*
 * Gives tests their audio files in three ways. encoded() has outside encoders make a file and
 * keeps it under a name built from its settings, so a later call with the same settings finds it
 * there. The WAV writers put down header() and then the samples themselves, and writeEncoded16()
 * goes through libsndfile. Outside programs are started by spawn(), which run() reduces to success
 * or failure and output() to the printed text.
 */
#include "engine/support/fixtures.h"

#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

extern char** environ;

namespace fixtures
{
namespace fs = std::filesystem;

const char* extension (Format format)
{
    switch (format)
    {
        case Format::Wav: return "wav";
        case Format::Aiff: return "aiff";
        case Format::Flac: return "flac";
        case Format::Ogg: return "ogg";
        case Format::Mp3: return "mp3";
        case Format::M4a: return "m4a";
        // A different ending from plain M4a, because the ending is what keeps the two apart in
        // encoded()'s file names.
        case Format::Alac: return "alac.m4a";
    }
    return "wav";
}

namespace
{
/** Starts the program (no shell) with standard error to /dev/null and standard output
        either to /dev/null or into text; the exit status, or -1 when it did not run. */
int spawn (const std::vector<std::string>& argv, std::string* text)
{
    // The pointers borrow the strings of argv, which therefore has to outlive the call, and its
    // first entry has to be the program's name. The null pointer at the end marks the end of the
    // list.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back (const_cast<char*> (a.c_str()));
    args.push_back (nullptr);

    int fds[2] = { -1, -1 };
    // Close-on-exec keeps both pipe ends out of the child, apart from the copy that dup2 makes as
    // descriptor 1. A stray copy of the write end would hold off the end of file that the read
    // loop waits for.
    if (text != nullptr && pipe2 (fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    if (text != nullptr)
        posix_spawn_file_actions_adddup2 (&actions, fds[1], 1);
    else
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp (&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (text != nullptr)
    {
        // The parent's own write end has to go before reading starts, or read would wait forever
        // on a pipe that is still open for writing.
        close (fds[1]);
        char buffer[256];
        // Reading comes before waitpid: a child that prints more than the pipe holds blocks until
        // someone reads, and would never exit. When the start failed, the loop is skipped.
        for (ssize_t got; rc == 0 && (got = read (fds[0], buffer, sizeof (buffer))) > 0;)
            text->append (buffer, static_cast<size_t> (got));
        close (fds[0]);
    }
    if (rc != 0)
        return -1;
    int status = 0;
    // A child ended by a signal has no exit status, so it also gives -1.
    if (waitpid (pid, &status, 0) < 0 || ! WIFEXITED (status))
        return -1;
    return WEXITSTATUS (status);
}
} // namespace

bool run (const std::vector<std::string>& argv)
{
    return spawn (argv, nullptr) == 0;
}

std::string output (const std::vector<std::string>& argv)
{
    std::string text;
    // The exit status is dropped: a program that fails still yields what it printed, and one that
    // did not start yields an empty string.
    spawn (argv, &text);
    while (! text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

static fs::path root()
{
    return fs::path (VANTELO_TEST_BINARY_DIR) / "engine_fixtures";
}

std::string freshFolder (const std::string& name)
{
    // The name alone decides the path within the temporary folder, so asking for the same name
    // again empties the folder handed out before.
    const fs::path dir = fs::temp_directory_path() / "scratch" / name;
    fs::remove_all (dir);
    fs::create_directories (dir);
    return dir.string();
}

std::string encoded (Format format, int sampleRate, int channels, double seconds)
{
    // One lock for all formats: threads that want the same file make it once, and the later ones
    // find it finished.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock (mutex);

    fs::create_directories (root());
    char name[128];
    // For example tone_44100_2ch_1.50s.flac. Lengths that round to the same hundredth of a second
    // share one file.
    std::snprintf (name, sizeof (name), "tone_%d_%dch_%.2fs.%s", sampleRate, channels, seconds, extension (format));
    const fs::path out = root() / name;
    if (fs::exists (out) && fs::file_size (out) > 0)
        return out.string();

    // A chord with a little noise: tonal enough to survive lossy codecs, never silent.
    const std::string len = std::to_string (seconds);
    const std::vector<std::string> synth { "synth", len, "sine", "220", "sine", "330", "vol", "0.5" };
    // The order matters to sox: the null input, then the output's rate, channels and encoding,
    // then the output's name, and the effects last.
    auto soxTo = [&] (const fs::path& target, const std::vector<std::string>& encoding) {
        std::vector<std::string> argv { "sox", "-n", "-r", std::to_string (sampleRate), "-c", std::to_string (channels) };
        argv.insert (argv.end(), encoding.begin(), encoding.end());
        argv.push_back (target.string());
        argv.insert (argv.end(), synth.begin(), synth.end());
        return run (argv);
    };

    // Any non-empty file under the final name counts as finished, so encoding happens under a name
    // with the process id and only a complete file is renamed into place. The real extension is
    // added again at the end because the encoders choose the container by it.
    const fs::path tmp = out.string() + ".part" + std::to_string (getpid()); // parallel test processes
    bool ok = false;
    switch (format)
    {
        case Format::Wav:
            // rename returns nothing, so the comma supplies the true; it runs only after sox has
            // succeeded.
            ok = soxTo (tmp.string() + ".wav", { "-b", "16" }) && (fs::rename (tmp.string() + ".wav", out), true);
            break;
        case Format::Aiff:
            ok = soxTo (tmp.string() + ".aiff", { "-b", "16" }) && (fs::rename (tmp.string() + ".aiff", out), true);
            break;
        case Format::Flac:
            ok = soxTo (tmp.string() + ".flac", { "-b", "16" }) && (fs::rename (tmp.string() + ".flac", out), true);
            break;
        case Format::Ogg: ok = soxTo (tmp.string() + ".ogg", {}) && (fs::rename (tmp.string() + ".ogg", out), true); break;
        case Format::Mp3:
        {
            const fs::path wav = tmp.string() + ".wav";
            // Rates under 16000 Hz are MPEG-2.5, whose bit rates end at 64 kbit/s, hence 32 there.
            // The resample option takes kHz (44100 becomes 44.100000) and keeps lame from picking
            // another output rate.
            ok = soxTo (wav, { "-b", "16" })
                && run ({ "lame",
                          "--quiet",
                          "-b",
                          sampleRate < 16000 ? "32" : "128",
                          "--resample",
                          std::to_string (sampleRate / 1000.0),
                          wav.string(),
                          tmp.string() + ".mp3" });
            fs::remove (wav);
            if (ok)
                fs::rename (tmp.string() + ".mp3", out);
            break;
        }
        case Format::M4a:
        case Format::Alac:
        {
            const fs::path wav = tmp.string() + ".wav";
            const std::string m4a = tmp.string() + ".m4a";
            ok = soxTo (wav, { "-b", "16" })
                && run (
                     { "ffmpeg", "-nostdin", "-v", "error", "-y", "-i", wav.string(), "-c:a", format == Format::M4a ? "aac" : "alac", m4a });
            fs::remove (wav);
            if (ok)
                fs::rename (m4a, out);
            break;
        }
    }
    // A failure leaves nothing under the final name, so the next call tries again.
    return ok && fs::exists (out) ? out.string() : std::string();
}

namespace
{
// Writes the bytes in the machine's own order, which is the order WAV needs on a little-endian
// host.
void put16 (std::ofstream& f, uint16_t v)
{
    f.write (reinterpret_cast<const char*> (&v), 2);
}
void put32 (std::ofstream& f, uint32_t v)
{
    f.write (reinterpret_cast<const char*> (&v), 4);
}

// Writes the 44 bytes before the samples. dataBytes is taken on trust and not compared with what
// follows, which writeWavWithClaim() relies on. formatTag is 1 for PCM and 3 for float.
void header (std::ofstream& f, int sampleRate, int channels, int bits, uint16_t formatTag, uint32_t dataBytes)
{
    const uint32_t blockAlign = static_cast<uint32_t> (channels * bits / 8);
    f.write ("RIFF", 4);
    // The size counts all that follows this field: 4 for WAVE, 24 for the format chunk, 8 for the
    // data chunk's head, then the samples.
    put32 (f, 36 + dataBytes);
    f.write ("WAVEfmt ", 8);
    put32 (f, 16);
    put16 (f, formatTag);
    put16 (f, static_cast<uint16_t> (channels));
    put32 (f, static_cast<uint32_t> (sampleRate));
    put32 (f, static_cast<uint32_t> (sampleRate) * blockAlign);
    put16 (f, static_cast<uint16_t> (blockAlign));
    put16 (f, static_cast<uint16_t> (bits));
    f.write ("data", 4);
    put32 (f, dataBytes);
}
} // namespace

void writeWav16 (const std::string& path, int sampleRate, int channels, const std::vector<float>& interleaved)
{
    std::ofstream f (path, std::ios::binary | std::ios::trunc);
    header (f, sampleRate, channels, 16, 1, static_cast<uint32_t> (interleaved.size() * 2));
    for (float v : interleaved)
    {
        // Clamped first, since converting a float beyond the range of int16_t is undefined. 1.5
        // becomes 32767, -1 becomes -32767, and 0.5 is cut from 16383.5 to 16383.
        const float c = v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
        put16 (f, static_cast<uint16_t> (static_cast<int16_t> (c * 32767.0f)));
    }
}

void writeWavFloat (const std::string& path, int sampleRate, int channels, const std::vector<float>& interleaved)
{
    std::ofstream f (path, std::ios::binary | std::ios::trunc);
    header (f, sampleRate, channels, 32, 3, static_cast<uint32_t> (interleaved.size() * sizeof (float)));
    f.write (reinterpret_cast<const char*> (interleaved.data()),
             static_cast<std::streamsize> (interleaved.size() * sizeof (float)));
}

void writeWavSteps (const std::string& path, int sampleRate, int channels, int bits, const std::vector<int32_t>& steps)
{
    std::ofstream f (path, std::ios::binary | std::ios::trunc);
    const int bytes = bits / 8;
    header (f, sampleRate, channels, bits, 1, static_cast<uint32_t> (steps.size() * static_cast<size_t> (bytes)));
    for (const int32_t v : steps)
    {
        // In 8 bits, -128, 0 and 127 become 0, 128 and 255. Wider values keep their two's
        // complement, so -1 in 24 bits is three bytes of 0xff; bytes above the width are not
        // written.
        const auto u = static_cast<uint32_t> (bits == 8 ? v + 128 : v);
        const char little[4] = { static_cast<char> (u & 0xffu),
                                 static_cast<char> ((u >> 8) & 0xffu),
                                 static_cast<char> ((u >> 16) & 0xffu),
                                 static_cast<char> ((u >> 24) & 0xffu) };
        f.write (little, bytes);
    }
}

bool writeEncoded16 (const std::string& path, Format format, int sampleRate, int channels, const std::vector<int16_t>& interleaved)
{
    const bool mp3 = format == Format::Mp3;
    if (! mp3 && format != Format::Ogg)
        return false;
    SF_INFO info {};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = mp3 ? SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III : SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* f = sf_open (path.c_str(), SFM_WRITE, &info);
    if (f == nullptr)
        return false;
    // libsndfile reads a compression level of 0..1: Vorbis's quality is 1 minus it, and an MP3's
    // constant rate at 32 kHz and over is 320 - level * 288 kbit/s. The MP3 encoder turns the
    // level into a rate when its mode is set, so the level goes first.
    int mode = SF_BITRATE_MODE_CONSTANT;
    // 128 / 288 is about 0.444, which the formula above turns back into 192 kbit/s; 0.6 gives
    // Vorbis quality 0.4.
    double level = mp3 ? (320.0 - 192.0) / 288.0 : 0.6;
    const bool set = sf_command (f, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) == SF_TRUE
        && (! mp3 || sf_command (f, SFC_SET_BITRATE_MODE, &mode, sizeof mode) == SF_TRUE);
    // Written as floats of the same values: libsndfile 1.2.0's MP3 encoder turns interleaved
    // 16-bit samples into noise near full scale (even digital silence).
    std::vector<float> scaled (interleaved.size());
    for (size_t i = 0; i < interleaved.size(); ++i)
        scaled[i] = static_cast<float> (interleaved[i]) / 32768.0f;
    // Counts single samples, not frames, so it has to be a multiple of the channel count.
    const auto count = static_cast<sf_count_t> (scaled.size());
    const bool written = set && sf_write_float (f, scaled.data(), count) == count;
    // sf_close stands first so that the handle is released even when a step before it failed.
    return sf_close (f) == 0 && written;
}

void writeWavWithClaim (const std::string& path, int sampleRate, int channels, const std::vector<float>& interleaved,
                        unsigned claimedFrames)
{
    std::ofstream f (path, std::ios::binary | std::ios::trunc);
    // The product is 32 bits wide: in stereo a frame takes 8 bytes, so claims from 536870912
    // frames wrap round to a small size.
    header (f, sampleRate, channels, 32, 3, claimedFrames * static_cast<unsigned> (channels) * 4u);
    f.write (reinterpret_cast<const char*> (interleaved.data()), static_cast<std::streamsize> (interleaved.size() * 4));
}

std::vector<unsigned char> readBytes (const std::string& path)
{
    // A file that cannot be opened gives an empty vector, just as an empty file does.
    std::ifstream f (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (f), std::istreambuf_iterator<char>() };
}
} // namespace fixtures
