/*
 * Joins PcmRenderer to an SDL playback device and feeds it audio from a file, a decoded buffer,
 * caller-held channels or the engine. An init that succeeds goes through teardown, checks, attach
 * and device opening in that order, because the renderer may only be attached while no period
 * runs. After that SDL calls Impl::callback() for each period and the renderer fills it, while the
 * transport calls just leave commands for the renderer and the queries read what it last
 * published. Nearly every init path ends in either a running device or an empty player.
 */
#include "audio/pcm_player.h"

#include "audio/audio_output.h"
#include "audio/pcm_renderer.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

using vantelo::audio::PcmRenderer;

namespace
{
/** Device periods near 10 ms, as a power of two (512 frames at 44.1 and 48 kHz). */
Uint16 periodFrames (int sampleRate)
{
    const double target = double (sampleRate) / 100.0;
    int frames = 64;
    // Doubles while the next power of two lies nearer the target. At 96 kHz the target is 960: 512
    // is 448 away and 1024 only 64, while 2048 would be 1088 away, so the loop stops at 1024. The
    // cap of 8192 keeps the result within Uint16.
    while (frames < 8192 && std::abs (double (frames * 2) - target) < std::abs (double (frames) - target))
        frames *= 2;
    return Uint16 (frames);
}

constexpr const char* kNoOutput = "no sound output could be opened";
} // namespace

struct PcmPlayer::Impl
{
    vantelo::audio::AudioOutput output; // keeps SDL's audio running while the player lives
    SDL_AudioDeviceID device = 0;
    bool deviceReady = false;
    bool deviceStarted = false;
    std::string outputFailure; // why the last audio found no device to play on
    DecodedAudio owned;
    PcmRenderer renderer;

    static void SDLCALL callback (void* user, Uint8* stream, int len)
    {
        auto& r = static_cast<Impl*> (user)->renderer;
        // A renderer without audio reports 0 channels; counting that as 1 keeps the division below
        // defined.
        const int frameBytes = int (sizeof (float)) * std::max (1, r.channelCount());
        const int frames = len / frameBytes;
        r.renderPeriod (reinterpret_cast<float*> (stream), frames);
        // The renderer writes whole frames only, so leftover bytes are silenced here. With 2
        // channels a frame is 8 bytes: a len of 4100 gives 512 frames and 4 bytes to clear.
        if (const int rest = len - frames * frameBytes; rest > 0)
            std::memset (stream + frames * frameBytes, 0, size_t (rest));
    }

    /** Opens and starts the device for the attached audio; false leaves it closed. */
    bool openDevice()
    {
        outputFailure.clear();
        if (! output.available())
        {
            outputFailure = kNoOutput;
            return false;
        }
        SDL_AudioSpec want {};
        want.freq = renderer.sampleRate();
        want.format = AUDIO_F32SYS;
        want.channels = Uint8 (renderer.channelCount());
        want.samples = periodFrames (renderer.sampleRate());
        want.callback = &Impl::callback;
        want.userdata = this;
        SDL_AudioSpec have {};
        // No allowed changes: SDL converts to whatever the hardware takes.
        device = SDL_OpenAudioDevice (nullptr, 0, &want, &have, 0);
        if (device == 0)
        {
            // The audio itself was fine: the user must learn that the output is what failed
            // (in a line the one-line banner holds; the back end's own words go to the log).
            outputFailure = kNoOutput;
            std::fprintf (stderr, "[Vantelo] Could not open the sound output: %s\n", SDL_GetError());
            return false;
        }
        deviceReady = true;
        // From here on the audio thread owns the cursor and the fade state, so a seek must go
        // through the renderer's slot. The device runs at once, but the renderer is idle after
        // attach() and yields silence until play() is called.
        renderer.setDeviceRunning (true);
        SDL_PauseAudioDevice (device, 0);
        deviceStarted = true;
        return true;
    }

    void closeDevice()
    {
        if (deviceStarted)
        {
            SDL_PauseAudioDevice (device, 1);
            deviceStarted = false;
        }
        if (device != 0)
        {
            // Returns only after the last period has finished, so the buffers may go now.
            SDL_CloseAudioDevice (device);
            device = 0;
        }
        deviceReady = false;
    }
};

PcmPlayer::PcmPlayer() : impl (std::make_unique<Impl>())
{}

PcmPlayer::~PcmPlayer()
{
    // SDL keeps a raw pointer to Impl for its callback, so the device must be closed before Impl
    // is freed.
    teardown();
}

std::string PcmPlayer::outputFailure() const
{
    return impl->outputFailure;
}

