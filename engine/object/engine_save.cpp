// Saving the engine's output (or its input) as a dithered 24-bit WAV. The file is staged
// beside the destination and renamed over it only once it has been checked, so a failed
// save never destroys an existing file.

#include "io/audio_file_writer.h"
#include "core/float_mode.h"
#include "object/engine_impl.h"

#include <algorithm>

namespace vantelo
{
int VanteloEngineImpl::saveAudioWithProgress (const char* path, EngineProgressCallback callback, void* userData)
{
    const EngineFloatMode floatMode;
    std::vector<const float*> source;
    int64_t total = 0;
    if (outputBuffer.numChannels > 0 && outputBuffer.numSamples > 0 && outputBuffer.allChannelsMapped())
    {
        source.assign (outputBuffer.channels.begin(), outputBuffer.channels.end());
        total = outputBuffer.numSamples;
    }
    else if (inputBuffer.getNumSamples() > 0)
    {
        for (int c = 0; c < inputBuffer.getNumChannels(); ++c)
            source.push_back (inputBuffer.getReadPointer (c));
        total = inputBuffer.getNumSamples();
    }
    if (total == 0 || path == nullptr)
        return VANTELO_SAVE_NOTHING;

    TriangularDither dither;
    StagedAudioFile staged (path);
    if (staged.refused())
        return VANTELO_SAVE_REFUSED;
    if (! staged.ok())
        return VANTELO_SAVE_WRITE_FAILED; // nothing can be written beside the destination: the first block would fail
    juce::WavAudioFormat wav;
    const int channels = static_cast<int> (source.size());
    auto writer = staged.makeWriter (wav, sampleRate, channels, 24, 0);
    if (writer == nullptr)
        return VANTELO_SAVE_NO_WRITER;

    const int blockLength = std::max (sampleRate, 8192);
    juce::AudioBuffer<float> block (channels, blockLength);
    constexpr float lsb = 1.0f / 8388608.0f; // one step of a 24-bit sample
    for (int64_t pos = 0; pos < total;)
    {
        const int n = static_cast<int> (std::min<int64_t> (blockLength, total - pos));
        for (int c = 0; c < channels; ++c)
        {
            dither.add (source[static_cast<size_t> (c)] + pos, block.getWritePointer (c), n, lsb);
        }
        if (staged.abandoned() || ! writer->writeFromAudioSampleBuffer (block, 0, n))
            return VANTELO_SAVE_WRITE_FAILED;
        pos += n;
        if (callback != nullptr)
            callback (static_cast<float> (pos) / static_cast<float> (total), "Saving...", userData);
    }
    // The writer completes the header and closes the file when destroyed; the staged
    // file checks that all of it, header and samples, reached the disk.
    writer.reset();
    if (! staged.commit (total * channels * 3 + 44))
        return VANTELO_SAVE_WRITE_FAILED;
    return VANTELO_OK;
}
} // namespace vantelo
