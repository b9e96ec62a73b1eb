/*
** Single elements and blocks of elements, wherever a matrix lives.
**
** These are the only routines that apply the offset rule to one element.
** They keep no trace or depth: they run inside the operations' loops. A
** matrix that is only on the utility data set is read and written in place
** there (element p at Disk index + 8p), so callers never need to bring a
** matrix into memory just to touch a few elements.
*/
#include <string.h>

#include "module/com.h"
#include "zma/zma_ops.h"
#include "zma/zma_opsint.h"

/* Positions the utility data set at element p of m. 0 or 1 (error 100). */
static int seek_element(int m, int p)
{
    ZMACB *zc = zmacb();
    double at = zmaent(m)->diskidx + (double)(8 * p);

    if (host_util_seek(zc->mem.util, at) != 0) {
        zmaerr(ZMAERR_DISK);
        return 1;
    }
    return 0;
}

/* Offset of (i, j) in m, with the invalid-type diagnostic; also refuses
** numbers outside the table. Returns ZMAIND_BADTYPE when nothing may be
** touched. */
static int offset_of(int m, int i, int j)
{
    ZMACB *zc = zmacb();
    ZMAMAT *e;
    int p;

    if (!zmavalid(m)) {
        if (zc->proc.checking) {
            host_trace("%1zZMAIND: matrix number %i out of range.", m);
            zmaerr(ZMAERR_INVALID);
        }
        return ZMAIND_BADTYPE;
    }
    e = zmaent(m);
    p = ZMAIND(e->type, e->nrows, e->ncols, i, j);
    if (p == ZMAIND_BADTYPE) {
        host_trace("%1zZMAIND: nrows=%d, ncols=%d, type=%c.", e->nrows, e->ncols, e->type);
        zmaerr(ZMAERR_INVALID);
    }
    return p;
}

double zmaelem(int m, int i, int j)
{
    int p = offset_of(m, i, j);

    if (p < 0)
        return 0.0;
    return zmaelemk(m, p);
}

void zmaeset(int m, int i, int j, double v)
{
    int p = offset_of(m, i, j);

    if (p == ZMAIND_BADTYPE)
        return;
    zmaent(m)->current = 0;
    if (p >= 0)
        zmaesetk(m, p, v);
}

double zmaelemk(int m, int p)
{
    ZMACB *zc = zmacb();
    ZMAMAT *e = zmaent(m);
    double v = 0.0;

    if (e->ptr != NULL)
        return e->ptr[p];
    if (seek_element(m, p) == 0 && host_util_read(zc->mem.util, &v, 8) != 0) {
        zmaerr(ZMAERR_DISK);
        v = 0.0;
    }
    return v;
}

void zmaesetk(int m, int p, double v)
{
    ZMACB *zc = zmacb();
    ZMAMAT *e = zmaent(m);

    e->current = 0;
    if (e->ptr != NULL) {
        e->ptr[p] = v;
        return;
    }
    if (seek_element(m, p) == 0 && host_util_write(zc->mem.util, &v, 8) != 0)
        zmaerr(ZMAERR_DISK);
}

double *zmaeadr(int m, int i, int j)
{
    ZMACB *zc = zmacb();
    int p = offset_of(m, i, j);
    ZMAMAT *e;

    if (p == ZMAIND_BADTYPE)
        return NULL;
    e = zmaent(m);
    e->current = 0;
    if (p == ZMAIND_OUTSIDE)
        return &zc->mem.zero;
    if (e->ptr == NULL) {
        if (zc->proc.checking) {
            host_trace("%1zzmaeadr: matrix %i %s is not in memory.", m, e->name);
            zmaerr(ZMAERR_INVALID);
        }
        return NULL;
    }
    return e->ptr + p;
}

int zma_read_block(int m, int p, int n, double *buf)
{
    ZMACB *zc = zmacb();
    ZMAMAT *e = zmaent(m);

    if (n <= 0)
        return 0;
    if (e->ptr != NULL) {
        memcpy(buf, e->ptr + p, (size_t)n * 8);
        return 0;
    }
    if (seek_element(m, p) != 0)
        goto failed;
    if (host_util_read(zc->mem.util, buf, (long)n * 8) != 0) {
        zmaerr(ZMAERR_DISK);
        goto failed;
    }
    return 0;
failed:
    memset(buf, 0, (size_t)n * 8);
    return 1;
}

int zma_write_block(int m, int p, int n, const double *buf)
{
    ZMACB *zc = zmacb();
    ZMAMAT *e = zmaent(m);

    e->current = 0;
    if (n <= 0)
        return 0;
    if (e->ptr != NULL) {
        memmove(e->ptr + p, buf, (size_t)n * 8);
        return 0;
    }
    if (seek_element(m, p) != 0)
        return 1;
    if (host_util_write(zc->mem.util, buf, (long)n * 8) != 0) {
        zmaerr(ZMAERR_DISK);
        return 1;
    }
    return 0;
}

int zma_in_memory(int m)
{
    return zmaent(m)->ptr != NULL;
}
