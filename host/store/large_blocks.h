// Large blocks, kept when freed and handed out again as they are.
//
// The store's matrices are many megabytes and are written once right after
// they are allocated. Memory touched for the first time is what costs (the
// kernel clears every page, and on a virtual machine the hypervisor may
// have to back it first), so a freed large block is kept and handed out
// again whole for the next request it can hold.
//
// The blocks stay on ordinary pages. Advising them as transparent huge
// pages made one fault per 2 MiB instead of per 4 KiB, but on the virtual
// machines measured, memory that other processes had just freed then cost
// four times the system time to touch (MCA of 10,000,000 cases: 2.4 s
// against 0.6 s), and never less than ordinary pages.
#ifndef DUALMAP_HOST_STORE_LARGE_BLOCKS_H
#define DUALMAP_HOST_STORE_LARGE_BLOCKS_H

#include <cstddef>

namespace host {

// Blocks at least this large are kept for reuse when freed.
constexpr size_t kKeptBlockBytes = size_t{4} << 20;

// A block of bytes, a kept one when one can hold it; null when the heap
// refuses. Its contents are undefined.
void *allocate_large_aware(size_t bytes) noexcept;

// Gives back a block of allocate_large_aware, with the size asked for.
void release_large_aware(void *block, size_t bytes) noexcept;

// Frees the large blocks kept for reuse.
void release_kept_blocks() noexcept;

}  // namespace host

#endif
