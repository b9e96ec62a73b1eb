// Memory pools for the matrix store.
//
// A pool is an accounting unit: its blocks come from the C heap, each
// surrounded by 8 guard bytes of value 66 so the store's sentinel check can
// see an overwrite, and they all go away when the pool is deleted. A pool
// made during a step is also deleted when the step ends, so a step that
// ends through host_end_procedure leaks nothing. When Settings::memsize is
// set, the bytes of all pools together never exceed it: that is how a small
// --memsize refuses memory. A refused request returns null when the pool or
// the request carries HOST_ALLOC_NOSIGNAL, else ends the step with 1016.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "host/log.h"
#include "host/runtime.h"
#include "host/step_state.h"
#include "host/store/large_blocks.h"
#include "host/store/store_services.h"

namespace host {

namespace {

constexpr size_t kGuard = HOST_POOL_GUARD_BYTES;

struct Pool {
    bool nosignal = false;
    std::unordered_map<void *, size_t> blocks;  // user address -> bytes
    int64_t bytes = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

bool guards_intact(const unsigned char *user, size_t bytes)
{
    for (size_t i = 0; i < kGuard; ++i)
        if (user[-1 - static_cast<long>(i)] != HOST_POOL_GUARD_VALUE ||
            user[bytes + i] != HOST_POOL_GUARD_VALUE)
            return false;
    return true;
}

void release_block(Pool &pool, void *user, size_t bytes)
{
    auto *u = static_cast<unsigned char *>(user);
    StoreState &st = store_state();
    if (!guards_intact(u, bytes)) {
        ++st.guard_faults;
        session().log().error(format("DUALMAP: the guard bytes of a pool block of %zu bytes "
                                     "were overwritten.", bytes));
    }
    release_large_aware(u - kGuard, bytes + 2 * kGuard);
    pool.bytes -= static_cast<int64_t>(bytes);
    st.pool_bytes -= static_cast<int64_t>(bytes);
}

void destroy(Pool *pool)
{
    for (auto &b : pool->blocks)
        release_block(*pool, b.first, b.second);
    pool->blocks.clear();
    *pool->alive = false;
    --store_state().live_pools;
    delete pool;
}

[[noreturn]] void signal_refusal(long bytes)
{
    Session &s = session();
    s.log().error(format("DUALMAP: the host could not supply %ld bytes of memory.", bytes));
    s.entry<HOST_END_PROCEDURE>()(DMAP_NO_MEMORY, 0);
    std::abort();  // host_end_procedure does not return
}

void *pool_create(long, long, int flags) noexcept
{
    try {
        StoreState &st = store_state();
        StoreFaults &f = st.faults;
        ++f.pool_creates;
        if (f.pool_create_fail_from > 0 && f.pool_creates >= f.pool_create_fail_from &&
            f.pool_creates < f.pool_create_fail_from + f.pool_create_fail_count)
            return nullptr;
        auto *pool = new Pool;
        pool->nosignal = (flags & HOST_ALLOC_NOSIGNAL) != 0;
        ++st.live_pools;
        if (StepState *step = session().step()) {
            std::shared_ptr<bool> alive = pool->alive;
            step->on_end([pool, alive] {
                if (*alive)
                    destroy(pool);
            });
        }
        return pool;
    } catch (...) {
        return nullptr;
    }
}

void *pool_alloc(void *handle, long bytes, int flags) noexcept
{
    auto *pool = static_cast<Pool *>(handle);
    bool nosignal = (pool && pool->nosignal) || (flags & HOST_ALLOC_NOSIGNAL);
    void *user = nullptr;
    try {
        StoreState &st = store_state();
        int64_t cap = session().settings().memsize;
        bool refused = !pool || bytes < 0 || (cap > 0 && st.pool_bytes + bytes > cap) ||
                       session().refuse_allocation();
        if (!refused) {
            auto size = static_cast<size_t>(bytes);
            auto *raw = static_cast<unsigned char *>(allocate_large_aware(size + 2 * kGuard));
            if (raw) {
                std::memset(raw, HOST_POOL_GUARD_VALUE, kGuard);
                std::memset(raw + kGuard + size, HOST_POOL_GUARD_VALUE, kGuard);
                if (flags & HOST_ALLOC_ZERO)
                    std::memset(raw + kGuard, 0, size);
                try {
                    pool->blocks.emplace(raw + kGuard, size);
                } catch (...) {
                    release_large_aware(raw, size + 2 * kGuard);
                    throw;
                }
                user = raw + kGuard;
                pool->bytes += bytes;
                st.pool_bytes += bytes;
                if (st.pool_bytes > st.pool_peak)
                    st.pool_peak = st.pool_bytes;
            }
        }
    } catch (...) {
        user = nullptr;
    }
    if (!user && !nosignal)
        signal_refusal(bytes);
    return user;
}

void pool_free(void *handle, void *block, long, int) noexcept
{
    auto *pool = static_cast<Pool *>(handle);
    if (!pool || !block)
        return;
    auto it = pool->blocks.find(block);
    if (it == pool->blocks.end())
        std::abort();  // not a block of this pool: the module's own fault
    size_t bytes = it->second;
    pool->blocks.erase(it);
    release_block(*pool, block, bytes);
}

void pool_delete(void *handle) noexcept
{
    if (handle)
        destroy(static_cast<Pool *>(handle));
}

long pool_bytes(void *handle) noexcept
{
    if (!handle)
        return static_cast<long>(store_state().pool_bytes);
    return static_cast<long>(static_cast<Pool *>(handle)->bytes);
}

}  // namespace

void inject_pool_create_faults(long from, long count)
{
    StoreFaults &f = store_state().faults;
    f.pool_create_fail_from = from;
    f.pool_create_fail_count = count;
    f.pool_creates = 0;
}

// Registers the pool entries; called from register_store_entries.
void register_pool_entries(Session &s)
{
    s.register_entry<HOST_POOL_CREATE>(&pool_create);
    s.register_entry<HOST_POOL_ALLOC>(&pool_alloc);
    s.register_entry<HOST_POOL_FREE>(&pool_free);
    s.register_entry<HOST_POOL_DELETE>(&pool_delete);
    s.register_entry<HOST_POOL_BYTES>(&pool_bytes);
}

}  // namespace host
