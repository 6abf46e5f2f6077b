#include "object/engine_impl.h"
#include "dsp/sample_peak.h"
#include "dsp/signal_analysis.h"

#include <juce_dsp/juce_dsp.h>

#include "core/float_mode.h"
#include "vantelo/sound_lengths.h"
#include "vantelo/write_path.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace vantelo
{
namespace
{
/** Largest magnitude per bin over every channel; a NaN sample never raises a bin. */
int waveformPeaks (const float* const* channels, int channelCount, int64_t n, float* out, int count)
{
    if (n <= 0 || count <= 0)
        return 0;
    const int64_t step = std::max<int64_t> (1, n / count);
    int written = 0;
    for (int64_t i = 0; i < count && i * step < n; ++i)
    {
        const int64_t end = std::min ((i + 1) * step, n);
        float v = 0.0f;
        for (int c = 0; c < channelCount; ++c)
        {
            const float* x = channels[c];
            if (x == nullptr)
                continue;
            v = peakOf (x + i * step, end - i * step, v);
        }
        out[i] = v;
        ++written;
    }
    return written;
}

constexpr float kSilenceFloor = 1e-7f;

/** Whether a sample of the first `channels` channels is louder than the trim's silence
    floor; non-finite samples count as silence, as the decoder stores them. */
bool holdsSound (const float* interleaved, int64_t frames, int fileChannels, int channels)
{
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const float x = interleaved[i * fileChannels + c];
            if (std::isfinite (x) && std::abs (x) > kSilenceFloor)
                return true;
        }
    return false;
}

/** Whether the block that starts at the frame holds sound; false when the stream cannot
    get there. Leaves the decoder wherever it stopped. */
bool soundAt (AudioDecoder& decoder, int64_t frame, int channels)
{
    if (! decoder.seek (frame))
        return false;
    const int64_t block = decodeBlockFrames (decoder.sampleRate(), decoder.channels());
    std::vector<float> samples (static_cast<size_t> (block * decoder.channels()));
    const int64_t got = decoder.read (samples.data(), block);
    return holdsSound (samples.data(), got, decoder.channels(), channels);
}

/** Reads the rest of the stream without keeping it: the frames up to its end (at most
    `most`) when they are all silent, or -1 at the first sound. */
int64_t silentFramesToEnd (AudioDecoder& decoder, int channels, int64_t most)
{
    const int64_t block = decodeBlockFrames (decoder.sampleRate(), decoder.channels());
    std::vector<float> samples (static_cast<size_t> (block * decoder.channels()));
    int64_t frames = 0;
    while (frames < most)
    {
        const int64_t got = decoder.read (samples.data(), std::min (block, most - frames));
        if (holdsSound (samples.data(), got, decoder.channels(), channels))
            return -1;
        frames += got;
        if (got == 0)
            break;
    }
    return frames;
}

/** The length after the trailing-silence trim: an export with a long silent tail would
    otherwise be stretched into minutes of nothing. `total` may run past the decoded frames
    when the frames beyond them are known to be silent. */
int64_t trimmedLength (const DecodedAudio& decoded, int channels, int64_t total, int rate)
{
    int64_t last = 0;
    for (int c = 0; c < channels; ++c)
    {
        const float* x = decoded.channel (c);
        for (int64_t i = decoded.frames() - 1; i > last; --i)
            if (std::abs (x[i]) > kSilenceFloor)
            {
                last = i;
                break;
            }
    }
    if (last > 0 && last < total - rate)
    {
        const int64_t newLen = std::min (last + rate / 2, total);
        if (newLen < total / 2)
        {
            std::fprintf (stderr,
                          "[Vantelo] Trimmed trailing silence: %d -> %d samples (%.1fs -> %.1fs)\n",
                          static_cast<int> (total),
                          static_cast<int> (newLen),
                          static_cast<double> (total) / rate,
                          static_cast<double> (newLen) / rate);
            return newLen;
        }
    }
    return total;
}
} // namespace

uint32_t generatorSeedFrom (uint64_t packedSeed)
{
    if (packedSeed != 0)
        return static_cast<uint32_t> ((packedSeed >> 24) & 0xffffffffu);
    std::random_device device ("default");
    return static_cast<uint32_t> (device());
}

VanteloEngineImpl::VanteloEngineImpl() = default;

VanteloEngineImpl::~VanteloEngineImpl() = default;

