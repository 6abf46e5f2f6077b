#include "audio/pcm_player.h"

#include "vantelo/audio_decoder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

std::optional<DecodedAudio> decodeAudioFile (const std::string& path, int maxChannels, const std::function<bool()>& shouldStop,
                                             double maxSeconds)
{
    if (path.empty() || maxChannels < 1)
        return std::nullopt;
    // The engine's decoder: the length a file states is not trusted, so the channels grow
    // as blocks arrive and end where the stream does.
    auto decoder = vantelo::AudioDecoder::open (path);
    if (decoder == nullptr)
        return std::nullopt;
    const int fileChannels = decoder->channels();
    const int channels = std::min (fileChannels, maxChannels);
    const int rate = decoder->sampleRate();
    int64_t limit = std::numeric_limits<int64_t>::max();
    if (maxSeconds > 0.0 && maxSeconds * rate < 9.0e18)
        limit = int64_t (std::llround (maxSeconds * rate));
    if (channels < 1 || rate < 1 || limit < 1)
        return std::nullopt;

    DecodedAudio audio;
    try
    {
        // Blocks of about a second, the samples stored where they stay, damage silenced.
        audio.planar = vantelo::decodeAudio (*decoder, channels, limit, 0, shouldStop);
    }
    catch (const std::bad_alloc&)
    {
        return std::nullopt;
    }
    if (audio.frames() < 1)
        return std::nullopt;
    audio.sampleRate = rate;
    return audio;
}
