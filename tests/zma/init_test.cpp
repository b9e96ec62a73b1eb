// Start and end of the store: the debug words and their overrides, the
// limit arithmetic of the start, the statistics of the end and what the
// end gives back.
#include <gtest/gtest.h>

#include <cmath>

#include "module/com.h"
#include "tests/zma/zma_fixture.h"

namespace {

using zmatest::alloc_filled;
using zmatest::make_host;
using zmatest::with_store;

// One row of the debug word table: the words the store starts with, and a check run on the control
// block once the start has read them.
struct WordCase {
    const char *words;
    std::function<void(const ZMACB &)> check;
};

// The debug word list decides the switches; these tests use exactly the
// words given, without the stress configuration's.
TEST(ZmaInit, DebugWordsAndOverrides)
{
    // Later words override earlier ones ("zmamemflow=2 zmamemflow" ends at 1), and a word with
    // extra letters, such as "zmamapx", leaves zmamap off. The stored limit is one less than the
    // zmalimit value: 2 gives 1.0 and 1 gives 0.0, and only the limit of one double turns junk
    // fill on.
    const WordCase cases[] = {
        {"", [](const ZMACB &z) {
             EXPECT_EQ(z.proc.checking, 1);
             EXPECT_EQ(z.mem.matmax, 48);
             EXPECT_DOUBLE_EQ(z.mem.percent, 0.9);
             EXPECT_EQ(z.proc.type, 'r');
             EXPECT_EQ(z.proc.tolerance, std::pow(2.0, -26.5));
             // The next free disk address starts at 1.0, as the utility file's byte addresses do;
             // a seek to 0 is refused there.
             EXPECT_EQ(z.mem.diskend, 1.0);
             EXPECT_EQ(z.proc.zmajunkfill, 0);
         }},
        {"zmamemflow=2 zmamemflow", [](const ZMACB &z) { EXPECT_EQ(z.proc.zmamemflow, 1); }},
        {"zmamapx", [](const ZMACB &z) { EXPECT_EQ(z.proc.zmamap, 0); }},
        {"nozma", [](const ZMACB &z) { EXPECT_EQ(z.proc.checking, 0); }},
        {"zmalimit=2", [](const ZMACB &z) {
             EXPECT_EQ(z.mem.limit, 1.0);
             EXPECT_EQ(z.proc.zmajunkfill, 1);   // forced by a limit of one double
         }},
        {"zmalimit=1", [](const ZMACB &z) {
             EXPECT_EQ(z.mem.limit, 0.0);        // no limit
             EXPECT_EQ(z.proc.zmajunkfill, 0);
         }},
        {"zmamatmax=60 zmapercent=50", [](const ZMACB &z) {
             EXPECT_EQ(z.mem.matmax, 60);
             EXPECT_DOUBLE_EQ(z.mem.percent, 0.5);
         }},
        {"zmarecent keepmem zmanofree zmageneral zmaabort=3 zmasentinel=2",
         [](const ZMACB &z) {
             EXPECT_EQ(z.proc.zmarecent, 1);
             EXPECT_EQ(z.proc.keepmem, 1);
             EXPECT_EQ(z.proc.zmanofree, 1);
             EXPECT_EQ(z.proc.zmageneral, 1);
             EXPECT_EQ(z.proc.zmaabort, 3);
             EXPECT_EQ(z.proc.zmasentinel, 2);
         }},
        {"zmadetail=257", [](const ZMACB &z) { EXPECT_EQ(z.proc.zmadetail, 1); }},   // low 8 bits
    };
    for (const WordCase &c : cases) {
        // Each row gets a host of its own, so no switch set by one row carries into the next.
        auto host = make_host(c.words, 0, true);
        EXPECT_EQ(with_store(*host, [&] {
            c.check(*zmacb());
            // Whatever the words, the start names the reserved entries -3 and -2 and the temporary
            // 0, and marks 0 as in use once. A locknext of -3 on entry 0 means the lock list is
            // empty.
            EXPECT_STREQ(zmaent(-3)->name, "(NOARG)");
            EXPECT_STREQ(zmaent(-2)->name, "(WORK-2)");
            EXPECT_STREQ(zmaent(0)->name, "(TEMP-0)");
            EXPECT_EQ(zmaent(0)->numused, 1);
            EXPECT_EQ(zmaent(0)->locknext, -3);
            // Entry matmax itself exists and starts unallocated, so matrix numbers run up to
            // matmax inclusive (49 is out of range with 48).
            EXPECT_EQ(zmaent(zmacb()->mem.matmax)->type, '.');
        }), -1) << c.words;
    }
}

TEST(ZmaInit, LimitFollowsTheHostsMemory)
{
    // 1 MB: 1024 K * 1024 * 90 / 100 / 8 doubles.
    auto host = make_host("", 1 << 20, true);
    EXPECT_EQ(with_store(*host, [&] {
        // 1048576 * 90 / 100 = 943718.4 bytes, / 8 = 117964.8 doubles, kept as 117964. The 52
        // counts entries -3 through 48, so leave is one and a half tables' worth of doubles.
        EXPECT_EQ(zmacb()->mem.limit, 117964.0);
        EXPECT_EQ(zmacb()->proc.leave, static_cast<int>(1.5 * 52 * sizeof(ZMAMAT) / 8));
    }), -1);
    // With the zmainit word the start traces its arguments twice: as given, and again after it has
    // raised over from 2 to 1024 and worked out the limit.
    auto traced = make_host("zmainit", 1 << 20, true);
    EXPECT_EQ(with_store(*traced, [] {}), -1);
    std::string log = traced->log();
    EXPECT_NE(log.find("xmrlmem = 1024K, 1Meg."), std::string::npos);
    EXPECT_NE(log.find("zmainit: mat=48 min=512 max=4096 over=2 percent=90."), std::string::npos);
    EXPECT_NE(log.find("zmainit: mat=48 min=512 max=4096 over=1024 percent=90, limit=117964."),
              std::string::npos);
    EXPECT_NE(log.find("zmainit: head = "), std::string::npos);
    // The main pool starts at 32768 bytes and may halve down to 4096.
    EXPECT_NE(log.find("size = 32768, max = 32768, min = 4096."), std::string::npos);
}

TEST(ZmaInit, EndReportsStatisticsAndGivesEverythingBack)
{
    auto host = make_host("zmamemuse=1 zmacomflow=1", 0, true);
    EXPECT_EQ(host->run_step([] {
        ASSERT_EQ(zmainit(48, 512, 4096, 2, 90), 0);
        // A started store holds two pools and one open utility file, and zmaend must return all
        // three.
        EXPECT_EQ(host::store_state().live_pools, 2);
        EXPECT_EQ(host::store_state().open_util_files, 1);
        alloc_filled(1, 10, 10, 'r', 0.0);
        alloc_filled(2, 3, 3, 'r', 0.0);
        zmaclea(0);
        zmatodi(2);
        zmakey(1, 'l');                           // the maxima are taken at each key
        zmaend();
        EXPECT_EQ(host::store_state().live_pools, 0);
        EXPECT_EQ(host::store_state().open_util_files, 0);
        EXPECT_EQ(host::store_state().pool_bytes, 0);
        EXPECT_EQ(zmacb()->mem.table, nullptr);
        EXPECT_EQ(zmacb()->mem.matmax, 0);
        EXPECT_EQ(zmacb()->proc.zmamemuse, 1);   // options stay
        zmaend();                                 // a second end is harmless
    }), -1);
    std::string log = host->log();
    // 109 is the 100 doubles of matrix 1 plus the 9 of matrix 2 in memory together; the 9 on disk
    // are matrix 2 after zmatodi.
    EXPECT_NE(log.find("zmaend : memory doubles max  =        109."), std::string::npos);
    EXPECT_NE(log.find("zmaend : disk   doubles max  =          9."), std::string::npos);
    EXPECT_NE(log.find("zmaend : utility data set closed."), std::string::npos);
}

TEST(ZmaInit, MemoryTestsRunAgainstTheHostPools)
{
    auto host = make_host("zmainit zmamemtest1=4096 zmamemtest2 zmamemtest13=8 zmamemtest5", 0, true);
    EXPECT_EQ(with_store(*host, [] {}), -1);
    std::string log = host->log();
    EXPECT_NE(log.find("zmainit: memory test 1, matrix size=4096 bytes."), std::string::npos);
    EXPECT_EQ(zmatest::count_of(log, "zmainit: matrix 24 allocated"), 3);   // three rounds of 25
    EXPECT_NE(log.find("zmainit: NOSIG success."), std::string::npos);
    EXPECT_NE(log.find("before = 0, after = 0, size = 8192."), std::string::npos);
    // A test that does not apply here is declined but still logs its end line, which the loop
    // below checks.
    EXPECT_NE(log.find("zmainit: test 5 does not apply to this host."), std::string::npos);
    for (int t : {1, 2, 5, 13})
        EXPECT_NE(log.find("zmainit: end test " + std::to_string(t) + "."), std::string::npos) << t;
    // Only the requested tests run, so test 3 writes no end line.
    EXPECT_EQ(log.find("zmainit: end test 3."), std::string::npos);
}

}  // namespace
