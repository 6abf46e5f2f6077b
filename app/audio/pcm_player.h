#pragma once
// Plays one block of 32-bit float audio through one playback device of the desktop's
// audio output: play, pause, resume, stop, seek, loop and volume, with a short fade at
// every change of level, and its position for the UI to poll.
//
// A player gets its audio from a file (decoded into buffers it owns), from an already
// decoded buffer (taken over), or from the caller's planar buffers, which it plays in
// place: those must stay alive and unchanged until teardown() or the next init returns.
// All calls come from one thread at a time (the UI thread, or a worker that initialises
// the player while the UI thread leaves it alone).

#include "vantelo/audio_decoder.h"
#include "vantelo_engine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/** Decoded audio, one block of samples per channel, in page mappings that keep their
    place when the record moves. Named ::DecodedAudio below, so that a file using namespace
    vantelo still tells it from the decoder's own type. */
struct DecodedAudio
{
    vantelo::DecodedAudio planar;
    int sampleRate = 0;

    int channels() const noexcept { return planar.channels(); }
    int64_t frames() const noexcept { return planar.frames(); }
};

/** Decodes a whole audio file (WAV, AIFF, FLAC, Ogg Vorbis, MP3) into planar floats: at
    most maxChannels channels (the first ones) and, when maxSeconds is above 0, at most
    that many seconds (to the nearest frame). shouldStop, when given, is asked between chunks; a true answer ends
    the decode with no result. No result for an unreadable file or one without frames. */
std::optional<::DecodedAudio> decodeAudioFile (const std::string& path, int maxChannels,
                                               const std::function<bool()>& shouldStop = {}, double maxSeconds = 0.0);

class PcmPlayer
{
public:
    PcmPlayer();
    virtual ~PcmPlayer();
    PcmPlayer (const PcmPlayer&) = delete;
    PcmPlayer& operator= (const PcmPlayer&) = delete;

    /** Decodes the whole file and opens a device for it; false leaves the player empty. */
    bool initFromFile (const std::string& path);
    /** Takes the decoded audio over and opens a device for it. */
    bool initFromBuffer (::DecodedAudio audio);
    /** Plays the caller's channels in place (the list is taken over, the samples are not
        copied). False for bad sizes, too few or null pointers, or no device. */
    bool initPlanar (std::vector<const float*> channels, int64_t frames, int channelCount, int sampleRate);
    /** Why the last init found no device to play its audio on, in words for the user (the
        back end's own go to standard error); empty when it found one, or when the audio
        itself was unusable. */
    std::string outputFailure() const;
    /** Closes the device (waiting for its last period) and forgets the audio. */
    void teardown();

    bool play();
    void resume();
    void pause();
    void stop();
    void seekTo (float fraction);
    void setVolume (float volume);
    void setLoop (bool loop);

    bool isActive() const;
    bool isPlaying() const;
    bool isPaused() const;
    float getCursorSeconds() const;
    float getDurationSeconds() const;
    float getProgress() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

/** A player of the engine's output buffer, read in place. */
class BufferPlayback : public PcmPlayer
{
public:
    /** Plays every output channel of the engine; false when there is no output. */
    bool initFromEngine (VanteloEngine* engine);
};
