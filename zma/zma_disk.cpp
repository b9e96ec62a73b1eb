/*
** Spill to the utility data set.
**
** Each matrix number may own one contiguous area of the scratch file,
** element p at Disk index + 8p. Areas stay with their numbers after a
** release, so an unallocated number can trade its area to a matrix that
** needs one (exact fit first, then the smallest that fits); only when no
** area fits is the file extended. Areas are never given back until a reset
** starts the file over.
*/
#include <string.h>

#include "module/com.h"
#include "zma/zma.h"
#include "zma/zma_int.h"

void zmacount(void)
{
    ZMACB *zc = zmacb();

    zc->proc.diskwrites++;
    if (!zc->proc.diskmes) {
        host_message(MSG_COMMON, 55);
        zc->proc.diskmes = 1;
    }
}

void zma_junk(double *p, long n)
{
    double junk = host_junk_value();
    long i;

    for (i = 0; i < n; i++)
        p[i] = junk;
}

void zmatodi(int m)
{
    ZMACB *zc = zmacb();
    ZMAMAT *e = zmaent(m);
    int n;

    /* Already on disk only (an unlock moved it there): nothing to write. */
    if (e->ptr == NULL)
        return;
    zmacount();
    n = zmanele(e->nrows, e->ncols, e->type);
    e = zmaent(m);
    if (zc->proc.checking && e->lock == 's') {
        host_trace("%1zzmatodi: copying suballocated child to disk.");
        zmadump(m);
        zmaerr(ZMAERR_INVALID);
        return;
    }
    if (zc->proc.zmacomflow > 2 || zc->proc.zmamemflow > 2 || zc->proc.zmamap)
        host_trace("zmatodi: matrix %i %s will be moved to disk, size=%li.", m, e->name, (long)n);
    zmagetd(m, n);
    e = zmaent(m);
    if (n > 0 && host_util_write(zc->mem.util, e->ptr, (long)n * 8) != 0)
        zmaerr(ZMAERR_DISK);
    e = zmaent(m);
    if (zc->proc.zmajunkfill && e->ptr != NULL)
        zma_junk(e->ptr, e->memspace);
    zmafree(m);
    zmaent(m)->current = 1;
}

void zma_swap_disk_areas(ZMAMAT *a, ZMAMAT *b)
{
    double idx = a->diskidx;
    int32_t space = a->diskspace;

    a->diskidx = b->diskidx;
    a->diskspace = b->diskspace;
    b->diskidx = idx;
    b->diskspace = space;
}

/* Trades areas with an unallocated number so that m gets one of at least
** need elements if any number holds one; otherwise stashes m's too-small
** area with the number holding the smallest. */
static void trade_area(int m, int need, int verbose)
{
    ZMACB *zc = zmacb();
    int best = 0, smallest = 0, k;
    ZMAMAT *e, *other;

    for (k = zc->mem.matmax; k >= 1; k--) {
        ZMAMAT *x = zmaent(k);
        if (k == m || x->type != '.')
            continue;
        if (x->diskspace >= need && (best == 0 || x->diskspace < zmaent(best)->diskspace)) {
            best = k;
            if (x->diskspace == need)
                break;
        }
        if (smallest == 0 || x->diskspace < zmaent(smallest)->diskspace)
            smallest = k;
    }
    e = zmaent(m);
    if (best != 0) {
        other = zmaent(best);
        if (verbose)
            host_trace("zmagetd: need = %ld, swap our %ld for %ld.", (long)need, (long)e->diskspace,
                       (long)other->diskspace);
    } else if (e->diskspace > 0 && smallest != 0) {
        other = zmaent(smallest);
        if (verbose)
            host_trace("zmagetd: need = %ld, stash our %ld in %ld.", (long)need, (long)e->diskspace,
                       (long)other->diskspace);
    } else {
        return;
    }
    zma_swap_disk_areas(e, other);
}

void zmagetd(int m, int need)
{
    ZMACB *zc = zmacb();
    int verbose = zc->proc.zmacomflow > 2 || zc->proc.zmamemflow > 2 || zc->proc.zmamap;
    ZMAMAT *e = zmaent(m);

    if (zc->proc.zmamemflow > 2)
        host_trace("zmagetd: %d %s, size=%ld.", m, e->name, (long)need);
    if (e->lock == 's') {
        m = e->memnext;
        e = zmaent(m);
        if (verbose)
            host_trace("zmagetd: parent=%i lock=%c.", m, e->lock);
    }
    if (e->diskspace < need)
        trade_area(m, need, verbose);
    zmacount();
    e = zmaent(m);
    if (e->diskspace < need) {
        if (e->diskspace != 0) {
            if (verbose)
                host_trace("zmagetd: %ld disk elements were abandoned.", (long)e->diskspace);
            if (zc->proc.zmamemuse)
                zc->proc.abandoned += e->diskspace;
        }
        if (verbose)
            host_trace("zmagetd: need = %ld, extend.", (long)need);
        e->diskspace = need;
        e->diskidx = zc->mem.diskend;
        zc->mem.diskend += 8.0 * need;
        if (host_util_seek(zc->mem.util, zc->mem.diskend) != 0)
            zmaerr(ZMAERR_DISK);
    }
    zma_sub_disk(m);
    /* An empty matrix may own no area at all: there is nothing to position. */
    if (zmaent(m)->diskidx != 0.0 && host_util_seek(zc->mem.util, zmaent(m)->diskidx) != 0)
        zmaerr(ZMAERR_DISK);
}

/* Moves n elements between a memory array and a disk area, or between two
** of either. Returns 0, or 1 after raising 'd'. */
int zma_copy_elements(int src, int dst, int n)
{
    ZMACB *zc = zmacb();
    ZMAMAT *s = zmaent(src), *d = zmaent(dst);
    long bytes = (long)n * 8;
    double *buffer;
    int failed;

    if (n <= 0)
        return 0;
    if (s->ptr != NULL && d->ptr != NULL) {
        memmove(d->ptr, s->ptr, (size_t)bytes);
        return 0;
    }
    if (s->ptr != NULL) {
        failed = host_util_seek(zc->mem.util, d->diskidx) != 0 ||
                 host_util_write(zc->mem.util, s->ptr, bytes) != 0;
    } else if (d->ptr != NULL) {
        failed = host_util_seek(zc->mem.util, s->diskidx) != 0 ||
                 host_util_read(zc->mem.util, d->ptr, bytes) != 0;
    } else {
        buffer = (double *)host_alloc2((size_t)bytes, HOST_ALLOC_NOSIGNAL);
        if (buffer == NULL) {
            host_memory_shortage(-1);
            zmaerr(ZMAERR_MEMORY);
            return 1;
        }
        failed = host_util_seek(zc->mem.util, s->diskidx) != 0 ||
                 host_util_read(zc->mem.util, buffer, bytes) != 0 ||
                 host_util_seek(zc->mem.util, zmaent(dst)->diskidx) != 0 ||
                 host_util_write(zc->mem.util, buffer, bytes) != 0;
        host_free2(buffer);
    }
    if (failed) {
        zmaerr(ZMAERR_DISK);
        return 1;
    }
    return 0;
}
