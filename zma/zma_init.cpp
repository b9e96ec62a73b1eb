/*
** Start, reset and end of the store.
**
** zmainit reads the store's debug words, sizes and creates the two pools,
** computes the memory limit, opens the utility data set and builds the
** first matrix table; zmarset starts each BY group afresh; zmaend reports
** the run's statistics and gives back whatever was obtained, so it is safe
** on a partly started store and when called twice.
*/
#include <string.h>

#include "module/com.h"
#include "syntax/options.h"
#include "zma/zma.h"
#include "zma/zma_int.h"

/* Attribute record of the utility data set: 240 bytes, one field set. */
#define UTIL_ATTR_SIZE   240
// The record is zeroed and one 4-byte field is written at this byte offset before the open.
#define UTIL_ATTR_FIELD  80
#define UTIL_ATTR_VALUE  0x84000008u

/* Overflow size of the main pool for codes 2 and 3. */
#define POOL_OVERFLOW 1024

// Only the low 8 bits of the debug level are kept, so a level of 0x1FF reads as 0xFF.
static unsigned char byte_word(const char *word)
{
    return (unsigned char)(dmap_debug_level(word) & 0xFF);
}

/* The state name printed by the statistics. */
static const char *state_of(const ZMAMAT *e, int padded)
{
    // Type '.' marks an entry with no matrix; build_table starts every entry that way.
    if (e->type != '.')
        return padded ? "allocated  " : "allocated";
    return e->numused ? "marked 'number in use'" : "unallocated";
}

/* Reads the switches that decide the traces (step 2 of the start). */
static void read_trace_words(ZMACB *zc)
{
    zc->proc.traced = byte_word("zmainit");
    // zmaabort is still 0 from the memset, so the abend request's count passes it at once and
    // zmaerr ends the store and the procedure.
    if (dmap_debug_level("zmaabend"))
        zmaerr(ZMAERR_ABEND);
    // Argument checking is on unless the nozma word is set.
    zc->proc.checking = dmap_debug_level("nozma") == 0;
    zc->proc.zmadetail = byte_word("zmadetail");
    zc->proc.zmacomflow = dmap_debug_level("zmacomflow");
    zc->proc.zmamemflow = dmap_debug_level("zmamemflow");
    zc->proc.zmamemuse = dmap_debug_level("zmamemuse");
    zc->proc.zmaprint = dmap_debug_level("zmaprint");
    zc->proc.zmamap = dmap_debug_level("zmamap");
    zc->proc.zmasentinel = dmap_debug_level("zmasentinel");
    // Any of the four flow or usage words turns on the zmainit trace as well.
    if (zc->proc.zmamemflow || zc->proc.zmacomflow || zc->proc.zmamap || zc->proc.zmamemuse)
        zc->proc.traced = 1;
}

/* Builds the first table (step 14). */
static void build_table(ZMACB *zc)
{
    int k;

    // Entries -2 through matmax start unallocated and unlocked; entry -3 only gets a name.
    for (k = -2; k <= zc->mem.matmax; k++) {
        zmaent(k)->type = '.';
        zmaent(k)->lock = 'u';
        if (zc->proc.zmamemflow && zc->proc.zmadetail)
            zmadump(k);
    }
    strcpy(zmaent(-3)->name, "(NOARG)");
    zmaname(-2, "(WORK-2)", 0, 0, 0, 0);
    zmaname(-1, "(WORK-1)", 0, 0, 0, 0);
    zmaname(0, "(TEMP-0)", 0, 0, 0, 0);
    // Entry 0 is marked as a number in use, so it is never handed out as a free number.
    zmaent(0)->numused = 1;
    zmaent(0)->locknext = -3;
}

/* Creates the main pool, halving its size down to the floor. 0 or 1. */
static int create_main_pool(ZMACB *zc, long larger, long smaller, long over)
{
    // Sizes arrive in doubles and the pool is sized in bytes.
    long size = larger * 8, floor = smaller * 8;

    for (;;) {
        zc->mem.mainpool = host_pool_create(size, over, HOST_ALLOC_NOSIGNAL);
        if (zc->proc.traced)
            host_trace("zmainit: head = %p, size = %ld, max = %ld, min = %ld.", zc->mem.mainpool, size,
                       larger * 8, smaller * 8);
        if (zc->mem.mainpool != NULL)
            return 0;
        // Each failed attempt reports the shortage and sets the limit to size/16, half the doubles
        // of the size that failed.
        host_memory_shortage(-1);
        zc->mem.limit = (double)(size / 16);
        if (size <= floor)
            return 1;
        // The size halves but never drops below the floor: with sizes 1000 and 300 the tries are
        // 8000, 4000 and 2400 bytes, and a failure at 2400 returns 1.
        size = size / 2 > floor ? size / 2 : floor;
    }
}

