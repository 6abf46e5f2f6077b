#pragma once
// Temporary 32-bit float WAV files cut from the input's trim region. They live in a
// private per-user folder inside the system temporary folder, carry the writing
// process's id in their names, and are cleaned up once that process is gone.

#include <atomic>
#include <cstdint>
#include <string>

namespace vantelo_crop
{
inline constexpr const char* kCropPrefix = "vantelo_crop_";

/** Makes dir (0700) unless it exists, then tells whether it is a real directory of this
    user that nobody else can write into (fixing group or other write bits). */
bool makePrivateDirectory (const std::string& dir);
/** The crop folder as UTF-8, or empty when no private folder can be had (cropFailure()
    then says why). The shared name first, then the user's own; where another user holds
    both, a new private folder of this process's own ("vantelo_input-XXXXXX"). */
std::string cropDirectory();
/** Why the last crop folder, crop path or crop of the calling thread failed; empty when
    it did not. */
const std::string& cropFailure();
/** A fresh crop file path (not created), or empty when there is no crop folder. */
std::string newCropPath();
/** Whether a crop of that many frames still fits the 32-bit sizes of a WAV header. */
bool cropFitsWavContainer (uint64_t frames, uint32_t channels);
/** Whether a file of that name in the crop folder may be deleted. */
bool cropFileIsRemovable (const std::string& name);
/** Removes the crops of this process and of processes that no longer run, in the crop
    folder and in the new private folders earlier processes made (each removed once empty). */
void cleanupCropFiles();
/** Decodes [start, end) seconds of source and writes them to target as a float WAV.
    Polls cancel before every chunk; on any failure leaves no partial file behind. */
bool writeCroppedWavF32 (const std::string& source, const std::string& target, double start, double end,
                         const std::atomic<bool>* cancel);
} // namespace vantelo_crop
