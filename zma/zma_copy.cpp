/*
** zmacopy: a whole matrix into another (or the same) number and storage
** type.
**
** Three paths, fastest first. In memory, a same-type copy is one block copy
** (or one read when the input is on the utility data set) and the common
** conversions r<->c, s->d and r->s are direct loops. Large row-major
** matrices that both live on the utility data set are copied in chunks of
** rows through one buffer, as few chunks as memory allows. Everything else
** walks the output row by row (or column by column) through zmavec, which
** works for every storage type and residence.
*/
#include <string.h>

#include "module/com.h"
#include "zma/zma_ops.h"
#include "zma/zma_int.h"
#include "zma/zma_opsint.h"

/* The in-memory conversions; 1 when the pair is not one of them. */
static int convert_in_memory(const double *a, char it, double *b, char ot, int rows, int cols)
{
    int i, j;

    if (it == 'r' && ot == 'c') {
        for (i = 0; i < rows; i++)
            for (j = 0; j < cols; j++)
                b[i + j * rows] = a[i * cols + j];
    } else if (it == 'c' && ot == 'r') {
        for (i = 0; i < rows; i++)
            for (j = 0; j < cols; j++)
                b[i * cols + j] = a[i + j * rows];
    } else if (it == 's' && ot == 'd') {
        for (i = 0; i < cols; i++)
            b[i] = a[i * (i + 1) / 2 + i];
    } else if (it == 'r' && ot == 's') {
        for (i = 0; i < rows; i++)
            memcpy(b + i * (i + 1) / 2, a + i * cols, (size_t)(i + 1) * 8);
    } else {
        return 1;
    }
    return 0;
}

/* The fast path; 0 done, 1 when the general path must do it. */
static int copy_fast(int target, char ot, int in, char it, int rows, int cols)
{
    ZMACB *zc = zmacb();
    int n;

    if (zc->proc.zmageneral || !zma_in_memory(target))
        return 1;
    if (ot == it) {
        n = zmanele(rows, cols, it);
        zma_read_block(in, 0, n, zmaent(target)->ptr);
        return 0;
    }
    if (!zma_in_memory(in))
        return 1;
    return convert_in_memory(zmaent(in)->ptr, it, zmaent(target)->ptr, ot, rows, cols);
}

/* The chunked copy of an r matrix between areas of the utility data set.
** 0 done, 1 when no chunk buffer could be had. */
static int copy_chunks(int target, char ot, int in, int rows, int cols, int w)
{
    ZMACB *zc = zmacb();
    int chunk, per = 0, width = cols + (ot == 'c'), t, k, i, j, got = 0;
    double *buf, *column;
    double src, dst;

    for (chunk = 2; !got; chunk++) {
        per = (rows + chunk - 1) / chunk;
        zc->proc.ignoremem++;
        got = zmaallo(w, per, width, 'r') == 0;
        zc->proc.ignoremem--;
        if (!got && per < 3)
            return 1;
    }
    chunk--;
    if (zma_general_due())
        host_trace("zmacopy: special %c = r disk code, chunk = %d.", ot, chunk);
    buf = zmawrit(w);
    column = buf + (long)per * cols;
    src = zmaent(in)->diskidx;
    for (t = 0; t < rows; t += per) {
        k = rows - t < per ? rows - t : per;
        if (host_util_seek(zc->mem.util, src + 8.0 * t * cols) != 0 ||
            host_util_read(zc->mem.util, buf, (long)k * cols * 8) != 0) {
            zmaerr(ZMAERR_DISK);
            return 0;
        }
        dst = zmaent(target)->diskidx;
        if (ot == 'r') {
            if (host_util_seek(zc->mem.util, dst + 8.0 * t * cols) != 0 ||
                host_util_write(zc->mem.util, buf, (long)k * cols * 8) != 0) {
                zmaerr(ZMAERR_DISK);
                return 0;
            }
            continue;
        }
        for (j = 0; j < cols; j++) {
            for (i = 0; i < k; i++)
                column[i] = buf[(long)i * cols + j];
            if (host_util_seek(zc->mem.util, dst + 8.0 * ((double)j * rows + t)) != 0 ||
                host_util_write(zc->mem.util, column, (long)k * 8) != 0) {
                zmaerr(ZMAERR_DISK);
                return 0;
            }
        }
    }
    zmaent(target)->current = 0;
    return 0;
}

