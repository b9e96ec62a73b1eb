// How the store ends a step: utility data set failures (1020), memory
// refused for good (1016), a matrix too big (1008), a requested abend and
// invalid options (1012), and a start that cannot get its resources. After
// each, the host holds no pool and no scratch file, and the next step runs.
#include <gtest/gtest.h>

#include "module/com.h"
#include "tests/zma/zma_fixture.h"

namespace {

using zmatest::alloc_filled;
using zmatest::contents;
using zmatest::make_host;
using zmatest::with_store;

// The host is clean and a normal step with spills still works.
void expect_healthy(dmtest::HostFixture &host)
{
    EXPECT_EQ(host::store_state().live_pools, 0);
    EXPECT_EQ(host::store_state().open_util_files, 0);
    EXPECT_EQ(with_store(host, [] {
        zmacb()->mem.limit = zmacb()->proc.leave + 150;
        alloc_filled(1, 10, 10, 'r', 0.0);
        zmaclea(0);
        alloc_filled(2, 10, 10, 'r', 100.0);
        EXPECT_EQ(zmaent(1)->ptr, nullptr);
        ASSERT_EQ(zmakey(1, 'l'), 0);
        EXPECT_EQ(zmaread(1)[99], 99.0);
    }), -1);
    EXPECT_EQ(host::store_state().live_pools, 0);
    EXPECT_EQ(host::store_state().open_util_files, 0);
}

struct DiskFault {
    const char *name;
    long seek_at, write_at, read_at;
};

TEST(ZmaFaults, UtilityDataSetFailureEndsTheStepWith1020)
{
    const DiskFault cases[] = {
        {"positioning", 1, 0, 0}, {"write", 0, 1, 0}, {"read", 0, 0, 1}, {"second write", 0, 2, 0},
    };
    for (const DiskFault &c : cases) {
        auto host = make_host("");
        bool reached_end = false;
        int code = with_store(*host, [&] {
            zmacb()->mem.limit = zmacb()->proc.leave + 150;
            alloc_filled(1, 10, 10, 'r', 0.0);
            alloc_filled(3, 5, 5, 'r', 0.0);
            zmaclea(0);
            if (c.read_at)
                zmatodi(1);
            host::inject_util_faults(c.seek_at, c.write_at, c.read_at);
            if (c.read_at) {
                zmakey(1, 'l');
            } else {
                alloc_filled(2, 10, 10, 'r', 0.0);   // spills 1
                zmaclea(0);
                alloc_filled(4, 12, 12, 'r', 0.0);   // spills 3 and 2
            }
            reached_end = true;
        });
        EXPECT_EQ(code, 1020) << c.name;
        EXPECT_FALSE(reached_end) << c.name;
        std::string log = host->log();
        size_t m52 = log.find("Positioning, reading or writing the matrix store's utility file failed.");
        size_t m53 = log.find("Matrices kept on the utility file can no longer be used");
        EXPECT_NE(m52, std::string::npos) << c.name;
        EXPECT_NE(m53, std::string::npos) << c.name;
        EXPECT_LT(m52, m53) << c.name;
        host::inject_util_faults(0, 0, 0);
        expect_healthy(*host);
    }
}

TEST(ZmaFaults, MemoryRefusedForGoodEndsTheStepWith1016)
{
    auto host = make_host("", 65536);
    EXPECT_EQ(with_store(*host, [] {
        alloc_filled(1, 100, 100, 'r', 0.0);       // 80000 bytes: more than the host has
        ADD_FAILURE() << "not reached";
    }), 1016);
    std::string log = host->log();
    EXPECT_NE(log.find("ERROR: More memory is needed to complete the task."), std::string::npos);
    EXPECT_NE(log.find("could not supply a request of 80000 bytes"), std::string::npos);
    EXPECT_EQ(host::store_state().last_shortage, 80000);
    expect_healthy(*host);
}

TEST(ZmaFaults, MatrixOverTwoGigabytesEndsTheStepWith1008)
{
    auto host = make_host("zmaabort=5");          // not tolerated, whatever zmaabort says
    EXPECT_EQ(with_store(*host, [] {
        EXPECT_EQ(zmanele(16383, 16384, 'r'), 16383 * 16384);   // 2147352576 bytes: fits
        zmaallo(1, 16384, 16384, 'r');                          // 2^31 bytes: does not
        ADD_FAILURE() << "not reached";
    }), 1008);
    EXPECT_NE(host->log().find("A matrix would need more than 2147483647 bytes"), std::string::npos);
    expect_healthy(*host);
}

TEST(ZmaFaults, AbendWordEndsTheStepFromInsideZmainit)
{
    for (const char *words : {"zmaabend", "zma*", "zmaabend zmaerr"}) {
        auto host = make_host(words);
        bool returned = false;
        EXPECT_EQ(host->run_step([&] {
            zmainit(48, 512, 4096, 2, 90);
            returned = true;
        }), 1012) << words;
        EXPECT_FALSE(returned) << words;
        EXPECT_NE(host->log().find("The matrix store stopped the procedure"), std::string::npos);
        EXPECT_EQ(host->log().find("deliberate abend") != std::string::npos,
                  std::string(words) != "zmaabend") << words;   // zma* matches zmaerr too
        EXPECT_EQ(host::store_state().live_pools, 0);
        EXPECT_EQ(host::store_state().open_util_files, 0);
        EXPECT_EQ(host->run_step([] { EXPECT_EQ(zmacb()->mem.table, nullptr); }), -1) << words;
    }
}

TEST(ZmaFaults, InvalidPercentEndsTheStep)
{
    auto host = make_host("zmapercent=100");
    EXPECT_EQ(host->run_step([] { zmainit(48, 512, 4096, 2, 90); }), 1012);
    EXPECT_NE(host->log().find("ERROR: zmainit: invalid percent=100."), std::string::npos);
    EXPECT_EQ(host::store_state().live_pools, 0);
}

TEST(ZmaFaults, StartWithoutPoolsFailsAndGivesEverythingBack)
{
    struct Case {
        const char *words;
        long from, count;
        int rc;
    };
    // Creation 1 is pool 2, then the main pool from 32768 bytes halving to 4096.
    const Case cases[] = {
        {"", 1, 1, 1},          // pool 2 refused
        {"zmasize=1000", 2, 1, 1},   // main pool of 8000 bytes refused once: no smaller size
        {"", 2, 3, 0},          // 32768, 16384, 8192 refused: 4096 succeeds
        {"", 2, 4, 1},          // down to the floor and refused there too
    };
    for (const Case &c : cases) {
        auto host = make_host(c.words);
        double limit = -1;
        EXPECT_EQ(host->run_step([&] {
            host::inject_pool_create_faults(c.from, c.count);
            EXPECT_EQ(zmainit(48, 512, 4096, 2, 90), c.rc) << c.words << c.from << c.count;
            limit = zmacb()->mem.limit;
            if (c.rc == 0) {
                alloc_filled(1, 4, 4, 'r', 1.0);
                zmaend();
            }
            EXPECT_EQ(host::store_state().live_pools, 0);
            EXPECT_EQ(host::store_state().open_util_files, 0);
        }), -1);
        if (c.rc == 0) {
            EXPECT_EQ(limit, 8192.0 / 16);   // the limit follows the last refused size
        }
        host::inject_pool_create_faults(0, 0);
    }
}

}  // namespace
