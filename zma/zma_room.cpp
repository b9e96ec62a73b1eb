/*
** Memory room: where matrix arrays come from and who gives way.
**
** zmaroom follows a fixed order of strategies, cheapest first: keep the
** array in place, allocate anew, drop memory copies whose disk copies are
** current, spill unlocked matrices, fail early while ignoremem is raised,
** spill fastened matrices, and in desperation allocate outside the main
** pool. Victims are taken one at a time from the memory list (zmafind) and
** the allocation is retried after each, so no more is freed than needed.
** The memory list holds exactly the matrices with an array, oldest first.
*/
#include "module/com.h"
#include "zma/zma.h"
#include "zma/zma_int.h"

// Appends m as the newest member of the memory list. Entry 0 is the list head: its memnext is the
// oldest member, its memprev the newest, and a link of 0 means none. For example, with 3 and 5 on
// the list, appending 7 sets 5's memnext and the head's memprev to 7, and 7's memprev to 5.
void zma_list_append(int m)
{
    ZMAMAT *head = zmaent(0);
    ZMAMAT *e = zmaent(m);
    int newest = head->memprev;

    e->memprev = newest;
    e->memnext = 0;
    if (newest != 0)
        zmaent(newest)->memnext = m;
    else
        head->memnext = m;
    head->memprev = m;
}

// Takes m off the memory list and clears both of its links. Unlinking 5 from 3, 5, 7 joins 3 to 7.
// Unlinking the oldest or newest member moves the head's memnext or memprev instead.
void zma_list_unlink(int m)
{
    ZMAMAT *head = zmaent(0);
    ZMAMAT *e = zmaent(m);
    int prev = e->memprev, next = e->memnext;

    /* A member with both links 0 is on the list only as its sole member. */
    if (prev == 0 && next == 0 && head->memnext != m)
        return;
    if (prev != 0)
        zmaent(prev)->memnext = next;
    else
        head->memnext = next;
    if (next != 0)
        zmaent(next)->memprev = prev;
    else
        head->memprev = prev;
    e->memprev = 0;
    e->memnext = 0;
}

// Repoints every sub-matrix on m's subnext chain into m's array, at the child's memspace elements
// from its start, or to null when m has no array. The step count and the 1..matmax index range end
// the walk on a cyclic or broken chain.
void zma_sub_pointers(int m)
{
    ZMACB *zc = zmacb();
    ZMAMAT *e = zmaent(m);
    int child = e->subnext, steps = 0;

    while (child > 0 && child <= zc->mem.matmax && steps++ <= zc->mem.matmax) {
        ZMAMAT *c = zmaent(child);
        c->ptr = e->ptr != NULL ? e->ptr + c->memspace : NULL;
        child = c->subnext;
    }
}

// Same chain walk as zma_sub_pointers, but for disk positions: a child whose memspace is 100 sits
// 800 bytes (8 per element) past the parent's diskidx.
void zma_sub_disk(int m)
{
    ZMACB *zc = zmacb();
    ZMAMAT *e = zmaent(m);
    int child = e->subnext, steps = 0;

    while (child > 0 && child <= zc->mem.matmax && steps++ <= zc->mem.matmax) {
        ZMAMAT *c = zmaent(child);
        c->diskidx = e->diskidx + 8.0 * c->memspace;
        child = c->subnext;
    }
}

