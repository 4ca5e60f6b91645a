#include "HeapPages.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace Orvane
{

namespace
{

constexpr uintptr_t HugePage = uintptr_t(2) << 20;

// The largest block still taken from the heap at the start; larger ones are mappings of their own.
constexpr int LargestHeapBlock = 32 << 20;
// After the start: what the heap grows by beyond a request, and the free top it keeps before shrinking. A
// software rasterizer bins a frame's triangles into blocks it frees as the frame ends (46 MB for a scene of
// 50 models of 5,120 triangles with a shadow pass at 1280x720); a heap that gave them back would fault
// them in again, page by page, every frame, which took two thirds of such a frame.
constexpr int TopPadAfterStart = 1 << 20;
constexpr int TrimThresholdAfterStart = int(KeptTopAfterStart);

bool adviseHugePages(uintptr_t from, uintptr_t to)
{
    const uintptr_t first = (from + HugePage - 1) & ~(HugePage - 1);
    return to > first && madvise(reinterpret_cast<void*>(first), to - first, MADV_HUGEPAGE) == 0;
}

} // namespace

bool UseHugeHeapPages(size_t reserveBytes)
{
    // The allocator takes its sizes as int.
    if (reserveBytes == 0 || reserveBytes > size_t(INT_MAX / 2))
        return false;
    const auto start = reinterpret_cast<uintptr_t>(sbrk(0));
    // An allocator that is not the C library's (the sanitizers') refuses these, and nothing is changed.
    if (mallopt(M_ARENA_MAX, 1) != 1 || mallopt(M_MMAP_THRESHOLD, LargestHeapBlock) != 1 ||
        mallopt(M_TRIM_THRESHOLD, int(reserveBytes * 2)) != 1 || mallopt(M_TOP_PAD, int(reserveBytes)) != 1)
        return false;
    // A block larger than what the heap has left makes it grow by the pad now; freed, it stays. (Volatile:
    // the compiler would drop a block nobody uses.)
    void* volatile block = std::malloc(HugePage);
    std::free(block);
    return adviseHugePages(start, reinterpret_cast<uintptr_t>(sbrk(0)));
}

bool UseOwnMappingsForLargeBlocks()
{
    // A block is a mapping only when the heap's free top cannot hold it, so the start's reserve goes back
    // (with the free pages inside the heap), and the top is kept small from now on.
    if (mallopt(M_MMAP_THRESHOLD, int(LargeBlockAfterStart)) != 1 || mallopt(M_TOP_PAD, TopPadAfterStart) != 1 ||
        mallopt(M_TRIM_THRESHOLD, TrimThresholdAfterStart) != 1)
        return false;
    malloc_trim(0);
    return true;
}

} // namespace Orvane
