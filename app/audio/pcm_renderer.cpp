/*
 * Turns transport commands into faded samples, one device period at a time. The UI side writes a
 * command word and a seek target into atomics; beginPeriod() takes both and works out the new
 * state in a local Period, renderFrames() advances that copy frame by frame, and endPeriod()
 * stores it and publishes flags with the sequence number of the last command taken. The UI queries
 * compare that number with the last one sent to decide whether the flags are up to date. The fade
 * fields are plain members, so set-up and direct seeks may touch them only while no period runs.
 */
#include "audio/pcm_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantelo::audio
{
namespace
{
constexpr uint64_t kCommandMask = 3u;

bool isPlayingState (FadeState s)
{
    // Relies on the declaration order of FadeState: fadeIn, playing, seekFadeOut and seekFadeIn
    // must stay adjacent. A pause or stop fade counts as no longer playing, though it can still be
    // heard.
    return s >= FadeState::fadeIn && s <= FadeState::seekFadeIn;
}
bool isPausedState (FadeState s)
{
    return s == FadeState::pauseFadeOut || s == FadeState::paused;
}

/** A gain within half a step of its end counts as there: summing the step in single
        precision would otherwise leave a fade one frame short or long. */
bool reachedTop (float gain, float step)
{
    // With a step of 0.5 the threshold is 0.75, so a fade in gives 0.5 and then 1.0. With a step
    // of 1 the first step is already the top.
    return gain >= 1.0f - 0.5f * step;
}
bool reachedBottom (float gain, float step)
{
    return gain <= 0.5f * step;
}
} // namespace

int PcmRenderer::fadeFrames (int sampleRate)
{
    // 48000 Hz gives 192 frames. The result must never be 0, since reset() divides by it, and the
    // plain division would give 0 below 250 Hz.
    return sampleRate <= 499 ? 1 : sampleRate / 250;
}

void PcmRenderer::attach (std::vector<const float*> channelData, int64_t frames, int channelCount, int sampleRate)
{
    // The list must hold at least channelCount valid pointers, each with the given number of
    // frames: renderFrames() indexes them unchecked.
    data = std::move (channelData);
    total = frames;
    channels = channelCount;
    rate = sampleRate;
    reset();
}

void PcmRenderer::detach()
{
    data.clear();
    total = 0;
    channels = 0;
    // Seeks act directly again once the audio is gone. The rate is kept, so reset() still has a
    // usable value to derive the step from.
    deviceRunning = false;
    reset();
}

void PcmRenderer::reset()
{
    fadeStep = 1.0f / float (fadeFrames (rate));
    command.store (0);
    pendingSeekFrame.store (-1);
    loop.store (false);
    cursorFrame.store (0);
    state = FadeState::idle;
    fadeGain = 0.0f;
    seekTargetFrame = 0;
    // Nothing is pending any more: the published flags (both clear) answer the queries.
    lastCommand = PlayerCommand::none;
    // The sequence number keeps counting across a reset; acknowledging it here is what makes the
    // queries trust the flags.
    ackSeq = sentSeq;
    published.store (sentSeq << 2);
}

void PcmRenderer::send (PlayerCommand c)
{
    ++sentSeq;
    lastCommand = c;
    // There is one slot, so a newer command replaces one not yet taken: play() then pause() within
    // a period delivers only the pause. Counting starts at 1, so a sent word is never 0, which
    // means an empty slot. The first play() sends (1 << 2) | 1 = 5.
    command.store ((sentSeq << 2) | uint64_t (c), std::memory_order_release);
}

void PcmRenderer::play()
{
    send (PlayerCommand::play);
}
void PcmRenderer::pause()
{
    send (PlayerCommand::pause);
}
void PcmRenderer::stop()
{
    send (PlayerCommand::stop);
}

void PcmRenderer::seekTo (float fraction)
{
    if (total <= 0)
        return;
    if (! (fraction < 1.0f)) // 1 and above, and NaN
        fraction = 1.0f;
    else if (fraction < 0.0f)
        fraction = 0.0f;
    // The last frame is the furthest target: with 1000 frames, 0.5 gives 500 and 1.0 gives 999
    // instead of 1000.
    const auto target = std::min (int64_t (double (fraction) * double (total)), total - 1);
    if (deviceRunning)
    {
        pendingSeekFrame.store (target, std::memory_order_release);
        return;
    }
    // No period runs, so the audio thread's own fields may be written here. The player is left
    // idle at the new place, and an older waiting seek is dropped so that it cannot override this
    // one.
    cursorFrame.store (target);
    pendingSeekFrame.store (-1);
    state = FadeState::idle;
    fadeGain = 0.0f;
}

void PcmRenderer::setVolume (float value)
{
    if (! (value < 1.0f))
        value = 1.0f;
    else if (value < 0.0f)
        value = 0.0f;
    volume.store (value, std::memory_order_relaxed);
}

bool PcmRenderer::isPlaying() const
{
    const uint64_t p = published.load (std::memory_order_acquire);
    // Say play() was number 1 and is published as 5, and pause() has just been sent as number 2. 5
    // >> 2 is 1, not 2, so the answer comes from lastCommand until the next period ends.
    if ((p >> 2) != sentSeq)
        return lastCommand == PlayerCommand::play;
    return (p & 1u) != 0;
}

bool PcmRenderer::isPaused() const
{
    const uint64_t p = published.load (std::memory_order_acquire);
    if ((p >> 2) != sentSeq)
        return lastCommand == PlayerCommand::pause;
    return (p & 2u) != 0;
}

float PcmRenderer::getCursorSeconds() const
{
    // The cursor is stored once per period, so it advances in steps, and a waiting seek shows only
    // after a period has taken it.
    return rate < 1 ? 0.0f : float (cursorFrame.load (std::memory_order_relaxed)) / float (rate);
}

float PcmRenderer::getDurationSeconds() const
{
    return rate < 1 ? 0.0f : float (total) / float (rate);
}

float PcmRenderer::getProgress() const
{
    return total < 1 ? 0.0f : float (cursorFrame.load (std::memory_order_relaxed)) / float (total);
}

PcmRenderer::Period PcmRenderer::beginPeriod()
{
    Period p;
    p.state = state;
    p.gain = fadeGain;
    // Volume and loop are read once, so a whole period uses the same values even if the UI changes
    // them meanwhile.
    p.volume = volume.load (std::memory_order_relaxed);
    p.loop = loop.load (std::memory_order_relaxed);
    p.cursor = cursorFrame.load (std::memory_order_relaxed);
    p.seekTarget = seekTargetFrame;

    // Taking and clearing in one step means that a command acts once and that one sent just
    // afterwards waits for the next period.
    const uint64_t c = command.exchange (0, std::memory_order_acq_rel);
    const auto cmd = PlayerCommand (c & kCommandMask);
    bool settledAtOnce = false; // a stop taken while paused or idle
    if (c != 0)
    {
        ackSeq = c >> 2;
        switch (cmd)
        {
            case PlayerCommand::play:
                // The gain is left as it is, so a play during a pause fade rises from the current
                // level instead of jumping to 0.
                p.state = FadeState::fadeIn;
                // Audio that ran to its end leaves the cursor at total; playing again starts from
                // the beginning.
                if (p.cursor >= total)
                    p.cursor = 0;
                break;
            case PlayerCommand::pause:
                if (p.state != FadeState::paused)
                    p.state = FadeState::pauseFadeOut;
                break;
            case PlayerCommand::stop:
                // Nothing is audible in these states, so the stop needs no fade and rewinds at
                // once.
                if (p.state == FadeState::paused || p.state == FadeState::idle)
                {
                    p.state = FadeState::idle;
                    p.gain = 0.0f;
                    p.cursor = 0;
                    settledAtOnce = true;
                }
                else
                    p.state = FadeState::stopFadeOut;
                break;
            case PlayerCommand::none: break;
        }
    }

    const int64_t seek = pendingSeekFrame.exchange (-1, std::memory_order_acq_rel);
    if (seek >= 0)
    {
        p.seekTarget = total > 0 ? std::min (seek, total - 1) : 0;
        const bool tookFadingCommand = c != 0 && cmd != PlayerCommand::none && ! settledAtOnce
            && ! (cmd == PlayerCommand::pause && p.state == FadeState::paused);
        const bool still = p.state == FadeState::idle || p.state == FadeState::paused;
        // While sound is on, the seek fades out before the cursor moves; at rest the cursor jumps
        // directly. A play and a seek taken together from rest start at gain 0, so the first frame
        // already reaches the bottom and moves to the target.
        if (tookFadingCommand || ! still)
            p.state = FadeState::seekFadeOut;
        else
            p.cursor = p.seekTarget;
    }
    return p;
}

void PcmRenderer::renderFrames (Period& p, float* out, int frames) const
{
    const int ch = channels;
    const float step = fadeStep;
    bool skipStep = false; // the frame after a wrap keeps the gain it was given
    for (int i = 0; i < frames; ++i)
    {
        float* frame = out + size_t (i) * size_t (ch);
        if (! skipStep)
        {
            // The gain moves before the frame is written, so a fade in at 48 kHz starts at 1/192
            // and its 192nd frame has full level.
            switch (p.state)
            {
                case FadeState::idle: p.gain = 0.0f; break;
                case FadeState::fadeIn:
                case FadeState::seekFadeIn:
                    p.gain += step;
                    if (reachedTop (p.gain, step))
                    {
                        p.gain = 1.0f;
                        p.state = FadeState::playing;
                    }
                    break;
                case FadeState::playing: p.gain = 1.0f; break;
                case FadeState::seekFadeOut:
                    p.gain -= step;
                    if (reachedBottom (p.gain, step))
                    {
                        p.gain = 0.0f;
                        p.cursor = p.seekTarget;
                        p.state = FadeState::seekFadeIn;
                    }
                    break;
                case FadeState::pauseFadeOut:
                    p.gain -= step;
                    if (reachedBottom (p.gain, step))
                    {
                        p.gain = 0.0f;
                        p.state = FadeState::paused;
                    }
                    break;
                case FadeState::paused: break;
                case FadeState::stopFadeOut:
                    p.gain -= step;
                    if (reachedBottom (p.gain, step))
                    {
                        p.gain = 0.0f;
                        p.cursor = 0;
                        p.state = FadeState::idle;
                    }
                    break;
            }
        }
        skipStep = false;

        // The last step of a pause fade arrives here in the same frame. The cursor has not moved
        // past that frame, so playing again resumes exactly there, and the rest of the block is
        // silence.
        if (p.state == FadeState::paused)
        {
            std::memset (frame, 0, sizeof (float) * size_t (frames - i) * size_t (ch));
            return;
        }
        if (p.state != FadeState::idle && p.cursor >= 0 && p.cursor < total)
        {
            const float g = p.volume * p.gain;
            for (int c = 0; c < ch; ++c)
                frame[c] = data[size_t (c)][p.cursor] * g;
            ++p.cursor;
        }
        else
        {
            for (int c = 0; c < ch; ++c)
                frame[c] = 0.0f;
        }

        if (p.cursor >= total && p.state != FadeState::idle)
        {
            // The audio ran out before the fade did, so the jump happens now. The gain already
            // holds the first step of the fade in, and skipStep stops the next frame from adding a
            // second one: with a step of 0.5 it plays at 0.5, not 1.0.
            if (p.state == FadeState::seekFadeOut)
            {
                p.cursor = p.seekTarget;
                p.gain = step;
                p.state = reachedTop (step, step) ? FadeState::playing : FadeState::seekFadeIn;
                skipStep = true;
            }
            else if (p.loop && (p.state == FadeState::fadeIn || p.state == FadeState::playing || p.state == FadeState::seekFadeIn))
            {
                p.cursor = 0;
                p.gain = step;
                p.state = reachedTop (step, step) ? FadeState::playing : FadeState::fadeIn;
                skipStep = true;
            }
            else
            {
                // The cursor stays at total, so progress reads 1 after the end. The loop is left
                // here, so the remaining frames must be cleared first.
                p.state = FadeState::idle;
                p.gain = 0.0f;
                const int rest = frames - i - 1;
                if (rest > 0)
                    std::memset (frame + ch, 0, sizeof (float) * size_t (rest) * size_t (ch));
                return;
            }
        }
    }
}

void PcmRenderer::endPeriod (const Period& p)
{
    state = p.state;
    fadeGain = p.gain;
    seekTargetFrame = p.seekTarget;
    // While a device runs, only the audio thread writes the cursor, so a plain store loses no
    // update. It precedes the release below, so a reader that sees the new flags also sees this
    // cursor or a later one.
    cursorFrame.store (p.cursor, std::memory_order_relaxed);
    const uint64_t flags = (isPlayingState (p.state) ? 1u : 0u) | (isPausedState (p.state) ? 2u : 0u);
    published.store ((ackSeq << 2) | flags, std::memory_order_release);
}
} // namespace vantelo::audio
