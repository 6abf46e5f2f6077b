// The player's fade machine, run period by period without a device. Channel 0 carries
// 1.0 (its output is the gain times the volume), channel 1 the frame index (so output 1 /
// output 0 tells which frame was played).

#include "audio/pcm_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using vantelo::audio::FadeState;
using vantelo::audio::PcmRenderer;

namespace
{
struct Out
{
    float level; // gain × volume
    float frame; // the frame played, -1 for silence
};

struct Rig
{
    std::vector<float> ones, index;
    PcmRenderer r;

    explicit Rig (int rate = 44100, int frames = 20000)
    {
        ones.assign (size_t (frames), 1.0f);
        for (int i = 0; i < frames; ++i)
            index.push_back (float (i));
        r.attach ({ ones.data(), index.data() }, frames, 2, rate);
        r.setDeviceRunning (true);
    }

    static std::vector<Out> decode (const std::vector<float>& buf)
    {
        std::vector<Out> out;
        for (size_t i = 0; i + 1 < buf.size(); i += 2)
            out.push_back ({ buf[i], buf[i] > 0.0f ? buf[i + 1] / buf[i] : -1.0f });
        return out;
    }

    std::vector<Out> run (int frames)
    {
        std::vector<float> buf (size_t (frames) * 2, 123.0f); // every frame must be written
        r.renderPeriod (buf.data(), frames);
        return decode (buf);
    }

    /** Frames until the level first reaches 1 (that frame counted), or -1. */
    static int framesToFull (const std::vector<Out>& o)
    {
        for (size_t i = 0; i < o.size(); ++i)
            if (o[i].level == 1.0f)
                return int (i) + 1;
        return -1;
    }

    static long cursor (const PcmRenderer& r) { return std::lround (double (r.getProgress()) * double (r.totalFrames())); }

    static int audible (const std::vector<Out>& o)
    {
        int n = 0;
        for (const auto& f : o)
            n += f.level > 0.0f ? 1 : 0;
        return n;
    }
};
} // namespace

TEST (PcmRenderer, FadesLastARateDependentNumberOfFramesAndRiseSteadily)
{
    struct Case
    {
        int rate;
        int frames;
    };
    for (const Case c : { Case { 44100, 176 },
                          Case { 48000, 192 },
                          Case { 8000, 32 },
                          Case { 96000, 384 },
                          Case { 499, 1 },
                          Case { 250, 1 },
                          Case { 100, 1 } })
    {
        SCOPED_TRACE (c.rate);
        EXPECT_EQ (PcmRenderer::fadeFrames (c.rate), c.frames);
        Rig rig (c.rate);
        rig.r.play();
        const auto in = rig.run (1000);
        EXPECT_EQ (Rig::framesToFull (in), c.frames);
        for (int i = 1; i < c.frames; ++i)
            EXPECT_GT (in[size_t (i)].level, in[size_t (i - 1)].level);
        EXPECT_NEAR (in[0].level, 1.0f / float (c.frames), 1e-6f);
        EXPECT_EQ (in[0].frame, 0.0f); // the fade plays from the first frame on

        // A pause fades down over the same length, the last step silent.
        rig.r.pause();
        const auto out = rig.run (1000);
        EXPECT_EQ (Rig::audible (out), c.frames - 1);
        EXPECT_EQ (rig.r.fadeState(), FadeState::paused);
        EXPECT_EQ (Rig::cursor (rig.r), 1000 + c.frames - 1);
    }
}

TEST (PcmRenderer, PauseAndResumeContinueWhereTheFadeOutEnded)
{
    Rig rig;
    rig.r.play();
    rig.run (1000);
    rig.r.pause();
    rig.run (512);
    EXPECT_TRUE (rig.r.isPaused());
    EXPECT_FALSE (rig.r.isPlaying());
    const long paused = Rig::cursor (rig.r);
    EXPECT_EQ (paused, 1175);
    EXPECT_EQ (Rig::audible (rig.run (512)), 0); // a paused player stays silent

    rig.r.play(); // resume
    const auto back = rig.run (512);
    EXPECT_EQ (back[0].frame, float (paused));
    EXPECT_NEAR (back[0].level, 1.0f / 176.0f, 1e-6f);
    EXPECT_EQ (Rig::framesToFull (back), 176);
    EXPECT_TRUE (rig.r.isPlaying());
}