int VanteloEngineImpl::loadAudio (const char* path, double maxSeconds, double* lengthSeconds, std::string* whyNot)
{
    const EngineFloatMode floatMode;
    const auto refuse = [whyNot] (int code, std::string why) {
        if (whyNot != nullptr)
            *whyNot = std::move (why);
        return code;
    };
    if (path == nullptr || *path == '\0')
        return refuse (VANTELO_LOAD_NO_FILE, "no file was named");
    // Resolved as the kernel resolves it, part by part ("missing/../x" is no file), and
    // through no link a neighbour put in a shared folder: it would choose what is read.
    const WritePath walked = resolveReadPath (path);
    if (walked.file.empty())
        return refuse (VANTELO_LOAD_NO_FILE,
                       walked.refusedLink.empty() && walked.error != EACCES
                           ? std::string (std::strerror (walked.error))
                           : walkFailureOf (walked, [] (const std::string& n) { return "'" + n + "'"; }));
    // Read as the walk reached it: no name is walked again, so nothing put in its place
    // meanwhile is read, and a path too long for one call is read all the same.
    struct stat st
    {};
    if (! walked.end.valid() || ::fstat (walked.end.get(), &st) != 0)
        return refuse (VANTELO_LOAD_NO_FILE, std::strerror (walked.end.valid() ? errno : ENOENT));
    if (S_ISDIR (st.st_mode))
        return refuse (VANTELO_LOAD_NO_FILE, "a folder, not a file");

    std::optional<int> refusedRate;
    std::string unreadable;
    auto decoder = AudioDecoder::open (handlePath (walked.end.get()), &refusedRate, &unreadable);
    if (decoder == nullptr && ! refusedRate)
        return refuse (VANTELO_LOAD_UNREADABLE, std::move (unreadable));

    // Everything is validated into locals and committed only on success, so a rejected
    // file leaves the previous input, rate and channel count as they were.
    const int rate = decoder != nullptr ? decoder->sampleRate() : *refusedRate;
    if (rate < 8000 || rate > 192000)
    {
        std::fprintf (stderr, "[Vantelo] Unsupported sample rate: %d Hz\n", rate);
        return refuse (VANTELO_LOAD_BAD_RATE, "an unsupported sample rate (" + std::to_string (rate) + " Hz)");
    }
    const int channels = std::min (decoder->channels(), 2);
    int64_t length = decoder->claimedFrames();

    // Only the plain-sample containers can be held against their file's size; their checked
    // length may pre-size the input. Any other claim only bounds the decode.
    const bool plainSamples = decoder->container() == AudioDecoder::Container::Wav
        || decoder->container() == AudioDecoder::Container::Aiff;
    if (plainSamples)
    {
        const int bits = decoder->bitsPerSample();
        const int64_t frameBytes = static_cast<int64_t> (decoder->channels()) * (bits > 15 ? bits / 8 : 1);
        const int64_t size = decoder->fileSize();
        const int64_t estimate = size > 100 && frameBytes > 0 ? (size - 44) / frameBytes : 0;
        if (length > 2 * estimate)
        {
            std::fprintf (stderr,
                          "[Vantelo] WARNING: %s header reports %lld samples but file size suggests ~%lld — correcting\n",
                          decoder->formatName(),
                          static_cast<long long> (length),
                          static_cast<long long> (estimate));
            length = estimate;
        }
    }
    else if (length <= 0)
        length = kMaxInputSamples; // no stated length: the end of the stream decides
    if (length > kMaxInputSamples)
    {
        std::fprintf (stderr,
                      "[Vantelo] WARNING: Capping sample count from %lld to %lld\n",
                      static_cast<long long> (length),
                      static_cast<long long> (kMaxInputSamples));
        length = kMaxInputSamples;
    }
    if (length < 1 || channels < 1)
        return refuse (VANTELO_LOAD_NO_SAMPLES, "no audio samples in it");

    // A caller's limit: decoding stops one frame past it. A stated length beyond it that
    // really holds sound there is refused before anything is decoded.
    const int64_t statedFrames = decoder->claimedFrames();
    int64_t limitFrames = kMaxInputSamples;
    const auto refuseAsTooLong = [&] (int64_t frames) {
        if (lengthSeconds != nullptr)
            *lengthSeconds = static_cast<double> (std::max (frames, statedFrames)) / rate;
        return VANTELO_ERROR_TOO_LONG;
    };
    if (maxSeconds > 0.0)
    {
        limitFrames = std::min (static_cast<int64_t> (std::floor (maxSeconds * rate)), kMaxInputSamples);
        if (statedFrames > limitFrames && decoder->container() != AudioDecoder::Container::Mpeg4)
        {
            if (soundAt (*decoder, limitFrames, channels))
                return refuseAsTooLong (statedFrames);
            decoder = AudioDecoder::open (handlePath (walked.end.get()), nullptr, &unreadable); // back to the start
            if (decoder == nullptr)
                return refuse (VANTELO_LOAD_UNREADABLE, std::move (unreadable));
        }
        length = std::min (length, limitFrames + 1);
    }

    // The input is as long as what decodes, up to that length: a stream that ends early
    // (or stops at damage) yields what it holds.
    DecodedAudio decoded;
    try
    {
        decoded = decodeAudio (*decoder, channels, length, plainSamples ? length : 0);
    }
    catch (const std::bad_alloc&)
    {
        // The memory is gone: give up the previous input as well, so that the engine
        // reports no input and what follows has room to run.
        inputBuffer = juce::AudioBuffer<float>();
        inputStorage.release();
        throw;
    }
    int64_t total = decoded.frames();
    if (total > limitFrames)
    {
        // Past the limit only a silent tail, which the trim below may cut, lets it pass;
        // the first sound there ends the read.
        const int64_t silent = silentFramesToEnd (*decoder, channels, kMaxInputSamples - total);
        if (silent < 0)
            return refuseAsTooLong (total);
        total += silent;
    }
    const int storedBits = decoder->bitsPerSample();
    decoder.reset();
    if (total < 1)
        return refuse (VANTELO_LOAD_NO_SAMPLES, "no audio could be decoded from it");

    const int64_t n = trimmedLength (decoded, channels, total, rate);
    if (n > limitFrames)
        return refuseAsTooLong (total);
    if (n < shortestSoundFrames (rate))
    {
        // Too few of the level's twentieths of a second to judge its sound by: the lead-in
        // of silence, a click or a burst would decide how loud the result comes out.
        char why[96];
        std::snprintf (why,
                       sizeof (why),
                       "too short (%.3f s; the shortest input is %g s)",
                       static_cast<double> (n) / rate,
                       kShortestSoundSeconds);
        std::fprintf (stderr, "[Vantelo] Input refused: %s\n", why);
        return refuse (VANTELO_LOAD_TOO_SHORT, why);
    }
    decoded.truncate (n);

    // The decoder stored a damaged file's infinities and NaNs as silence (one of them would
    // otherwise make the peak ceiling below silence the whole input) and measured the peak.
    const float peak = decoded.peak();
    inputBuffer = juce::AudioBuffer<float>();
    inputStorage = std::move (decoded);
    inputBuffer.setDataToReferTo (inputStorage.channelPointers(), channels, static_cast<int> (n));
    sampleRate = rate;
    numChannels = channels;

    // One step of the format the file stores its samples in (a lossy codec's source held
    // 16 bits at the most), as the input holds them: the noise a recording of nothing is
    // judged against, which a lossy file's decoded floats no longer show.
    inputStorageStep = storageStep (storedBits);
    // About -3 dBFS of headroom for the chain's resonant modules.
    if (peak > 0.708f)
    {
        inputBuffer.applyGain (0.708f / peak);
        inputStorageStep *= 0.708 / peak;
    }
    measureInputProfile();
    return 0;
}

