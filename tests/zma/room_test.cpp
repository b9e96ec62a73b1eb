// Memory room and spill: the strategy order of zmaroom, the choice of
// victims, the Current flag, disk area trading and the limit arithmetic.
#include <gtest/gtest.h>

#include "module/com.h"
#include "tests/zma/zma_fixture.h"

namespace {

using zmatest::alloc_filled;
using zmatest::contents;
using zmatest::make_host;
using zmatest::memory_list;
using zmatest::with_store;

std::vector<double> iota(int n, double base)
{
    std::vector<double> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = base + i;
    return v;
}

// Room for `doubles` more doubles than the table's share.
void set_limit(double doubles)
{
    // The limit counts the table's own share in leave, so the room given is on top of it.
    zmacb()->mem.limit = zmacb()->proc.leave + doubles;
}

TEST(ZmaRoom, OldestUnlockedMatrixIsSpilledFirst)
{
    // The default spills the oldest unlocked matrix; zmarecent spills the newest, so the roles of
    // 1 and 2 swap.
    for (const char *words : {"", "zmarecent"}) {
        auto host = make_host(words);
        bool recent = *words != '\0';
        EXPECT_EQ(with_store(*host, [&] {
            // 250 doubles hold two 10 x 10 matrices; the third needs one of them to leave, and the
            // 15 x 15 needs 225, which forces out both survivors.
            set_limit(250);
            alloc_filled(1, 10, 10, 'r', 0.0);     // A, older
            alloc_filled(2, 10, 10, 'r', 1000.0);  // B, newer
            // The cleanup unlocks 1 and 2 so they can be spilled.
            zmaclea(0);
            alloc_filled(3, 10, 10, 'r', 2000.0);  // needs one victim
            int spilled = recent ? 2 : 1, kept = recent ? 1 : 2;
            EXPECT_EQ(zmaent(spilled)->ptr, nullptr) << words;
            // After a spill the disk copy matches the array, so Current is set.
            EXPECT_EQ(zmaent(spilled)->current, 1);
            EXPECT_NE(zmaent(kept)->ptr, nullptr) << words;
            EXPECT_EQ(memory_list(), (std::vector<int>{kept, 3}));
            EXPECT_EQ(contents(1), iota(100, 0.0));
            EXPECT_EQ(contents(2), iota(100, 1000.0));
            zmaclea(0);
            alloc_filled(4, 15, 15, 'r', 3000.0);  // needs both remaining victims
            EXPECT_EQ(memory_list(), (std::vector<int>{4}));
            for (int m = 1; m <= 3; ++m)
                EXPECT_EQ(contents(m), iota(100, 1000.0 * (m - 1))) << m;
        }), -1);
        // The shortage message is logged once for the whole run, not once per spill.
        EXPECT_EQ(zmatest::count_of(host->log(), "Memory is short"), 1) << words;
    }
}

TEST(ZmaRoom, CurrentDiskCopyIsDroppedWithoutWriting)
{
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        set_limit(250);
        alloc_filled(1, 10, 10, 'r', 0.0);
        alloc_filled(2, 10, 10, 'r', 500.0);
        zmaclea(0);
        // 1 is written to disk and read back by the lock, so its memory array and disk copy agree.
        zmatodi(1);
        ASSERT_EQ(zmakey(1, 'l'), 0);            // read back: Current stays set
        EXPECT_EQ(zmaent(1)->current, 1);
        EXPECT_EQ(contents(1), iota(100, 0.0));
        zmaclea(0);
        // The read moved 1 behind 2 on the memory list, making 2 the older one.
        EXPECT_EQ(memory_list(), (std::vector<int>{2, 1}));
        int writes = zmacb()->proc.diskwrites;
        // With writes failing, the spill of 3 can only succeed if it drops the current 1 rather
        // than writing the older 2.
        host::inject_util_faults(0, 1, 0);       // any write would now fail
        alloc_filled(3, 10, 10, 'r', 900.0);     // 1 is dropped, 2 (older) is not spilled
        host::inject_util_faults(0, 0, 0);
        EXPECT_EQ(zmacb()->proc.diskwrites, writes);
        EXPECT_EQ(zmaent(1)->ptr, nullptr);
        EXPECT_NE(zmaent(2)->ptr, nullptr);
        EXPECT_EQ(contents(1), iota(100, 0.0));
        zmawrit(3);
        // A write pointer makes the disk copy stale, so Current is cleared.
        EXPECT_EQ(zmaent(3)->current, 0);
    }), -1);
}

