#pragma once
// The engine object behind the C interface: the loaded input, the output of the last
// generation and the settings of the next one.

#include "vantelo/audio_decoder.h"
#include "core/engine_types.h"
#include "core/mmap_audio_buffer.h"
#include "render/level_law.h"
#include "render/loudness_meter.h"
#include "render/spectral_balance.h"
#include "vantelo_engine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct VanteloEngine
{
    virtual ~VanteloEngine() = default;
};

namespace vantelo
{
struct ChainHost;

/** Longest input kept, per channel: two hours at 48 kHz. */
inline constexpr int64_t kMaxInputSamples = 345600000;

class VanteloEngineImpl : public VanteloEngine
{
public:
    VanteloEngineImpl();
    ~VanteloEngineImpl() override;

    // Input
    /** maxSeconds 0 means no limit but the sample cap; see vantelo_load_audio_limited. Why
        a file was refused (other than as too long) goes to whyNot, in words for a message. */
    int loadAudio (const char* path, double maxSeconds = 0.0, double* lengthSeconds = nullptr, std::string* whyNot = nullptr);
    float getDuration() const;
    int getSampleRate() const { return sampleRate; }
    int64_t getNumSamples() const { return inputBuffer.getNumSamples(); }
    int getNumChannels() const { return numChannels; }
    int getWaveformPeaks (float* out, int count) const;

    // Output
    int getOutputWaveformPeaks (float* out, int count) const;
    float getOutputDuration() const;
    const float* getOutputChannelData (int channel) const;
    int64_t getOutputNumSamples() const { return outputBuffer.numSamples; }
    int getOutputNumChannels() const { return outputBuffer.numChannels; }
    void clearOutputBuffer();
    int saveAudio (const char* path) { return saveAudioWithProgress (path, nullptr, nullptr); }
    int saveAudioWithProgress (const char* path, EngineProgressCallback callback, void* userData);

    // Generation
    int generate (const char* styleId, const char* presetId, int chaos, int brightness, int intensity, float minutes,
                  uint64_t seed, EngineProgressCallback progress, void* userData);
    int generatePro (const char** moduleIds, int moduleCount, int chaos, int brightness, float minutes, uint64_t seed,
                     EngineProgressCallback progress, void* userData);
    int generateProWithParams (const char** moduleIds, int moduleCount, const char** paramModules, const char** paramNames,
                               const float* paramValues, int paramCount, int chaos, int brightness, float minutes, uint64_t seed,
                               EngineProgressCallback progress, void* userData);
    int testAllModules (EngineProgressCallback callback, void* userData);

    void cancel() noexcept { cancelFlag.store (true); }
    void setSequentialStereo (bool sequential) noexcept { sequentialStereo = sequential; }
    void setTempDirectory (const char* folder) { tempDirectory = folder != nullptr ? folder : ""; }
    int getResolvedParamCount();
    int getResolvedParam (int index, char* moduleBuffer, int moduleSize, char* paramBuffer, int paramSize, float* value);

    static bool validateFFT();

    /** Runs one channel of the input through the chain and writes it into the output.
        clearsResolvedParams: this run is the only channel of its generation, so it empties
        the resolved-parameter list first. 0, -1 no input, -3 cancelled, -9 no memory. */
    int applyChain (const std::vector<std::string>& chain, int chaos, int brightness, const ParamRangeMap& ranges,
                    float targetMinutes, uint64_t rngSeed, EngineProgressCallback progress, void* userData, int ch,
                    bool clearsResolvedParams = true, bool fillsToTheEnd = false);

    /** Runs both channels of a stereo input through the chain with one time map (see
        runChainPair) and writes them into the output: at once, or in turn (the left first,
        afterChannel hearing each once written). 0, -1 no input, -3 cancelled, -9 no memory. */
    int applyChainPair (const std::vector<std::string>& chain, int chaos, int brightness, const ParamRangeMap& ranges,
                        float targetMinutes, uint64_t rngSeed, EngineProgressCallback leftProgress, void* leftUserData,
                        EngineProgressCallback rightProgress, void* rightUserData, bool atOnce,
                        const std::function<void (int ch)>& afterChannel);

    /** Renders both channels into a fresh output (at once, or in turn when sequential stereo
        is set) with merged progress, and trims it to the target. 0, -1, -3 or -9. */
    int renderStereoChannels (const std::vector<std::string>& chain, int chaos, int brightness, const ParamRangeMap& ranges,
                              float targetMinutes, uint64_t rngSeed, EngineProgressCallback progress, void* userData);

    /** The mastering sequence over the rendered stereo output, in place: the finished
        result's loudness as the mastering read it (see masterStereo); empty when the run
        was cancelled during it. */
    std::optional<float> masterStereoOutput (EngineProgressCallback progress, void* userData);

