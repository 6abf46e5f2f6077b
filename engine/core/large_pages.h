#pragma once
// Memory in huge pages. The first write to each page of a fresh mapping faults, and on a
// virtual machine each 4 KiB fault also costs the host one: filling a buffer of megabytes
// in small pages can take longer than the work that fills it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace vantelo
{
/** The huge page the kernel backs a large anonymous mapping with where it allows it. */
inline constexpr uint64_t kHugePageBytes = uint64_t { 2 } << 20;

/** Asks the kernel to back a large anonymous mapping with huge pages where it allows it.
    The first write to each page of a fresh mapping faults, and with 4 KiB pages those
    faults are most of the time of writing a long output once; a 2 MiB page makes one
    fault of 512. A refusal changes nothing but the speed. */
void preferHugePages (void* mapping, uint64_t bytes) noexcept;

/** A fresh zeroed private mapping of bytes (a whole number of pages), starting on a huge
    page boundary with huge pages preferred when it can hold one, so that every whole huge
    page of it can be one; null when nothing could be mapped. munmap (p, bytes) frees it.
    Without reserve, no swap is set aside for it (a place that other pages move into). */
void* mapOnHugePageBoundary (uint64_t bytes, bool reserve = true) noexcept;

/** munmap for what LargePageAllocator mapped. */
void unmapLargePages (void* p, uint64_t bytes) noexcept;

/** std::vector's allocator for buffers of a huge page or more: mapped by
    mapOnHugePageBoundary in whole huge pages, so that filling one costs a fault every
    2 MiB instead of every 4 KiB. Smaller ones come from the usual heap. */
template <typename T>
struct LargePageAllocator
{
    using value_type = T;
    static constexpr uint64_t hugePage = kHugePageBytes;

    LargePageAllocator() noexcept = default;
    template <typename U>
    LargePageAllocator (const LargePageAllocator<U>&) noexcept
    {}

    static uint64_t mappedBytes (size_t count) noexcept
    {
        const uint64_t bytes = static_cast<uint64_t> (count) * sizeof (T);
        return bytes < hugePage ? 0 : (bytes + hugePage - 1) & ~(hugePage - 1);
    }

    T* allocate (size_t count)
    {
        const uint64_t bytes = mappedBytes (count);
        if (bytes == 0)
            return std::allocator<T>().allocate (count);
        if (void* p = mapOnHugePageBoundary (bytes))
            return static_cast<T*> (p);
        throw std::bad_alloc();
    }

    void deallocate (T* p, size_t count) noexcept
    {
        if (const uint64_t bytes = mappedBytes (count); bytes == 0)
            std::allocator<T>().deallocate (p, count);
        else
            unmapLargePages (p, bytes);
    }

    template <typename U>
    bool operator== (const LargePageAllocator<U>&) const noexcept
    {
        return true;
    }
};

/** A vector whose buffer of a huge page or more lies in whole huge pages. */
template <typename T>
using LargePageVector = std::vector<T, LargePageAllocator<T>>;
} // namespace vantelo