// Returns 0 on success and 1 on failure. On success it records the block, the pool, and bytes/8
// more elements in memspace. Pool 0 is the main pool and any other value is pool 2. e->ptr is
// cleared first, so a failed call leaves it null.
int zmatry(ZMAMAT *e, long bytes, int pool)
{
    ZMACB *zc = zmacb();
    int verbose = pool != 0 && (zc->proc.zmamap || zc->proc.zmamemflow > 2);
    void *block = NULL;

    if (verbose)
        host_trace("zmatry : curmat = %p, bytes = %ld, %s.", (void *)e, bytes,
                   pool == 0 ? "main pool" : "pool 2");
    e->ptr = NULL;
    if (pool == 0) {
        // The limit is counted in elements. With limit 1000, memspace 900, leave 50 and 400 bytes
        // requested, 50+900+50 reaches 1000, so the request is refused without calling the
        // allocator.
        if (zc->mem.limit != 0.0 &&
            (double)(bytes / 8) + zc->mem.memspace + zc->proc.leave >= zc->mem.limit) {
            block = NULL;
        } else {
            block = host_pool_alloc(zc->mem.mainpool, bytes, HOST_ALLOC_NOSIGNAL);
            // When the main pool refuses, the reserve block is released and the limit drops to
            // percent of the larger of limit-leave and memspace-leave. With percent 0.9, limit
            // 1000, memspace 800 and leave 0, the new limit is 900, so later requests fail at the
            // check above.
            if (block == NULL) {
                if (zc->mem.reserve != NULL) {
                    host_free2(zc->mem.reserve);
                    zc->mem.reserve = NULL;
                }
                if (zc->mem.limit > 0.0) {
                    double a = zc->mem.percent * (zc->mem.limit - zc->proc.leave);
                    double b = zc->mem.percent * (zc->mem.memspace - zc->proc.leave);
                    zc->mem.limit = a > b ? a : b;
                    if (zc->proc.zmamemuse)
                        host_trace("zmatry : limit set at = %4g meg.",
                                   zc->mem.limit * 8.0 / 1024.0 / 1024.0);
                }
            }
        }
    } else {
        block = host_pool_alloc(zc->mem.pool2, bytes, HOST_ALLOC_NOSIGNAL);
        // The traced total is this request plus the arrays of listed pool-2 matrices whose lock is
        // not 's'.
        if (verbose) {
            long held = bytes;
            int k = zmaent(0)->memnext, steps = 0;
            while (k > 0 && steps++ <= zc->mem.matmax) {
                ZMAMAT *x = zmaent(k);
                if (x->pool == 2 && x->lock != 's')
                    held += 8L * x->memspace;
                k = x->memnext;
            }
            host_trace("zmatry : %ld bytes allocated outside main pool.", held);
        }
    }
    if (block != NULL) {
        e->ptr = (double *)block;
        e->pool = pool;
        zc->mem.memspace += (double)(bytes / 8);
    } else {
        host_memory_shortage(-1);
    }
    if (verbose)
        host_trace("zmatry : rc = %d, %s.", block == NULL, block == NULL ? "failure" : "success");
    return block == NULL;
}

// Scans the memory list from the oldest member, or the newest when zmarecent is set, and returns
// the first matrix with an array that fits the action. For 'c' that is an unlocked matrix with a
// current disk copy, for 'u' any unlocked matrix, and for 'f' a fastened one. It returns 0 when
// none fits.
int zmafind(char action)
{
    ZMACB *zc = zmacb();
    int trace = zc->proc.zmamemflow > 2;
    int k = zc->proc.zmarecent ? zmaent(0)->memprev : zmaent(0)->memnext;
    int steps = 0, found = 0;

    if (trace)
        host_trace("zmafind: action=%c.", action);
    while (k > 0) {
        ZMAMAT *e;
        // A walk longer than matmax+3 steps, or an index past matmax, means a corrupt list. With
        // checking on, every entry from -2 is dumped and an error is raised; either way the scan
        // stops with nothing found.
        if (++steps > zc->mem.matmax + 3 || k > zc->mem.matmax) {
            if (zc->proc.checking) {
                int j;
                host_trace("%1zzmafind: infinite loop detected.");
                zc->proc.zmamemflow++;
                for (j = -2; j <= zc->mem.matmax; j++)
                    zmadump(j);
                zc->proc.zmamemflow--;
                zmaerr(ZMAERR_INVALID);
            }
            break;
        }
        e = zmaent(k);
        if (trace) {
            host_trace("zmafind: check matrix i = %d.", k);
            if (zc->proc.zmamemflow > 3)
                zmadump(k);
        }
        // Matrices locked 'b', 'l' or 's' are never chosen as victims.
        if (e->ptr != NULL && e->lock != 'b' && e->lock != 'l' && e->lock != 's') {
            if ((action == 'c' && e->lock == 'u' && e->current) ||
                (action == 'u' && e->lock == 'u') ||
                (action == 'f' && e->lock == 'f')) {
                found = k;
                break;
            }
        }
        k = zc->proc.zmarecent ? e->memprev : e->memnext;
    }
    // A fastened victim is marked unlocked here, so the caller can spill it like any unlocked
    // matrix.
    if (found > 0 && action == 'f') {
        zmaent(found)->lock = 'u';
        if (zc->proc.zmacomflow > 2 || zc->proc.zmamemflow > 2 || zc->proc.zmamap)
            host_trace("zmafind: matrix %i has been unfastened.", found);
    }
    if (trace)
        host_trace("zmafind: return, num=%i.", found);
    return found;
}

