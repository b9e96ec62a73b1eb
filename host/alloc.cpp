// The two allocators of the host context.
//
// Both hand out blocks of the current step and accept each other's blocks,
// so the module may return a block to either. Blocks a step leaves behind
// are freed when the step ends, even when it ended through
// host_end_procedure, so an abandoned step leaks nothing.
#include <cstdlib>
#include <cstring>

#include "host/log.h"
#include "host/runtime.h"
#include "host/step_state.h"
#include "host/store/large_blocks.h"

namespace host {

namespace {

void *allocate(size_t size, int flags) noexcept
{
    Session &s = session();
    StepState *step = s.step();
    void *block = s.refuse_allocation() ? nullptr : allocate_large_aware(size);
    if (!block || !step) {
        release_large_aware(block, size);
        if (flags & HOST_ALLOC_NOSIGNAL)
            return nullptr;
        s.log().error(format("DUALMAP: the host could not supply %zu bytes of memory.", size));
        s.entry<HOST_END_PROCEDURE>()(DMAP_NO_MEMORY, 0);
        return nullptr;
    }
    if (flags & HOST_ALLOC_ZERO)
        std::memset(block, 0, size);
    try {
        step->blocks.emplace(block, size);
    } catch (...) {
        release_large_aware(block, size);
        return nullptr;
    }
    step->block_bytes += size;
    return block;
}

void release(void *block, int, int) noexcept
{
    if (!block)
        return;
    StepState *step = session().step();
    if (!step) {
        std::free(block);
        return;
    }
    auto it = step->blocks.find(block);
    if (it == step->blocks.end())
        std::abort();  // not a block of ours: the module's own fault
    size_t size = it->second;
    step->block_bytes -= size;
    step->blocks.erase(it);
    release_large_aware(block, size);
}

}  // namespace

void register_alloc_entries(Session &s)
{
    host_context *c = s.context();
    for (host_allocator *a : {c->alloc1, c->alloc2}) {
        a->entry[0] = host_alloc_entry(&allocate);
        a->entry[1] = host_free_entry(&release);
    }
}

}  // namespace host
