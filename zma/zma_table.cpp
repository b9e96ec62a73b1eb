/*
** The matrix table: numbering, table growth and the small descriptor
** routines, with the trace frame every store routine runs in.
**
** Matrix numbers index the table directly from the entry of matrix 0, so
** numbers -3 .. matmax are constant-time lookups. The table lives in pool 2
** and only grows, ten numbers beyond the one that forced the growth; it is
** moved as a whole, which is why nobody keeps an entry across a call.
*/
#include <stdarg.h>
#include <string.h>

#include "module/com.h"
#include "module/module.h"
#include "zma/zma.h"

// Returns the zma control block held inside the structure from dmap_com(); every routine here
// reaches shared state through it.
ZMACB *zmacb(void)
{
    return &dmap_com()->zma;
}

// The table pointer addresses the entry of matrix 0, so a negative number indexes the entries
// stored before it. The assertion bounds m by ZMA_NOARG below and matmax above.
ZMAMAT *zmaent(int m)
{
    DMAP_ASSERT(m >= ZMA_NOARG && m <= zmacb()->mem.matmax);
    return zmacb()->mem.table + m;
}

// Accepts -2 .. matmax. Entry -3 exists in the table but is not a valid matrix; zmanum uses -3 as
// its failure value.
int zmavalid(int m)
{
    return m >= -2 && m <= zmacb()->mem.matmax;
}

// Called before zma_push, so depth 0 means an outermost call. Entry traces come from any level
// when memflow is set, but comflow traces only outermost calls.
int zma_entry_due(void)
{
    ZMACB *zc = zmacb();
    return zc->proc.zmamemflow != 0 || (zc->mem.depth == 0 && zc->proc.zmacomflow != 0);
}

// The host is polled only when the depth goes from 0 to 1, i.e. once per outermost call, not on
// nested ones.
void zma_push(void)
{
    ZMACB *zc = zmacb();
    zc->mem.depth++;
    if (zc->mem.depth < 2)
        host_poll();
    if (zc->proc.zmamemflow > 2)
        host_trace("       : depth (+) = %d.", zc->mem.depth);
}

// An unbalanced pop is traced rather than applied, so depth never goes below 0.
void zma_pop(void)
{
    ZMACB *zc = zmacb();
    if (zc->mem.depth < 1)
        host_trace("%1zdepth = %d.", zc->mem.depth);
    else
        zc->mem.depth--;
    if (zc->proc.zmamemflow > 2)
        host_trace("       : depth (-) = %d.", zc->mem.depth);
}

// Called after zma_pop, so depth 0 again means the outermost call. Exit traces need a flow level
// above 1, one more than entry traces.
int zma_exit_due(void)
{
    ZMACB *zc = zmacb();
    return zc->proc.zmamemflow > 1 || (zc->mem.depth == 0 && zc->proc.zmacomflow > 1);
}

/* Bytes of a table holding -3 .. matmax. */
static long table_bytes(int matmax)
{
    // matmax + 4 entries cover numbers -3 .. matmax; matmax 10 gives 14 entries.
    return (long)(matmax + 4) * (long)sizeof(ZMAMAT);
}

/* Doubles-equivalent a table of that many bytes counts against the limit. */
static int32_t leave_of(long bytes)
{
    // Charges 1.5 times the table size in 8-byte units; 1600 bytes count as 300.
    return (int32_t)(1.5 * (double)bytes / 8.0);
}

