// Converting any audio file the decoder reads into WAV, FLAC, Ogg Vorbis or AIFF at 16, 24
// or 32 bit. Like saving, the new file is staged beside the destination and renamed over it
// only once it has been checked, so a failed export never destroys the user's file.

#include "io/audio_file_writer.h"
#include "core/float_mode.h"
#include "object/engine_impl.h"
#include "vantelo/write_path.h"

#include <algorithm>

namespace vantelo
{
namespace
{
enum class ExportFormat
{
    Wav = 0,
    Flac = 1,
    OggVorbis = 2,
    Aiff = 3
};

/** The writer of a format code with the depth and quality option it is asked for. */
struct WriterChoice
{
    std::unique_ptr<juce::AudioFormat> format;
    int bits = 0;
    int quality = 0;
    int headerBytes = 0; // plain samples after a header of at least this size: the
        // file's size tells whether all of them arrived
    bool dithered = false; // integer samples below 32 bit, but not a lossless copy
};

bool chooseWriter (int code, int depth, WriterChoice& choice)
{
    switch (static_cast<ExportFormat> (code))
    {
        case ExportFormat::Wav: choice = { std::make_unique<juce::WavAudioFormat>(), depth, 0, 44, depth < 32 }; return true;
        case ExportFormat::Flac:
            // At 16 bit dithered as WAV and AIFF are; at 24 bit a lossless copy of a
            // 24-bit result, sample for sample.
            choice = { std::make_unique<juce::FlacAudioFormat>(), depth < 24 ? 16 : 24, 0, 0, depth < 24 };
            return true;
        case ExportFormat::OggVorbis:
            choice = { std::make_unique<juce::OggVorbisAudioFormat>(), 0, 6, 0, false }; // quality 6: "192 kbps"
            return true;
        case ExportFormat::Aiff: choice = { std::make_unique<juce::AiffAudioFormat>(), depth, 0, 54, depth < 32 }; return true;
    }
    return false;
}

/** True when the finished file opens with the format's own reader and holds every frame.
    For the compressed formats this is the check that the whole stream was written. */
bool readsBackWhole (juce::AudioFormat& format, const juce::File& file, int64_t frames, int channels)
{
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
        return false;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.get(), true));
    if (reader == nullptr)
        return false;
    stream.release();
    return reader->lengthInSamples == frames && static_cast<int> (reader->numChannels) == channels;
}
} // namespace

int convertAudioFile (const char* sourcePath, const char* destinationPath, int format, int bits, EngineProgressCallback callback,
                      void* userData)
{
    const EngineFloatMode floatMode;
    if (sourcePath == nullptr || destinationPath == nullptr)
        return VANTELO_CONVERT_NULL_PATH;

    // The source is reached as the kernel would reach it, and through no neighbour's link.
    const WritePath source = resolveReadPath (sourcePath);
    auto decoder = ! source.end.valid() || source.namesFolder ? nullptr : AudioDecoder::open (handlePath (source.end.get()));
    if (decoder == nullptr)
        return VANTELO_CONVERT_UNREADABLE;
    // The stated length only scales the progress: the stream's end decides how much is
    // written (a damaged file may claim far more, or nothing at all).
    const int64_t total = decoder->claimedFrames();
    if (total <= 0 && decoder->container() != AudioDecoder::Container::Flac)
        return VANTELO_CONVERT_NO_SAMPLES;
    const double rate = decoder->sampleRate();
    const int channels = decoder->channels();

    // Nothing below touches the destination itself until the finished file replaces it.
    StagedAudioFile staged (destinationPath);
    if (staged.refused())
        return VANTELO_CONVERT_REFUSED;
    if (! staged.ok())
        return VANTELO_CONVERT_CANNOT_OPEN;
    const int depth = (bits == 16 || bits == 24 || bits == 32) ? bits : 24;
    WriterChoice choice;
    if (! chooseWriter (format, depth, choice))
        return VANTELO_CONVERT_BAD_FORMAT;
    auto writer = staged.makeWriter (*choice.format, rate, channels, choice.bits, choice.quality);
    if (writer == nullptr)
        return VANTELO_CONVERT_NO_WRITER;

    // One step of the integer depth, e.g. 1/32768 at 16 bit.
    const float ditherAmplitude = choice.dithered ? 1.0f / static_cast<float> (1 << (choice.bits - 1)) : 0.0f;
    const bool rounded = choice.bits == 16 || choice.bits == 24;
    std::vector<int> scratch;
    TriangularDither dither;

    // Blocks of 65536 frames, fewer for files of very many channels.
    const int blockLength = static_cast<int> (std::min<int64_t> (65536, decodeBlockFrames (192000, channels)));
    juce::AudioBuffer<float> block (channels, blockLength);
    std::vector<float> interleaved (static_cast<size_t> (blockLength) * static_cast<size_t> (channels));
    int64_t pos = 0;
    for (;;)
    {
        const int n = static_cast<int> (decoder->read (interleaved.data(), blockLength));
        if (n <= 0)
            break;
        for (int c = 0; c < channels; ++c)
        {
            float* samples = block.getWritePointer (c);
            for (int i = 0; i < n; ++i)
                samples[i] = interleaved[static_cast<size_t> (i) * static_cast<size_t> (channels) + static_cast<size_t> (c)];
        }
        if (choice.dithered)
            for (int c = 0; c < channels; ++c)
                dither.add (block.getReadPointer (c), block.getWritePointer (c), n, ditherAmplitude);
        if (staged.abandoned())
            return VANTELO_CONVERT_WRITE_FAILED;
        if (! (rounded ? writeRoundedToDepth (*writer, block, n, choice.bits, scratch)
                       : writer->writeFromAudioSampleBuffer (block, 0, n)))
            return VANTELO_CONVERT_WRITE_FAILED;
        pos += n;
        if (callback != nullptr)
            callback (static_cast<float> (pos) / static_cast<float> (std::max (total, pos)), "Converting...", userData);
        if (n < blockLength)
            break;
    }
    if (pos == 0)
        return VANTELO_CONVERT_NO_SAMPLES;
    if (callback != nullptr && pos < total) // the stream ended before its stated length
        callback (1.0f, "Converting...", userData);

    // Destroying the writer completes and closes the file, ignoring any error; check what
    // reached the disk before it may replace the destination.
    writer.reset();
    int64_t minimumBytes = 0;
    if (choice.headerBytes > 0)
        minimumBytes = choice.headerBytes + pos * channels * (choice.bits / 8);
    else if (! readsBackWhole (*choice.format, staged.file(), pos, channels))
        return VANTELO_CONVERT_WRITE_FAILED;
    if (! staged.commit (minimumBytes))
        return VANTELO_CONVERT_WRITE_FAILED;
    return VANTELO_OK;
}
} // namespace vantelo
