/*
** Diagnostics of the store: the descriptor dump, the consistency check,
** the guard byte check and the memory statistics.
**
** None of them changes the store, except that zmachek repairs the three
** control-block fields it finds wrong (the static zero, the default result
** type and the index base) after reporting them.
*/
#include <stdio.h>
#include <string.h>

#include "module/com.h"
#include "zma/zma.h"
#include "zma/zma_int.h"

/* Writes a list line: label, then " -> n" for up to matmax numbers from k
** along the chosen link, ended by an empty line when asked. */
static void list_line(const char *label, int k, int which, int blank_after)
{
    ZMACB *zc = zmacb();
    char line[1024];
    size_t used;
    int count = 0;

    snprintf(line, sizeof line, "%s", label);
    // Stops at 0 and -3, the ends of the memory and lock lists, at a number the table rejects, or
    // after matmax steps, so a looping list still yields a finite line.
    while (k != 0 && k != -3 && zmavalid(k) && count < zc->mem.matmax) {
        ZMAMAT *e = zmaent(k);
        used = strlen(line);
        // Each entry needs at least 9 characters plus the terminator, so the line is cut short
        // instead of overrunning the buffer.
        if (used + 12 >= sizeof line)
            break;
        snprintf(line + used, sizeof line - used, " -> %-5d", k);
        count++;
        // which picks the link: 0 follows locknext, 1 memnext, 2 memprev, any other value subnext.
        k = which == 0 ? e->locknext : which == 1 ? e->memnext : which == 2 ? e->memprev : e->subnext;
    }
    host_trace("%s", line);
    if (blank_after)
        host_trace(" ");
}

void zmadump(int k)
{
    ZMACB *zc = zmacb();
    // The list lines are printed only under these trace settings; the descriptor fields are
    // printed regardless.
    int lists = zc->proc.zmacomflow > 2 || zc->proc.zmamemflow || zc->proc.zmamap;
    int inrange = zc->mem.table != NULL && zmavalid(k);
    ZMAMAT *e;

    host_trace("-----------------------------------------");
    // The name is shown whenever the table exists and k lies in -3..matmax, while the fields below
    // also need zmavalid to accept k.
    host_trace("Matrix number     = %i %s", k,
               zc->mem.table != NULL && k >= -3 && k <= zc->mem.matmax ? zmaent(k)->name : "");
    if (inrange) {
        e = zmaent(k);
        host_trace("Number of rows    = %i ", e->nrows);
        host_trace("Number of columns = %i ", e->ncols);
        host_trace("Type              = %c ", e->type);
        host_trace("Lock              = %c ", e->lock);
        host_trace(" ");
        host_trace("Next lock         = %i ", e->locknext);
        if (lists && zmaent(0)->locknext > 0)
            list_line("   lock list:   ", zmaent(0)->locknext, 0, 1);
        // For a suballocated matrix, memnext holds its parent's number, not a memory-list link.
        if (e->lock == 's')
            host_trace("Parent            = %i ", e->memnext);
        else
            host_trace("Next in memory    = %i ", e->memnext);
        if (lists && zmaent(0)->memnext != 0)
            list_line("   next list:   ", k, 1, 1);
        host_trace("Previous in memory= %i ", e->memprev);
        if (lists && zmaent(0)->memnext != 0)
            list_line("   prev list:   ", k, 2, 0);
        host_trace(" ");
        host_trace("Next sub          = %i ", e->subnext);
        if (e->lock == 's' || e->subnext != 0)
            list_line("   suba list:   ", e->lock == 's' ? e->memnext : k, 3, 1);
        host_trace("Pointer           = %p ", (void *)e->ptr);
        host_trace("Memory space      = %li", (long)e->memspace);
        host_trace("Disk index        = %g ", e->diskidx);
        host_trace("Disk space        = %li", (long)e->diskspace);
        host_trace("Current           = %i ", (int)e->current);
        host_trace("Number used       = %i ", (int)e->numused);
        host_trace("What pool         = %i ", e->pool);
        host_trace("Work level        = %i ", e->worklevel);
        host_trace(" ");
        host_trace("Row names         = %i ", e->rownames);
        host_trace("Col names         = %i ", e->colnames);
        host_trace("Row labels        = %i ", e->rowlabels);
        host_trace("Col labels        = %i ", e->collabels);
    }
    host_trace("-----------------------------------------");
}