/* Reserves room for a new table by allocating and releasing matrix 0, so
** that the main pool has spilled what it must before pool 2 grows. */
static void reserve_for_table(long bytes, int minnum, int traced)
{
    ZMACB *zc = zmacb();
    // Matrix 0 can serve only while it is free. It is allocated as 1 row by ceil(bytes/8) columns,
    // sized by zmanrc. Memuse debugging is off and ignoremem is raised only for this step, and
    // both are restored after.
    if (zmaent(0)->type == '.') {
        int rows, cols;
        int32_t memuse = zc->proc.zmamemuse;
        zc->proc.ignoremem++;
        zc->proc.zmamemuse = 0;
        if (memuse)
            host_trace("zmanum : memuse debugging %s %s.", "turned off while space is reserved for",
                       "matrix table reallocation");
        zmanrc(bytes, &rows, &cols);
        zmaallo(0, rows, cols, 'r');
        zmakey(0, 'r');
        zc->proc.zmamemuse = memuse;
        zc->proc.ignoremem--;
    } else if (traced) {
        host_trace("zmanum : %mWARNING: matrix zero is %s", "unavailable for reserving space.");
        if (minnum == WORKSTRUCT)
            host_trace("zmanum : %m%s %s %s %s %s %s",
                       "This is occurring during a zma attempt to get a work",
                       "matrix.  You should probably increase your matmax argument",
                       "to zmainit by 1 and leave matrix number 1 available to zma",
                       "for a work matrix.  If you have already done this, leave 2",
                       "available, and so on.  This problem should be avoided in",
                       "production code if at all possible.");
        else
            host_trace("zmanum : minnum is not WORKSTRUCT, %s", "so this should not have happened.");
    }
    if (traced)
        host_trace("zmanum : allocate %ld bytes for matrix structures.", bytes);
}

/* Grows the table so that it holds newmax. Returns 0, or 1 when pool 2
** cannot supply the new table (the old one stays in use). */
static int grow_table(int newmax, int minnum)
{
    ZMACB *zc = zmacb();
    int traced = zc->proc.zmacomflow != 0 || zc->proc.zmamemflow != 0;
    int oldmax = zc->mem.matmax;
    long oldbytes = table_bytes(oldmax);
    long newbytes = table_bytes(newmax);
    ZMAMAT *fresh;
    int k;

    if (traced) {
        host_trace("zmanum : reallocate matrix table with %d matrices.", newmax);
        host_trace("zmanum : %mUnless you really %s %s %s", "cannot know in advance how many matrix",
                   "structures you will need, you should make",
                   "every effort to avoid having this happen.");
    }
    // The reservation runs before pool 2 is asked for the new table.
    reserve_for_table(newbytes, minnum, traced);
    fresh = (ZMAMAT *)host_pool_alloc(zc->mem.pool2, newbytes, HOST_ALLOC_ZERO | HOST_ALLOC_NOSIGNAL);
    // On failure the old table, matmax and leave are unchanged.
    if (fresh == NULL)
        return 1;
    // The new table is charged before the old one is released.
    zc->proc.leave += leave_of(newbytes);
    if (traced)
        host_trace("zmanum : free %ld bytes for old structures.", oldbytes);
    // The copy starts at entry -3, so the three negative entries move with the rest.
    memcpy(fresh, zc->mem.table - 3, (size_t)oldbytes);
    host_pool_free(zc->mem.pool2, zc->mem.table - 3, oldbytes, 0);
    zc->proc.leave -= leave_of(oldbytes);
    // Re-establishes the offset so that table[-3] is the first entry of the new block.
    zc->mem.table = fresh + 3;
    // Each added entry is marked free and unlocked, which is what zmanum's search accepts.
    for (k = oldmax + 1; k <= newmax; k++) {
        zc->mem.table[k].type = '.';
        zc->mem.table[k].lock = 'u';
    }
    zc->mem.matmax = newmax;
    if (zc->proc.zmamemflow && zc->proc.zmadetail)
        for (k = oldmax + 1; k <= newmax; k++)
            zmadump(k);
    return 0;
}