TEST (PcmRenderer, StopRewindsAtOnceWhenStillAndAfterAFadeWhenPlaying)
{
    {
        Rig rig; // paused
        rig.r.play();
        rig.run (2000);
        rig.r.pause();
        rig.run (512);
        rig.r.stop();
        EXPECT_EQ (Rig::audible (rig.run (64)), 0);
        EXPECT_EQ (rig.r.getCursorSeconds(), 0.0f);
        EXPECT_EQ (rig.r.fadeState(), FadeState::idle);
        EXPECT_FALSE (rig.r.isPaused());
    }
    {
        Rig rig; // idle after a seek
        rig.r.seekTo (0.5f);
        rig.run (64);
        EXPECT_GT (rig.r.getCursorSeconds(), 0.0f);
        rig.r.stop();
        rig.run (64);
        EXPECT_EQ (rig.r.getCursorSeconds(), 0.0f);
    }
    {
        Rig rig; // playing
        rig.r.play();
        rig.run (1000);
        rig.r.stop();
        const auto out = rig.run (512);
        EXPECT_EQ (Rig::audible (out), 175);
        EXPECT_EQ (rig.r.getCursorSeconds(), 0.0f);
        EXPECT_FALSE (rig.r.isPlaying());
        EXPECT_FALSE (rig.r.isPaused());
    }
}

TEST (PcmRenderer, SeeksFadeWhilePlayingAndMoveTheCursorWhenStill)
{
    {
        Rig rig; // playing: fade out, jump, fade in
        rig.r.play();
        rig.run (1000);
        rig.r.seekTo (0.5f);
        const auto out = rig.run (1024);
        EXPECT_EQ (out[0].frame, 1000.0f);
        EXPECT_EQ (out[174].frame, 1174.0f); // 175 frames fading down
        EXPECT_EQ (out[175].level, 0.0f); // the silent step lands on the target
        EXPECT_EQ (out[176].frame, 10001.0f);
        EXPECT_NEAR (out[176].level, 1.0f / 176.0f, 1e-6f);
        EXPECT_EQ (Rig::framesToFull (out), 176 + 176);
        EXPECT_TRUE (rig.r.isPlaying());
    }
    {
        Rig rig; // paused: the cursor moves, the player stays paused and silent
        rig.r.play();
        rig.run (1000);
        rig.r.pause();
        rig.run (512);
        rig.r.seekTo (0.25f);
        EXPECT_EQ (Rig::audible (rig.run (512)), 0);
        EXPECT_EQ (rig.r.getProgress(), 0.25f);
        EXPECT_TRUE (rig.r.isPaused());
        rig.r.play();
        EXPECT_EQ (rig.run (16)[0].frame, 5000.0f);
    }
    {
        Rig rig; // idle
        rig.r.seekTo (0.75f);
        EXPECT_EQ (Rig::audible (rig.run (512)), 0);
        EXPECT_EQ (rig.r.getProgress(), 0.75f);
        EXPECT_FALSE (rig.r.isPlaying());
    }
    {
        Rig rig; // no device yet: the cursor is written directly
        rig.r.setDeviceRunning (false);
        rig.r.seekTo (0.5f);
        EXPECT_EQ (rig.r.getProgress(), 0.5f);
    }
}

