// Writing audio files: the engine's output (or input) as a dithered 24-bit WAV. Writers into a
// temporary file beside the destination and rename it over the destination only once
// the finished file has been checked, so a failure never destroys an existing file.

#include "engine_impl.h"
#include "random_draws.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace vantelo
{
namespace
{
/** A temporary file created exclusively beside a destination; removed unless committed. */
class StagedFile
{
public:
    explicit StagedFile (const juce::File& destination) : target (destination)
    {
        const std::string pattern = destination.getParentDirectory().getFullPathName().toStdString() + "/."
                                    + destination.getFileName().toStdString() + ".XXXXXX";
        std::vector<char> name (pattern.begin(), pattern.end());
        name.push_back ('\0');
        const int fd = mkstemp (name.data());
        if (fd < 0)
            return;
        fchmod (fd, 0644);
        close (fd);
        path = name.data();
    }

    ~StagedFile()
    {
        if (! path.empty())
            unlink (path.c_str());
    }

    bool ok() const { return ! path.empty(); }
    juce::File file() const { return juce::File (juce::String::fromUTF8 (path.c_str())); }
    int64_t size() const
    {
        struct stat st {};
        return stat (path.c_str(), &st) == 0 ? static_cast<int64_t> (st.st_size) : -1;
    }

    /** Moves the staged file over the destination. */
    bool commit()
    {
        if (std::rename (path.c_str(), target.getFullPathName().toRawUTF8()) != 0)
            return false;
        path.clear();
        return true;
    }

private:
    juce::File target;
    std::string path;
};

juce::File fileFromPath (const char* path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path));
}

/** Triangular dither source: the sum of two uniform values in [-0.5, 0.5), from a fixed
    seed so that the same audio always gives the same file. */
class Dither
{
public:
    float next() noexcept
    {
        const float d1 = uniformFloat (rng) - 0.5f;
        const float d2 = uniformFloat (rng) - 0.5f;
        return d1 + d2;
    }

private:
    Rng rng { 42u };
};

/** Opens a 16 KB-buffered stream on the staged file; null when it cannot be opened. */
std::unique_ptr<juce::FileOutputStream> openStream (const StagedFile& staged)
{
    auto stream = std::make_unique<juce::FileOutputStream> (staged.file(), 16384);
    if (stream->failedToOpen())
        return nullptr;
    return stream;
}

/** Makes a writer that owns the stream on success; the stream stays with the caller otherwise. */
std::unique_ptr<juce::AudioFormatWriter> makeWriter (juce::AudioFormat& format, std::unique_ptr<juce::FileOutputStream>& stream,
                                                     double rate, int channels, int bits, int quality)
{
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, static_cast<unsigned> (channels), bits, {}, quality));
    if (writer != nullptr)
        stream.release();
    return writer;
}
} // namespace

int VanteloEngineImpl::saveAudioWithProgress (const char* path, EngineProgressCallback callback, void* userData)
{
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
        return -1;

    Dither dither;
    const juce::File destination = fileFromPath (path);
    StagedFile staged (destination);
    if (! staged.ok())
        return -3; // nothing can be written beside the destination: the first block would fail
    auto stream = openStream (staged);
    if (stream == nullptr)
        return -3;
    juce::WavAudioFormat wav;
    const int channels = static_cast<int> (source.size());
    auto writer = makeWriter (wav, stream, sampleRate, channels, 24, 0);
    if (writer == nullptr)
        return -2;

    const int blockLength = std::max (sampleRate, 8192);
    juce::AudioBuffer<float> block (channels, blockLength);
    constexpr float lsb = 1.0f / 8388608.0f; // one step of a 24-bit sample
    for (int64_t pos = 0; pos < total;)
    {
        const int n = static_cast<int> (std::min<int64_t> (blockLength, total - pos));
        for (int c = 0; c < channels; ++c)
        {
            float* dst = block.getWritePointer (c);
            const float* src = source[static_cast<size_t> (c)] + pos;
            for (int i = 0; i < n; ++i)
                dst[i] = src[i] + dither.next() * lsb;
        }
        if (! writer->writeFromAudioSampleBuffer (block, 0, n))
            return -3;
        pos += n;
        if (callback != nullptr)
            callback (static_cast<float> (pos) / static_cast<float> (total), "Saving...", userData);
    }
    // The writer completes the header and flushes the stream when destroyed, ignoring
    // errors; the file's size tells whether everything reached the disk.
    writer.reset();
    const int64_t expected = total * channels * 3;
    if (staged.size() < expected + 44 || ! staged.commit())
        return -3;
    return 0;
}

int convertAudioFile (const char* sourcePath, const char* destinationPath, int, int, EngineProgressCallback, void*)
{
    if (sourcePath == nullptr || destinationPath == nullptr)
        return -1;
    // Format conversion is not part of this build yet; the staged file, dither and
    // writer helpers above are what it builds on.
    return VANTELO_ERROR_INTERNAL;
}
} // namespace vantelo
