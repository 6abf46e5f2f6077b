#pragma once
// The generation engine's C interface: an opaque handle, plain values, UTF-8 strings and
// integer result codes (VANTELO_OK, or a negative failure named below). A failure code
// means something only for the functions listed beside it: -3 is a cancelled generation,
// a source without audio in a conversion and a failed write in a save. Every function
// that returns a code also returns VANTELO_ERROR_INTERNAL when an internal error or memory
// exhaustion stopped it; the engine stays usable afterwards. No function returns memory
// that the caller must free.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    typedef struct VanteloEngine VanteloEngine;

    /** Progress: fraction 0..1, stage text valid only during the call, the caller's user data.
    Called before the function given it returns, one call at a time, in the floating-point
    mode (MXCSR: rounding, flush-to-zero, denormals-are-zero) the calling thread had when it
    called that function, whichever thread makes the call; the engine computes in its own mode
    between calls. The thread: a save, a conversion and the module self-test call it on the
    thread that called them; a generation on that thread and, while it renders a stereo
    input's two channels at once (vantelo_set_sequential_stereo off), on a thread of the
    engine's own for one of them, so the callback must not assume the caller's thread. */
    typedef void (*EngineProgressCallback) (float fraction, const char* stage, void* userData);

/** Success, from every function that returns a code. */
#define VANTELO_OK 0
/** Internal failure or out of memory, from any function that returns a code. */
#define VANTELO_ERROR_INTERNAL (-9)

/* vantelo_load_audio */
#define VANTELO_LOAD_NO_FILE (-1) /**< the path is null, empty or not an existing file */
#define VANTELO_LOAD_UNREADABLE (-2) /**< no reader accepts the file */
#define VANTELO_LOAD_NO_SAMPLES (-3) /**< the file yields no samples */
#define VANTELO_LOAD_BAD_RATE (-4) /**< sample rate outside 8000..192000 Hz */
#define VANTELO_ERROR_TOO_LONG (-5) /**< vantelo_load_audio_limited: longer than the limit */
#define VANTELO_LOAD_TOO_SHORT (-6) /**< shorter than a second (after the trailing-silence trim) */

/* vantelo_generate, vantelo_generate_pro, vantelo_generate_pro_with_params */
#define VANTELO_GENERATE_NO_INPUT (-1) /**< no input loaded; also vantelo_test_all_modules */
#define VANTELO_GENERATE_CANCELLED (-3) /**< vantelo_cancel stopped it; no output is kept */
#define VANTELO_GENERATE_SILENT                                                                                                  \
    (-4) /**< the result came out silent from end to end while the
                                              input holds sound; no output is kept */

#define VANTELO_GENERATE_NO_SOUND_OVER_FLOOR                                                                                     \
    (-6) /**< the recording holds no sound over its noise floor, and it never rises
                                              over half a 16-bit step or its result came out
                                              under the loudness meter's line for silence; no
                                              output is kept */

/* vantelo_get_resolved_param */
#define VANTELO_RESOLVED_NO_SUCH_INDEX (-1) /**< index negative or not below the count */

/* vantelo_save_audio, vantelo_save_audio_with_progress */
#define VANTELO_SAVE_NOTHING (-1) /**< no output and no input, or a null path */
#define VANTELO_SAVE_NO_WRITER (-2) /**< no WAV writer for the file */
#define VANTELO_SAVE_WRITE_FAILED                                                                                                \
    (-3) /**< nothing can be written beside the destination, a
                                              block failed, the write was abandoned, or the
                                              file did not reach the disk whole */
#define VANTELO_SAVE_REFUSED                                                                                                     \
    (-8) /**< the destination must not be written: vantelo_last_failure()
                                              says why (the same code as a conversion's) */

