/*
** zmacatt: the levels of column groups, as zmacatm codes them, and the
** table crossing the row groups' levels with the column groups' levels,
** counted in the same pass over the rows. The level codes of the cases are
** then never stored: a pair table from a million cases otherwise writes a
** code matrix of the size of the cases, and reads it back to count it.
**
** While the pass runs, the levels have only their numbers in order of first
** appearance, so the table is counted by those numbers in a tally that
** grows as levels come (each group has room for a few more than it has
** met); only at the end are the levels sorted and the tally's cells placed
** at their ranks. Every cell adds its cases in case order, as counting
** from the final codes would, so weighted sums come out bit for bit alike.
*/
#include <stdint.h>
#include <string.h>

#include "module/com.h"
#include "module/host_abi.h"
#include "zma/zma_ops.h"
#include "zma/zma_opsint.h"
#include "zma/zma_distinct.h"

/* Doubles of input read per block. */
#define CATT_BLOCK_DOUBLES 65536

/* Cells of the tally at most (4 MB of sums): beyond, the caller's table
** is large enough for the store to spill it, which the tally cannot. */
#define CATT_TALLY_CELLS (1L << 19)

/* The table counted by numbers of first appearance: group k has room for
** cap[k] levels at rows (row groups) or columns (column groups) off[k]
** onward. Counts without weights are whole numbers below 2^31 (the rows
** of a matrix), so they take 4 bytes a cell instead of 8: the tally of a
** few hundred levels a side then stays in the second-level cache. */
typedef struct TALLY {
    double *sum;      /* rows x cols, weighted; else null */
    uint32_t *count;  /* rows x cols, counted; else null */
    long rows, cols;
    int *cap;
    long *off;
} TALLY;

/* Offsets of the groups from their room: OUT off; returns the rows (or
** columns) of the side of groups from .. to-1. */
static long tally_layout(const int *cap, long *off, int from, int to)
{
    long at = 0;
    for (int k = from; k < to; k++) {
        off[k] = at;
        at += cap[k];
    }
    return at;
}

/* Room in t for the levels met so far (met[k] per group), the first nrg
** groups on the rows; cells keep their counts. Returns 0, or 1 when the
** tally would pass CATT_TALLY_CELLS (t unchanged). */
static int tally_fit(TALLY *t, const int *met, int n, int nrg)
{
    int grow = 0;
    for (int k = 0; k < n && !grow; k++)
        grow = met[k] > t->cap[k];
    if (!grow)
        return 0;
    int *cap = (int *)host_alloc((size_t)n * sizeof(int), 0);
    long *off = (long *)host_alloc((size_t)n * sizeof(long), 0);
    for (int k = 0; k < n; k++)
        cap[k] = met[k] > t->cap[k] ? met[k] + met[k] / 8 + 8 : t->cap[k];
    long rows = tally_layout(cap, off, 0, nrg), cols = tally_layout(cap, off, nrg, n);
    if (rows * cols > CATT_TALLY_CELLS) {
        host_free(cap);
        host_free(off);
        return 1;
    }
    size_t size = t->sum ? 8 : 4;
    char *from = t->sum ? (char *)t->sum : (char *)t->count;
    char *cell = (char *)host_alloc((size_t)(rows * cols > 0 ? rows * cols : 1) * size, 0);
    memset(cell, 0, (size_t)(rows * cols) * size);
    for (int k = 0; k < nrg; k++)
        for (int i = 0; i < t->cap[k]; i++)
            for (int l = nrg; l < n; l++)
                memcpy(cell + ((off[k] + i) * cols + off[l]) * size,
                       from + ((t->off[k] + i) * t->cols + t->off[l]) * size, (size_t)t->cap[l] * size);
    host_free(from);
    host_free(t->cap);
    host_free(t->off);
    if (t->sum)
        t->sum = (double *)cell;
    else
        t->count = (uint32_t *)cell;
    t->cap = cap;
    t->off = off;
    t->rows = rows;
    t->cols = cols;
    return 0;
}

/* Adds the len cases of a block (n numbers each, w[r] the weight of case
** r; counted when the tally is) to every pair of a row group and a column
** group. */
static void tally_add(TALLY *t, const int *nums, int n, int nrg, const double *w, int len)
{
    const long *off = t->off;
    for (int r = 0; r < len; r++) {
        const int *num = nums + (long)r * n;
        for (int k = 0; k < nrg; k++) {
            long row = (off[k] + num[k]) * t->cols;
            if (t->sum) {
                for (int l = nrg; l < n; l++)
                    t->sum[row + off[l] + num[l]] += w[r];
            } else {
                for (int l = nrg; l < n; l++)
                    t->count[row + off[l] + num[l]]++;
            }
        }
    }
}

