#include "modules/spectral/paulstretch_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace vantelo::paulstretch
{
/** Makes the pages of [from, to) resident and writable in one call, instead of one
    fault per page as the frames reach them (costly on virtual machines). Only whole
    pages inside the range are touched; a failure just leaves the faults to the writes. */
void prefault (float* from, float* to) noexcept
{
    static const auto page = static_cast<uintptr_t> (sysconf (_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t> (from) + page - 1) & ~(page - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t> (to) & ~(page - 1);
    if (end > begin)
        madvise (reinterpret_cast<void*> (begin), end - begin, MADV_POPULATE_WRITE);
}

/** Asks for large pages over the whole large pages inside [from, to). Pages already
    resident stay as they are; a refusal changes nothing but the speed. */
void adviseLargePages (float* from, float* to) noexcept
{
    const uintptr_t begin = (reinterpret_cast<uintptr_t> (from) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t> (to) & ~(kLargePage - 1);
    if (end > begin)
        madvise (reinterpret_cast<void*> (begin), end - begin, MADV_HUGEPAGE);
}

LargePageFloats::LargePageFloats (size_t count) noexcept
{
    const uint64_t wanted = (std::max<size_t> (count, 1) * sizeof (float) + kLargePage - 1) & ~(kLargePage - 1);
    data = static_cast<float*> (mapOnHugePageBoundary (wanted));
    bytes = data != nullptr ? wanted : 0;
}

LargePageFloats::~LargePageFloats()
{
    if (data != nullptr)
        munmap (data, bytes);
}
} // namespace vantelo::paulstretch
