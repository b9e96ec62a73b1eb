// The host services of the matrix store: pools with guard bytes, refusals
// with and without signalling, the memory limit, the scratch file and its
// faults, and the listing lines.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <vector>

#include "module/com.h"
#include "tests/zma/zma_fixture.h"

namespace {

using zmatest::make_host;

// Files in dir whose name starts with the scratch file's prefix.
int scratch_files(const std::string &dir)
{
    int n = 0;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::strncmp(e->d_name, "dualmap-util-", 13) == 0)
                ++n;
        closedir(d);
    }
    return n;
}

TEST(StoreServices, PoolBlocksCarryGuardBytes)
{
    auto host = make_host("");
    EXPECT_EQ(host->run_step([] {
        void *pool = host_pool_create(4096, 1024, HOST_ALLOC_NOSIGNAL);
        ASSERT_NE(pool, nullptr);
        auto *a = static_cast<unsigned char *>(host_pool_alloc(pool, 24, HOST_ALLOC_ZERO));
        auto *b = static_cast<unsigned char *>(host_pool_alloc(pool, 5, 0));
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        for (int i = 1; i <= 8; ++i) {
            EXPECT_EQ(a[-i], 66);
            EXPECT_EQ(a[23 + i], 66);
            EXPECT_EQ(b[4 + i], 66);
        }
        for (int i = 0; i < 24; ++i)
            EXPECT_EQ(a[i], 0);
        EXPECT_EQ(host_pool_bytes(pool), 29);
        EXPECT_EQ(host_pool_bytes(nullptr), 29);
        host_pool_free(pool, a, 24, 0);
        EXPECT_EQ(host_pool_bytes(pool), 5);
        b[5] = 0;                                  // an overwrite past the end
        host_pool_delete(pool);                    // b goes with the pool
        EXPECT_EQ(host::store_state().guard_faults, 1);
        EXPECT_EQ(host::store_state().live_pools, 0);
    }), -1);
    EXPECT_NE(host->log().find("guard bytes of a pool block of 5 bytes were overwritten"),
              std::string::npos);
}

TEST(StoreServices, RefusalsSignalOnlyWithoutTheFlag)
{
    auto host = make_host("", 10000);
    EXPECT_EQ(host->run_step([] {
        void *quiet = host_pool_create(0, 0, HOST_ALLOC_NOSIGNAL);
        void *loud = host_pool_create(0, 0, 0);
        EXPECT_EQ(host_pool_alloc(quiet, 20000, 0), nullptr);          // the pool's flag
        EXPECT_EQ(host_pool_alloc(loud, 20000, HOST_ALLOC_NOSIGNAL), nullptr);  // the request's
        EXPECT_NE(host_pool_alloc(loud, 6000, 0), nullptr);
        EXPECT_EQ(host_pool_alloc(quiet, 6000, 0), nullptr);           // 12000 > 10000 together
        host_pool_alloc(loud, 20000, 0);                                // signals: ends the step
        ADD_FAILURE() << "not reached";
    }), 1016);
    EXPECT_NE(host->log().find("could not supply 20000 bytes"), std::string::npos);
    EXPECT_EQ(host::store_state().live_pools, 0);   // the step's pools went with it
    EXPECT_EQ(host::store_state().pool_bytes, 0);
}

TEST(StoreServices, RealMemoryLimit)
{
    auto sized = make_host("", int64_t(3) << 30);
    EXPECT_EQ(sized->run_step([] { EXPECT_EQ(xmrlmem(), 3L * 1024 * 1024); }), -1);
    auto machine = make_host("");
    long kb = 0;
    EXPECT_EQ(machine->run_step([&] { kb = xmrlmem(); }), -1);
    EXPECT_GT(kb, 0);
    EXPECT_EQ(kb, host::physical_memory_limit() / 1024);
}

// The THPeligible value of the mapping that holds address, or -1 when the
// kernel does not report one.
int huge_page_eligibility(const void *address)
{
    std::ifstream smaps("/proc/self/smaps");
    auto at = reinterpret_cast<uintptr_t>(address);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        uintptr_t lo = 0, hi = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &lo, &hi) == 2 && line.find(':') > line.find(' '))
            inside = lo <= at && at < hi;
        else if (inside && line.rfind("THPeligible:", 0) == 0)
            return std::atoi(line.c_str() + 12);
    }
    return -1;
}

