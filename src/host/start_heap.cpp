#include "host/start_heap.h"

#include <cstdint>
#include <cstdlib> // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace nomeva::host {

#if defined(__GLIBC__)

void prepareStartHeap()
{
    constexpr std::size_t kGrowth = std::size_t{64} << 20;
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    // Pieces up to 4 MiB (page images, the stored history's text) come from the heap too, each
    // growth of the heap reserves 64 MiB ahead, and freeing does not hand it back at once.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TOP_PAD, static_cast<int>(kGrowth));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kGrowth));
    // The few threads (store check, speech, recognition) share the one heap instead of each
    // faulting in an arena of its own.
    mallopt(M_ARENA_MAX, 1);

    // A block larger than the free top of the heap makes it grow now, by the 64 MiB above.
    const auto start = reinterpret_cast<std::uintptr_t>(sbrk(0));
    void* volatile block = std::malloc(mallinfo2().keepcost + (std::size_t{1} << 20)); // volatile: kept
    std::free(block);
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = end & ~(kHugePage - 1);
    // Only advice: where the kernel has no huge pages the heap simply stays as it is.
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void settleHeapAfterStart()
{
    // glibc's defaults (128 KiB each).
    constexpr int kDefault = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, kDefault);
    mallopt(M_TOP_PAD, kDefault);
    mallopt(M_TRIM_THRESHOLD, kDefault);
}

#else

void prepareStartHeap() {}
void settleHeapAfterStart() {}

#endif

} // namespace nomeva::host