/* Check 6 of zmachek: members and lock list agree with the entries. */
static int check_lists(int k)
{
    ZMACB *zc = zmacb();
    int j, bad = 0;

    for (j = 1; j <= zc->mem.matmax; j++) {
        ZMAMAT *e = zmaent(j);
        // A matrix with an array, no neighbours and not first after the head is off the memory
        // list; the head test keeps a lone member, whose links are both 0, from being flagged. k
        // and suballocated children, whose memnext is their parent, are exempt.
        if (e->ptr != NULL && j != k && e->memnext == 0 && e->memprev == 0 &&
            zmaent(0)->memnext != j && e->lock != 's') {
            host_trace("%1zzmachek: matptr = %p, %s", (void *)e->ptr, "but matrix not in memory list.");
            zmadump(j);
            bad = 1;
        }
        e = zmaent(j);
        if (e->lock == 'l' && e->locknext == 0) {
            host_trace("%1zzmachek: lock = %c %s", e->lock, "but matrix not in lock list.");
            zmadump(j);
            bad = 1;
        }
    }
    return bad;
}

void zmachek(int k)
{
    ZMACB *zc = zmacb();
    int bad = 0;

    if (zc->proc.zmamemflow)
        host_trace("zmachek: %i %s.", k, zmavalid(k) ? zmaent(k)->name : "");
    zma_push();
    // The explicit '\0' tests matter because strchr also finds the string's terminator, so a zero
    // type or lock would otherwise pass.
    if (!zmavalid(k) || zmaent(k)->nrows < 0 || zmaent(k)->ncols < 0 ||
        zmaent(k)->type == '\0' || !strchr("bcdlrsu", zmaent(k)->type) ||
        zmaent(k)->lock == '\0' || !strchr("uflbs", zmaent(k)->lock)) {
        host_trace("%1zzmachek: invalid matrix=%i.", k);
        zmadump(k);
        bad = 1;
    }
    // This and the next two faults are repaired immediately after reporting, and each raises its
    // own error.
    if (zc->mem.zero != 0.0) {
        host_trace("%1zzmachek: static zero is nonzero.");
        zc->mem.zero = 0.0;
        zmaerr(ZMAERR_INVALID);
    }
    if (zc->proc.type != 'r' && zc->proc.type != 'c') {
        host_trace("%1zzmachek: zZMAPROC.type=%c is invalid.", zc->proc.type);
        zc->proc.type = 'r';
        zmaerr(ZMAERR_INVALID);
    }
    if (zc->proc.base != 0 && zc->proc.base != 1) {
        host_trace("%1zzmachek: ZMAPROC.base=%d is invalid.", zc->proc.base);
        zc->proc.base = 0;
        zmaerr(ZMAERR_INVALID);
    }
    if (!zmaent(0)->numused) {
        host_trace("%1zzmachek: ZMAMAT(0).numused ne TRUE.");
        zmaerr(ZMAERR_INVALID);
    }
    // The list consistency checks run only while zmamemflow is set.
    if (zc->proc.zmamemflow && check_lists(k))
        bad = 1;
    // The descriptor and list faults raise a single error here, after every offending matrix has
    // been dumped.
    if (bad)
        zmaerr(ZMAERR_INVALID);
    zma_pop();
    if (zc->proc.zmamemflow > 1)
        host_trace("zmachek: return.");
}