void VanteloEngineImpl::measureInputProfile()
{
    const float* left = inputBuffer.getReadPointer (0);
    const float* right = inputBuffer.getNumChannels() > 1 ? inputBuffer.getReadPointer (1) : left;
    inputProfile = measureSpectralProfile (left, right, inputBuffer.getNumSamples(), sampleRate);
    std::fprintf (stderr,
                  "[Vantelo:Input] tonal class=%s centroid=%.0f Hz low=%+.1f dB mid=%+.1f dB high=%+.1f dB bass/mid=%+.1f dB\n",
                  tonalClassName (classifyTone (inputProfile)),
                  static_cast<double> (inputProfile.centroidHz),
                  static_cast<double> (inputProfile.low),
                  static_cast<double> (inputProfile.mid),
                  static_cast<double> (inputProfile.high),
                  static_cast<double> (inputProfile.lowMinusMid));
}

float VanteloEngineImpl::getDuration() const
{
    return sampleRate != 0 ? static_cast<float> (inputBuffer.getNumSamples()) / static_cast<float> (sampleRate) : 0.0f;
}

int VanteloEngineImpl::getWaveformPeaks (float* out, int count) const
{
    const EngineFloatMode floatMode;
    return waveformPeaks (
        inputBuffer.getArrayOfReadPointers(), inputBuffer.getNumChannels(), inputBuffer.getNumSamples(), out, count);
}