void PcmPlayer::teardown()
{
    // The order matters: the callback reads the renderer, and the renderer reads the samples in
    // owned, so each is released only after its reader has gone.
    impl->closeDevice();
    impl->renderer.detach();
    impl->owned = DecodedAudio {};
}

bool PcmPlayer::initFromFile (const std::string& path)
{
    teardown();
    // SDL plays at most eight channels.
    auto audio = decodeAudioFile (path, 8);
    return audio && initFromBuffer (std::move (*audio));
}

bool PcmPlayer::initFromBuffer (DecodedAudio audio)
{
    teardown();
    impl->outputFailure.clear();
    const int channels = audio.channels();
    if (channels < 1 || channels > 8 || audio.sampleRate < 1 || audio.frames() < 1)
        return false;
    std::vector<const float*> pointers;
    for (int c = 0; c < channels; ++c)
        pointers.push_back (audio.planar.channel (c));
    impl->owned = std::move (audio); // the mappings move with the record, so the pointers stay valid
    impl->renderer.attach (std::move (pointers), impl->owned.frames(), channels, impl->owned.sampleRate);
    if (impl->openDevice())
        return true;
    // teardown() does not touch outputFailure, so the reason noted by openDevice() can still be
    // read afterwards.
    teardown();
    return false;
}

bool PcmPlayer::initPlanar (std::vector<const float*> channels, int64_t frames, int channelCount, int sampleRate)
{
    teardown();
    impl->outputFailure.clear();
    if (channelCount < 1 || channelCount > 8 || sampleRate < 1 || frames < 1 || int (channels.size()) < channelCount)
        return false;
    for (int c = 0; c < channelCount; ++c)
        if (channels[size_t (c)] == nullptr)
            return false;
    // Only the first channelCount pointers were checked, so only those are kept; a longer list is
    // cut.
    channels.resize (size_t (channelCount));
    impl->renderer.attach (std::move (channels), frames, channelCount, sampleRate);
    if (impl->openDevice())
        return true;
    teardown();
    return false;
}

bool PcmPlayer::play()
{
    if (! impl->deviceReady)
        return false;
    impl->renderer.play();
    if (! impl->deviceStarted)
    {
        SDL_PauseAudioDevice (impl->device, 0);
        impl->deviceStarted = true;
        impl->renderer.setDeviceRunning (true);
    }
    return true;
}

void PcmPlayer::resume()
{
    play();
}

void PcmPlayer::pause()
{
    // Without a device no period runs that could take the command, so none is sent.
    if (impl->deviceReady)
        impl->renderer.pause();
}

void PcmPlayer::stop()
{
    if (impl->deviceReady)
        impl->renderer.stop();
}

void PcmPlayer::seekTo (float fraction)
{
    // No device check is needed: with no audio attached the renderer ignores the seek.
    impl->renderer.seekTo (fraction);
}

void PcmPlayer::setVolume (float volume)
{
    // The volume outlasts teardown and the next init, because the renderer's reset leaves it
    // alone.
    impl->renderer.setVolume (volume);
}

void PcmPlayer::setLoop (bool loop)
{
    // Each attach clears the loop flag, so it has to be set again after an init.
    impl->renderer.setLoop (loop);
}

bool PcmPlayer::isActive() const
{
    return impl->deviceReady && impl->renderer.totalFrames() > 0;
}

bool PcmPlayer::isPlaying() const
{
    return impl->deviceReady && impl->renderer.isPlaying();
}

bool PcmPlayer::isPaused() const
{
    return impl->deviceReady && impl->renderer.isPaused();
}

float PcmPlayer::getCursorSeconds() const
{
    return impl->renderer.getCursorSeconds();
}

float PcmPlayer::getDurationSeconds() const
{
    return impl->renderer.getDurationSeconds();
}

float PcmPlayer::getProgress() const
{
    return impl->renderer.getProgress();
}

bool BufferPlayback::initFromEngine (VanteloEngine* engine)
{
    if (engine == nullptr)
        return false;
    const int64_t frames = vantelo_get_output_num_samples (engine);
    const int channels = vantelo_get_output_num_channels (engine);
    const int rate = vantelo_get_sample_rate (engine);
    // A false up to this point comes before initPlanar(), so the audio and device the player
    // already had stay as they were. A false from initPlanar() leaves it empty, which includes an
    // engine output of more than eight channels.
    if (frames < 1 || channels < 1 || rate < 1)
        return false;
    std::vector<const float*> pointers;
    for (int c = 0; c < channels; ++c)
    {
        const float* p = vantelo_get_output_channel_data (engine, c);
        if (p == nullptr)
            return false;
        pointers.push_back (p);
    }
    return initPlanar (std::move (pointers), frames, channels, rate);
}