/* The no-room lines of zmaroom. */
static void report_no_room(int m, char key, int level)
{
    ZMACB *zc = zmacb();

    host_trace("zmaroom: no room for matrix %d, key = %c.", m, key);
    if (level == 2)
        zmadump(m);
    if (zc->proc.zmamap)
        zmamap();
}

/* Frees victims of one kind one at a time, retrying after each. */
static int retry_after(int m, char action, long bytes, int level, const char *what)
{
    int k;

    while ((k = zmafind(action)) != 0) {
        if (action == 'c')
            zmafree(k);
        else
            zmatodi(k);
        if (zmatry(zmaent(m), bytes, 0) == 0) {
            if (level >= 1) {
                if (action == 'c')
                    host_trace("zmaroom: successful %s %i %s %s.", "allocation of", m,
                               zmaent(m)->name, what);
                else
                    host_trace("zmaroom: successful allocation of %i %s %s.", m,
                               zmaent(m)->name, what);
            }
            return 0;
        }
    }
    return 1;
}

// Returns 0 when m has an array big enough for its shape and 1 on failure, and always sets *bytes
// to 8 per stored element. Level 2 adds dumps and maps to the level-1 traces.
int zmaroom(int m, long *bytes, char key, char L)
{
    ZMACB *zc = zmacb();
    ZMAMAT *e = zmaent(m);
    int level = (zc->proc.zmamap || zc->proc.zmamemflow > 3) ? 2
              : (zc->proc.zmamemflow > 2 || zc->proc.zmacomflow > 2) ? 1 : 0;
    long n;
    int found = 0;

    if (level == 2) {
        host_trace("zmaroom: matrix=%i.", m);
        zmadump(m);
    }
    if (zc->proc.checking)
        zmachek(m);
    e = zmaent(m);
    n = zmanele(e->nrows, e->ncols, e->type);
    e = zmaent(m);
    *bytes = n * 8;
    if (level == 2)
        host_trace("zmaroom: matrix %i %s needs %li elements.", m, e->name, n);
    // The existing array already holds n elements, so it is kept; memspace and the list are left
    // unchanged.
    if (n <= e->memspace) {
        if (level == 2)
            host_trace("zmaroom: matrix %i %s allocated in place.", m, e->name);
        return 0;
    }
    // A bolted matrix may not grow, so this is an error and goes straight to failure.
    if (L == 'b') {
        if (zc->proc.checking)
            host_trace("%1zzmaroom: %s %i %s from %li to %li elements.",
                       "attempt to increase size of bolted matrix", m, e->name, (long)e->memspace, n);
        zmaerr(ZMAERR_INVALID);
        goto failure;
    }
    // The too-small array is released before any new allocation is tried.
    if (e->ptr != NULL)
        zmafree(m);
    e = zmaent(m);
    if (level == 2)
        host_trace("zmaroom: %s %i %s with %li elements.", "try to allocate matrix", m, e->name, n);
    if (zc->proc.zmamap == 2 || zc->proc.zmamap == 4)
        zmamap();
    if (zmatry(zmaent(m), n * 8, 0) == 0) {
        if (level == 2)
            host_trace("zmaroom: successful new allocation of %i %s.", m, zmaent(m)->name);
        found = 1;
    }
    if (!found) {
        if (level >= 1)
            host_trace("zmaroom: matrices with current %s", "disk copies will be released.");
        found = retry_after(m, 'c', n * 8, level, "after releases") == 0;
    }
    if (!found) {
        if (level >= 1)
            host_trace("zmaroom: unlocked matrices will be copied to disk.");
        found = retry_after(m, 'u', n * 8, level, "after disk copies") == 0;
    }
    // With ignoremem set, the search stops before fastened matrices are spilled and before the
    // outside-pool attempt.
    if (!found && zc->proc.ignoremem) {
        if (level >= 1) {
            host_trace("zmaroom: early failure due to ignoremem being set.");
            report_no_room(m, key, level);
        }
        goto failure;
    }
    e = zmaent(m);
    /* Fastened matrices give way to a matrix being locked or bolted, never
    ** to one that is only being fastened. */
    if (!found && key != 'f' && (e->lock == 'l' || e->lock == 'b')) {
        if (level >= 1)
            host_trace("zmaroom: fastened matrices will be copied to disk.");
        found = retry_after(m, 'f', n * 8, level,
                            "after disk copies of fastened matrices") == 0;
    }
    // A matrix that is only being fastened never reaches the outside-pool attempt.
    if (!found && key == 'f') {
        if (level >= 1)
            report_no_room(m, key, level);
        goto failure;
    }
    if (!found) {
        e = zmaent(m);
        if (level >= 1) {
            host_trace("zmaroom: %s %i %s (%d, %d, %c) outside main pool.", "try to allocate matrix",
                       m, e->name, e->nrows, e->ncols, e->type);
            host_trace("zmaroom: (desperation) allocate outside main pool.");
        }
        // outside counts every attempt outside the main pool, whether or not it succeeds.
        zc->proc.outside++;
        if (zmatry(zmaent(m), n * 8, 2) == 0) {
            if (level >= 1)
                host_trace("zmaroom: successful %s %i %s.", "desperate allocation of", m,
                           zmaent(m)->name);
            found = 1;
        } else {
            if (level >= 1) {
                host_trace("zmaroom: desperate allocation unsuccessful.");
                report_no_room(m, key, level);
            }
            goto failure;
        }
    }
    e = zmaent(m);
    // memspace now records the capacity of the new array.
    e->memspace = (int32_t)n;
    if (level == 2)
        host_trace("%s %i %s allocated at %p with %li elements.", "zmaroom: matrix", m, e->name,
                   (void *)e->ptr, n);
    // Entry 0 is the list head, so it is never appended to the list.
    if (m != 0) {
        if (level == 2)
            host_trace("zmaroom: insert in memory list after %i.", zmaent(0)->memprev);
        zma_list_append(m);
    }
    // A new array moves m's data, so its sub-matrices are repointed into it.
    zma_sub_pointers(m);
    if (level == 2)
        host_trace("zmaroom: rc=%i.", 0);
    return 0;

failure:
    // A shortage is reported unless ignoremem is set or the matrix was only being fastened.
    if (!zc->proc.ignoremem && key != 'f')
        host_memory_shortage(n * 8);
    if (level >= 1)
        host_trace("zmaroom: matrix %i %s %s %li elements.", m, zmaent(m)->name,
                   "NOT allocated with", n);
    if (level == 2)
        host_trace("zmaroom: rc=%i.", 1);
    return 1;
}
