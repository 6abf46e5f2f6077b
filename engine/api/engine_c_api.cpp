// The exported C functions. Each one catches every exception, prints one line and
// returns -9 (or its "nothing" value), so that a failure deep inside a generation never
// crosses the C boundary and the engine stays usable.

#include "io/audio_file_writer.h"
#include "object/engine_impl.h"
#include "generation/style_tables.h"
#include "core/module_registry.h"
#include "core/float_mode.h"
#include "vantelo/saturate.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>
#include <limits>
#include <string>

using vantelo::VanteloEngineImpl;

namespace
{
// The handle made by vantelo_engine_create is a VanteloEngineImpl seen through its base, so this
// cast undoes that conversion. Nothing is checked at run time: engine must be a live, non-null
// handle from that function.
VanteloEngineImpl& impl (VanteloEngine* engine)
{
    return *static_cast<VanteloEngineImpl*> (engine);
}

// Kept per thread: each caller reads the reason of its own call.
// Long enough for a refusal that names a link by its whole path.
thread_local char lastFailure[2 * PATH_MAX] = "";

// Copies into the fixed buffer without allocating, so it still works while out of memory is being
// reported. A longer text is cut to fit and stays terminated, and the "%s" keeps a percent sign in
// a path from being read as a format.
void noteFailure (const char* what)
{
    std::snprintf (lastFailure, sizeof (lastFailure), "%s", what);
}

/** A caller's progress callback as the engine calls it: in the floating-point mode of the
    thread that called into the engine, captured at the entry (before the engine sets its
    own), on whichever thread reports, and the engine's mode put back after each call. Two
    control-word writes a call, for the two thousand calls of a generation. */
class CallerProgress
{
public:
    // Has to run before the engine is entered, since the mode it reads is the one the calling
    // thread has at that moment. The exported functions therefore build it as their first
    // statement, ahead of the guarded call.
    CallerProgress (EngineProgressCallback given, void* givenData) noexcept
        : callback (given),
          userData (givenData),
          mode (vantelo::floatModeNow())
    {}
    // data() hands out the address of this very object, so a copy would not be the one the engine
    // reports to. The object lives on the stack of the exported function and has to outlast every
    // report, so the engine may not call back after it has returned.
    CallerProgress (const CallerProgress&) = delete;
    CallerProgress& operator= (const CallerProgress&) = delete;

    /** What the engine is given as the callback: null when the caller gave none. */
    EngineProgressCallback progress() const noexcept { return callback != nullptr ? &call : nullptr; }
    /** What the engine is given as its user data. */
    void* data() noexcept { return this; }

private:
    // Bridges the plain C signature back to the object: self is what data() returned. The scope
    // object switches to the caller's mode and restores the previous one when it is destroyed,
    // also if the callback throws. No null test is needed, because progress() gives the engine
    // this function only when there is a callback.
    static void call (float fraction, const char* stage, void* self)
    {
        const auto& c = *static_cast<const CallerProgress*> (self);
        const vantelo::FloatModeScope callers (c.mode);
        c.callback (fraction, stage, c.userData);
    }
    // Set in the constructor and only read afterwards, so reports may come from another thread
    // without a lock on these fields.
    EngineProgressCallback callback;
    void* userData;
    unsigned mode;
};

// Besides the line on stderr this fills lastFailure, which guardedGeneration later tests to see
// whether a failure has already been reported.
void reportFailure (const char* function, const char* what)
{
    std::fprintf (stderr, "[Vantelo] %s failed: %s\n", function, what);
    noteFailure (what);
}

/** Runs f and turns any exception into one diagnostic line and the fallback value. */
template <typename Result, typename F>
Result guarded (const char* function, Result fallback, F&& f) noexcept
{
    // The function is noexcept, so an exception that got past these handlers would end the process
    // instead of reaching the C caller. The work therefore belongs inside f, not in front of the
    // guard.
    try
    {
        return f();
    }
    catch (const std::bad_alloc&)
    {
        // std::bad_alloc derives from std::exception, so its handler must stand first, or the
        // general one would take it and print the library's own wording.
        reportFailure (function, "out of memory");
    }
    catch (const std::exception& e)
    {
        reportFailure (function, e.what());
    }
    catch (...)
    {
        reportFailure (function, "unknown error");
    }
    // Reached only after one of the handlers has run; a normal result has already been returned
    // from inside the try.
    return fallback;
}

// guarded needs a value to return, so f is wrapped in a lambda that yields a dummy 0, and the
// result is dropped.
template <typename F>
void guardedVoid (const char* function, F&& f) noexcept
{
    guarded (function, 0, [&] {
        f();
        return 0;
    });
}

// Typed as int, so that guarded deduces int as its Result wherever this is the fallback.
constexpr int kInternal = VANTELO_ERROR_INTERNAL;

/** A generation, guarded. A generation returns VANTELO_ERROR_INTERNAL itself (rather than
    throwing) only where a channel or working buffer could not be mapped: the memory ran
    out, and the caller is told so like any other failure. */
template <typename F>
int guardedGeneration (const char* function, F&& f) noexcept
{
    // The text is emptied first so that it can serve as a flag after the run. If f throws,
    // reportFailure fills it and the test below stays quiet; if f returns kInternal by itself, the
    // text is still empty and the out-of-memory line is printed. Without the reset, the text of an
    // earlier failure would suppress that line.
    const int result = guarded (function, kInternal, [&] {
        lastFailure[0] = '\0';
        return f();
    });
    if (result == kInternal && lastFailure[0] == '\0')
        reportFailure (function, "out of memory");
    return result;
}

/** A save or conversion that tells vantelo_last_failure why it refused its destination. */
int writeTellingWhy (int result)
{
    // One helper serves both saves and conversions, hence the two codes. Other results pass
    // through unchanged and leave the thread's earlier text in place.
    if (result == VANTELO_SAVE_REFUSED || result == VANTELO_CONVERT_REFUSED)
        noteFailure (vantelo::StagedAudioFile::lastRefusal().c_str());
    return result;
}

/** A load that tells vantelo_last_failure why it refused the file. */
int loadTellingWhy (VanteloEngine* engine, const char* path, double maxSeconds, double* lengthSeconds)
{
    // loadAudio writes its reason here, and it is copied before the string goes out of scope.
    // VANTELO_ERROR_TOO_LONG is negative as well but is left out, so a file over the limit does
    // not replace the thread's last failure text.
    std::string why;
    const int result = impl (engine).loadAudio (path, maxSeconds, lengthSeconds, &why);
    if (result < 0 && result != VANTELO_ERROR_TOO_LONG)
        noteFailure (why.c_str());
    return result;
}
} // namespace