TEST (PcmRenderer, APauseAndASeekInOnePeriodEndAsASeek)
{
    Rig rig;
    rig.r.play();
    rig.run (1000);
    rig.r.pause();
    rig.r.seekTo (0.5f);
    const auto out = rig.run (2048);
    EXPECT_EQ (out.back().frame, 10000.0f + 2048.0f - 176.0f);
    EXPECT_EQ (out.back().level, 1.0f);
    EXPECT_TRUE (rig.r.isPlaying());
    EXPECT_FALSE (rig.r.isPaused());
}

TEST (PcmRenderer, LoopsWithAFreshFadeAndEndsIdleWithoutLoop)
{
    {
        Rig rig (44100, 300);
        rig.r.setLoop (true);
        rig.r.play();
        const auto out = rig.run (700);
        EXPECT_EQ (out[299].frame, 299.0f);
        EXPECT_EQ (out[300].frame, 0.0f);
        EXPECT_NEAR (out[300].level, 1.0f / 176.0f, 1e-6f);
        EXPECT_NEAR (out[301].level, 2.0f / 176.0f, 1e-6f);
        EXPECT_TRUE (rig.r.isPlaying());
    }
    {
        Rig rig (44100, 300);
        rig.r.play();
        const auto out = rig.run (700);
        EXPECT_EQ (out[299].frame, 299.0f);
        EXPECT_EQ (Rig::audible (out), 300);
        EXPECT_FALSE (rig.r.isPlaying());
        EXPECT_EQ (rig.r.getProgress(), 1.0f); // the cursor stays at the end
        rig.r.play(); // a new play starts from the beginning
        EXPECT_EQ (rig.run (4)[0].frame, 0.0f);
    }
}

TEST (PcmRenderer, ClampsSeeksAndVolumes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Seek
    {
        float fraction;
        float frame;
    };
    for (const Seek s : { Seek { 1.0f, 19999 }, Seek { 2.0f, 19999 }, Seek { nan, 19999 }, Seek { -0.5f, 0 }, Seek { 0.5f, 10000 } })
    {
        Rig rig;
        rig.r.seekTo (s.fraction);
        rig.run (1);
        EXPECT_EQ (Rig::cursor (rig.r), long (s.frame)) << s.fraction;
    }
    struct Volume
    {
        float set;
        float level;
    };
    for (const Volume v : { Volume { 1.5f, 1.0f }, Volume { -1.0f, 0.0f }, Volume { nan, 1.0f }, Volume { 0.25f, 0.25f } })
    {
        Rig rig;
        rig.r.setVolume (v.set);
        rig.r.play();
        EXPECT_EQ (rig.run (400).back().level, v.level) << v.set;
    }
}

TEST (PcmRenderer, QueriesFollowACommandTheAudioThreadHasNotTakenYet)
{
    Rig rig;
    // A period that took the empty slot just before play() publishes "not playing".
    auto p = rig.r.beginPeriod();
    rig.r.play();
    std::vector<float> buf (1024);
    rig.r.renderFrames (p, buf.data(), 512);
    rig.r.endPeriod (p);
    EXPECT_TRUE (rig.r.isPlaying());
    rig.run (512);
    EXPECT_TRUE (rig.r.isPlaying());

    // The same for a pause: a poll right after it sees a paused player, so a second click
    // resumes instead of pausing again.
    p = rig.r.beginPeriod();
    rig.r.pause();
    rig.r.renderFrames (p, buf.data(), 512);
    rig.r.endPeriod (p);
    EXPECT_FALSE (rig.r.isPlaying());
    EXPECT_TRUE (rig.r.isPaused());
    rig.run (512);
    EXPECT_TRUE (rig.r.isPaused());

    // A stop replaced by a play before the audio thread looked leaves only the play.
    rig.r.stop();
    rig.r.play();
    EXPECT_TRUE (rig.r.isPlaying());
    rig.run (512);
    EXPECT_TRUE (rig.r.isPlaying());
    EXPECT_FALSE (rig.r.isPaused());

    // Once taken, the published state rules: the end of the stream stops it.
    rig.r.seekTo (0.99f);
    rig.run (4096);
    EXPECT_FALSE (rig.r.isPlaying());
}
