#include "Heap.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velna::data {

void keepHeapWarm() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        // Up to 64 MiB free at the top stay with the process; each growth takes
        // 16 MiB more than asked; blocks below 16 MiB (the most a 32-bit glibc
        // takes) come from the heap, not from a mapping of their own that is
        // unmapped again when freed. Setting the mapping threshold also ends
        // glibc's own moving of it.
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        mallopt(M_TOP_PAD, 16 << 20);
        mallopt(M_MMAP_THRESHOLD, 16 << 20);
    });
#endif
}

void releaseFreedHeap() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace velna::data