extern "C"
{
    // The Result type is spelled out because a bare nullptr would make guarded deduce
    // std::nullptr_t. The caller owns the handle and gives it back through vantelo_engine_destroy;
    // null means that construction failed.
    VanteloEngine* vantelo_engine_create (void)
    {
        return guarded<VanteloEngine*> ("vantelo_engine_create", nullptr, [] { return new VanteloEngineImpl(); });
    }

    // Deletes through the implementing class, the type that was allocated, so the right destructor
    // runs whatever the base declares. A null handle is harmless, as deleting null does nothing.
    void vantelo_engine_destroy (VanteloEngine* engine)
    {
        guardedVoid ("vantelo_engine_destroy", [&] { delete static_cast<VanteloEngineImpl*> (engine); });
    }

    // Never null, and empty until something fails on this thread. The pointer is to the live
    // buffer, so a later failure overwrites the text and the start of a generation empties it:
    // copy it to keep it. A load or save that succeeds does not clear it, so it only means
    // something right after a call that failed.
    const char* vantelo_last_failure (void)
    {
        return lastFailure;
    }

    const char* vantelo_engine_version (void)
    {
        return "0.5.1";
    }

    // False stands both for a check that did not pass and for one that threw; only the second
    // leaves a text in vantelo_last_failure.
    bool vantelo_engine_validate_fft (void)
    {
        return guarded ("vantelo_engine_validate_fft", false, [] { return VanteloEngineImpl::validateFFT(); });
    }

    int vantelo_load_audio (VanteloEngine* engine, const char* path)
    {
        return guarded ("vantelo_load_audio", kInternal, [&] { return loadTellingWhy (engine, path, 0.0, nullptr); });
    }

    int vantelo_load_audio_limited (VanteloEngine* engine, const char* path, double maxSeconds, double* lengthSeconds)
    {
        return guarded (
            "vantelo_load_audio_limited", kInternal, [&] { return loadTellingWhy (engine, path, maxSeconds, lengthSeconds); });
    }

    float vantelo_get_duration (VanteloEngine* engine)
    {
        return guarded ("vantelo_get_duration", 0.0f, [&] { return impl (engine).getDuration(); });
    }

    int vantelo_get_sample_rate (VanteloEngine* engine)
    {
        return guarded ("vantelo_get_sample_rate", 0, [&] { return impl (engine).getSampleRate(); });
    }

    int64_t vantelo_get_num_samples (VanteloEngine* engine)
    {
        return guarded ("vantelo_get_num_samples", int64_t { 0 }, [&] { return impl (engine).getNumSamples(); });
    }

    // Falls back to 1, unlike vantelo_get_output_num_channels, which falls back to 0. By the value
    // alone a failure looks like a mono file.
    int vantelo_get_num_channels (VanteloEngine* engine)
    {
        return guarded ("vantelo_get_num_channels", 1, [&] { return impl (engine).getNumChannels(); });
    }

    int vantelo_get_waveform_peaks (VanteloEngine* engine, float* out, int count)
    {
        return guarded ("vantelo_get_waveform_peaks", 0, [&] { return impl (engine).getWaveformPeaks (out, count); });
    }

    // caller stays outside the lambda so that it captures the mode first and lives until the guard
    // has returned, even when the generation throws.
    int vantelo_generate (VanteloEngine* engine, const char* styleId, const char* presetId, int chaos, int brightness,
                          int intensity, float minutes, uint64_t seed, EngineProgressCallback progress, void* userData)
    {
        CallerProgress caller (progress, userData);
        return guardedGeneration ("vantelo_generate", [&] {
            return impl (engine).generate (
                styleId, presetId, chaos, brightness, intensity, minutes, seed, caller.progress(), caller.data());
        });
    }

    int vantelo_generate_pro (VanteloEngine* engine, const char** moduleIds, int moduleCount, int chaos, int brightness,
                              float minutes, uint64_t seed, EngineProgressCallback progress, void* userData)
    {
        CallerProgress caller (progress, userData);
        return guardedGeneration ("vantelo_generate_pro", [&] {
            return impl (engine).generatePro (
                moduleIds, moduleCount, chaos, brightness, minutes, seed, caller.progress(), caller.data());
        });
    }

    int vantelo_generate_pro_with_params (VanteloEngine* engine, const char** moduleIds, int moduleCount,
                                          const char** paramModules, const char** paramNames, const float* paramValues,
                                          int paramCount, int chaos, int brightness, float minutes, uint64_t seed,
                                          EngineProgressCallback progress, void* userData)
    {
        CallerProgress caller (progress, userData);
        return guardedGeneration ("vantelo_generate_pro_with_params", [&] {
            return impl (engine).generateProWithParams (moduleIds,
                                                        moduleCount,
                                                        paramModules,
                                                        paramNames,
                                                        paramValues,
                                                        paramCount,
                                                        chaos,
                                                        brightness,
                                                        minutes,
                                                        seed,
                                                        caller.progress(),
                                                        caller.data());
        });
    }

    // Goes straight to the engine without a guard, as vantelo_set_sequential_stereo does, so the
    // engine's method has to stay free of exceptions. It also leaves lastFailure alone.
    void vantelo_cancel (VanteloEngine* engine)
    {
        impl (engine).cancel();
    }

    void vantelo_set_sequential_stereo (VanteloEngine* engine, bool sequential)
    {
        impl (engine).setSequentialStereo (sequential);
    }

    void vantelo_set_temp_directory (VanteloEngine* engine, const char* folder)
    {
        guardedVoid ("vantelo_set_temp_directory", [&] { impl (engine).setTempDirectory (folder); });
    }

    int vantelo_get_resolved_param_count (VanteloEngine* engine)
    {
        return guarded ("vantelo_get_resolved_param_count", 0, [&] { return impl (engine).getResolvedParamCount(); });
    }

    int vantelo_get_resolved_param (VanteloEngine* engine, int index, char* moduleBuffer, int moduleBufferSize, char* paramBuffer,
                                    int paramBufferSize, float* value)
    {
        return guarded ("vantelo_get_resolved_param", kInternal, [&] {
            return impl (engine).getResolvedParam (index, moduleBuffer, moduleBufferSize, paramBuffer, paramBufferSize, value);
        });
    }

    float vantelo_get_output_duration (VanteloEngine* engine)
    {
        return guarded ("vantelo_get_output_duration", 0.0f, [&] { return impl (engine).getOutputDuration(); });
    }

    int vantelo_get_output_waveform_peaks (VanteloEngine* engine, float* out, int count)
    {
        return guarded ("vantelo_get_output_waveform_peaks", 0, [&] { return impl (engine).getOutputWaveformPeaks (out, count); });
    }

    const float* vantelo_get_output_channel_data (VanteloEngine* engine, int channel)
    {
        return guarded<const float*> (
            "vantelo_get_output_channel_data", nullptr, [&] { return impl (engine).getOutputChannelData (channel); });
    }

    int64_t vantelo_get_output_num_samples (VanteloEngine* engine)
    {
        return guarded ("vantelo_get_output_num_samples", int64_t { 0 }, [&] { return impl (engine).getOutputNumSamples(); });
    }

    int vantelo_get_output_num_channels (VanteloEngine* engine)
    {
        return guarded ("vantelo_get_output_num_channels", 0, [&] { return impl (engine).getOutputNumChannels(); });
    }

    // loudness is written only when the returned amount is above zero. With a result of 0, which
    // is also the fallback after an exception, the caller's variable keeps its old value, so test
    // the return value before reading it.
    float vantelo_get_output_held_under_target (VanteloEngine* engine, float* loudness)
    {
        return guarded ("vantelo_get_output_held_under_target", 0.0f, [&] {
            const auto held = impl (engine).heldUnderTarget();
            if (loudness != nullptr && held.db > 0.0f)
                *loudness = held.loudness;
            return held.db;
        });
    }

    void vantelo_clear_output_buffer (VanteloEngine* engine)
    {
        guardedVoid ("vantelo_clear_output_buffer", [&] { impl (engine).clearOutputBuffer(); });
    }

    int vantelo_save_audio (VanteloEngine* engine, const char* path)
    {
        return guarded ("vantelo_save_audio", kInternal, [&] { return writeTellingWhy (impl (engine).saveAudio (path)); });
    }

    int vantelo_save_audio_with_progress (VanteloEngine* engine, const char* path, EngineProgressCallback progress, void* userData)
    {
        CallerProgress caller (progress, userData);
        return guarded ("vantelo_save_audio_with_progress", kInternal, [&] {
            return writeTellingWhy (impl (engine).saveAudioWithProgress (path, caller.progress(), caller.data()));
        });
    }

    // Takes no engine, so it can run without one having been created; a refusal is explained
    // through the same per-thread text as a save.
    int vantelo_convert_file (const char* sourcePath, const char* destinationPath, int format, int bits,
                              EngineProgressCallback progress, void* userData)
    {
        CallerProgress caller (progress, userData);
        return guarded ("vantelo_convert_file", kInternal, [&] {
            return writeTellingWhy (
                vantelo::convertAudioFile (sourcePath, destinationPath, format, bits, caller.progress(), caller.data()));
        });
    }

    int vantelo_abandon_file_writes (void)
    {
        return guarded ("vantelo_abandon_file_writes", kInternal, [] { return vantelo::StagedAudioFile::abandonAll(); });
    }

    int vantelo_last_file_error (void)
    {
        return vantelo::StagedAudioFile::lastError();
    }

    void vantelo_set_staging_hook (VanteloStagingHook hook, void* userData)
    {
        guardedVoid ("vantelo_set_staging_hook", [&] { vantelo::StagedAudioFile::setStagingHook (hook, userData); });
    }

    // Packs four fields into one word: chaos in bits 0 to 6, brightness + 100 in bits 7 to 14,
    // intensity in bits 15 to 23 and the generator seed in bits 24 to 55. Chaos 50, brightness
    // -20, intensity 3 and seed 1 give 50 + 80 * 128 + 3 * 32768 + 16777216 = 16885810.
    // vantelo_decode_seed must keep the same layout.
    uint64_t vantelo_encode_seed (int chaos, int brightness, int intensity, uint32_t generatorSeed)
    {
        // Clamped while still signed: a chaos of -1 cast directly to 64 bits would set every bit
        // of the word and swamp the other fields.
        const auto c = static_cast<uint64_t> (std::clamp (chaos, 0, 100));
        // brightness + 100 in 64 bits: INT_MAX brightness must not overflow before the clamp.
        const auto b = static_cast<uint64_t> (std::clamp<int64_t> (static_cast<int64_t> (brightness) + 100, 0, 200));
        // 511 is the largest value nine bits hold, so no intensity can spill into the generator
        // seed above it.
        const auto i = static_cast<uint64_t> (std::clamp (intensity, 0, 511));
        // The generator seed is widened before the shift, since shifting it as a 32-bit value
        // would lose its top 24 bits.
        return c | (b << 7) | (i << 15) | (static_cast<uint64_t> (generatorSeed) << 24);
    }

    // Any output may be null and is then skipped. The fields are masked but not checked against
    // the encoder's ranges: a word that vantelo_encode_seed did not make can yield a chaos up to
    // 127 or a brightness up to 155. Bits 56 and above are ignored.
    void vantelo_decode_seed (uint64_t seed, int* chaos, int* brightness, int* intensity, uint32_t* generatorSeed)
    {
        if (chaos != nullptr)
            *chaos = static_cast<int> (seed & 0x7fu);
        // Takes off the 100 that the encoder added to keep the field unsigned: a stored 80 comes
        // back as -20.
        if (brightness != nullptr)
            *brightness = static_cast<int> ((seed >> 7) & 0xffu) - 100;
        if (intensity != nullptr)
            *intensity = static_cast<int> ((seed >> 15) & 0x1ffu);
        if (generatorSeed != nullptr)
            *generatorSeed = static_cast<uint32_t> ((seed >> 24) & 0xffffffffu);
    }

    // Counts (channels + 2) * 4 bytes for each frame plus a fixed 200 MiB, in whole MiB. Three
    // minutes of stereo at 44100 Hz are 7938000 frames, so 127008000 + 209715200 = 336723200
    // bytes, which gives 321.
    int vantelo_estimate_peak_memory_mb (int sampleRate, int channels, float minutes)
    {
        const float frames = minutes * 60.0f * static_cast<float> (sampleRate);
        // An absurd length or channel count saturates: a wrapped product would report a huge
        // generation as small enough to run.
        int64_t bytes = 0;
        // Both builtins return true on overflow, and the addition runs only on a product that
        // fitted. The sign of the lost product then picks the end: it is negative when exactly one
        // factor is, and channels + 2 is negative below -2 channels. The channel count is widened
        // before the 2 is added, so INT_MAX channels cannot wrap either.
        if (__builtin_mul_overflow (vantelo::saturateToInt64 (frames), (static_cast<int64_t> (channels) + 2) * 4, &bytes)
            || __builtin_add_overflow (bytes, int64_t { 209715200 }, &bytes))
            return (frames < 0.0f) != (channels < -2) ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
        // A byte count that fits 64 bits can still exceed an int after the division, so the result
        // is clamped rather than cast.
        return vantelo::clampToInt (bytes / 1048576);
    }

    int vantelo_available_memory_mb (void)
    {
        return 4096;
    }

    int vantelo_get_module_count (void)
    {
        return guarded (
            "vantelo_get_module_count", 0, [] { return static_cast<int> (vantelo::ModuleRegistry::allModuleNames().size()); });
    }

    // The list is a local copy that dies on return, so the chosen name is moved to a per-thread
    // string that outlives the call. The pointer holds until the next successful call on the same
    // thread; an index out of range gives null and leaves the earlier name intact.
    const char* vantelo_get_module_name (int index)
    {
        return guarded<const char*> ("vantelo_get_module_name", nullptr, [&]() -> const char* {
            thread_local std::string name;
            const auto names = vantelo::ModuleRegistry::allModuleNames();
            if (index < 0 || index >= static_cast<int> (names.size()))
                return nullptr;
            name = names[static_cast<size_t> (index)];
            return name.c_str();
        });
    }

    int vantelo_get_factory_preset_count (void)
    {
        return guarded (
            "vantelo_get_factory_preset_count", 0, [] { return static_cast<int> (vantelo::getAllFactoryPresetIds().size()); });
    }

    // Unlike vantelo_get_module_name, this returns a pointer into the list's own string without
    // copying it, so getAllFactoryPresetIds has to keep that list alive and unchanged after the
    // call. An index out of range gives null.
    const char* vantelo_get_factory_preset_id (int index)
    {
        return guarded<const char*> ("vantelo_get_factory_preset_id", nullptr, [&]() -> const char* {
            const auto& ids = vantelo::getAllFactoryPresetIds();
            return index >= 0 && index < static_cast<int> (ids.size()) ? ids[static_cast<size_t> (index)].c_str() : nullptr;
        });
    }

    int vantelo_get_style_count (void)
    {
        return guarded ("vantelo_get_style_count", 0, [] { return static_cast<int> (vantelo::getAllStyleNames().size()); });
    }

    // Depends on getAllStyleNames keeping its list alive in the same way as the preset ids,
    // because the pointer leads into that list.
    const char* vantelo_get_style_name (int index)
    {
        return guarded<const char*> ("vantelo_get_style_name", nullptr, [&]() -> const char* {
            const auto& ids = vantelo::getAllStyleNames();
            return index >= 0 && index < static_cast<int> (ids.size()) ? ids[static_cast<size_t> (index)].c_str() : nullptr;
        });
    }

    // Uses the plain guard and not guardedGeneration: lastFailure is not emptied first, and a
    // kInternal that testAllModules returns by itself is passed on without an out-of-memory line.
    int vantelo_test_all_modules (VanteloEngine* engine, EngineProgressCallback progress, void* userData)
    {
        CallerProgress caller (progress, userData);
        return guarded ("vantelo_test_all_modules", kInternal, [&] {
            return impl (engine).testAllModules (caller.progress(), caller.data());
        });
    }

} // extern "C"
