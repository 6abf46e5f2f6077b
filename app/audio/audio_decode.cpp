#include "audio/pcm_player.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace
{
constexpr int kChunkFrames = 16384;

juce::AudioFormatManager& readers()
{
    thread_local juce::AudioFormatManager manager;
    thread_local bool registered = false;
    if (! registered)
    {
        manager.registerBasicFormats();
        registered = true;
    }
    return manager;
}
} // namespace

std::optional<DecodedAudio> decodeAudioFile (const std::string& path,
                                             int maxChannels,
                                             const std::function<bool()>& shouldStop,
                                             double maxSeconds)
{
    if (path.empty() || maxChannels < 1)
        return std::nullopt;
    std::unique_ptr<juce::AudioFormatReader> reader (
        readers().createReaderFor (juce::File (juce::String::fromUTF8 (path.c_str()))));
    if (reader == nullptr)
        return std::nullopt;
    const int channels = std::min (int (reader->numChannels), maxChannels);
    const int rate = int (reader->sampleRate);
    int64_t frames = reader->lengthInSamples;
    if (maxSeconds > 0.0 && maxSeconds * rate < 9.0e18)
        frames = std::min (frames, int64_t (std::llround (maxSeconds * rate)));
    if (channels < 1 || rate < 1 || frames < 1)
        return std::nullopt;

    DecodedAudio audio;
    try
    {
        audio.channels.resize (size_t (channels));
        for (auto& c : audio.channels)
            c.resize (size_t (frames));
    }
    catch (const std::bad_alloc&)
    {
        return std::nullopt;
    }
    std::vector<float*> dest (static_cast<size_t> (channels), nullptr);
    // The reader pads past the end of the data with zeros instead of reading short.
    for (int64_t at = 0; at < frames; at += kChunkFrames)
    {
        if (shouldStop && shouldStop())
            return std::nullopt;
        const int n = int (std::min<int64_t> (kChunkFrames, frames - at));
        for (int c = 0; c < channels; ++c)
            dest[size_t (c)] = audio.channels[size_t (c)].data() + at;
        if (! reader->read (dest.data(), channels, at, n))
            return std::nullopt;
    }
    audio.frames = frames;
    audio.sampleRate = rate;
    return audio;
}