/* vantelo_convert_file */
#define VANTELO_CONVERT_NULL_PATH (-1) /**< a path is null */
#define VANTELO_CONVERT_UNREADABLE (-2) /**< no reader for the source */
#define VANTELO_CONVERT_NO_SAMPLES (-3) /**< the source holds no audio */
#define VANTELO_CONVERT_CANNOT_OPEN (-4) /**< the destination cannot be opened */
#define VANTELO_CONVERT_BAD_FORMAT (-5) /**< a format code other than 0..3 */
#define VANTELO_CONVERT_NO_WRITER (-6) /**< no writer for the format and depth */
#define VANTELO_CONVERT_WRITE_FAILED (-7) /**< writing a block failed or was abandoned */
#define VANTELO_CONVERT_REFUSED (-8) /**< the destination must not be written: vantelo_last_failure() says why */

    // Lifetime and checks
    VanteloEngine* vantelo_engine_create (void);
    void vantelo_engine_destroy (VanteloEngine* engine);
    const char* vantelo_engine_version (void);
    bool vantelo_engine_validate_fft (void);
    /** Why the calling thread's last call that returned VANTELO_ERROR_INTERNAL failed: "out
    of memory" or the error's own text; empty before any such call. After a load that
    returned a VANTELO_LOAD_* code, why it refused the file, in words for a message
    ("Permission denied", "the file is empty", "a folder, not a file", "an unsupported
    format (...)"). After a save or conversion that returned VANTELO_SAVE_REFUSED or
    VANTELO_CONVERT_REFUSED, why its destination was refused, in words that follow the
    destination's name ("it leads through '/tmp/l', another user's link in a shared folder",
    "it has another name (a hard link), which would keep the old audio"). Valid until the
    thread's next failing call. */
    const char* vantelo_last_failure (void);

    // Input
    /** VANTELO_OK or a VANTELO_LOAD_* code; a rejected file leaves the previous input. The
    path is resolved as the kernel resolves it, and never through a link the kernel's rule
    for shared folders refuses (VANTELO_LOAD_NO_FILE, vantelo_last_failure says which). A
    file is refused with VANTELO_LOAD_TOO_SHORT when what is left after its trailing silence
    is trimmed lasts under a second (vantelo::kShortestSoundSeconds, less the millisecond
    the window leaves a trimmed region): a take that short has too few of the twentieths of
    a second its loudness is read in for a click, a burst or silence before its sound not
    to set how loud its result comes out. */
    int vantelo_load_audio (VanteloEngine* engine, const char* path);
    /** vantelo_load_audio for a file that may be at most maxSeconds long (after the trailing
    silence the load trims). A longer one is refused with VANTELO_ERROR_TOO_LONG without
    being decoded past the limit (at once when its stated length holds audio beyond it); the
    engine keeps none of it, and the previous input stays as after any failed load. Then
    lengthSeconds, when not null, receives the file's length: its stated one when that lies
    beyond the limit, else the part decoded. */
    int vantelo_load_audio_limited (VanteloEngine* engine, const char* path, double maxSeconds, double* lengthSeconds);
    float vantelo_get_duration (VanteloEngine* engine);
    int vantelo_get_sample_rate (VanteloEngine* engine);
    int64_t vantelo_get_num_samples (VanteloEngine* engine);
    int vantelo_get_num_channels (VanteloEngine* engine);
    int vantelo_get_waveform_peaks (VanteloEngine* engine, float* out, int count);

    // Generation
    /** The three generations return VANTELO_OK, VANTELO_GENERATE_NO_INPUT,
    VANTELO_GENERATE_CANCELLED, VANTELO_GENERATE_SILENT or
    VANTELO_GENERATE_NO_SOUND_OVER_FLOOR. */
    int vantelo_generate (VanteloEngine* engine, const char* styleId, const char* presetId, int chaos, int brightness,
                          int intensity, float minutes, uint64_t seed, EngineProgressCallback progress, void* userData);
    int vantelo_generate_pro (VanteloEngine* engine, const char** moduleIds, int moduleCount, int chaos, int brightness,
                              float minutes, uint64_t seed, EngineProgressCallback progress, void* userData);
    int vantelo_generate_pro_with_params (VanteloEngine* engine, const char** moduleIds, int moduleCount,
                                          const char** paramModules, const char** paramNames, const float* paramValues,
                                          int paramCount, int chaos, int brightness, float minutes, uint64_t seed,
                                          EngineProgressCallback progress, void* userData);
    void vantelo_cancel (VanteloEngine* engine);
    void vantelo_set_sequential_stereo (VanteloEngine* engine, bool sequential);
    void vantelo_set_temp_directory (VanteloEngine* engine, const char* folder);
    int vantelo_get_resolved_param_count (VanteloEngine* engine);
    /** VANTELO_OK or VANTELO_RESOLVED_NO_SUCH_INDEX (nothing written). */
    int vantelo_get_resolved_param (VanteloEngine* engine, int index, char* moduleBuffer, int moduleBufferSize, char* paramBuffer,
                                    int paramBufferSize, float* value);

    // Output
    float vantelo_get_output_duration (VanteloEngine* engine);
    int vantelo_get_output_waveform_peaks (VanteloEngine* engine, float* out, int count);
    const float* vantelo_get_output_channel_data (VanteloEngine* engine, int channel);
    int64_t vantelo_get_output_num_samples (VanteloEngine* engine);
    int vantelo_get_output_num_channels (VanteloEngine* engine);
    void vantelo_clear_output_buffer (VanteloEngine* engine);
/** The least hold, in dB, that a listener hears as a quieter result (a decibel): a result
    further under the loudness target than this is said to be kept under it. */
