#pragma once
// Output memory for the stretch: pages made resident ahead of the frames, and a float
// buffer in large pages of its own.

#include "core/module_base.h"

#include <cstddef>
#include <cstdint>

namespace vantelo::paulstretch
{
/** Makes the pages of [from, to) resident and writable in one call, instead of one
    fault per page as the frames reach them (costly on virtual machines). Only whole
    pages inside the range are touched; a failure just leaves the faults to the writes. */
void prefault (float* from, float* to) noexcept;

// Large (2 MB) pages take one fault and one page-table entry where small pages take
// 512. That matters most on virtual machines, where the first store into each fresh
// small page also costs the host a fault: for a long stretch the faults took longer
// than the FFTs.
constexpr uintptr_t kLargePage = kHugePageBytes;

/** Asks for large pages over the whole large pages inside [from, to). Pages already
    resident stay as they are; a refusal changes nothing but the speed. */
void adviseLargePages (float* from, float* to) noexcept;

/** Zeroed floats in a page mapping of their own that starts on a large-page boundary
    and spans whole large pages, all of them advised; data is null when mapping failed. */
class LargePageFloats
{
public:
    explicit LargePageFloats (size_t count) noexcept;

    ~LargePageFloats();

    LargePageFloats (const LargePageFloats&) = delete;
    LargePageFloats& operator= (const LargePageFloats&) = delete;

    /** Hands the mapping over as a process result. */
    ModuleResult release (int numSamples, int sampleRate) noexcept
    {
        const ModuleResult result { data, numSamples, bytes, sampleRate };
        data = nullptr;
        return result;
    }

    float* data = nullptr;
    size_t bytes = 0;
};
} // namespace vantelo::paulstretch