// Large store blocks stay on ordinary pages, like small ones: advised as
// huge pages, memory just freed by other processes cost several times the
// system time to touch on the virtual machines measured. Where the kernel
// gives huge pages only on request, no store block may ask.
TEST(StoreServices, LargeBlocksStayOnOrdinaryPages)
{
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string setting;
    std::getline(mode, setting);
    if (setting.find("[madvise]") == std::string::npos)
        GTEST_SKIP() << "huge pages are not given on request here: " << setting;
    auto host = make_host("");
    EXPECT_EQ(host->run_step([] {
        void *pool = host_pool_create(0, 0, 0);
        auto *large = static_cast<unsigned char *>(host_pool_alloc(pool, 16L << 20, HOST_ALLOC_ZERO));
        auto *small = static_cast<unsigned char *>(host_pool_alloc(pool, 4096, 0));
        auto *work = static_cast<unsigned char *>(host_alloc(8L << 20, 0));
        ASSERT_TRUE(large && small && work);
        EXPECT_EQ(large[(16L << 20) - 1], 0);
        EXPECT_EQ(large[-1], 66);               // the guard bytes are still there
        EXPECT_EQ(huge_page_eligibility(large + (8L << 20)), 0);
        EXPECT_EQ(huge_page_eligibility(work + (4L << 20)), 0);
        EXPECT_EQ(huge_page_eligibility(small), 0);
        host_free(work);
    }), -1);
}

// A freed large block comes back whole for the next request it can hold,
// so memory already touched is not faulted in again; small blocks and
// larger requests are not served from it.
TEST(StoreServices, FreedLargeBlocksAreReused)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer build frees every block at once";
#endif
    auto host = make_host("");
    EXPECT_EQ(host->run_step([] {
        void *pool = host_pool_create(0, 0, 0);
        void *first = host_pool_alloc(pool, 10L << 20, 0);
        ASSERT_NE(first, nullptr);
        host_pool_free(pool, first, 10L << 20, 0);
        void *larger = host_pool_alloc(pool, 40L << 20, 0);
        EXPECT_NE(larger, first);
        void *again = host_pool_alloc(pool, 9L << 20, HOST_ALLOC_ZERO);
        EXPECT_EQ(again, first);
        auto *bytes = static_cast<unsigned char *>(again);
        EXPECT_EQ(bytes[-1], 66);               // fresh guard bytes
        EXPECT_EQ(bytes[9L << 20], 66);
        EXPECT_EQ(bytes[(9L << 20) - 1], 0);    // and cleared as asked
        void *work = host_alloc(12L << 20, 0);
        host_free(work);
        EXPECT_EQ(host_alloc(12L << 20, 0), work);  // the other allocator keeps them too
    }), -1);
}

TEST(StoreServices, ScratchFileIsUnlinkedByteAddressedAndExtendable)
{
    auto host = make_host("");
    std::string dir = host->work_dir();   // the test settings' tmp_dir
    EXPECT_EQ(host->run_step([&] {
        void *h = nullptr;
        ASSERT_EQ(host_util_open(&h, nullptr), 0);
        EXPECT_EQ(scratch_files(dir), 0);       // removed from the directory at once
        EXPECT_EQ(host::store_state().open_util_files, 1);
        double out[3] = {1.5, -2.0, 3.25}, in[3] = {0, 0, 0};
        EXPECT_EQ(host_util_seek(h, 801.0), 0); // past the end: extends
        EXPECT_EQ(host_util_write(h, out, 24), 0);
        EXPECT_EQ(host_util_seek(h, 1.0), 0);
        EXPECT_EQ(host_util_read(h, in, 8), 0); // the gap reads as zeros
        EXPECT_EQ(in[0], 0.0);
        EXPECT_EQ(host_util_seek(h, 809.0), 0);
        EXPECT_EQ(host_util_read(h, in, 16), 0);
        EXPECT_EQ(in[0], -2.0);
        EXPECT_EQ(in[1], 3.25);
        EXPECT_EQ(host_util_read(h, in, 8), -ESPIPE);      // beyond the end
        EXPECT_EQ(host_util_seek(h, 0.0), -EINVAL);        // addresses start at 1
        EXPECT_EQ(host_util_seek(h, 2.5), -EINVAL);
        host::inject_util_faults(2, 0, 1);
        EXPECT_EQ(host_util_seek(h, 1.0), 0);
        EXPECT_EQ(host_util_seek(h, 1.0), -EIO);           // the second positioning
        EXPECT_EQ(host_util_seek(h, 1.0), 0);              // once only
        EXPECT_EQ(host_util_read(h, in, 8), -EIO);
        host_report_error(-EIO);
        EXPECT_EQ(host_util_close(h, 1), 0);
        EXPECT_EQ(host::store_state().open_util_files, 0);
    }), -1);
    EXPECT_NE(host->log().find("ERROR: DUALMAP: the utility data set failed (code -5)"),
              std::string::npos);
}