int VanteloEngineImpl::getOutputWaveformPeaks (float* out, int count) const
{
    const EngineFloatMode floatMode;
    return waveformPeaks (
        outputBuffer.channels.data(), static_cast<int> (outputBuffer.channels.size()), outputBuffer.numSamples, out, count);
}

float VanteloEngineImpl::getOutputDuration() const
{
    if (outputBuffer.numSamples == 0 || sampleRate == 0)
        return 0.0f;
    return static_cast<float> (outputBuffer.numSamples) / static_cast<float> (sampleRate);
}

const float* VanteloEngineImpl::getOutputChannelData (int channel) const
{
    if (outputBuffer.numSamples <= 0 || channel < 0 || channel >= outputBuffer.numChannels)
        return nullptr;
    return outputBuffer.channel (channel);
}

void VanteloEngineImpl::clearOutputBuffer()
{
    held = {};
    const size_t mb = (static_cast<size_t> (std::max (0, outputBuffer.numSamples))
                       * static_cast<size_t> (std::max (0, outputBuffer.numChannels)) * 4u)
        >> 20;
    outputBuffer.release();
    {
        std::lock_guard<std::mutex> lock (resolvedParamsMutex);
        std::vector<ResolvedChainParam>().swap (resolvedParams);
    }
    std::fprintf (stderr, "[Vantelo] clearOutputBuffer: munmap freed ~%zu MB\n", mb);
}

int VanteloEngineImpl::getResolvedParamCount()
{
    std::lock_guard<std::mutex> lock (resolvedParamsMutex);
    return static_cast<int> (resolvedParams.size());
}

int VanteloEngineImpl::getResolvedParam (int index, char* moduleBuffer, int moduleSize, char* paramBuffer, int paramSize,
                                         float* value)
{
    std::lock_guard<std::mutex> lock (resolvedParamsMutex);
    if (index < 0 || index >= static_cast<int> (resolvedParams.size()))
        return VANTELO_RESOLVED_NO_SUCH_INDEX;
    const auto& record = resolvedParams[static_cast<size_t> (index)];
    auto copyOut = [] (char* dest, int size, const std::string& text) {
        if (dest == nullptr || size <= 0)
            return;
        const size_t n = std::min (text.size(), static_cast<size_t> (size - 1));
        std::memcpy (dest, text.data(), n);
        dest[n] = '\0';
    };
    copyOut (moduleBuffer, moduleSize, record.module);
    copyOut (paramBuffer, paramSize, record.param);
    if (value != nullptr)
        *value = record.value;
    return 0;
}

bool VanteloEngineImpl::validateFFT()
{
    const EngineFloatMode floatMode;
    juce::dsp::FFT fft (10);
    std::vector<float> x (2048, 0.0f);
    for (int i = 1; i < 1024; ++i)
        x[static_cast<size_t> (i)] = std::sin (static_cast<float> (i) * 62.831856f * 0.0009765625f);
    fft.performRealOnlyForwardTransform (x.data(), false);
    float best = 0.0f;
    for (int k = 0; k < 1024; ++k)
        best = std::max (best,
                         std::sqrt (x[static_cast<size_t> (2 * k)] * x[static_cast<size_t> (2 * k)]
                                    + x[static_cast<size_t> (2 * k + 1)] * x[static_cast<size_t> (2 * k + 1)]));
    return best > 0.0f;
}

void VanteloEngineImpl::beginGeneration (int brightnessValue, EngineProgressCallback progress, void* userData)
{
    cancelFlag.exchange (false);
    brightness = brightnessValue;
    if (progress != nullptr)
        progress (0.0f, "Initializing", userData);
}

bool VanteloEngineImpl::allocateOutput (int samples, bool mayUseTempDirectory)
{
    const bool fileBacked = mayUseTempDirectory && ! tempDirectory.empty();
    outputBuffer.allocateImpl (numChannels, samples, fileBacked ? tempDirectory.c_str() : nullptr);
    if (outputBuffer.allChannelsMapped())
        return true;
    // The writers expect every channel mapped; a partial buffer is no buffer.
    outputBuffer.release();
    return false;
}
} // namespace vantelo