int zmainit(int mat, int minsize, int maxsize, int over, int percent)
{
    ZMACB *zc = zmacb();
    unsigned char attributes[UTIL_ATTR_SIZE];
    uint32_t field = UTIL_ATTR_VALUE;
    long larger, smaller, tablebytes;
    int value, rc = 1;

    // The whole control block starts at zero, so every field not set below is 0 or NULL, and
    // zmaend can tell what was obtained.
    memset(zc, 0, sizeof *zc);
    read_trace_words(zc);
    if (zc->proc.traced)
        host_trace("zmainit: mat=%i min=%li max=%li over=%li percent=%i.", mat, (long)minsize,
                   (long)maxsize, (long)over, percent);
    if ((value = dmap_debug_level("zmamatmax")) != 0)
        mat = value;
    if ((value = dmap_debug_level("zmapercent")) != 0)
        percent = value;
    if ((value = dmap_debug_level("zmaover")) != 0)
        over = value;
    // zmasize fixes both sizes; failing that, zmamemmin makes the maximum equal the minimum and
    // zmamemmax the reverse.
    if ((value = dmap_debug_level("zmasize")) != 0) {
        minsize = value;
        maxsize = value;
    } else if (dmap_debug_level("zmamemmin")) {
        maxsize = minsize;
    } else if (dmap_debug_level("zmamemmax")) {
        minsize = maxsize;
    }
    // Overflow codes 2 and 3 mean the fixed overflow size, codes below 2 mean none, and larger
    // values are byte counts used as given.
    if (over == 2 || over == 3)
        over = POOL_OVERFLOW;
    else if (over < 2)
        over = 0;
    if (minsize < 2)
        minsize = 0;
    if (maxsize < 2)
        maxsize = 0;
    if (percent < 1 || percent > 99) {
        host_trace("%1zzmainit: invalid percent=%i.", percent);
        zmaerr(ZMAERR_INVALID);
        percent = 75;
    }
    if ((value = dmap_debug_level("zmalimit")) != 0) {
        // A zmalimit word gives the limit directly, less one, so a word of 2 gives a limit of 1.0,
        // which turns on junk fill below.
        zc->mem.limit = (double)value - 1.0;
    } else {
        long kb = xmrlmem();
        if (zc->proc.traced)
            host_trace("xmrlmem = %ldK, %ldMeg.", kb, kb / 1024);
        // The limit counts doubles: available kilobytes times 1024, times the percent, divided by
        // 8 and truncated; 1024K at 75 percent gives 98304.
        zc->mem.limit = (double)(long long)((double)kb * 1024.0 * percent / 100.0 / 8.0);
    }
    zc->mem.percent = percent / 100.0;
    // The reserve block is smaller when a limit exists; failing to get it is reported but does not
    // stop the start.
    zc->mem.reserve = host_alloc2(zc->mem.limit != 0.0 ? 16384 : 65536, HOST_ALLOC_NOSIGNAL);
    if (zc->mem.reserve == NULL)
        host_memory_shortage(-1);
    if (zc->proc.traced) {
        host_trace("zmainit: mat=%i min=%li max=%li over=%li percent=%i, limit=%g.", mat,
                   (long)minsize, (long)maxsize, (long)over, percent, zc->mem.limit);
        host_trace("zmainit: ISA = %ld, OSA = %ld.", 0L, (long)POOL_OVERFLOW);
    }
    zc->mem.matmax = mat;
    zc->mem.diskend = 1.0;
    zc->proc.zmaabort = dmap_debug_level("zmaabort");
    zc->proc.zmarecent = byte_word("zmarecent");
    zc->proc.zmanofree = byte_word("zmanofree");
    zc->proc.keepmem = byte_word("keepmem");
    zc->proc.zmageneral = byte_word("zmageneral");
    zc->proc.zmajunkfill = byte_word("zmajunkfill");
    if (zc->mem.limit == 1.0)
        zc->proc.zmajunkfill = 1;
    zc->proc.tolerance = 1.0536712127723509e-08;
    zc->proc.type = 'r';

    memset(attributes, 0, sizeof attributes);
    memcpy(attributes + UTIL_ATTR_FIELD, &field, sizeof field);
    value = host_util_open(&zc->mem.util, attributes);
    if (value < 0) {
        // The handle is set to NULL so that zmaend does not try to close a set that never opened.
        zc->mem.util = NULL;
        host_report_error(value);
        goto fail;
    }
    // The table has mat + 4 entries, covering numbers -3 through mat.
    tablebytes = (long)(mat + 4) * (long)sizeof(ZMAMAT);
    zc->mem.pool2 = host_pool_create(tablebytes, POOL_OVERFLOW, 0);
    larger = maxsize > minsize ? maxsize : minsize;
    smaller = maxsize > minsize ? minsize : maxsize;
    // Both pools are checked only here, after the main pool has had its halving attempts.
    if (create_main_pool(zc, larger, smaller, over) != 0 || zc->mem.pool2 == NULL)
        goto fail;
    // leave grows by one and a half times the table's size counted in doubles.
    zc->proc.leave += (int32_t)(1.5 * (double)tablebytes / 8.0);
    {
        ZMAMAT *table = (ZMAMAT *)host_pool_alloc(zc->mem.pool2, tablebytes,
                                                  HOST_ALLOC_ZERO | HOST_ALLOC_NOSIGNAL);
        if (table == NULL)
            goto fail;
        // The stored pointer is three entries past the start, matching the -3 .. mat numbering.
        zc->mem.table = table + 3;
    }
    zc->mem.origin = host_pool_alloc(zc->mem.mainpool, 8, HOST_ALLOC_NOSIGNAL);
    if (zc->mem.origin == NULL)
        goto fail;
    build_table(zc);
    if (zc->proc.traced) {
        host_trace("zmainit: ready for memory testing.");
        zmamemtest1();
    }
    rc = 0;
    if (zc->proc.traced)
        host_trace("zmainit: rc=%d.", rc);
    return rc;

// On any failure zmaend gives back whatever was obtained so far, and 1 is returned.
fail:
    zmaend();
    return 1;
}

