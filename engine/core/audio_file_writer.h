#pragma once
// Writing an audio file without ever harming the file already at its destination: the
// writer fills a temporary file beside the destination, and only a finished file whose
// every byte reached the disk is renamed over it. Shared by saving and conversion.

#include "core/random_draws.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>
#include <string>

namespace vantelo
{
/** Triangular dither: the sum of two uniform values in [-0.5, 0.5), drawn in that order
    from a generator with a fixed seed, so that the same audio always gives the same file. */
class TriangularDither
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

/** A temporary file created exclusively in the destination's folder, with a 16 KB-buffered
    stream on it. The file is removed again unless commit() moves it over the destination. */
class StagedAudioFile
{
public:
    /** A relative path is taken from the current folder. */
    explicit StagedAudioFile (const char* destinationPath);
    ~StagedAudioFile();

    StagedAudioFile (const StagedAudioFile&) = delete;
    StagedAudioFile& operator= (const StagedAudioFile&) = delete;

    /** False when nothing can be written beside the destination, or when something other
        than a regular file (a folder, a device) sits at the destination. */
    bool ok() const noexcept { return opened; }

    /** A writer of the format on the staged file; it takes the stream. Null when the format
        refuses the rate, channel count or depth (the stream stays for another try). */
    std::unique_ptr<juce::AudioFormatWriter> makeWriter (juce::AudioFormat& format, double rate, int channels, int bits,
                                                         int quality);

    /** The staged file, to re-read it before committing. */
    juce::File file() const;

    /** Call once the writer is destroyed (which finishes and closes the file): true when no
        write failed, the file holds every byte the writer produced and at least minimumBytes,
        and it now sits at the destination. Otherwise the staged file is removed and the
        destination is left as it was. */
    bool commit (int64_t minimumBytes = 0);

private:
    class TrackedStream;
    struct WriteRecord
    {
        bool failed = false;
        int64_t end = 0; // one past the furthest byte the writer produced
    };

    std::string destination;
    std::string path;
    WriteRecord record;
    std::unique_ptr<juce::OutputStream> stream; // until a writer takes it
    bool opened = false;
};
} // namespace vantelo
