#include "generation/heap_policy.h"

#include <malloc.h>

namespace vantelo::heap
{
void keepLargeBlocksMapped()
{
    // A threshold set by hand also stops the allocator from raising it on its own.
    mallopt (M_MMAP_THRESHOLD, 256 * 1024);
    // Each heap beyond the first reserves 64 MiB of address space, and left alone the
    // allocator gives nearly every thread one of its own (up to eight per core): the
    // program's thirty-odd threads (Qt's, the software renderer's, its own) held 1.9 GB
    // of reservations while the window sat idle, enough to refuse threads and windows under
    // an address-space limit. Its large buffers are mappings of their own (above), so a
    // few heaps shared by all threads are enough.
    mallopt (M_ARENA_MAX, maxHeaps);
}

void releaseFreeMemory()
{
    malloc_trim (0);
}
} // namespace vantelo::heap
