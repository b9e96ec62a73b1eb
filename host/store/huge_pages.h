// Large blocks on transparent huge pages, reused as they are.
//
// The store's matrices are many megabytes and are written once right after
// they are allocated, so every 4 KiB page costs one page fault; on virtual
// machines a fault is dear, and on a million cases the faults took a quarter
// of the run. Large blocks are therefore aligned to 2 MiB and advised as
// huge pages, which makes it one fault per 2 MiB. Where huge pages are off
// the advice is ignored and the block behaves as any other.
//
// Memory touched for the first time is what costs, so a freed large block
// is kept and handed out again whole: the heap would give an aligned
// request fresh memory rather than the block just freed, since an aligned
// request asks it for more than the block's size.
#ifndef DUALMAP_HOST_STORE_HUGE_PAGES_H
#define DUALMAP_HOST_STORE_HUGE_PAGES_H

#include <cstddef>

namespace host {

// Blocks at least this large go on huge pages.
constexpr size_t kHugePageBlockBytes = size_t{4} << 20;

// A block of bytes, on huge pages when it is at least kHugePageBlockBytes;
// null when the heap refuses. Its contents are undefined.
void *allocate_large_aware(size_t bytes) noexcept;

// Gives back a block of allocate_large_aware, with the size asked for.
void release_large_aware(void *block, size_t bytes) noexcept;

// Frees the large blocks kept for reuse.
void release_kept_blocks() noexcept;

}  // namespace host

#endif
