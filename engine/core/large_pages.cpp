#include "core/large_pages.h"

#include <sys/mman.h>

namespace vantelo
{
void preferHugePages (void* mapping, uint64_t bytes) noexcept
{
#ifdef MADV_HUGEPAGE
    if (mapping != nullptr && bytes >= kHugePageBytes)
        madvise (mapping, bytes, MADV_HUGEPAGE);
#else
    (void) mapping;
    (void) bytes;
#endif
}

void* mapOnHugePageBoundary (uint64_t bytes, bool reserve) noexcept
{
    if (bytes == 0)
        return nullptr;
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (reserve ? 0 : MAP_NORESERVE);
    // Under a huge page only a plain mapping: no whole huge page would fit in it anyway.
    if (bytes < kHugePageBytes)
    {
        void* p = mmap (nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
        return p == MAP_FAILED ? nullptr : p;
    }
    // A huge page must lie whole inside the mapping on a boundary of its size: mapped with
    // room to spare, then cut down to `bytes` from the first boundary.
    void* region = mmap (nullptr, bytes + kHugePageBytes, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (region == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<uintptr_t> (region);
    const uintptr_t aligned = (start + kHugePageBytes - 1) & ~(uintptr_t { kHugePageBytes } - 1);
    if (aligned > start)
        munmap (region, aligned - start);
    if (const uintptr_t tail = start + kHugePageBytes - aligned; tail > 0)
        munmap (reinterpret_cast<void*> (aligned + bytes), tail);
    preferHugePages (reinterpret_cast<void*> (aligned), bytes);
    return reinterpret_cast<void*> (aligned);
}

void unmapLargePages (void* p, uint64_t bytes) noexcept
{
    munmap (p, bytes);
}
} // namespace vantelo
