/*
** Rows and columns as contiguous runs: zmavec.
**
** Whenever the stretch asked for is one run of the element array, it moves
** as one block copy (memory) or one transfer (utility data set), and a read
** of an in-memory run hands out a pointer into the matrix without copying.
** Otherwise the run is gathered element by element with the layout of the
** storage type; elements the type does not store read as 0.0 and are
** skipped on writing.
*/
#include <string.h>

#include "module/com.h"
#include "zma/zma_ops.h"
#include "zma/zma_opsint.h"

/* Whether positions first..last of row/column k are one run of the array. */
static int contiguous(const ZMAMAT *e, char rc, int k, int first, int last)
{
    ZMACB *zc = zmacb();
    int yes;

    if (e->nrows == 1 || e->ncols == 1) {
        if (zc->proc.zmadetail)
            host_trace("zmavec : only one row/column.");
        return 1;
    }
    switch (e->type) {
    case 'b': yes = first >= k; break;
    case 'c': yes = rc == 'c'; break;
    case 'd': yes = first == k && last == k; break;
    case 'l': yes = rc == 'r' && last <= k; break;
    case 'r': yes = rc == 'r'; break;
    case 's': yes = last <= k; break;
    case 'u': yes = rc == 'c' && last <= k; break;
    default: yes = 0; break;
    }
    if (zc->proc.zmadetail)
        host_trace(yes ? "zmavec : type=%c contiguous." : "zmavec : type=%c not contiguous.",
                   e->type);
    return yes;
}

/* Gathers row (column) k, positions first..last, of an in-memory matrix. */
static void gather(const ZMAMAT *e, char rc, int k, int first, int last, double *w)
{
    const double *a = e->ptr;
    char t = e->type;
    int n = last - first + 1, p;

    /* A column of l is a row of u in the same array, and the reverse. */
    if (rc == 'c' && t == 'l')
        t = 'u';
    else if (rc == 'c' && t == 'u')
        t = 'l';
    switch (t) {
    case 'b':
        for (p = first; p <= last; p++)
            w[p - first] = a[p > k ? p - k : k - p];
        break;
    case 'c':   /* a row request: one step per column */
        for (p = first; p <= last; p++)
            w[p - first] = a[k + p * e->nrows];
        break;
    case 'r':   /* a column request: one step per row */
        for (p = first; p <= last; p++)
            w[p - first] = a[p * e->ncols + k];
        break;
    case 'd':
        memset(w, 0, (size_t)n * 8);
        if (first <= k && k <= last)
            w[k - first] = a[k];
        break;
    case 'l':
        for (p = first; p <= last; p++)
            w[p - first] = p <= k ? a[k * (k + 1) / 2 + p] : 0.0;
        break;
    case 'u':
        for (p = first; p <= last; p++)
            w[p - first] = p < k ? 0.0 : a[p * (p + 1) / 2 + k];
        break;
    case 's':
        for (p = first; p <= last; p++)
            w[p - first] = p <= k ? a[k * (k + 1) / 2 + p] : a[p * (p + 1) / 2 + k];
        break;
    default:
        memset(w, 0, (size_t)n * 8);
        break;
    }
}

/* Writes a non-contiguous run element by element; skips what the type
** does not store. */
static void scatter(int m, char rc, int k, int first, int last, const double *w)
{
    ZMACB *zc = zmacb();
    int p;

    if (zc->proc.zmacomflow > 2 || zc->proc.zmamemflow > 2 || zc->proc.zmadetail)
        host_trace("%2zzmavec: writing noncontiguous elements is %s", "inefficient.");
    for (p = first; p <= last; p++) {
        int i = rc == 'r' ? k : p, j = rc == 'r' ? p : k;
        ZMAMAT *e = zmaent(m);
        int at = ZMAIND(e->type, e->nrows, e->ncols, i, j);
        if (at == ZMAIND_OUTSIDE)
            continue;
        if (e->ptr != NULL) {
            double *cell = zmaeadr(m, i, j);
            if (cell != NULL)
                *cell = w[p - first];
        } else {
            zmaesetk(m, at, w[p - first]);
        }
    }
}

/* The argument checks; 1 when the request must not go on. */
static int check_request(int m, char rc, int k, int first, int last, const double *w, char action)
{
    ZMAMAT *e = zmaent(m);
    int bad = 0;

    if (rc == 'r' && last >= e->ncols) {
        host_trace("%1zzmavec: %d, last=%i >= ncols=%i.", m, last, e->ncols);
        bad = 1;
    } else if (rc == 'c' && last >= e->nrows) {
        host_trace("%1zzmavec: %d, last=%i >= nrows=%i.", m, last, e->nrows);
        bad = 1;
    } else if (rc != 'r' && rc != 'c') {
        host_trace("%1zzmavec: %d, invalid rowcol=%c.", m, rc);
        bad = 1;
    }
    if (action != 'c' && action != 'r' && action != 'w') {
        host_trace("%1zzmavec: %d, invalid action=%c.", m, action);
        bad = 1;
    } else if (last < first) {
        host_trace("%1zzmavec: %d, last = %d < first = %d.", m, last, first);
        bad = 1;
    } else if (w == NULL && e->type == 'b' && e->nrows > 1) {
        host_trace("%1zzmavec: %d, workptr may not be NULL with 'b' %s.", m, "matrices");
        bad = 1;
    }
    if (first < 0 || k < 0 || k >= (rc == 'r' ? e->nrows : e->ncols)) {
        host_trace("%1zzmavec: %d, index=%i first=%i out of range.", m, k, first);
        bad = 1;
    }
    if (bad)
        zmaerr(ZMAERR_INVALID);
    return bad;
}

