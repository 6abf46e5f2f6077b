// The player on a real SDL device: the dummy driver for the life cycle, the disk driver
// (which writes every period to a file) for what is actually played.

#include "audio/pcm_player.h"
#include "support/scoped_settings.h"

#include "support/sound_files.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

// Takes each format from encoded file to running device: a 1.5 second tone must load, report its
// length, advance its cursor and pause. A second decode then checks the channel and rate handling
// without a device.
TEST (PcmPlayer, DecodesEveryFormatIntoAPlayingDevice)
{
    // SDL picks its driver from this variable when its audio starts, so it is set before a player
    // exists.
    const ScopedEnv driver ("SDL_AUDIODRIVER", "dummy");
    struct Case
    {
        const char* name;
        std::vector<std::string> encoding; // sox options before the file name
        const char* ext;
        int rate, channels;
        soundfiles::Encoder encoder;
        // Lossy or framed formats may be off by padding: 1024 frames at 48000 Hz allow about 21
        // ms, 4096 at 44100 Hz about 93 ms.
        double tolerance; // seconds
    };
    using soundfiles::Encoder;
    // An MPEG-4 file states its encoder delay and length: within one codec frame.
    const std::vector<Case> cases {
        { "wav16", { "-b", "16" }, "wav", 44100, 2, Encoder::sox, 0.001 },
        { "wav24", { "-b", "24" }, "wav", 48000, 1, Encoder::sox, 0.001 },
        { "wavf", { "-e", "floating-point", "-b", "32" }, "wav", 96000, 2, Encoder::sox, 0.001 },
        { "aiff", { "-b", "16" }, "aiff", 8000, 1, Encoder::sox, 0.001 },
        { "flac", { "-b", "16" }, "flac", 96000, 2, Encoder::sox, 0.001 },
        { "ogg", {}, "ogg", 44100, 2, Encoder::sox, 0.001 },
        { "mp3", {}, "mp3", 44100, 1, Encoder::lame, 0.1 },
        { "aac", { "-b", "16" }, "m4a", 48000, 2, Encoder::aac, 1024.0 / 48000 },
        { "alac", { "-b", "16" }, "m4a", 44100, 1, Encoder::alac, 4096.0 / 44100 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const std::string file = soundfiles::tone (c.name, c.ext, c.rate, c.channels, 1.5, c.encoding, c.encoder);
        ASSERT_FALSE (file.empty());
        PcmPlayer player;
        ASSERT_TRUE (player.initFromFile (file));
        EXPECT_TRUE (player.isActive());
        EXPECT_NEAR (player.getDurationSeconds(), 1.5, c.tolerance);
        EXPECT_TRUE (player.play());
        EXPECT_TRUE (player.isPlaying());
        // The cursor moves only as the device consumes audio, so it is polled rather than read
        // once after play().
        EXPECT_TRUE (waitUntil ([&] { return player.getCursorSeconds() > 0.05f; }));
        player.pause();
        EXPECT_TRUE (waitUntil ([&] { return player.isPaused(); }));
        EXPECT_FALSE (player.isPlaying());

        // Asking for one channel must give one even for the stereo files, while the sample rate
        // stays the file's own.
        const auto decoded = decodeAudioFile (file, 1);
        ASSERT_TRUE (decoded);
        EXPECT_EQ (decoded->channels(), 1);
        EXPECT_EQ (decoded->sampleRate, c.rate);
    }
}

// Failed loads must leave nothing playable behind, whether the player was empty before or already
// held good audio.
TEST (PcmPlayer, BadFilesAndBadBuffersLeaveThePlayerEmpty)
{
    const ScopedEnv driver ("SDL_AUDIODRIVER", "dummy");
    const std::string dir = soundfiles::folder ("bad");
    std::ofstream (dir + "/noise.wav") << "RIFF this is not audio";
    const float samples[4] = { 0.1f, 0.2f, 0.3f, 0.4f };

    PcmPlayer player;
    EXPECT_FALSE (player.initFromFile (dir + "/missing.wav"));
    EXPECT_FALSE (player.initFromFile (dir + "/noise.wav"));
    // A folder exists and has a path, yet is no audio file.
    EXPECT_FALSE (player.initFromFile (dir));
    EXPECT_FALSE (player.isActive());

    struct Planar
    {
        std::vector<const float*> pointers;
        int64_t frames;
        int channels, rate;
    };
    // Each row breaks one condition: the number of pointers, a null pointer, the frame count, the
    // channel count or the rate.
    for (const Planar& p : { Planar { { samples }, 4, 2, 44100 }, // one pointer for two channels
                             Planar { { samples, nullptr }, 4, 2, 44100 }, // a null second channel
                             Planar { { samples }, 0, 1, 44100 },
                             Planar { { samples }, 4, 0, 44100 },
                             Planar { { samples }, 4, 1, 0 } })
    {
        // A good load comes first in each round, so the refused one must also drop the audio
        // already held.
        ASSERT_TRUE (player.initPlanar ({ samples }, 4, 1, 44100));
        EXPECT_FALSE (player.initPlanar (p.pointers, p.frames, p.channels, p.rate));
        EXPECT_FALSE (player.isActive());
        EXPECT_FALSE (player.play());
        // With no audio there is no length to seek in or divide by; progress and duration must
        // still read as plain zeros.
        player.seekTo (0.5f);
        EXPECT_EQ (player.getProgress(), 0.0f);
        EXPECT_EQ (player.getDurationSeconds(), 0.0f);
    }

    BufferPlayback buffer;
    EXPECT_FALSE (buffer.initFromEngine (nullptr));
    VanteloEngine* engine = vantelo_engine_create();
    EXPECT_FALSE (buffer.initFromEngine (engine)); // no output yet
    vantelo_engine_destroy (engine);
}

// outputFailure() describes the latest load only: set when the device would not open, empty again
// when the audio itself was refused or the load worked.
TEST (PcmPlayer, AnOutputThatCannotOpenSaysWhyAndBadAudioIsNotBlamedOnIt)
{
    std::vector<float> samples (4800, 0.1f);
    const ScopedEnv driver ("SDL_AUDIODRIVER", "disk");
    // The disk driver has to create its capture file, which fails because the parent folder does
    // not exist.
    const ScopedEnv diskFile ("SDL_DISKAUDIOFILE", soundfiles::folder ("disk-fails") + "/no-such-folder/out.raw");
    {
        PcmPlayer player;
        EXPECT_FALSE (player.initPlanar ({ samples.data() }, 4800, 1, 48000));
        EXPECT_FALSE (player.isActive());
        EXPECT_EQ (player.outputFailure(), "no sound output could be opened");
        // Unusable audio is the audio's fault, not the output's.
        EXPECT_FALSE (player.initPlanar ({ samples.data() }, 0, 1, 48000));
        EXPECT_EQ (player.outputFailure(), "");
    }
    driver.set ("dummy");
    diskFile.set (nullptr);
    PcmPlayer player;
    ASSERT_TRUE (player.initPlanar ({ samples.data() }, 4800, 1, 48000));
    EXPECT_EQ (player.outputFailure(), "");
}

// Captures what the device received and checks it sample by sample: leading silence, fade-in, full
// level, fade-out, trailing silence.
TEST (PcmPlayer, PlaysFadedSamplesTimesTheVolumeAndSilenceWhenPaused)
{
    const std::string capture = soundfiles::folder ("disk") + "/out.raw";
    const ScopedEnv driver ("SDL_AUDIODRIVER", "disk");
    const ScopedEnv diskFile ("SDL_DISKAUDIOFILE", capture);
    {
        // Opposite signs and different sizes tell the channels apart: at volume 0.5 the left plays
        // at 0.25 and the right at -0.125.
        std::vector<float> left (48000, 0.5f), right (48000, -0.25f);
        PcmPlayer player;
        ASSERT_TRUE (player.initPlanar ({ left.data(), right.data() }, 48000, 2, 48000));
        player.setVolume (0.5f);
        player.play();
        ASSERT_TRUE (waitUntil ([&] { return player.getCursorSeconds() > 0.2f; }));
        player.pause();
        // The pause fades out on the audio thread first: wait until the cursor has stood
        // still for 100 ms (within a bound), then it must stay (a fixed time on purpose).
        float at = -1.0f;
        // Each try reads the cursor twice, 100 ms apart; the last reading stays in `at` for the
        // check that follows.
        ASSERT_TRUE (waitUntil ([&] {
            at = player.getCursorSeconds();
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            return player.getCursorSeconds() == at;
        }));
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        EXPECT_EQ (player.getCursorSeconds(), at);
        // The device must be closed before the capture is read below.
        player.teardown();
        // The caller's buffers may go as soon as teardown returns.
        left = {};
        right = {};
    }
    std::ifstream in (capture, std::ios::binary);
    std::vector<float> raw;
    float v;
    while (in.read (reinterpret_cast<char*> (&v), sizeof v))
        raw.push_back (v);
    // Stereo samples are interleaved, so 48000 * 2 / 5 = 19200 values are 9600 frames, the 0.2
    // seconds waited for above.
    ASSERT_GT (raw.size(), 48000u * 2 / 5);

    size_t first = 0; // the device runs silently until play()
    // Steps of two keep the index on the left channel, which the level checks below rely on.
    while (first < raw.size() && raw[first] == 0.0f)
        first += 2;
    // The checks below reach up to first + 383, so this bound keeps them inside the capture.
    ASSERT_LT (first + 400, raw.size());
    EXPECT_NEAR (raw[first], 0.25f / 192.0f, 1e-6f); // the fade-in's first step
    EXPECT_NEAR (raw[first + 2 * 191], 0.25f, 1e-6f); // full level after 192 frames
    EXPECT_NEAR (raw[first + 2 * 191 + 1], -0.125f, 1e-6f);
    size_t last = raw.size(); // after the pause only silence
    // `last` ends one past the final audible frame, so raw[last - 2] is that frame's left sample.
    while (last > first && raw[last - 2] == 0.0f)
        last -= 2;
    EXPECT_LT (last, raw.size() - 2 * 2400); // at least 50 ms of silence at the end
    // One step of a 192-frame fade is 0.25 / 192, about 0.0013, under the limit of 0.0025; a pause
    // that cut off at full level would leave 0.25 here.
    EXPECT_LT (std::abs (raw[last - 2]), 0.25f / 100.0f); // the fade-out's last step
}

// SDL can install a SIGTERM handler that turns the signal into a quit event. A process that reads
// no events would then never end, so a forked child opens a device and must still die of the
// signal.
TEST (PcmPlayer, ProcessThatOpenedADeviceStillEndsOnSigterm)
{
    const ScopedEnv driver ("SDL_AUDIODRIVER", "dummy");
    struct Pipe
    {
        // -1 marks an end that was never opened, so the destructor closes nothing if pipe() fails.
        int ends[2] = { -1, -1 };
        ~Pipe()
        {
            for (const int fd : ends)
                if (fd >= 0)
                    close (fd);
        }
    } pipeToChild;
    int* ready = pipeToChild.ends;
    ASSERT_EQ (pipe (ready), 0);
    const pid_t child = fork();
    ASSERT_GE (child, 0);
    // The child stays in this branch until a signal ends it, so it never runs the rest of the test
    // program.
    if (child == 0)
    {
        static float samples[4800] = {};
        PcmPlayer player;
        const bool ok = player.initPlanar ({ samples }, 4800, 1, 48000) && player.play();
        const char byte = ok ? 1 : 0;
        (void) ! write (ready[1], &byte, 1);
        // pause() returns after a handled signal; the loop keeps the child alive then, so a
        // swallowed SIGTERM shows up as the timeout below.
        for (;;)
            pause();
    }
    char byte = 0;
    // Blocks until the child reports, so the signal is not sent before its device has been opened
    // and started.
    ASSERT_EQ (read (ready[0], &byte, 1), 1);
    EXPECT_EQ (byte, 1);
    kill (child, SIGTERM);
    int status = 0;
    // WNOHANG makes waitpid return 0 while the child still runs, which lets the wait be bounded.
    if (! waitUntil ([&] { return waitpid (child, &status, WNOHANG) != 0; }, std::chrono::seconds (2)))
    {
        // SIGKILL cannot be caught, so the blocking waitpid after it returns and leaves no zombie.
        kill (child, SIGKILL);
        waitpid (child, &status, 0);
        FAIL() << "SIGTERM did not end the process";
    }
    // Death by the signal itself is required; a handler that called exit() would end the child
    // too, but not pass here.
    EXPECT_TRUE (WIFSIGNALED (status));
    EXPECT_EQ (WTERMSIG (status), SIGTERM);
}