void distinct_write_levels(int labels, const DISTINCT *d, const int *width, int from, int to, double pad,
                         int **order, int *counts)
{
    int widest = 0, total = 0, row = 0;
    for (int k = from; k < to; k++) {
        widest = width[k] > widest ? width[k] : widest;
        total += d[k].n;
    }
    zma_op_alloc(labels, total, widest, 'r');
    double *buf = (double *)host_alloc((size_t)widest * 8, 0);
    for (int k = from; k < to; k++) {
        int m = d[k].n, w = width[k];
        int *rank = (int *)host_alloc((size_t)(m > 0 ? m : 1) * sizeof(int), 0);
        order[k] = (int *)host_alloc((size_t)(m > 0 ? m : 1) * sizeof(int), 0);
        distinct_rank(&d[k], order[k], rank);
        for (int i = 0; i < m; i++, row++) {
            memcpy(buf, d[k].rows + (long)order[k][i] * w, (size_t)w * 8);
            for (int c = w; c < widest; c++)
                buf[c] = pad;
            zma_write_block(labels, row * widest, widest, buf);
        }
        counts[k] = m;
        host_free(rank);
    }
    host_free(buf);
}

/* The tally's cells at the levels' ranks into table (a row per row level). */
static void write_table(int table, const TALLY *t, const DISTINCT *d, int *const *order, int n, int nrg)
{
    long rows = 0, cols = 0;
    for (int k = 0; k < nrg; k++)
        rows += d[k].n;
    for (int l = nrg; l < n; l++)
        cols += d[l].n;
    zma_op_alloc(table, (int)rows, (int)cols, 'r');
    double *line = (double *)host_alloc((size_t)(cols > 0 ? cols : 1) * 8, 0);
    long at = 0;
    for (int k = 0; k < nrg; k++)
        for (int i = 0; i < d[k].n; i++, at++) {
            long from = (t->off[k] + order[k][i]) * t->cols;
            double *to = line;
            for (int l = nrg; l < n; l++)
                for (int j = 0; j < d[l].n; j++) {
                    long cell = from + t->off[l] + order[l][j];
                    *to++ = t->sum ? t->sum[cell] : (double)t->count[cell];
                }
            zma_write_block(table, (int)(at * cols), (int)cols, line);
        }
    host_free(line);
}

int cats_row_major(int in, int wcopy, int *rows, int *cols)
{
    char type = zmagord(in, rows, cols);
    if (type == 'r' || (type == 'c' && *cols == 1))
        return in;
    return zmacopy(wcopy, 'r', in) == 0 ? wcopy : ZMA_NOARG;
}

/* The state of a count while coding: the groups' levels met so far, the
** tally of their pairs, and the numbers of the block being added. */
struct ZMATALLY {
    int nrg;
    GROUPCODES g;
    TALLY t;
    long rows;        /* rows added */
    int given_up;     /* the tally would have grown too large */
};

ZMATALLY *zmatally_open(int n, int nrg, const int *first, const int *width, int weighted)
{
    ZMATALLY *s = (ZMATALLY *)host_alloc(sizeof(ZMATALLY), 0);
    s->nrg = nrg;
    groupcodes_open(&s->g, n, first, width);
    s->t.cap = (int *)host_alloc((size_t)n * sizeof(int), 0);
    s->t.off = (long *)host_alloc((size_t)n * sizeof(long), 0);
    for (int k = 0; k < n; k++)
        s->t.cap[k] = 0;
    s->t.rows = tally_layout(s->t.cap, s->t.off, 0, nrg);
    s->t.cols = tally_layout(s->t.cap, s->t.off, nrg, n);
    s->t.sum = weighted ? (double *)host_alloc(8, 0) : 0;
    s->t.count = weighted ? 0 : (uint32_t *)host_alloc(8, 0);
    s->rows = 0;
    s->given_up = 0;
    return s;
}

int zmatally_add(ZMATALLY *s, const double *p, int len, int cols, const double *w)
{
    if (s->given_up)
        return 1;
    groupcodes_block(&s->g, p, len, cols);
    if (tally_fit(&s->t, s->g.met, s->g.n, s->nrg) != 0) {
        s->given_up = 1;
        return 1;
    }
    tally_add(&s->t, s->g.nums, s->g.n, s->nrg, w, len);
    s->rows += len;
    return 0;
}

long zmatally_rows(const ZMATALLY *s)
{
    return s->given_up ? -1 : s->rows;
}

/* The levels and the table of s into the outputs (zmacatt's checks done). */
static void write_count(ZMATALLY *s, int rlabels, int clabels, int table, double pad, int *counts)
{
    const GROUPCODES *g = &s->g;
    int **order = (int **)host_alloc(sizeof(int *) * (size_t)g->n, 0);

    for (int k = 0; k < g->n; k++)
        order[k] = 0;
    distinct_write_levels(rlabels, g->d, g->width, 0, s->nrg, pad, order, counts);
    distinct_write_levels(clabels, g->d, g->width, s->nrg, g->n, pad, order, counts);
    write_table(table, &s->t, g->d, order, g->n, s->nrg);
    for (int k = 0; k < g->n; k++)
        host_free(order[k]);
    host_free(order);
}