/* The row-by-row (column-by-column) copy. 0 done, 1 no work row. */
static int copy_walk(int target, char ot, int in, int rows, int cols, int w)
{
    char d = zma_walk_dir(ot);
    int len = d == 'r' ? cols : rows, count = d == 'r' ? rows : cols, k, first, last;
    double *row, *run;

    zmakeyl('p', 2, target, in);
    zmakeyl('m', 2, target, in);
    if (zmaallo(w, 1, len < 1 ? 1 : len, 'r') != 0)
        return 1;
    row = zmawrit(w);
    zmakeyl('f', 2, target, in);
    for (k = 0; k < count; k++) {
        zmanonz(target, d, k, &first, &last, 'r');
        if (last < first)
            continue;
        run = zmavec(in, d, k, first, last, row, 'r');
        zmavec(target, d, k, first, last, run, 'w');
    }
    return 0;
}

int zmacopy(int out, char type, int in)
{
    ZMACB *zc = zmacb();
    int due = zma_entry_due(), rows = 0, cols = 0, target, rc = 0, w;
    char it;

    zma_op_begin("zmacopy: %i %s (%c) = %i %s.", out, zmavalid(out) ? zmaent(out)->name : "",
                 type, in, zmavalid(in) ? zmaent(in)->name : "");
    zma_op_input(in, "zmacopy input");
    if (!zmavalid(out) || !zmavalid(in)) {
        if (zc->proc.checking) {
            host_trace("%1zzmacopy: matrix number %i or %i out of range.", out, in);
            zmaerr(ZMAERR_INVALID);
        }
        zma_op_end("zmacopy: rc=%d.", 1);
        return 1;
    }
    it = zmagord(in, &rows, &cols);
    if (type == ' ')
        type = it;
    if (out == in && type == it) {
        if (due)
            host_trace("zmacopy: no work required.");
        zma_op_end("zmacopy: rc=%d.", 0);
        return 0;
    }
    target = zma_op_target(out, 1, in);
    zmakey(in, 'm');
    zma_op_alloc(target, rows, cols, type);
    if (zma_in_memory(target))
        zmawrit(target);
    zmakey(in, 'f');
    if (zmanele(rows, cols, type) > 0 && zmaent(target)->type == type &&
        copy_fast(target, type, in, it, rows, cols) != 0) {
        if (zma_general_due())
            host_trace("zmacopy: general %c = %c.", type, it);
        if (zc->proc.zmacomflow > 3) {
            zmadump(target);
            zmadump(in);
        }
        w = zmanum(WORKSTRUCT);
        if (w == ZMA_NOARG)
            rc = 1;
        else if (!zma_in_memory(in) && !zma_in_memory(target) && it == 'r' &&
            (type == 'r' || type == 'c') && copy_chunks(target, type, in, rows, cols, w) == 0)
            rc = 0;
        else
            rc = copy_walk(target, type, in, rows, cols, w);
        /* Nothing was copied: an output that is also the input keeps it. */
        if (rc != 0 && target == 0)
            zmakey(0, 'r');
    }
    zma_op_place(out, target);
    zma_op_result(out, "zmacopy result");
    zma_op_end("zmacopy: rc=%d.", rc);
    return rc;
}

/* Whether m's storage may change hands: not bolted, not suballocated and
** without suballocated children. */
static int movable(int m)
{
    ZMAMAT *e = zmaent(m);
    return e->lock != 'b' && e->lock != 's' && e->subnext <= 0;
}

int zmamove(int out, int in)
{
    ZMACB *zc = zmacb();
    ZMAMAT *o, *e;

    zma_op_begin("zmamove: %i %s = %i %s.", out, zmavalid(out) ? zmaent(out)->name : "", in,
                 zmavalid(in) ? zmaent(in)->name : "");
    if (!zmavalid(out) || !zmavalid(in) || out <= 0 || in <= 0) {
        if (zc->proc.checking) {
            host_trace("%1zzmamove: matrix number out of range.");
            zmaerr(ZMAERR_INVALID);
        }
    } else if (out != in && zmaent(in)->type != '.') {
        if (!movable(out) || !movable(in)) {
            zmacopy(out, ' ', in);
            zmakey(in, 'r');
        } else {
            zmakey(out, 'r');
            if (zmaent(out)->ptr != NULL)
                zmafree(out);  /* kept by keepmem: out's old array goes */
            e = zmaent(in);
            if (e->ptr != NULL)
                zma_list_unlink(in);
            o = zmaent(out);
            e = zmaent(in);
            o->ptr = e->ptr;
            o->memspace = e->memspace;
            o->pool = e->pool;
            o->nrows = e->nrows;
            o->ncols = e->ncols;
            o->type = e->type;
            o->current = e->current;
            /* disk areas stay with numbers: in keeps out's old one */
            zma_swap_disk_areas(o, e);
            e->ptr = NULL;
            e->memspace = 0;
            e->pool = 0;
            e->current = 0;
            if (o->ptr != NULL)
                zma_list_append(out);
            zmakey(in, 'r');
        }
    }
    zmaclea(0);
    zma_op_end("zmamove: rc=%d.", 0);
    return 0;
}
