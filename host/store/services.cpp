// The small services of the matrix store and their registration: memory
// shortage reports, the real memory limit, the junk value and error reports
// for service codes. The listing lines of the memory map are the listing's
// (host/listing/).
//
// The bookkeeping of these services belongs to one session; it is kept in a
// table keyed by the session and started afresh whenever a session
// registers its entries, so a later session at the same address starts
// clean.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

#include "host/log.h"
#include "host/runtime.h"
#include "host/store/store_services.h"

namespace host {

void register_pool_entries(Session &s);   // host/store/pools.cpp
void register_util_entries(Session &s);   // host/store/utility.cpp

namespace {

std::map<const Session *, StoreState> &states()
{
    static std::map<const Session *, StoreState> table;
    return table;
}

// Reads the first number of a cgroup limit file; 0 when absent or "max".
int64_t read_limit(const char *path)
{
    std::ifstream in(path);
    std::string text;
    if (!(in >> text) || text == "max")
        return 0;
    try {
        long long v = std::stoll(text);
        return v > 0 ? v : 0;
    } catch (...) {
        return 0;
    }
}

void memory_shortage(long bytes) noexcept
{
    try {
        StoreState &st = store_state();
        ++st.shortages;
        st.last_shortage = bytes;
        if (bytes > 0)
            session().log().note(format("The host could not supply a request of %ld bytes "
                                        "for the matrix store.", bytes));
    } catch (...) {
    }
}

long real_memory() noexcept
{
    try {
        int64_t memsize = session().settings().memsize;
        int64_t bytes = memsize > 0 ? memsize : physical_memory_limit();
        return static_cast<long>(bytes / 1024);
    } catch (...) {
        return 0;
    }
}

double junk_value() noexcept
{
    // Finite, far from any count or frequency, and easy to spot in a dump.
    return -1.2345678901234567e+300;
}

void report_error(int code) noexcept
{
    try {
        std::string why = code < 0 ? std::strerror(-code) : "unknown failure";
        session().log().error(format("DUALMAP: the utility data set failed (code %d): %s.",
                                     code, why.c_str()));
    } catch (...) {
    }
}

}  // namespace

StoreState &store_state()
{
    return states()[&session()];
}

int64_t physical_memory_limit()
{
    int64_t bytes = static_cast<int64_t>(sysconf(_SC_PHYS_PAGES)) *
                    static_cast<int64_t>(sysconf(_SC_PAGESIZE));
    for (const char *path : {"/sys/fs/cgroup/memory.max",
                             "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
        int64_t limit = read_limit(path);
        if (limit > 0 && (bytes <= 0 || limit < bytes))
            bytes = limit;
    }
    return bytes;
}

void register_store_entries(Session &s)
{
    states()[&s] = StoreState{};
    register_pool_entries(s);
    register_util_entries(s);
    s.register_entry<HOST_MEMORY_SHORTAGE>(&memory_shortage);
    s.register_entry<HOST_REAL_MEMORY>(&real_memory);
    s.register_entry<HOST_JUNK_VALUE>(&junk_value);
    s.register_entry<HOST_REPORT_ERROR>(&report_error);
}

}  // namespace host
