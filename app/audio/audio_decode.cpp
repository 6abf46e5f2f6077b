#include "audio/pcm_player.h"

#include "core/audio_decoder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

namespace
{
constexpr int kChunkFrames = 16384;
} // namespace

std::optional<DecodedAudio> decodeAudioFile (const std::string& path,
                                             int maxChannels,
                                             const std::function<bool()>& shouldStop,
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
    const int64_t block = std::min<int64_t> (kChunkFrames, vantelo::decodeBlockFrames (rate, fileChannels));
    int64_t frames = 0;
    try
    {
        audio.channels.resize (size_t (channels));
        std::vector<float> interleaved (size_t (block * fileChannels));
        while (frames < limit)
        {
            if (shouldStop && shouldStop())
                return std::nullopt;
            const int64_t want = std::min (block, limit - frames);
            const int64_t got = decoder->read (interleaved.data(), want);
            for (int c = 0; c < channels; ++c)
            {
                auto& samples = audio.channels[size_t (c)];
                samples.resize (size_t (frames + got));
                for (int64_t i = 0; i < got; ++i)
                    samples[size_t (frames + i)] = interleaved[size_t (i * fileChannels + c)];
            }
            frames += got;
            if (got < want)
                break;
        }
    }
    catch (const std::bad_alloc&)
    {
        return std::nullopt;
    }
    if (frames < 1)
        return std::nullopt;
    audio.frames = frames;
    audio.sampleRate = rate;
    return audio;
}