int zmanum(int minnum)
{
    ZMACB *zc = zmacb();
    // The search never starts below -3.
    int k = -3, start = minnum < -3 ? -3 : minnum;
    int found = 0;

    if (zma_entry_due())
        host_trace("zmanum : %i %s.", minnum,
                   minnum > zc->mem.matmax ? "(> MATMAX)" : zmaent(start)->name);
    zma_push();
    for (k = start; k <= zc->mem.matmax; k++) {
        ZMAMAT *e = zmaent(k);
        // k >= -2 keeps entry -3 from ever being handed out. An entry is free only when its type
        // is '.', it is not reserved by numused, and no work level holds it.
        if (k >= -2 && e->type == '.' && !e->numused && e->worklevel == 0) {
            found = 1;
            break;
        }
    }
    if (!found) {
        // Grows past the larger of matmax + 1 and minnum by ten. With matmax 20, minnum 5 and no
        // free entry, k is 21 and the table grows to 31.
        k = zc->mem.matmax + 1 > minnum ? zc->mem.matmax + 1 : minnum;
        if (grow_table(k + 10, minnum) != 0)
            k = -3;
    }
    if (k != -3) {
        ZMAMAT *e = zmaent(k);
        e->numused = 1;
        if (minnum == WORKSTRUCT) {
            // depth already includes this call's push, so depth - 1 is the caller's level.
            e->worklevel = zc->mem.depth - 1;
            // A positive work number is pushed onto the chain headed by matrix 0's locknext,
            // unless its locknext is already set.
            if (k > 0 && e->locknext == 0) {
                e->locknext = zmaent(0)->locknext;
                zmaent(0)->locknext = k;
            }
            if (zc->proc.zmamemflow > 1) {
                zmadump(-2);
                zmadump(-1);
                zmadump(0);
            }
        }
    }
    zma_pop();
    // The error is raised after zma_pop so the depth stays balanced.
    if (k == -3) {
        host_trace("%1zzmanum: too many matrix tables.");
        zmaerr(ZMAERR_MEMORY);
    }
    if (zma_exit_due())
        host_trace("zmanum : return,%s num=%d.",
                   minnum == WORKSTRUCT && k > 0 ? " (POSITIVE WORK MATRIX NUMBER)" : "", k);
    return k;
}

int zmanuml(int minnum, int n, ...)
{
    ZMACB *zc = zmacb();
    va_list args;
    int count = 0, next = minnum, i;

    if (zma_entry_due())
        host_trace("zmanuml: minnum=%d %s nargs=%d.", minnum,
                   minnum >= -3 && minnum <= zc->mem.matmax ? zmaent(minnum)->name : "(> MATMAX)", n);
    zma_push();
    va_start(args, n);
    // Each variadic argument is an int* that receives one number; the loop stops at the first -3.
    for (i = 0; i < n; i++) {
        int *out = va_arg(args, int *);
        int number = zmanum(next);
        *out = number;
        if (number == -3)
            break;
        count++;
        // Under zmanuml's own push, zmanum records a work level one deeper than zmanuml's caller.
        // The decrement corrects it: a caller at depth 2 gets worklevel 2, not 3.
        if (minnum == WORKSTRUCT)
            zmaent(number)->worklevel--;
        else
            next = number + 1;
    }
    va_end(args);
    zma_pop();
    if (zma_exit_due())
        host_trace("zmanuml: return, number=%d.", count);
    return count;
}

char zmagord(int m, int *rows, int *cols)
{
    ZMACB *zc = zmacb();
    ZMAMAT *e;
    int ok = zmavalid(m);

    if (zma_entry_due())
        host_trace("zmagord: %i %s.", m, ok ? zmaent(m)->name : "");
    zma_push();
    // An invalid number yields 0 by 0 and type '.' once the checking error, if any, has been
    // raised.
    if (!ok) {
        if (zc->proc.checking) {
            host_trace("%1zzmagord: matrix number %i out of range.", m);
            zmaerr(ZMAERR_INVALID);
        }
        *rows = 0;
        *cols = 0;
        // Both returns pop first, keeping the depth balanced.
        zma_pop();
        return '.';
    }
    e = zmaent(m);
    *rows = e->nrows;
    *cols = e->ncols;
    zma_pop();
    if (zma_exit_due())
        host_trace("zmagord: %s=%d nrows=%d ncols=%d type=%c.", "return, matrix", m, e->nrows,
                   e->ncols, e->type);
    return e->type;
}

void zmanrc(long bytes, int *rows, int *cols)
{
    if (zma_entry_due())
        host_trace("zmanrc: bytes=%ld.", bytes);
    zma_push();
    *rows = 1;
    *cols = (int)((bytes + 7) / 8);
    zma_pop();
    if (zma_exit_due())
        host_trace("zmanrc: return, nrows=%d, ncols=%d, dif=%ld.", *rows, *cols,
                   8L * *rows * *cols - bytes);
}