    const MmapAudioBuffer& output() const noexcept { return outputBuffer; }

private:
    /** What a run of channel ch through the chain reads from and writes into this engine. */
    ChainHost chainHost (int ch, bool fillsToTheEnd);
    int generateCustom (const char** moduleIds, int moduleCount, const char** paramModules, const char** paramNames,
                        const float* paramValues, int paramCount, int chaos, int brightness, float minutes, uint64_t seed,
                        EngineProgressCallback progress, void* userData, bool withUserValues);
    /** After a finished run: whether the output is silent throughout while the input is not. */
    bool resultLostTheSound() const;
    /** VANTELO_GENERATE_SILENT when the chains lost the sound; else VANTELO_OK. */
    int failIfSoundLost() const;
    /** After a finished one-channel run: the loudness of its loudest channel
        (kSilenceLineLufs when every channel reads as silence, or once cancel is set). A
        stereo result's is the mastering's. */
    float loudestChannelOfResult() const;
    /** Whether the take (as takeLevel reads it) is refused before its chains: a recording
        of nothing (digital silence, a constant offset, or never over one step of its
        format), or one whose hold leaves its result under the meter's line for silence. */
    bool takeIsARecordingOfNothing() const;
    /** After a run that lost the sound: for a take whose sound lies mostly far under its
        peak (a click, a knock), the raise before the chains that brings that sound up to
        the peak's level (kMostLostSoundBoostDb at most); 1 for any other take. */
    float boostForLostSound() const;
    /** The take's channels that the chains read: the first, and a second one for a stereo
        generation (null for a mono one). */
    struct TakeSides
    {
        const float* left;
        const float* right;
    };
    TakeSides takeSides() const;
    /** The gain that brings the take to its working level (workingLevelGain of takeLevel). */
    float takeWorkingLevel() const;
    /** Reads takeLevel for the run under way. */
    void readTakeLevel();
    /** Says on standard error, and keeps for the caller, how far under the target a
        finished result is kept, because its take is mostly floor or because a bound on the
        mastering's raise kept it there, with its loudness. */
    void noteHeldUnderTarget (float loudestChannel);
    int runCustomChain (std::vector<std::string> chain, ParamRangeMap ranges, int chaos, int brightness, float minutes,
                        uint64_t seed, EngineProgressCallback progress, void* userData);
    /** A one-channel result, made and levelled into a fresh output; fillsToTheEnd as the
        chain host's. 0, -3, -9 or VANTELO_GENERATE_SILENT. */
    int renderMono (const std::vector<std::string>& chain, int chaos, int brightness, const ParamRangeMap& ranges, float minutes,
                    uint64_t seed, EngineProgressCallback progress, void* userData, bool fillsToTheEnd);
    void measureInputProfile();
    void beginGeneration (int brightnessValue, EngineProgressCallback progress, void* userData);
    /** Maps the output for every channel; false (and no output) when a channel failed. */
    bool allocateOutput (int samples, bool mayUseTempDirectory = true);
    void recordResolved (const std::string& module, const std::unordered_map<std::string, float>& values, int ch, bool spatial);

    bool sequentialStereo = false;
    int channelThreads = 0; // threads a channel's modules may use; 0: a share for one channel at a time
    std::vector<ResolvedChainParam> resolvedParams;
    DecodedAudio inputStorage; // owns the loaded samples
    juce::AudioBuffer<float> inputBuffer; // refers to inputStorage's channels
    double inputStorageStep = 0.0; // one step of the format the input was stored in, as loaded (0: float)
    MmapAudioBuffer outputBuffer;
    int sampleRate = 44100;
    int numChannels = 1;
    std::atomic<bool> cancelFlag { false };
    std::string tempDirectory;
    int brightness = 0;
    SpectralProfile inputProfile; // of the loaded input: the master tone EQ's reference
    float workingGain = 1.0f; // of the generation under way: a quiet take's raise before the chain
    /** A second run's further raise of a take whose sound the chains took just under the
        silence line (1 for every first run). */
    float lostSoundBoost = 1.0f;
    /** The take that second run reads, one vector a channel: raised by its working level
        and that boost, its peaks held at full scale. Empty for every first run. */
    std::vector<std::vector<float>> louderTake;
    // The loudness of the input's first two channels, read beside the stereo chains for the
    // mastering that follows them (how far the take stands over its floor is takeLevel's);
    // measured is false until then (and once it was used).
    struct InputLoudness
    {
        float channels[2] = { kSilenceLineLufs, kSilenceLineLufs };
        bool measured = false;
    } inputLoudness;
    void measureInputLoudness();
    TakeLevel takeLevel; // what the loudness law reads of the take, once before its chains

public:
    /** The last finished result's hold under the target (0 when it was not held) and its
        loudness, read as a meter of a stereo signal reads it. */
    struct HeldUnderTarget
    {
        float db = 0.0f;
        float loudness = 0.0f;
    };
    HeldUnderTarget heldUnderTarget() const noexcept { return held; }

private:
    HeldUnderTarget held;
    std::mutex resolvedParamsMutex;
    std::mutex progressMutex;
};

/** The generator seed of a packed seed: bits 24..55, or a fresh one from the system's
    random source when the packed seed is 0. */
uint32_t generatorSeedFrom (uint64_t packedSeed);

/** Converts an audio file to another format and depth (the C interface's codes). */
int convertAudioFile (const char* sourcePath, const char* destinationPath, int format, int bits, EngineProgressCallback callback,
                      void* userData);
} // namespace vantelo