void zma_sentinel(char key)
{
    ZMACB *zc = zmacb();
    int j, level = zc->proc.zmasentinel;

    for (j = -2; j <= zc->mem.matmax; j++) {
        ZMAMAT *e = zmaent(j);
        const unsigned char *head, *tail;
        int k;
        // Children sit inside their parent's array and have no guard bytes of their own.
        if (e->ptr == NULL || e->lock == 's')
            continue;
        // The guard bytes are the 8 bytes just before the array and the bytes just past its
        // memspace doubles.
        head = (const unsigned char *)e->ptr - 8;
        tail = (const unsigned char *)(e->ptr + e->memspace);
        // Below level 2, only a matrix with a damaged guard is reported; from level 2 on, every
        // matrix with an array is dumped, and level 3 adds the raw guard bytes.
        if (level < 2 && head[0] == HOST_POOL_GUARD_VALUE && tail[0] == HOST_POOL_GUARD_VALUE)
            continue;
        host_trace("%s=%i %s lock=%c key=%c, head=%i, tail=%i.", "zmakey : sentinel checking, matrix",
                   j, e->name, e->lock, key, (int)head[0], (int)tail[0]);
        // Raising zmamemflow for this one dump turns on its list lines.
        zc->proc.zmamemflow++;
        zmadump(j);
        zc->proc.zmamemflow--;
        for (k = -2; k <= zc->mem.matmax; k++)
            zmadump(k);
        zmamap();
        if (level >= 3) {
            host_trace("head: %i, %i, %i, %i, %i, %i, %i, %i.", head[0], head[1], head[2], head[3],
                       head[4], head[5], head[6], head[7]);
            host_trace("tail: %i, %i, %i, %i, %i, %i, %i, %i.", tail[0], tail[1], tail[2], tail[3],
                       tail[4], tail[5], tail[6], tail[7]);
        }
    }
}

void zma_memstats(void)
{
    ZMACB *zc = zmacb();
    int use = zc->proc.zmamemuse, structs = 0, k;
    // Converts the file end to doubles, e.g. diskend 801 gives (801 - 1) / 8 = 100.
    double disk = (zc->mem.diskend - 1.0) / 8.0;

    for (k = -2; k <= zc->mem.matmax; k++)
        if (zmaent(k)->type != '.')
            structs++;
    // At use 3, memory is reported whenever any is held; from 4 on, use itself is the threshold,
    // so use 1000 reports only above 1000 doubles.
    if ((use == 3 && zc->mem.memspace > 0.0) || (use >= 4 && zc->mem.memspace > use))
        host_trace("zmakey : memory doubles = %8g, max = %8g.", zc->mem.memspace, zc->proc.memmax);
    // From use 2 on, a summary is printed whenever a count exceeds its recorded peak.
    if (use >= 2 && (structs > zc->proc.structsmax || zc->mem.memspace > zc->proc.memmax ||
                     disk > zc->proc.diskmax)) {
        if (zc->mem.memspace > zc->proc.memmax && use == 2)
            host_trace("zmakey : memory doubles = %8g, max = %8g, lim = %8g.", zc->mem.memspace,
                       zc->proc.memmax, zc->mem.limit);
        if (structs > zc->proc.structsmax)
            host_trace("zmakey : matrix structs = %8d, max = %8d.", structs, zc->proc.structsmax);
        if (disk > zc->proc.diskmax)
            host_trace("zmakey : disk   doubles = %8g, max = %8g.", disk, zc->proc.diskmax);
        host_trace("zmakey : total  doubles = %8g, max = %8g.", zc->mem.memspace + disk,
                   zc->proc.memmax + zc->proc.diskmax);
        host_trace("zmakey : disk writes    = %8ld.", (long)zc->proc.diskwrites);
    }
    // The peaks are raised only after reporting, so a given level is announced only on the call
    // that first exceeds it.
    if (structs > zc->proc.structsmax)
        zc->proc.structsmax = structs;
    if (zc->mem.memspace > zc->proc.memmax)
        zc->proc.memmax = zc->mem.memspace;
    if (disk > zc->proc.diskmax)
        zc->proc.diskmax = disk;
}