/* Lists the run (zmadetail and zmaprint > 1). */
static void list_run(const double *v, int first, int last)
{
    int p;

    host_listing_control(NULL, 1);
    for (p = first; p <= last; p++)
        host_put_format("  %i=%g", p, v[p - first]);
    host_end_line();
    host_listing_control(NULL, 0);
}

/* The work of zmavec once the arguments are accepted. */
static double *move_run(int m, char rc, int k, int first, int last, double *w, char action)
{
    ZMACB *zc = zmacb();
    ZMAMAT *e = zmaent(m);
    int n = last - first + 1, at, p;

    if (contiguous(e, rc, k, first, last)) {
        at = rc == 'r' ? ZMAIND(e->type, e->nrows, e->ncols, k, first)
                       : ZMAIND(e->type, e->nrows, e->ncols, first, k);
        if (e->ptr != NULL) {
            if (zc->proc.zmadetail)
                host_trace("zmavec : in memory.");
            if (action == 'r')
                return e->ptr + at;
            if (action == 'c')
                memcpy(w, e->ptr + at, (size_t)n * 8);
            else
                memmove(e->ptr + at, w, (size_t)n * 8);
            return w;
        }
        if (zc->proc.zmadetail)
            host_trace("zmavec : on disk.");
        if (w == NULL) {
            if (zc->proc.checking) {
                host_trace("%1zmavec : workptr is NULL but matrix %i is on disk.", m);
                zmaerr(ZMAERR_INVALID);
            }
            return NULL;
        }
        if (action == 'w')
            zma_write_block(m, at, n, w);
        else
            zma_read_block(m, at, n, w);
        return w;
    }
    if (w == NULL) {
        if (zc->proc.checking) {
            host_trace("%1zzmavec: %s %i is noncontiguous.", "workptr is NULL but matrix", m);
            zmaerr(ZMAERR_INVALID);
        }
        return NULL;
    }
    if (action == 'w') {
        scatter(m, rc, k, first, last, w);
    } else if (e->ptr != NULL) {
        gather(e, rc, k, first, last, w);
    } else {
        for (p = first; p <= last; p++)
            w[p - first] = rc == 'r' ? zmaelem(m, k, p) : zmaelem(m, p, k);
    }
    return w;
}

double *zmavec(int m, char rc, int k, int first, int last, double *w, char action)
{
    ZMACB *zc = zmacb();
    double *run;

    if (zc->proc.zmadetail)
        host_trace("zmavec : %s=%i %s r/c=%c index=%i first=%i last=%i work=%p.", "matrix", m,
                   zmavalid(m) ? zmaent(m)->name : "", rc, k, first, last, (void *)w);
    if (!zmavalid(m)) {
        if (zc->proc.checking) {
            host_trace("%1zzmavec: matrix number %i out of range.", m);
            zmaerr(ZMAERR_INVALID);
        }
        return NULL;
    }
    if (zc->proc.checking && check_request(m, rc, k, first, last, w, action))
        return NULL;
    if (action == 'w')
        zmaent(m)->current = 0;
    if (last < first) {
        if (zc->proc.zmadetail)
            host_trace("zmavec : first > last.");
        return NULL;
    }
    run = move_run(m, rc, k, first, last, w, action);
    if (zc->proc.zmadetail) {
        host_trace("zmavec : return ptr=%p.", (void *)run);
        if (zc->proc.zmaprint > 1 && run != NULL)
            list_run(run, first, last);
    }
    return run;
}

double *zmarows(int m, int first, int n, double *w, char action)
{
    ZMACB *zc = zmacb();
    ZMAMAT *e;
    long at;

    if (!zmavalid(m) || n < 1)
        return NULL;
    e = zmaent(m);
    if (e->type != 'r' || first < 0 || first + (long)n > e->nrows ||
        (w == NULL && (action != 'r' || e->ptr == NULL))) {
        if (zc->proc.checking) {
            host_trace("%1zzmarows: %d, rows %d..%d of %d (type %c) cannot be moved.", m, first,
                       first + n - 1, e->nrows, e->type);
            zmaerr(ZMAERR_INVALID);
        }
        return NULL;
    }
    at = (long)first * e->ncols;
    if (action == 'w') {
        zma_write_block(m, (int)at, n * e->ncols, w);
        return w;
    }
    if (action == 'r' && e->ptr != NULL && !zc->proc.zmageneral)
        return e->ptr + at;
    zma_read_block(m, (int)at, n * e->ncols, w);
    return w;
}
