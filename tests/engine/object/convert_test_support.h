#pragma once
// Helpers of the conversion tests: exact float sources, reading a file back with JUCE and
// with sox as an independent decoder, and the export codes of the C interface.

#include "engine/support/engine_test_util.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace convert_test
{
enum Code : int
{
    Wav = 0,
    Flac = 1,
    Ogg = 2,
    Aiff = 3
};

inline const char* extension (int format)
{
    static const char* names[] = { "wav", "flac", "ogg", "aiff" };
    return format >= 0 && format < 4 ? names[format] : "bin";
}

/** A 32-bit float WAV of a tone (or of silence): its samples are exactly what is read. */
inline std::string floatSource (const std::string& folder, const std::string& name, int rate, int channels, int frames,
                                float amplitude = 0.5f)
{
    const std::string path = folder + "/" + name;
    std::vector<float> samples = amplitude > 0.0f ? toneSamples (rate, channels, frames, amplitude)
                                                  : std::vector<float> (static_cast<size_t> (frames * channels), 0.0f);
    fixtures::writeWavWithClaim (path, rate, channels, samples, static_cast<unsigned> (frames));
    return path;
}

struct Decoded
{
    bool ok = false;
    double rate = 0;
    int channels = 0;
    int bits = 0;
    bool isFloat = false;
    juce::AudioBuffer<float> samples;
};

/** Reads a whole file with JUCE's basic-format reader. */
inline Decoded readBack (const std::string& path)
{
    Decoded d;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path)));
    if (reader == nullptr)
        return d;
    d.ok = true;
    d.rate = reader->sampleRate;
    d.channels = static_cast<int> (reader->numChannels);
    d.bits = static_cast<int> (reader->bitsPerSample);
    d.isFloat = reader->usesFloatingPointData;
    d.samples.setSize (d.channels, static_cast<int> (reader->lengthInSamples));
    reader->read (&d.samples, 0, d.samples.getNumSamples(), 0, true, true);
    return d;
}

/** Decodes a file with sox (not JUCE) into a float WAV and reads that. */
inline Decoded decodeWithSox (const std::string& path)
{
    const std::string out = path + ".sox.wav";
    if (! fixtures::run ({ "sox", path, "-e", "floating-point", "-b", "32", out }))
        return {};
    Decoded d = readBack (out);
    std::filesystem::remove (out);
    return d;
}

using fixtures::output;

/** The largest difference between two buffers over their common part. */
inline float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    const int n = std::min (a.getNumSamples(), b.getNumSamples());
    for (int c = 0; c < std::min (a.getNumChannels(), b.getNumChannels()); ++c)
        for (int i = 0; i < n; ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

/** Normalised correlation of channel 0 of two buffers over their common part. */
inline double correlation (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double ab = 0, aa = 0, bb = 0;
    const int n = std::min (a.getNumSamples(), b.getNumSamples());
    for (int i = 0; i < n; ++i)
    {
        const double x = a.getSample (0, i), y = b.getSample (0, i);
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt (aa * bb) : 0.0;
}

inline std::vector<std::string> folderEntries (const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator (dir))
        names.push_back (e.path().filename().string());
    std::sort (names.begin(), names.end());
    return names;
}
} // namespace convert_test