#define VANTELO_HELD_SHORTFALL_DB 1.0f

    /** How many dB under the loudness target the last finished result was kept because its
        recording is mostly its noise floor and too quiet to reach its working level (0 when
        it was not); with loudness non-null and a hold, the result's loudness in LUFS. */
    float vantelo_get_output_held_under_target (VanteloEngine* engine, float* loudness);
    /** VANTELO_OK or a VANTELO_SAVE_* code; the destination is replaced only by a whole file.
    A save and a conversion follow a link at the destination, and every link on its way, to
    the file it leads to, which takes the new one (the link stays); they refuse (REFUSED) a
    destination reached through a link that the kernel's rule for shared folders refuses
    (another user's link in a sticky folder everyone may write to, which is neither the
    caller's nor the folder owner's) at any step, a link at the name that leads nowhere, and
    a file that would not be wholly replaced: one with another name (a hard link) or, unless
    the caller is the superuser, another user's; a file or folder the file system marks
    immutable or append-only, a file of the caller's whose permissions withhold reading
    (000, 200), and a folder on the way the caller may not search, before anything is made
    beside it. The path is resolved part by part as the kernel resolves it, nothing folded
    by its text: a missing part, or a file, followed by more ("missing/../x.wav",
    "file.txt/../x.wav") fails with ENOENT or ENOTDIR, and a name that ends in a slash with
    EISDIR (vantelo_last_file_error). More than 40 links on the way fail with ELOOP. */
    int vantelo_save_audio (VanteloEngine* engine, const char* path);
    int vantelo_save_audio_with_progress (VanteloEngine* engine, const char* path, EngineProgressCallback progress, void* userData);

    // Files, seeds, memory and catalog
    /** VANTELO_OK or a VANTELO_CONVERT_* code. The destination is judged as a save's; the
    source is reached as a load's. */
    int vantelo_convert_file (const char* sourcePath, const char* destinationPath, int format, int bits,
                              EngineProgressCallback progress, void* userData);
    /** Ends every save and conversion under way, from any thread: each stops at its next block
    and returns a failure, its temporary file is removed before this returns, and the file
    at its destination stays as it was. Later saves and conversions are not affected. For a
    program that must end before they could finish. Returns how many were ended. */
    int vantelo_abandon_file_writes (void);
    /** The system error number (errno) that made the calling thread's last failed save or
    conversion fail on its destination: nothing could be made beside it, a write, sync or
    close failed (ENOSPC, EDQUOT, EFBIG, EROFS, ENOENT...), or the final rename did; EISDIR
    for a folder at the destination, EEXIST for anything else there that is not a regular
    file or link, ECANCELED when it was abandoned. 0 when it failed for another reason (an
    unreadable source, a refused format), or did not fail. */
    int vantelo_last_file_error (void);
    /** Told, on the writing thread, the path of each temporary file a save or conversion is
    about to make beside its destination (begin = 1, before the file exists), once it
    exists (begin = 2), and when that file is gone again, renamed or removed (begin = 0).
    Its name ends in ".vantelo-" and six letters or digits. Also told the destination's
    path (begin = 2) once a save or conversion has put its file there, before
    vantelo_abandon_file_writes() could return: a destination that is itself a temporary
    file of the caller's is then known by the file now there. Null for none; set before
    writes. Called on the thread that called the save or conversion, in the floating-point
    mode that thread had when it called it, one call at a time for each save or conversion. */
    typedef void (*VanteloStagingHook) (const char* stagedPath, int begin, void* userData);
    void vantelo_set_staging_hook (VanteloStagingHook hook, void* userData);
    uint64_t vantelo_encode_seed (int chaos, int brightness, int intensity, uint32_t generatorSeed);
    void vantelo_decode_seed (uint64_t seed, int* chaos, int* brightness, int* intensity, uint32_t* generatorSeed);
    int vantelo_estimate_peak_memory_mb (int sampleRate, int channels, float minutes);
    int vantelo_available_memory_mb (void);
    int vantelo_get_module_count (void);
    const char* vantelo_get_module_name (int index);
    int vantelo_get_factory_preset_count (void);
    const char* vantelo_get_factory_preset_id (int index);
    int vantelo_get_style_count (void);
    const char* vantelo_get_style_name (int index);
    /** VANTELO_OK when every module passes; a positive number, the count of modules that failed
    or could not be created, when some did not; VANTELO_GENERATE_NO_INPUT without input, or
    VANTELO_ERROR_INTERNAL. A count is never negative, so it cannot read as a code. */
    int vantelo_test_all_modules (VanteloEngine* engine, EngineProgressCallback progress, void* userData);

#ifdef __cplusplus
}
#endif