int zmatally_write(ZMATALLY *s, int rlabels, int clabels, int table, double pad, int *counts)
{
    ZMACB *zc = zmacb();
    int rc = 0;

    zma_op_begin("zmatally_write: %i, %i, %i (%ld rows).", rlabels, clabels, table, s->rows);
    for (int k = 0; k < s->g.n; k++)
        counts[k] = 0;
    if (!zmavalid(rlabels) || !zmavalid(clabels) || !zmavalid(table) || rlabels == clabels ||
        table == rlabels || table == clabels) {
        if (zc->proc.checking) {
            host_trace("%1zzmatally_write: matrix number out of range or outputs not distinct.");
            zmaerr(ZMAERR_INVALID);
        }
        rc = 1;
    } else if (s->given_up) {
        rc = 1;
    } else {
        zmakeyl('m', 3, rlabels, clabels, table);
        write_count(s, rlabels, clabels, table, pad, counts);
        zmaclea(0);
    }
    zma_op_result(table, "zmatally_write table");
    zma_op_end("zmatally_write: rc=%d.", rc);
    return rc;
}

void zmatally_close(ZMATALLY *s)
{
    if (!s)
        return;
    groupcodes_close(&s->g);
    host_free(s->t.sum ? (void *)s->t.sum : (void *)s->t.count);
    host_free(s->t.cap);
    host_free(s->t.off);
    host_free(s);
}

/* The pass over the rows of src (and of the weight wt) into s. Returns 0,
** or 1 when the tally would grow too large. */
static int count_pass(int src, int rows, int cols, int wt, ZMATALLY *s)
{
    int block = CATT_BLOCK_DOUBLES / (cols > s->g.n ? cols : s->g.n), rc = 0;
    if (block < 1)
        block = 1;
    double *buf = (double *)host_alloc((size_t)block * cols * 8, 0);
    double *wbuf = wt != ZMA_NOARG ? (double *)host_alloc((size_t)block * 8, 0) : 0;

    for (int at = 0; at < rows && rc == 0; at += block) {
        int len = rows - at < block ? rows - at : block;
        const double *p = cats_rows_of(src, at, len, cols, buf);
        rc = zmatally_add(s, p, len, cols, wbuf ? cats_rows_of(wt, at, len, 1, wbuf) : 0);
    }
    host_free(buf);
    host_free(wbuf);
    return rc;
}

int zmacatt(int rlabels, int clabels, int table, int in, int n, int nrg, const int *first, const int *width,
            double pad, int weight, int *counts)
{
    ZMACB *zc = zmacb();
    int rows = 0, cols = 0, wrows = 0, wcols = 0, src, wt = ZMA_NOARG, wcopy, wwcopy, rc = 0;

    zma_op_begin("zmacatt: %i, %i, %i = %i %s (%d groups, %d on the rows), %i.", rlabels, clabels, table, in,
                 zmavalid(in) ? zmaent(in)->name : "", n, nrg, weight);
    zma_op_input(in, "zmacatt input");
    for (int k = 0; k < n; k++)
        counts[k] = 0;
    if (!zmavalid(in) || !zmavalid(rlabels) || !zmavalid(clabels) || !zmavalid(table) ||
        (weight != ZMA_NOARG && !zmavalid(weight)) || nrg < 1 || nrg >= n || rlabels == clabels ||
        table == rlabels || table == clabels || table == in || rlabels == in || clabels == in) {
        if (zc->proc.checking) {
            host_trace("%1zzmacatt: matrix number out of range, outputs not distinct or no group on a side.");
            zmaerr(ZMAERR_INVALID);
        }
        zma_op_end("zmacatt: rc=%d.", 1);
        return 1;
    }
    zmakeyl('m', 5, rlabels, clabels, table, in, weight);
    zmanuml(WORKSTRUCT, 2, &wcopy, &wwcopy);
    src = cats_row_major(in, wcopy, &rows, &cols);
    if (weight != ZMA_NOARG)
        wt = cats_row_major(weight, wwcopy, &wrows, &wcols);
    rc = src == ZMA_NOARG || (weight != ZMA_NOARG && wt == ZMA_NOARG) || !cats_groups_fit(n, first, width, cols);
    if (rc == 0 && wt != ZMA_NOARG && (wrows != rows || wcols != 1))
        rc = 1;
    if (rc != 0) {
        if (zc->proc.checking) {
            host_trace("%1zzmacatt: a group lies outside the %d columns or the weight does not fit.", cols);
            zmaerr(ZMAERR_INVALID);
        }
        goto done;
    }
    if (rows < 1) {
        rc = 1;
        goto done;
    }
    zmakey(src, 'f');
    if (wt != ZMA_NOARG)
        zmakey(wt, 'f');
    {
        ZMATALLY *s = zmatally_open(n, nrg, first, width, wt != ZMA_NOARG);
        rc = count_pass(src, rows, cols, wt, s);
        if (rc == 0)
            write_count(s, rlabels, clabels, table, pad, counts);
        zmatally_close(s);
    }
done:
    zmaclea(0);
    zma_op_result(table, "zmacatt table");
    zma_op_end("zmacatt: rc=%d.", rc);
    return rc;
}
