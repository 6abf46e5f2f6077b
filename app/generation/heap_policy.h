#pragma once
// How the C library's allocator treats the program's audio buffers. A generation allocates
// and frees buffers of tens of megabytes on short-lived worker threads; left to its
// defaults, the allocator raises its mapping threshold after the first such buffer is
// freed and keeps every later one in heaps that never shrink, so each result listed would
// leave megabytes behind.

namespace vantelo::heap
{
/** The most heaps the threads share. */
constexpr int maxHeaps = 8;

/** Start-up, before any worker thread: blocks of 256 KiB and more get mappings of their
    own, returned to the system as soon as they are freed, and the threads share at most
    maxHeaps heaps. */
void keepLargeBlocksMapped();

/** Hands the free pages of every heap back to the system. It walks every thread's heap:
    call it off the UI thread, after big buffers were freed. */
void releaseFreeMemory();
} // namespace vantelo::heap