TEST(ZmaRoom, FastenedMatricesGiveWayOnlyToLocks)
{
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        // 150 doubles hold only one 10 x 10 matrix.
        set_limit(150);
        alloc_filled(1, 10, 10, 'r', 0.0);
        zmaclea(0);
        zmatodi(1);                               // 1 on disk
        alloc_filled(2, 10, 10, 'r', 100.0);
        zmaclea(0);
        // Marking an unlocked matrix in memory fastens it.
        zmakey(2, 'm');                           // 2 fastened
        EXPECT_EQ(zmaent(2)->lock, 'f');
        // Fastening 1 would need room that only 2 could give; fastening never displaces a fastened
        // matrix, so zmakey returns 1 and 1 stays fastened with no array.
        EXPECT_EQ(zmakey(1, 'f'), 1);             // no room: 1 stays fastened on disk
        EXPECT_EQ(zmaent(1)->lock, 'f');
        EXPECT_EQ(zmaent(1)->ptr, nullptr);
        EXPECT_NE(zmaent(2)->ptr, nullptr);
        // A lock does displace fastened matrices: 2 is spilled and unlocked.
        EXPECT_EQ(zmakey(1, 'l'), 0);             // a lock spills the fastened 2
        EXPECT_EQ(zmaent(2)->lock, 'u');
        EXPECT_EQ(zmaent(2)->ptr, nullptr);
        EXPECT_EQ(contents(1), iota(100, 0.0));
        EXPECT_EQ(contents(2), iota(100, 100.0));
    }), -1);
}

TEST(ZmaRoom, DesperationUsesPoolTwoAndUnlockMovesItToDisk)
{
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        // A limit of one double makes every main-pool attempt fail, so the allocation falls back
        // to pool 2 and counts in outside.
        zmacb()->mem.limit = 1.0;                // the main pool always refuses
        alloc_filled(1, 4, 4, 'r', 0.0);
        EXPECT_EQ(zmaent(1)->pool, 2);
        EXPECT_EQ(zmacb()->proc.outside, 1);
        // Unlocking a pool-2 matrix writes it to disk and frees the array, leaving memspace at
        // zero.
        zmakey(1, 'u');
        EXPECT_EQ(zmaent(1)->ptr, nullptr);       // the pool-2 rule
        EXPECT_EQ(zmaent(1)->current, 1);
        EXPECT_EQ(contents(1), iota(16, 0.0));
        EXPECT_EQ(zmacb()->mem.memspace, 0.0);
    }), -1);
    // zmanofree keeps the pool-2 array after the unlock.
    auto keep = make_host("zmanofree");
    EXPECT_EQ(with_store(*keep, [&] {
        zmacb()->mem.limit = 1.0;
        alloc_filled(1, 4, 4, 'r', 0.0);
        zmakey(1, 'u');
        EXPECT_NE(zmaent(1)->ptr, nullptr);
    }), -1);
}

TEST(ZmaRoom, IgnorememFailsEarlyWithoutCounting)
{
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        set_limit(50);
        // While ignoremem is raised a failed room attempt returns 1 at once, with no error set and
        // no pool-2 fallback.
        zmacb()->proc.ignoremem++;
        EXPECT_EQ(zmaallo(1, 10, 10, 'r'), 1);
        zmacb()->proc.ignoremem--;
        EXPECT_EQ(zmaent(1)->type, '.');          // a failed allocation is released
        EXPECT_EQ(zmacb()->proc.error, 0);
        EXPECT_EQ(zmacb()->proc.outside, 0);      // no desperation
    }), -1);
}

TEST(ZmaRoom, LimitRefusesWithoutAskingThePool)
{
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        ZMACB *zc = zmacb();
        int leave = zc->proc.leave;
        // Hand-set accounting: 850 doubles in use plus 100 for the table, against a limit of 1000.
        zc->mem.limit = 1000;
        zc->proc.leave = 100;
        zc->mem.memspace = 850;
        long pool_bytes = host_pool_bytes(zc->mem.mainpool);
        // 400 bytes are 50 doubles, and 50 + 850 + 100 reaches the limit, so zmatry refuses before
        // touching the pool.
        EXPECT_EQ(zmatry(zmaent(5), 400, 0), 1);   // 50 + 850 + 100 >= 1000
        EXPECT_EQ(host_pool_bytes(zc->mem.mainpool), pool_bytes);
        EXPECT_EQ(zc->mem.limit, 1000.0);           // a refusal by the limit shrinks nothing
        // 49 doubles give 999, below the limit, and are added to memspace.
        EXPECT_EQ(zmatry(zmaent(5), 392, 0), 0);   // 49 doubles fit
        EXPECT_EQ(zc->mem.memspace, 899.0);
        // The array came straight from zmatry, so it is freed and the accounting restored by hand
        // before the store is closed.
        host_pool_free(zc->mem.mainpool, zmaent(5)->ptr, 392, 0);
        zmaent(5)->ptr = nullptr;
        zc->mem.memspace = 0;
        zc->proc.leave = leave;
    }), -1);
}

TEST(ZmaRoom, FirstPoolFailureGivesBackTheReserveAndShrinksTheLimit)
{
    // The host refuses pools beyond 100000 bytes; the store's own limit is far above.
    auto host = make_host("", 100000);
    EXPECT_EQ(with_store(*host, [&] {
        ZMACB *zc = zmacb();
        zc->mem.limit = 1000000;
        ASSERT_NE(zc->mem.reserve, nullptr);
        double leave = zc->proc.leave;
        // The pool refuses 200000 bytes; on that first failure the reserve is given back and the
        // limit is set to 0.9 of the limit minus leave.
        EXPECT_EQ(zmatry(zmaent(5), 200000, 0), 1);
        EXPECT_EQ(zc->mem.reserve, nullptr);
        EXPECT_DOUBLE_EQ(zc->mem.limit, 0.9 * (1000000.0 - leave));
    }), -1);
}

