// Host services of the matrix store: memory pools, the memory limit, the
// utility data set (a scratch file) and error reports.
//
// The entries themselves are registered by register_store_entries
// (host/runtime.h). This header exposes the per-session bookkeeping behind
// them so tests can inject faults where real systems fail (a positioning,
// write or read of the scratch file, a pool that cannot be made) and can
// read what the services saw (pool bytes, shortages reported).
#ifndef DUALMAP_HOST_STORE_SERVICES_H
#define DUALMAP_HOST_STORE_SERVICES_H

#include <cstdint>
#include <string>

namespace host {

class Session;

// Faults to inject. A count N > 0 makes the Nth call of that kind from now
// fail once (the count is then cleared); 0 injects nothing.
struct StoreFaults {
    long seek_fail_at = 0;
    long write_fail_at = 0;
    long read_fail_at = 0;
    long pool_create_fail_from = 0; // refuse pool creations number FROM .. FROM+COUNT-1
    long pool_create_fail_count = 0;
    long pool_creates = 0;          // pool creations seen
    long seeks = 0, writes = 0, reads = 0;  // calls since the count was set
};

// What the services of one session hold and saw.
struct StoreState {
    StoreFaults faults;
    int64_t pool_bytes = 0;         // bytes in blocks of all live pools
    int64_t pool_peak = 0;          // high-water mark of pool_bytes
    int live_pools = 0;
    int open_util_files = 0;
    long shortages = 0;             // host_memory_shortage calls
    long last_shortage = 0;         // the last byte count reported
    long guard_faults = 0;          // blocks freed with damaged guard bytes
};

// The bookkeeping of the session now running (created on first use).
StoreState &store_state();

// Arms the scratch-file fault counters: the Nth positioning, write or read
// from now fails once with an I/O error (0 leaves that kind alone).
void inject_util_faults(long seek_at, long write_at, long read_at);

// Arms the pool fault counter: creations number from .. from + count - 1,
// counted from now, are refused.
void inject_pool_create_faults(long from, long count);

// Real memory of the process in bytes: physical memory, or the cgroup limit
// when it is lower.
int64_t physical_memory_limit();

}  // namespace host

#endif
