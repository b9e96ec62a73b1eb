// Large blocks on transparent huge pages.
//
// The store's matrices are many megabytes and are written once right after
// they are allocated, so every 4 KiB page costs one page fault; on virtual
// machines a fault is dear, and on a million cases the faults took a quarter
// of the run. Large blocks are therefore aligned to 2 MiB and advised as
// huge pages, which makes it one fault per 2 MiB. Where huge pages are off
// the advice is ignored and the block behaves as any other.
#ifndef DUALMAP_HOST_STORE_HUGE_PAGES_H
#define DUALMAP_HOST_STORE_HUGE_PAGES_H

#include <cstddef>

namespace host {

// Blocks at least this large go on huge pages.
constexpr size_t kHugePageBlockBytes = size_t{4} << 20;

// A block of bytes from the C heap (free it with std::free), on huge pages
// when it is at least kHugePageBlockBytes; null when the heap refuses.
void *allocate_large_aware(size_t bytes) noexcept;

}  // namespace host

#endif
