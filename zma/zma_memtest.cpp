/*
** Memory tests of the host's memory services, run by zmainit when its
** traces are on and the zmamemtest words ask for them.
**
** They use only host services and change nothing in the store. The tests
** that exhaust the machine's memory, time the pools or read the host's
** catalogue do not apply to this host: their words only write the test's
** title, a line saying so and its end line.
*/
#include "module/com.h"
#include "syntax/options.h"
#include "zma/zma.h"

#define MEMTEST_BLOCKS 25

static const char *const titles[22] = {
    "",
    "zmainit: memory test 1, matrix size=%li bytes.",
    "zmainit: memory test 2, XM_NOSIG test.",
    "zmainit: memory test 3, allocate %ld bytes.",
    "zmainit: memory test 4, allocate %ld bytes (NOSIG).",
    "zmainit: memory test 5, use up all memory but procleave.",
    "zmainit: memory test 6, allocate xmpools size pools.",
    "zmainit: memory test 7, allocate xmpools size pools.",
    "zmainit: memory test 8, allocate big memory chunks.",
    "zmainit: memory test 9, NOSIG 0 OSA pool test.",
    "zmainit: memory test 10, NOSIG XM_OSA pool test.",
    "zmainit: memory test 11, NOSIG xmalloc test.",
    "zmainit: memory test 12, xkread test.",
    "zmainit: memory test 13, free pool garbage collection.",
    "zmainit: memory test 14, OSA garbage collection.",
    "zmainit: memory test 15, ISA garbage collection.",
    "zmainit: memory test 16, ISA garbage collection.",
    "zmainit: memory test 17, xmsize, XM_ISA, XM_OSA.",
    "zmainit: memory test 18, find biggest chunk.",
    "zmainit: memory test 19, ISA size on efficiency.",
    "zmainit: memory test 19, xmrlmem.",
    "zmainit: memory test 21, free pool garbage collection.",
};

/* Test 1: rounds of pool allocations of `bytes` until one fails. */
static void test_rounds(long bytes)
{
    void *pool = host_pool_create(6 * bytes, 1024, HOST_ALLOC_NOSIGNAL);
    void *blocks[MEMTEST_BLOCKS];
    int round, i, n;

    if (pool == NULL) {
        host_memory_shortage(-1);
        return;
    }
    for (round = 0; round < 3; round++) {
        long total = 0;
        for (n = 0; n < MEMTEST_BLOCKS; n++) {
            host_trace("zmainit: attempt to allocate matrix %i.", n);
            blocks[n] = host_pool_alloc(pool, bytes, HOST_ALLOC_NOSIGNAL);
            if (blocks[n] == NULL) {
                host_trace("zmainit: could not allocate matrix %i.", n);
                host_memory_shortage(-1);
                break;
            }
            total += bytes;
            host_trace("zmainit: matrix %i allocated, total=%li.", n, total);
        }
        host_trace("xmpools = %ldK.", host_pool_bytes(NULL) / 1024);
        for (i = 0; i < n; i++) {
            host_trace("zmainit: attempt to free matrix %i.", i);
            host_pool_free(pool, blocks[i], bytes, 0);
            host_trace("zmainit: matrix %i freed.", i);
        }
    }
    host_pool_delete(pool);
}

/* Tests 3, 4, 9, 10: one pool, requests of `bytes`, with or without the
** do-not-signal flag on the pool. */
static void test_pool(long bytes, long overflow, int flags, int requests)
{
    void *pool;
    int i;

    host_trace("xmpools = %ldK.", host_pool_bytes(NULL) / 1024);
    pool = host_pool_create(bytes, overflow, flags);
    if (pool == NULL) {
        host_memory_shortage(-1);
        return;
    }
    for (i = 0; i < requests; i++)
        if (host_pool_alloc(pool, bytes, HOST_ALLOC_NOSIGNAL) == NULL) {
            host_memory_shortage(-1);
            break;
        }
    host_trace("xmpools = %ldK.", host_pool_bytes(NULL) / 1024);
    host_pool_delete(pool);
}

/* Test 2: a refused request must come back null, not end the step. */
static void test_nosig(void)
{
    void *pool = host_pool_create(1024, 1024, 0);
    void *block;

    if (pool == NULL) {
        host_memory_shortage(-1);
        return;
    }
    host_trace("zmainit: 1 byte check.");
    block = host_pool_alloc(pool, 1, HOST_ALLOC_NOSIGNAL);
    if (block != NULL)
        host_pool_free(pool, block, 1, 0);
    host_trace("zmainit: use memory flag 0.");
    /* A negative size is one request every host refuses. */
    block = host_pool_alloc(pool, -1, HOST_ALLOC_NOSIGNAL);
    host_trace("zmainit: NOSIG %s.", block == NULL ? "success" : "failed");
    if (block == NULL)
        host_memory_shortage(-1);
    host_pool_delete(pool);
}

/* Tests 13 and 21: freed blocks are reused and the pool keeps working. */
static void test_reuse(long bytes)
{
    void *pool = host_pool_create(bytes, 1024, HOST_ALLOC_NOSIGNAL);
    long before, after;
    int i;

    if (pool == NULL) {
        host_memory_shortage(-1);
        return;
    }
    before = host_pool_bytes(pool);
    for (i = 0; i < 100; i++) {
        void *block = host_pool_alloc(pool, bytes, HOST_ALLOC_NOSIGNAL);
        if (block == NULL) {
            host_trace("zmainit: premature NULL.");
            host_memory_shortage(-1);
            break;
        }
        host_pool_free(pool, block, bytes, 0);
    }
    after = host_pool_bytes(pool);
    host_trace("before = %ld, after = %ld, size = %ld.", before, after, bytes);
    host_pool_delete(pool);
}

void zmamemtest1(void)
{
    int t;

    for (t = 1; t <= 21; t++) {
        char word[16] = "zmamemtest";
        int value;
        word[10] = (char)(t >= 10 ? '0' + t / 10 : '0' + t);
        word[11] = (char)(t >= 10 ? '0' + t % 10 : '\0');
        word[12] = '\0';
        value = dmap_debug_level(word);
        if (value == 0)
            continue;
        host_trace(titles[t], (long)value * (t == 1 ? 1 : 1024));
        switch (t) {
        case 1: test_rounds(value); break;
        case 2: test_nosig(); break;
        case 3: test_pool((long)value * 1024, 1024, 0, 1); break;
        case 4: test_pool((long)value * 1024, 1024, HOST_ALLOC_NOSIGNAL, 1); break;
        case 9: test_pool(10000, 0, HOST_ALLOC_NOSIGNAL, 10); break;
        case 10: test_pool(10000, 1024, HOST_ALLOC_NOSIGNAL, 10); break;
        case 11: test_nosig(); break;
        case 13: case 21: test_reuse((long)value * 1024); break;
        case 20: host_trace("xmpools = %ldK.", xmrlmem()); break;
        default:
            host_trace("zmainit: test %d does not apply to this host.", t);
            break;
        }
        if (t == 18)
            host_trace("zmainit: end test 18, part 1.");
        host_trace("zmainit: end test %d.", t);
    }
}