void zmaname(int m, const char *name, int rownames, int colnames, int rowlabels, int collabels)
{
    ZMACB *zc = zmacb();
    ZMAMAT *e;

    if (zma_entry_due())
        host_trace("%s=%d %s=%s row names=%i col names=%i rowlab=%i collab=%i.",
                   "zmaname: matrix number", m, "corner", name ? name : "", rownames, colnames,
                   rowlabels, collabels);
    zma_push();
    // Unlike zmavalid, this accepts -3.
    if (m < -3 || m > zc->mem.matmax) {
        /* Not in the table: there is nothing to name. */
        zma_pop();
        return;
    }
    e = zmaent(m);
    e->rownames = rownames;
    e->colnames = colnames;
    e->rowlabels = rowlabels;
    e->collabels = collabels;
    // The field is zeroed before at most 8 characters are copied, so a shorter name leaves zeros
    // behind it.
    memset(e->name, 0, sizeof e->name);
    if (name != NULL)
        strncpy(e->name, name, 8);
    if (zc->proc.zmacomflow > 3)
        zmadump(m);
    zma_pop();
    if (zma_exit_due())
        host_trace("zmaname: return.");
}

int zmanele(int rows, int cols, char type)
{
    ZMACB *zc = zmacb();
    double count = 0.0;

    if (zma_entry_due())
        host_trace("zmanele: rows=%i cols=%i type=%c.", rows, cols, type);
    zma_push();
    switch (type) {
    case 'l': case 's': case 'u':
        // Packed triangular storage holds cols*(cols+1)/2 elements; 4 columns give 10.
        count = (double)cols * ((double)cols + 1.0) / 2.0;
        break;
    case 'c': case 'r':
        count = (double)rows * (double)cols;
        break;
    case 'b': case 'd':
        count = (double)cols;
        break;
    case '.':
        count = 0.0;
        break;
    default:
        if (zc->proc.checking) {
            host_trace("%1zzmanele: %c is an invalid matrix type.", type);
            zmaerr(ZMAERR_INVALID);
        }
        count = 0.0;
        break;
    }
    // The count is kept in double so that the check cannot overflow. It rejects storage above
    // 2147483647 bytes at 8 bytes per element.
    if (count * 8.0 > 2147483647.0)
        zmaerr(ZMAERR_BIG);
    zma_pop();
    if (zma_exit_due())
        host_trace("zmanele: return, nele=%li.", (long)(int32_t)count);
    return (int32_t)count;
}

void zmanonz(int m, char rc, int k, int *first, int *last, char mode)
{
    ZMACB *zc = zmacb();
    ZMAMAT *e = zmaent(m);
    int row = rc == 'r';

    if (zc->proc.zmadetail)
        host_trace("zmanonz: %i %s r/c=%c index=%i r/w=%c, type=%c.", m, e->name, rc, k, mode, e->type);
    *first = k;
    *last = k;
    switch (e->type) {
    case 'r': case 'c':
        *first = 0;
        *last = row ? e->ncols - 1 : e->nrows - 1;
        break;
    case 's': case 'b':
        *first = 0;
        // On writing, a symmetric row or column stops at k and a 'b' run covers position 0 only.
        // Reading covers the full length.
        if (mode == 'w')
            *last = e->type == 's' ? k : 0;
        else
            *last = row ? e->ncols - 1 : e->nrows - 1;
        break;
    case 'l':
        // For 'l', row 3 spans 0..3 and column 3 spans 3..nrows-1. 'u' is the mirror image.
        if (row)
            *first = 0;
        else
            *last = e->nrows - 1;
        break;
    case 'u':
        if (row)
            *last = e->ncols - 1;
        else
            *first = 0;
        break;
    default:
        break;
    }
    if (zc->proc.zmadetail)
        host_trace("zmanonz: return first=%i last=%i.", *first, *last);
}
