#include "host/store/large_blocks.h"

#include <cstdlib>

namespace host {

namespace {

// Sizes are rounded up to this unit, so that a block freed can serve the
// requests of nearly its size that follow.
constexpr size_t kUnit = size_t{2} << 20;

// Under AddressSanitizer every block is freed at once, so that a use after
// free is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kKeptBlocks = 0;
#else
constexpr int kKeptBlocks = 8;
#endif

struct KeptBlock {
    void *block;
    size_t bytes;  // whole units
};

// Kept blocks, oldest first. Single-threaded: the host runs one step at a time.
KeptBlock g_kept[kKeptBlocks > 0 ? kKeptBlocks : 1];
int g_nkept = 0;

size_t whole_units(size_t bytes)
{
    return (bytes + kUnit - 1) & ~(kUnit - 1);
}

void forget(int k)
{
    for (int j = k + 1; j < g_nkept; ++j)
        g_kept[j - 1] = g_kept[j];
    --g_nkept;
}

}  // namespace

void *allocate_large_aware(size_t bytes) noexcept
{
    if (bytes < kKeptBlockBytes)
        return std::malloc(bytes ? bytes : 1);
    size_t rounded = whole_units(bytes);
    int best = -1;
    for (int k = 0; k < g_nkept; ++k) {
        if (g_kept[k].bytes >= rounded && (best < 0 || g_kept[k].bytes < g_kept[best].bytes))
            best = k;
    }
    if (best >= 0) {
        void *block = g_kept[best].block;
        forget(best);
        return block;
    }
    return std::malloc(rounded);
}

void release_large_aware(void *block, size_t bytes) noexcept
{
    if (!block)
        return;
    if (bytes < kKeptBlockBytes || kKeptBlocks == 0) {
        std::free(block);
        return;
    }
    if (g_nkept == kKeptBlocks) {
        std::free(g_kept[0].block);
        forget(0);
    }
    g_kept[g_nkept++] = KeptBlock{block, whole_units(bytes)};
}

void release_kept_blocks() noexcept
{
    while (g_nkept > 0) {
        std::free(g_kept[g_nkept - 1].block);
        --g_nkept;
    }
}

}  // namespace host
