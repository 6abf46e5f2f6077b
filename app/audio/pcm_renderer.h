#pragma once
// The audio player without its device: the command slots the UI thread writes, the
// per-frame fade machine the audio thread runs once per device period, and the state it
// publishes. Every change of level (start, pause, stop, seek, the loop point) goes
// through a short linear fade so that no click is heard.
//
// The audio side takes no lock and allocates nothing. A period is three steps (take the
// commands, render, publish) so that tests can put a UI call between them.

#include <atomic>
#include <cstdint>
#include <vector>

namespace vantelo::audio
{
enum class FadeState : int
{
    idle = 0,
    fadeIn,
    playing,
    seekFadeOut,
    seekFadeIn,
    pauseFadeOut,
    paused,
    stopFadeOut
};

enum class PlayerCommand : int
{
    none = 0,
    play = 1,
    pause = 2,
    stop = 3
};

class PcmRenderer
{
public:
    /** Frames of one fade at the rate: rate / 250 (4 ms), or 1 (no fade) up to 499 Hz. */
    static int fadeFrames (int sampleRate);

    // Set-up: UI thread, only while no period runs (the device is closed or not yet open).
    /** Plays the given channels (not copied); resets position, fades and commands. */
    void attach (std::vector<const float*> channels, int64_t frames, int channelCount, int sampleRate);
    /** Forgets the audio and resets everything but the volume and the sample rate. */
    void detach();
    /** Whether a device runs the periods; until then a seek moves the cursor directly. */
    void setDeviceRunning (bool running) { deviceRunning = running; }

    // Commands: UI thread.
    void play();
    void pause();
    void stop();
    void seekTo (float fraction);
    void setVolume (float value);
    void setLoop (bool on) { loop.store (on, std::memory_order_relaxed); }

    // Queries: UI thread. Until the audio thread has taken the last command, the answers
    // follow that command, so a poll right after play() already sees a playing player and
    // one right after pause() a paused one.
    bool isPlaying() const;
    bool isPaused() const;
    float getCursorSeconds() const;
    float getDurationSeconds() const;
    float getProgress() const;
    int64_t totalFrames() const { return total; }
    int channelCount() const { return channels; }
    int sampleRate() const { return rate; }

    // Audio thread: one period.
    struct Period
    {
        FadeState state = FadeState::idle;
        float gain = 0.0f;
        float volume = 1.0f;
        bool loop = false;
        int64_t cursor = 0;
        int64_t seekTarget = 0;
    };
    Period beginPeriod();
    void renderFrames (Period& period, float* interleaved, int frames) const;
    void endPeriod (const Period& period);
    void renderPeriod (float* interleaved, int frames)
    {
        Period p = beginPeriod();
        renderFrames (p, interleaved, frames);
        endPeriod (p);
    }

    FadeState fadeState() const { return state; } // for tests; audio-thread value

private:
    void reset();
    void send (PlayerCommand command);

    // Set-up values, written only while no period runs.
    std::vector<const float*> data;
    int64_t total = 0;
    int channels = 0;
    int rate = 48000;
    float fadeStep = 1.0f;
    bool deviceRunning = false;

    // UI thread → audio thread. A command travels with a sequence number ((seq << 2) | cmd)
    // that the audio thread echoes when it publishes.
    std::atomic<uint64_t> command { 0 };
    std::atomic<int64_t> pendingSeekFrame { -1 };
    std::atomic<float> volume { 1.0f };
    std::atomic<bool> loop { false };

    // Audio thread → UI thread: the cursor, and (ackSeq << 2) | paused << 1 | playing.
    std::atomic<int64_t> cursorFrame { 0 };
    std::atomic<uint64_t> published { 0 };

    // UI thread only.
    uint64_t sentSeq = 0;
    PlayerCommand lastCommand = PlayerCommand::none;

    // Audio thread only (between periods).
    FadeState state = FadeState::idle;
    float fadeGain = 0.0f;
    int64_t seekTargetFrame = 0;
    uint64_t ackSeq = 0;
};
} // namespace vantelo::audio
