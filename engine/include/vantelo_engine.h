#pragma once
// The generation engine's C interface: an opaque handle, plain values, UTF-8 strings and
// integer result codes (0 success, negative failure). Every function that can fail also
// returns -9 when an internal error or memory exhaustion stopped it; the engine stays
// usable afterwards. No function returns memory that the caller must free.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VanteloEngine VanteloEngine;

/** Progress: fraction 0..1, stage text valid only during the call, the caller's user data. */
typedef void (*EngineProgressCallback) (float fraction, const char* stage, void* userData);

/** Internal failure or out of memory, from any function that returns a code. */
#define VANTELO_ERROR_INTERNAL (-9)

// Lifetime and checks
VanteloEngine* vantelo_engine_create (void);
void vantelo_engine_destroy (VanteloEngine* engine);
const char* vantelo_engine_version (void);
bool vantelo_engine_validate_fft (void);

// Input
int vantelo_load_audio (VanteloEngine* engine, const char* path);
float vantelo_get_duration (VanteloEngine* engine);
int vantelo_get_sample_rate (VanteloEngine* engine);
int64_t vantelo_get_num_samples (VanteloEngine* engine);
int vantelo_get_num_channels (VanteloEngine* engine);
int vantelo_get_waveform_peaks (VanteloEngine* engine, float* out, int count);

// Generation
int vantelo_generate (VanteloEngine* engine,
                      const char* styleId,
                      const char* presetId,
                      int chaos,
                      int brightness,
                      int intensity,
                      float minutes,
                      uint64_t seed,
                      EngineProgressCallback progress,
                      void* userData);
int vantelo_generate_pro (VanteloEngine* engine,
                          const char** moduleIds,
                          int moduleCount,
                          int chaos,
                          int brightness,
                          float minutes,
                          uint64_t seed,
                          EngineProgressCallback progress,
                          void* userData);
int vantelo_generate_pro_with_params (VanteloEngine* engine,
                                      const char** moduleIds,
                                      int moduleCount,
                                      const char** paramModules,
                                      const char** paramNames,
                                      const float* paramValues,
                                      int paramCount,
                                      int chaos,
                                      int brightness,
                                      float minutes,
                                      uint64_t seed,
                                      EngineProgressCallback progress,
                                      void* userData);
void vantelo_cancel (VanteloEngine* engine);
void vantelo_set_sequential_stereo (VanteloEngine* engine, bool sequential);
void vantelo_set_temp_directory (VanteloEngine* engine, const char* folder);
int vantelo_get_resolved_param_count (VanteloEngine* engine);
int vantelo_get_resolved_param (VanteloEngine* engine,
                                int index,
                                char* moduleBuffer,
                                int moduleBufferSize,
                                char* paramBuffer,
                                int paramBufferSize,
                                float* value);

// Output
float vantelo_get_output_duration (VanteloEngine* engine);
int vantelo_get_output_waveform_peaks (VanteloEngine* engine, float* out, int count);
const float* vantelo_get_output_channel_data (VanteloEngine* engine, int channel);
int64_t vantelo_get_output_num_samples (VanteloEngine* engine);
int vantelo_get_output_num_channels (VanteloEngine* engine);
void vantelo_clear_output_buffer (VanteloEngine* engine);
int vantelo_save_audio (VanteloEngine* engine, const char* path);
int vantelo_save_audio_with_progress (VanteloEngine* engine,
                                      const char* path,
                                      EngineProgressCallback progress,
                                      void* userData);

// Files, seeds, memory and catalog
int vantelo_convert_file (const char* sourcePath,
                          const char* destinationPath,
                          int format,
                          int bits,
                          EngineProgressCallback progress,
                          void* userData);
/** Ends every save and conversion under way, from any thread: each stops at its next block
    and returns a failure, its temporary file is removed before this returns, and the file
    at its destination stays as it was. Later saves and conversions are not affected. For a
    program that must end before they could finish. Returns how many were ended. */
int vantelo_abandon_file_writes (void);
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
int vantelo_test_all_modules (VanteloEngine* engine, EngineProgressCallback progress, void* userData);

#ifdef __cplusplus
}
#endif
