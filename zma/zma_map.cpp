/*
** The memory map: the memory list and a picture of the main pool.
**
** Two matrix arrays must never share memory; the map exists to show it when
** they do. Offsets are taken from the pool origin (the first block of the
** main pool). The host's pool blocks need not be adjacent, so a range wider
** than MAP_SPAN bytes is not drawn; the overlap check then runs on the
** arrays directly, so an overlap is reported either way. Only bytes inside
** some matrix array are ever read.
*/
#include <stdint.h>

#include "module/com.h"
#include "zma/zma.h"
#include "zma/zma_int.h"

#define MAP_SPAN 16384L

/* Whether entry j has a main-pool array the map covers. */
static int mapped(const ZMAMAT *e)
{
    return e->ptr != NULL && e->lock != 's' && e->pool == 0;
}

static long offset_of(const ZMACB *zc, const ZMAMAT *e)
{
    return (long)(int32_t)((const char *)e->ptr - (const char *)zc->mem.origin);
}

/* Whether the array of e covers byte offset off. */
static int covers(const ZMACB *zc, const ZMAMAT *e, long off)
{
    long first = offset_of(zc, e);
    return off >= first && off <= first + 8L * e->memspace - 8;
}

/* Step 2: the memory list, marking each member by negating its space. */
static void memory_list_line(void)
{
    ZMACB *zc = zmacb();
    int k = zmaent(0)->memnext, steps = 0;

    host_put_text("memory list:");
    while (k > 0 && k <= zc->mem.matmax && steps++ <= zc->mem.matmax + 3) {
        ZMAMAT *e = zmaent(k);
        host_put_format(" %i %s", k, e->name);
        if (e->lock == 's')
            host_put_text(" *** suballocated ***");
        else if (e->memspace > 0)
            e->memspace = -e->memspace;
        k = e->memnext;
    }
    host_end_line();
}

/* Overlap report when the range is too wide to draw. */
static void pairwise_overlaps(void)
{
    ZMACB *zc = zmacb();
    int a, b;

    for (a = -2; a <= zc->mem.matmax; a++) {
        ZMAMAT *ea = zmaent(a);
        if (!mapped(ea))
            continue;
        for (b = a + 1; b <= zc->mem.matmax; b++) {
            ZMAMAT *eb = zmaent(b);
            if (mapped(eb) && eb->memspace > 0 && ea->memspace > 0 &&
                (covers(zc, ea, offset_of(zc, eb)) || covers(zc, eb, offset_of(zc, ea))))
                host_trace("*** OVERLAP *** %i %i", a, b);
        }
    }
}

static void compact_map(long start, long stop, int width)
{
    ZMACB *zc = zmacb();
    long off;
    int j, column = 0;

    host_put_repeat('-', width);
    host_end_line();
    for (off = start; off <= stop; off++) {
        int previous = 0, count = 0;
        for (j = -2; j <= zc->mem.matmax; j++) {
            ZMAMAT *e = zmaent(j);
            if (!mapped(e) || !covers(zc, e, off))
                continue;
            if (count == 0)
                host_put_int(j, 2);
            else
                host_trace("*** OVERLAP *** %i %i", previous, j);
            previous = j;
            count++;
        }
        if (count == 0)
            host_put_text("..");
        column += 2;
        if (column + 2 >= width) {
            host_end_line();
            column = 0;
        }
    }
    host_put_text("|");
    host_end_line();
    host_put_repeat('-', width);
    host_end_line();
}

static void detailed_map(long start, long stop)
{
    ZMACB *zc = zmacb();
    long off;
    int j;

    host_print_line("  offset      value  matrices:");
    for (off = start; off <= stop; off += 8) {
        int count = 0;
        const double *value = NULL;
        for (j = -2; j <= zc->mem.matmax; j++) {
            ZMAMAT *e = zmaent(j);
            if (mapped(e) && covers(zc, e, off))
                value = (const double *)((const char *)zc->mem.origin + off);
        }
        if (value != NULL)
            host_put_format("%8li %12.99f", off / 8, *value);
        else
            host_put_format("%8li %12s", off / 8, "");
        for (j = -2; j <= zc->mem.matmax; j++) {
            ZMAMAT *e = zmaent(j);
            if (e->ptr == NULL || e->pool != 0)
                continue;
            if (e->lock == 's') {
                if ((const char *)e->ptr - (const char *)zc->mem.origin == off)
                    host_put_format(" %4i*%s", j, e->name);
            } else if (covers(zc, e, off)) {
                host_put_format(" %4i %s", j, e->name);
                count++;
            }
        }
        if (count >= 2)
            host_put_text("  *** OVERLAP ***");
        host_end_line();
    }
}

void zmamap(void)
{
    ZMACB *zc = zmacb();
    long start = 0, stop = 0;
    int j, width, any = 0;

    host_trace("zmamap : enter.");
    zma_push();
    width = host_line_size();
    host_listing_control(NULL, -1);
    memory_list_line();
    for (j = -2; j <= zc->mem.matmax; j++) {
        ZMAMAT *e = zmaent(j);
        if (e->lock == 's')
            continue;
        if (e->memspace > 0 && e->ptr != NULL)
            host_put_text("*** not in memory list: ");
        else if (e->memspace < 0)
            e->memspace = -e->memspace;
        if (e->pool != 0) {
            host_put_format("matrix %d not in main pool.", j);
        } else {
            host_put_format("matrix %i %s lock=%c type=%c offset=%li elements=%li.", j, e->name, e->lock,
                            e->type, e->ptr != NULL ? offset_of(zc, e) : 0L, (long)e->memspace);
            if (mapped(e) && e->memspace > 0) {
                long first = offset_of(zc, e);
                if (!any) {
                    start = first;
                    stop = first + 8L * e->memspace;
                    any = 1;
                } else {
                    if (first < start)
                        start = first;
                    if (first + 8L * e->memspace - 8 > stop)
                        stop = first + 8L * e->memspace - 8;
                }
            }
        }
        host_end_line();
    }
    host_trace("zmamap: start=%li stop=%li", start, stop);
    if (any && stop - start > MAP_SPAN) {
        host_trace("zmamap: range of %li bytes is too wide to draw.", stop - start);
        pairwise_overlaps();
    } else if (any && (zc->proc.zmamap == 1 || zc->proc.zmamap == 2)) {
        compact_map(start, stop, width);
    } else if (any && zc->proc.zmamap >= 3) {
        detailed_map(start, stop);
    }
    host_listing_control(NULL, 0);
    zma_pop();
    host_trace("zmamap : return.");
}