/* The statistics of the BY group just ended (zmamemuse on). */
static void group_statistics(ZMACB *zc)
{
    int k;

    host_trace("zmarset: ZMAMEM.matmax       = %10d.", zc->mem.matmax);
    host_trace("zmarset: ZMAPROC.diskmes     = %10d.", (int)zc->proc.diskmes);
    host_trace("zmarset: matrix structs max  = %10d.", zc->proc.structsmax);
    host_trace("zmarset: memory doubles max  = %10g.", zc->proc.memmax);
    // Disk lines are printed only when the utility data set held doubles in this group.
    if (zc->proc.diskmax != 0.0) {
        host_trace("zmarset: disk   doubles max  = %10g.", zc->proc.diskmax);
        host_trace("zmarset: total  doubles max  = %10g.", zc->proc.memmax + zc->proc.diskmax);
    }
    if (zc->proc.outside)
        host_trace("zmarset: outside allocations = %10ld.", (long)zc->proc.outside);
    if (zc->proc.diskwrites)
        host_trace("zmarset: disk writes         = %10ld.", (long)zc->proc.diskwrites);
    if (zc->proc.abandoned != 0.0)
        host_trace("zmarset: abandoned           = %10g.", zc->proc.abandoned);
    if (zc->proc.zmamemuse > 1)
        for (k = -2; k <= zc->mem.matmax; k++)
            host_trace("Matrix %i %s is %s.", k, zmaent(k)->name, state_of(zmaent(k), 0));
}

void zmarset(int reset)
{
    ZMACB *zc = zmacb();
    int k;

    if (zc->proc.zmamemflow || zc->proc.zmacomflow)
        host_trace("zmarset: enter.");
    zma_push();
    // After its own push the depth must be 1, so zmarset is expected to be called outside every
    // matrix operation.
    if (zc->proc.checking && zc->mem.depth != 1)
        host_trace("%1zzmarset, depth = %d is not 1.", zc->mem.depth);
    if (zc->proc.zmamemuse && zc->proc.memmax != 0.0)
        group_statistics(zc);
    zmaclea(0);
    if (reset) {
        // A reset releases every matrix whose lock is not 'b', then forgets all disk positions and
        // restarts the utility data set at 1.0.
        for (k = -2; k <= zc->mem.matmax; k++)
            if (zmaent(k)->lock != 'b')
                zmakey(k, 'r');
        for (k = -2; k <= zc->mem.matmax; k++) {
            zmaent(k)->diskidx = 0.0;
            zmaent(k)->diskspace = 0;
            zmaent(k)->current = 0;
        }
        zc->mem.diskend = 1.0;
    }
    // The group counters are cleared on every call, with or without a reset.
    zc->proc.outside = 0;
    zc->proc.diskwrites = 0;
    zc->proc.structsmax = 0;
    zc->proc.memmax = 0.0;
    zc->proc.abandoned = 0.0;
    zc->proc.diskmax = 0.0;
    zma_pop();
    if (zc->proc.zmamemflow > 1 || zc->proc.zmacomflow > 1)
        host_trace("zmarset: return.");
}

