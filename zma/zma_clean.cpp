/*
** The cleanup that ends every store operation.
**
** Operations build their results in matrix 0 and lock what they use. At
** the end of an outermost operation (or when procedure code calls it) the
** cleanup unlocks everything on the lock list, releases the work matrices
** of the ending level, and places matrix 0 into the caller's output matrix:
** by taking over its storage (swap) or, for a bolted or suballocated
** output whose array may not be replaced, by copying into it.
*/
#include "module/com.h"
#include "module/module.h"
#include "zma/zma.h"
#include "zma/zma_int.h"

/* Unlocks the lock list (D <= 1) and releases work matrices of level D or
** deeper. */
static void walk_lock_list(int D)
{
    ZMACB *zc = zmacb();
    int k = zmaent(0)->locknext, steps = 0;

    while (k > 0) {
        int next;
        if (k > zc->mem.matmax || ++steps > zc->mem.matmax + 3) {
            if (zc->proc.checking) {
                int j;
                host_trace("%1zzmaclea: infinite loop detected.");
                for (j = -2; j <= zc->mem.matmax; j++)
                    zmadump(j);
                zmaerr(ZMAERR_INVALID);
            }
            break;
        }
        next = zmaent(k)->locknext;
        if (zmaent(k)->worklevel != 0 && zmaent(k)->worklevel >= D) {
            zmakey(k, 'r');
            zmaent(k)->worklevel = 0;
            zmaent(k)->numused = 0;
        }
        if (D <= 1) {
            zmakey(k, 'p');
            zmaent(k)->locknext = 0;
        }
        k = next;
    }
}

/* Copies matrix 0 into the bolted or suballocated hold. */
static void place_by_copy(int hold)
{
    ZMACB *zc = zmacb();
    ZMAMAT *h = zmaent(hold);
    char lock = h->lock;
    int parent = h->memnext;
    long n, room;

    h->current = 0;
    n = zmanele(zmaent(0)->nrows, zmaent(0)->ncols, zmaent(0)->type);
    if (lock == 's') {
        zmakey(parent, 'l');
        room = (long)zmaent(parent)->memspace - zmaent(hold)->memspace;
    } else {
        room = zmaent(hold)->memspace;
    }
    if (n > room) {
        host_trace("%1zzmaclea: not enough room for output %s %i.",
                   "in bolted or suballocated matrix number", hold);
        zmaerr(ZMAERR_INVALID);
    } else {
        if (zc->proc.zmamemflow > 2)
            host_trace("zmaclea: %s %li %s.", "copy bolted or suballocated matrix,", n, "elements");
        zmashap(hold, zmaent(0)->nrows, zmaent(0)->ncols, zmaent(0)->type);
        zma_copy_elements(0, hold, (int)n);
    }
    zmafree(0);
    if (lock == 's')
        zmakey(parent, 'p');
}

/* Gives matrix 0's storage to hold. */
static void place_by_swap(int hold)
{
    ZMACB *zc = zmacb();
    ZMAMAT *h, *z;

    if (zc->proc.zmamemflow > 2 || zc->proc.zmamap)
        host_trace("zmaclea: swap matrix %i %s.", hold, zmaent(hold)->name);
    if (zmaent(hold)->ptr != NULL)
        zmafree(hold);
    if (zmaent(0)->ptr != NULL)
        zma_list_append(hold);
    h = zmaent(hold);
    z = zmaent(0);
    h->ptr = z->ptr;
    h->diskidx = z->diskidx;
    h->memspace = z->memspace;
    h->diskspace = z->diskspace;
    h->nrows = z->nrows;
    h->ncols = z->ncols;
    h->pool = z->pool;
    h->type = z->type;
    h->current = 0;
    zma_sub_pointers(hold);
}

/* Places matrix 0 into hold at the end of an outermost operation. */
static void place_result(int hold)
{
    ZMACB *zc = zmacb();
    ZMAMAT *z = zmaent(0);

    if (hold == 0) {
        if (z->type != '.') {
            host_trace("%1zzmaclea: hold=0 with matrix 0 allocated type=%c.", z->type);
            zmaerr(ZMAERR_INVALID);
        } else if (zc->proc.zmamemflow > 2) {
            host_trace("zmaclea: matrix 0 not allocated.");
        }
        return;
    }
    if (z->type == '.') {
        if (zc->proc.zmamemflow > 2)
            host_trace("zmaclea: matrix 0 not allocated.");
        return;
    }
    if (!zmavalid(hold)) {
        if (zc->proc.checking) {
            host_trace("%1zzmaclea: matrix number %i out of range.", hold);
            zmaerr(ZMAERR_INVALID);
        }
        return;
    }
    if (zmaent(hold)->lock == 'b' || zmaent(hold)->lock == 's')
        place_by_copy(hold);
    else
        place_by_swap(hold);
    z = zmaent(0);
    z->ptr = NULL;
    z->memspace = 0;
    z->pool = 0;
    z->diskidx = 0.0;
    z->diskspace = 0;
    z->current = 0;
    zmakey(0, 'r');
}

void zmaclea(int hold)
{
    ZMACB *zc = zmacb();
    int D = zc->mem.depth, w;

    DMAP_ASSERT(D > 0 || zma_lists_ok());
    if (zma_entry_due())
        host_trace("zmaclea: %i %s.", hold, zmavalid(hold) ? zmaent(hold)->name : "");
    zma_push();
    walk_lock_list(D);
    for (w = -2; w <= -1; w++) {
        ZMAMAT *e = zmaent(w);
        if (D <= e->worklevel) {
            e->worklevel = 0;
            e->numused = 0;
            if (e->type != '.')
                zmakey(w, 'r');
        }
    }
    if (D <= 1)
        zmaent(0)->locknext = -3;
    if (D == 1)
        place_result(hold);
    zma_pop();
    if (zma_exit_due())
        host_trace("zmaclea: return, depth = %d.", zc->mem.depth);
}