TEST(ZmaRoom, DiskAreasAreTradedWithUnusedNumbers)
{
    auto host = make_host("zmamemuse=1");
    EXPECT_EQ(with_store(*host, [&] {
        ZMACB *zc = zmacb();
        auto area = [](int m, int space, double idx) {
            zmaent(m)->diskspace = space;
            zmaent(m)->diskidx = idx;
        };
        // The disk ends after 1000 doubles; indexes are byte offsets starting at 1, 8 bytes per
        // double.
        zc->mem.diskend = 1.0 + 8.0 * 1000;
        ASSERT_EQ(zmaallo(5, 10, 10, 'r'), 0);
        // Exact fit wins.
        area(10, 80, 1.0);
        area(11, 120, 641.0);
        area(12, 100, 1601.0);
        // An area of exactly 100 is taken over whole, and its old holder is left with none.
        zmagetd(5, 100);
        EXPECT_EQ(zmaent(5)->diskspace, 100);
        EXPECT_EQ(zmaent(5)->diskidx, 1601.0);
        EXPECT_EQ(zmaent(12)->diskspace, 0);
        // Without it, the smallest area that fits.
        area(5, 0, 0.0);
        area(12, 0, 0.0);
        // With no exact fit, the smallest area of at least 100 is taken, here 120 from 11, without
        // extending the disk.
        zmagetd(5, 100);
        EXPECT_EQ(zmaent(5)->diskspace, 120);
        EXPECT_EQ(zmaent(11)->diskspace, 0);
        EXPECT_EQ(zc->mem.diskend, 1.0 + 8.0 * 1000);   // nothing extended
        // Only one unused number, with 80; ours is 50: stash, abandon, extend.
        area(10, 0, 0.0);
        area(11, 0, 0.0);
        area(5, 50, 1.0);
        area(20, 80, 401.0);
        // Every other free number is marked 'x' so that 20 is the only unused number; the marks
        // are undone right after.
        for (int k = 1; k <= zc->mem.matmax; ++k)
            if (k != 20 && zmaent(k)->type == '.')
                zmaent(k)->type = 'x';
        zmagetd(5, 100);
        for (int k = 1; k <= zc->mem.matmax; ++k)
            if (zmaent(k)->type == 'x')
                zmaent(k)->type = '.';
        // 5's own 50 is stashed on 20, 20's 80 is counted as abandoned, and 5 gets 100 new doubles
        // at the old disk end.
        EXPECT_EQ(zmaent(20)->diskspace, 50);
        EXPECT_EQ(zmaent(20)->diskidx, 1.0);
        EXPECT_EQ(zmaent(5)->diskspace, 100);
        EXPECT_EQ(zmaent(5)->diskidx, 1.0 + 8.0 * 1000);
        EXPECT_EQ(zc->mem.diskend, 1.0 + 8.0 * 1100);
        EXPECT_EQ(zc->proc.abandoned, 80.0);
    }), -1);
}

TEST(ZmaRoom, SameSizedTemporariesReuseOneArea)
{
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        for (int round = 0; round < 5; ++round) {
            // Matrices 7 and 8 take turns; each release frees a 36-double area the next allocation
            // takes again, so the disk grows by 36 doubles only once.
            zmaalld(7 + round % 2, 6, 6, 'r');
            zmakey(7 + round % 2, 'r');
        }
        EXPECT_EQ(zmacb()->mem.diskend, 1.0 + 8.0 * 36);
    }), -1);
}

TEST(ZmaRoom, ResetReleasesAllButBoltedAndForgetsAreas)
{
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        alloc_filled(1, 3, 3, 'r', 0.0);
        alloc_filled(2, 3, 3, 'r', 50.0);
        zmakey(2, 'b');
        zmaclea(0);
        zmatodi(1);
        zmagetd(2, 9);
        // The reset releases every matrix except bolted ones, forgets all disk areas, even a
        // bolted matrix's, and sets the disk end and the write count back.
        zmarset(1);
        EXPECT_EQ(zmaent(1)->type, '.');
        EXPECT_EQ(zmaent(1)->diskidx, 0.0);
        EXPECT_EQ(zmaent(2)->type, 'r');
        EXPECT_EQ(zmaent(2)->lock, 'b');
        EXPECT_EQ(zmaent(2)->diskidx, 0.0);
        EXPECT_EQ(zmaent(2)->diskspace, 0);
        EXPECT_EQ(contents(2), iota(9, 50.0));
        EXPECT_EQ(zmacb()->mem.diskend, 1.0);
        EXPECT_EQ(zmacb()->proc.diskwrites, 0);
    }), -1);
}

}  // namespace
