// Any bytes loaded as an input file through the C interface. The first byte picks the
// file's extension: the decoder must judge a file by its contents, never by its name.

#include "fuzz_scratch.h"
#include "vantelo_engine.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const char* const kExtensions[] = { "wav", "aiff", "flac", "ogg", "mp3", "m4a", "dat" };
    constexpr size_t kCount = sizeof (kExtensions) / sizeof (kExtensions[0]);
    static VanteloEngine* engine = vantelo_engine_create();
    if (size < 1)
        return 0;
    const std::string path = fuzz::scratchFolder() + "/input." + kExtensions[data[0] % kCount];
    fuzz::writeFile (path, data + 1, size - 1);
    if (vantelo_load_audio (engine, path.c_str()) == 0)
    {
        float peaks[64];
        vantelo_get_waveform_peaks (engine, peaks, 64);
    }
    return 0;
}
