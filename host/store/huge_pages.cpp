#include "host/store/huge_pages.h"

#include <cstdlib>
#include <sys/mman.h>

namespace host {

void *allocate_large_aware(size_t bytes) noexcept
{
    constexpr size_t kHuge = size_t{2} << 20;
    if (bytes < kHugePageBlockBytes)
        return std::malloc(bytes ? bytes : 1);
    // Whole huge pages: the block's last page is not shared with the heap.
    size_t rounded = (bytes + kHuge - 1) & ~(kHuge - 1);
    void *block = std::aligned_alloc(kHuge, rounded);
    // Only a hint: a kernel without huge pages refuses it, and nothing changes.
    if (block)
        madvise(block, rounded, MADV_HUGEPAGE);
    return block;
}

}  // namespace host
