#pragma once
// Audio fixtures made by real encoders (sox, lame, ffmpeg) on first use and kept in the
// build folder, plus small helpers for files the tests write themselves.

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures
{
enum class Format
{
    Wav,
    Aiff,
    Flac,
    Ogg,
    Mp3,
    M4a, // AAC in MPEG-4
    Alac // ALAC in MPEG-4
};

const char* extension (Format format);

/** A tone-plus-noise file of the given format, rate, channel count and length, made once
    by sox (lame for MP3, ffmpeg for MPEG-4). Empty string when the encoder is missing or
    failed. */
std::string encoded (Format format, int sampleRate, int channels, double seconds);

/** Runs a program with an argument vector (no shell); true on exit status 0. */
bool run (const std::vector<std::string>& argv);

/** Standard output of a program started with an argument vector (no shell), without its
    trailing line breaks and blanks. */
std::string output (const std::vector<std::string>& argv);

/** A fresh empty folder in the test's own temporary folder, removed with it. */
std::string freshFolder (const std::string& name);

/** Writes a 16-bit PCM WAV file of the given channel-interleaved samples. */
void writeWav16 (const std::string& path, int sampleRate, int channels, const std::vector<float>& interleaved);

/** A 32-bit float WAV file (format 3) of interleaved samples, as they are: levels under what
    24 bits hold. */
void writeWavFloat (const std::string& path, int sampleRate, int channels, const std::vector<float>& interleaved);

/** An 8-, 16- or 24-bit PCM WAV file of interleaved samples already in steps of the format (a
    caller that rounds or dithers them itself): each value is written as it is, 8-bit ones
    offset by 128 as the format stores them unsigned. */
void writeWavSteps (const std::string& path, int sampleRate, int channels, int bits, const std::vector<int32_t>& steps);

/** An Ogg Vorbis (quality 0.4) or MP3 (192 kbit/s constant) file encoded by libsndfile from
    interleaved 16-bit samples, the way a user's encoder makes one from a 16-bit master. False
    when the library cannot write the format. */
bool writeEncoded16 (const std::string& path, Format format, int sampleRate, int channels, const std::vector<int16_t>& interleaved);

/** Writes a 32-bit float WAV whose header claims `claimedFrames` frames. */
void writeWavWithClaim (const std::string& path, int sampleRate, int channels, const std::vector<float>& interleaved,
                        unsigned claimedFrames);

std::vector<unsigned char> readBytes (const std::string& path);
} // namespace fixtures