// The scratch file keeps a cache of blocks in front of the file: a random
// mix of small (cached) and large (direct) transfers over a span far larger
// than the cache must read back exactly what a plain byte array holds.
TEST(StoreServices, ScratchFileReadsBackWhatWasWrittenThroughItsCache)
{
    auto host = make_host("");
    EXPECT_EQ(host->run_step([] {
        void *h = nullptr;
        ASSERT_EQ(host_util_open(&h, nullptr), 0);
        const size_t span = 24u << 20;               // three times the cache
        std::vector<unsigned char> model;
        std::vector<unsigned char> buf;
        uint64_t state = 12345;
        auto next = [&state] {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            return state >> 33;
        };
        for (int step = 0; step < 3000; ++step) {
            const bool large = next() % 20 == 0;
            const size_t bytes = large ? (1u << 20) + next() % (2u << 20) : 1 + next() % 3000;
            const size_t at = next() % (span - bytes);
            buf.resize(bytes);
            ASSERT_EQ(host_util_seek(h, static_cast<double>(at + 1)), 0);
            if (next() % 2 == 0 || at + bytes > model.size()) {
                for (auto &b : buf)
                    b = static_cast<unsigned char>(next());
                ASSERT_EQ(host_util_write(h, buf.data(), static_cast<long>(bytes)), 0);
                if (model.size() < at + bytes)
                    model.resize(at + bytes, 0);
                std::memcpy(model.data() + at, buf.data(), bytes);
            } else {
                ASSERT_EQ(host_util_read(h, buf.data(), static_cast<long>(bytes)), 0);
                ASSERT_EQ(std::memcmp(buf.data(), model.data() + at, bytes), 0)
                    << "step " << step << ": " << bytes << " bytes at " << at;
            }
        }
        buf.resize(model.size());
        ASSERT_EQ(host_util_seek(h, 1.0), 0);
        ASSERT_EQ(host_util_read(h, buf.data(), static_cast<long>(buf.size())), 0);
        EXPECT_TRUE(buf == model);
        EXPECT_EQ(host_util_close(h, 1), 0);
    }), -1);
}

TEST(StoreServices, UnwritableDirectoryIsReportedAsAnErrorCode)
{
    host::Settings s = dmtest::test_settings();
    s.tmp_dir = "/nonexistent/dualmap";
    dmtest::HostFixture host(s);
    EXPECT_EQ(host.run_step([] {
        void *h = &h;
        EXPECT_EQ(host_util_open(&h, nullptr), -ENOENT);
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(zmainit(48, 512, 4096, 2, 90), 1);   // the store cannot start without it
        EXPECT_EQ(host::store_state().live_pools, 0);
    }), -1);
    EXPECT_NE(host.log().find("No such file or directory"), std::string::npos);
}

TEST(StoreServices, ScratchFileAndPoolsCloseWhenTheStepEnds)
{
    auto host = make_host("");
    EXPECT_EQ(host->run_step([] {
        void *h = nullptr;
        ASSERT_EQ(host_util_open(&h, nullptr), 0);
        ASSERT_NE(host_pool_alloc(host_pool_create(0, 0, 0), 100, 0), nullptr);
    }), -1);
    EXPECT_EQ(host::store_state().open_util_files, 0);
    EXPECT_EQ(host::store_state().live_pools, 0);
    EXPECT_EQ(host::store_state().pool_bytes, 0);
}

TEST(StoreServices, ListingLinesInPieces)
{
    auto host = make_host("");
    EXPECT_EQ(host->run_step([] {
        EXPECT_GT(host_line_size(), 0);
        host_put_text("map:");
        host_put_int(7, 3);
        host_put_repeat('-', 4);
        host_put_format(" %s=%d", "x", 12);
        host_end_line();
        host_print_line("whole line");
    }), -1);
    // the lines go into the listing, not into the log
    EXPECT_NE(host->listing().find("map:  7---- x=12\nwhole line\n"), std::string::npos) << host->listing();
    EXPECT_EQ(host->log().find("whole line"), std::string::npos) << host->log();
}

}  // namespace