/* The statistics of the run (step 2 of the end). */
static void run_statistics(ZMACB *zc, int level)
{
    int k;

    // The error count is shown at trace level 2 or more, or whenever more than one error was
    // counted.
    if (level > 1 || zc->proc.error > 1)
        host_trace("zmaend : ZMAPROC.error       = %10d.", zc->proc.error);
    if (level > 1) {
        host_trace("zmaend : ZMAMEM.matmax       = %10d.", zc->mem.matmax);
        host_trace("zmaend : ZMAPROC.diskmes     = %10d.", (int)zc->proc.diskmes);
    }
    if (!zc->proc.zmamemuse)
        return;
    host_trace("zmaend : matrix structs max  = %10d.", zc->proc.structsmax);
    host_trace("zmaend : memory doubles max  = %10g.", zc->proc.memmax);
    host_trace("zmaend : disk   doubles max  = %10g.", zc->proc.diskmax);
    host_trace("zmaend : total  doubles max  = %10g.", zc->proc.memmax + zc->proc.diskmax);
    host_trace("zmaend : outside allocations = %10ld.", (long)zc->proc.outside);
    host_trace("zmaend : disk writes         = %10ld.", (long)zc->proc.diskwrites);
    host_trace("zmaend : abandoned           = %10g.", zc->proc.abandoned);
    host_trace("zmaend : leave               = %10ld.", (long)zc->proc.leave);
    host_trace("zmaend : memspace            = %10g.", zc->mem.memspace);
    host_trace("zmaend : limit               = %10g.", zc->mem.limit);
    // The table is checked because zmaend also runs on a store that failed before the table
    // existed.
    if (zc->proc.zmamemuse > 1 && zc->mem.table != NULL)
        for (k = -2; k <= zc->mem.matmax; k++)
            host_trace("Matrix %5i is %s, %s.", k, state_of(zmaent(k), 1), zmaent(k)->name);
}

void zmaend(void)
{
    ZMACB *zc = zmacb();
    // The trace level is the largest of comflow, memflow and twice memuse.
    int level = zc->proc.zmacomflow;

    if (zc->proc.zmamemflow > level)
        level = zc->proc.zmamemflow;
    if (2 * zc->proc.zmamemuse > level)
        level = 2 * zc->proc.zmamemuse;
    if (level >= 1)
        host_trace("zmaend : enter.");
    zma_push();
    run_statistics(zc, level);
    if (level >= 1)
        host_trace("zmaend : memory pools.");
    // Each resource is released only if held and then set to NULL, so a second call or a partly
    // started store finds nothing left to free.
    if (zc->mem.reserve != NULL) {
        host_free2(zc->mem.reserve);
        zc->mem.reserve = NULL;
    }
    if (zc->mem.mainpool != NULL)
        host_pool_delete(zc->mem.mainpool);
    if (zc->mem.pool2 != NULL)
        host_pool_delete(zc->mem.pool2);
    zc->mem.mainpool = NULL;
    zc->mem.pool2 = NULL;
    if (level >= 1)
        host_trace("zmaend : pool freed.");
    if (zc->mem.util != NULL)
        host_util_close(zc->mem.util, 1);
    zc->mem.util = NULL;
    if (level >= 1)
        host_trace("zmaend : utility data set closed.");
    zc->mem.table = NULL;
    zma_pop();
    // The whole memory block is zeroed after the pop, so the depth traced below is always 0;
    // diskmes lives in the process block and is cleared on its own.
    memset(&zc->mem, 0, sizeof zc->mem);
    zc->proc.diskmes = 0;
    if (level >= 1)
        host_trace("zmaend : return, depth = %d.", zc->mem.depth);
}
