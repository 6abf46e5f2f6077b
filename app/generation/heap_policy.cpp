#include "generation/heap_policy.h"

#include <malloc.h>

namespace vantelo::heap
{
void keepLargeBlocksMapped()
{
    // A threshold set by hand also stops the allocator from raising it on its own.
    mallopt (M_MMAP_THRESHOLD, 256 * 1024);
}

void releaseFreeMemory()
{
    malloc_trim (0);
}
} // namespace vantelo::heap
