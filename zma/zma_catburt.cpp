/*
** zmacatb: the levels of column groups, as zmacatm codes them, and their
** Burt table (every group crossed with every group, itself included)
** counted in the same pass over the rows, without storing the codes.
**
** The groups are taken two at a time as pairs: a row adds one to the count
** of its pair's joint level, and one to the table of each two pairs at the
** cell of their joint levels, so ten groups take fifteen additions per row
** instead of fifty-five. While the pass runs, levels have only their
** numbers in order of first appearance; the room of each group grows as
** levels come, and only at the end are the levels sorted and the counts
** summed into the Burt cells at their ranks. Counts are whole numbers, so
** any order of adding gives them exactly.
*/
#include <stdint.h>
#include <string.h>

#include "module/com.h"
#include "module/host_abi.h"
#include "zma/zma_ops.h"
#include "zma/zma_opsint.h"
#include "zma/zma_distinct.h"

/* Doubles of input read per block. */
#define CATB_BLOCK_DOUBLES 65536

/* Counters of the pair tables at most (4 MB), and levels of the Burt table
** at most (2 MB of sums): beyond, the caller counts from the codes, where
** the store may spill what does not fit. */
#define CATB_PAIR_CELLS (1L << 20)
#define CATB_LEVELS 512

/* The counts by numbers of first appearance: group k has room for cap[k]
** levels (a pair's missing second member has room for 1); pair i's joint
** level of members u = 2i, v = 2i+1 is num_u * cap[v] + num_v. */
typedef struct PAIRS {
    int n, np;        /* groups, pairs */
    int *cap;         /* n + 1 (the last for a missing member) */
    long *size;       /* np: joint levels of each pair */
    long *at;         /* np * np: first counter of pairs i < j at i * np + j, of pair i alone at i * np + i */
    uint32_t *count;  /* the counters */
    long cells;
} PAIRS;

/* Lays out the counters of p for its caps; returns their number. */
static long pairs_layout(PAIRS *p)
{
    long cells = 0;
    for (int i = 0; i < p->np; i++)
        p->size[i] = (long)p->cap[2 * i] * p->cap[2 * i + 1];
    for (int i = 0; i < p->np; i++) {
        p->at[(long)i * p->np + i] = cells;
        cells += p->size[i];
        for (int j = i + 1; j < p->np; j++) {
            p->at[(long)i * p->np + j] = cells;
            cells += p->size[i] * p->size[j];
            if (cells > CATB_PAIR_CELLS)
                return cells;
        }
    }
    return cells;
}

static void pairs_open(PAIRS *p, int n)
{
    p->n = n;
    p->np = (n + 1) / 2;
    p->cap = (int *)host_alloc((size_t)(n + 1) * sizeof(int), 0);
    p->size = (long *)host_alloc((size_t)p->np * sizeof(long), 0);
    p->at = (long *)host_alloc((size_t)p->np * p->np * sizeof(long), 0);
    for (int k = 0; k <= n; k++)
        p->cap[k] = 1;
    p->cells = pairs_layout(p);
    p->count = (uint32_t *)host_alloc((size_t)p->cells * 4, 0);
    memset(p->count, 0, (size_t)p->cells * 4);
}

static void pairs_close(PAIRS *p)
{
    host_free(p->cap);
    host_free(p->size);
    host_free(p->at);
    host_free(p->count);
}

/* Joint level a of pair i under caps cap, re-coded under caps to. */
static long pairs_recode(long a, int i, const int *cap, const int *to)
{
    int v = 2 * i + 1;
    return (a / cap[v]) * to[v] + a % cap[v];
}

/* Room in p for the levels met so far (met[k] per group); counters keep
** their counts. Returns 0, or 1 when the counters would pass their limit
** (p unchanged). */
static int pairs_fit(PAIRS *p, const int *met)
{
    int grow = 0, n = p->n, np = p->np;
    for (int k = 0; k < n && !grow; k++)
        grow = met[k] > p->cap[k];
    if (!grow)
        return 0;
    PAIRS q = *p;
    q.cap = (int *)host_alloc((size_t)(n + 1) * sizeof(int), 0);
    q.size = (long *)host_alloc((size_t)np * sizeof(long), 0);
    q.at = (long *)host_alloc((size_t)np * np * sizeof(long), 0);
    for (int k = 0; k <= n; k++)
        q.cap[k] = k < n && met[k] > p->cap[k] ? met[k] + met[k] / 8 : p->cap[k];
    q.cells = pairs_layout(&q);
    if (q.cells > CATB_PAIR_CELLS) {
        host_free(q.cap);
        host_free(q.size);
        host_free(q.at);
        return 1;
    }
    q.count = (uint32_t *)host_alloc((size_t)q.cells * 4, 0);
    memset(q.count, 0, (size_t)q.cells * 4);
    for (int i = 0; i < np; i++)
        for (int j = i; j < np; j++) {
            const uint32_t *from = p->count + p->at[(long)i * np + j];
            uint32_t *to = q.count + q.at[(long)i * np + j];
            long rows = i == j ? 1 : p->size[i];
            for (long a = 0; a < rows; a++)
                for (long b = 0; b < p->size[j]; b++) {
                    uint32_t c = from[a * p->size[j] + b];
                    if (c == 0)
                        continue;
                    long na = i == j ? 0 : pairs_recode(a, i, p->cap, q.cap);
                    to[na * q.size[j] + pairs_recode(b, j, p->cap, q.cap)] = c;
                }
        }
    pairs_close(p);
    *p = q;
    return 0;
}

/* Counts the len rows of a block (n numbers each); joint holds a number per
** pair. */
static void pairs_add(const PAIRS *p, const int *nums, int len, long *joint)
{
    const int n = p->n, np = p->np, *cap = p->cap;
    const long *size = p->size, *at = p->at;
    uint32_t *count = p->count;
    for (int r = 0; r < len; r++) {
        const int *num = nums + (long)r * n;
        for (int i = 0; i < np; i++) {
            int u = 2 * i;
            joint[i] = u + 1 < n ? (long)num[u] * cap[u + 1] + num[u + 1] : num[u];
        }
        for (int i = 0; i < np; i++) {
            const long *ati = at + (long)i * np;
            long a = joint[i];
            count[ati[i] + a]++;
            for (int j = i + 1; j < np; j++)
                count[ati[j] + a * size[j] + joint[j]]++;
        }
    }
}

/* The Burt cell of each member of pair i at joint level a: OUT pos[0..1]
** (rows of the Burt table, -1 where the pair has no such member). */
static void pairs_members(const PAIRS *p, int i, long a, int *const *rank, const int *off, int *pos)
{
    int u = 2 * i, v = u + 1;
    pos[0] = off[u] + rank[u][a / p->cap[v]];
    pos[1] = v < p->n ? off[v] + rank[v][a % p->cap[v]] : -1;
}

/* The counts summed into the upper triangle of burt (total x total, zero)
** at the levels' ranks, then mirrored. */
static void pairs_sum(const PAIRS *p, int *const *rank, const int *off, int total, double *burt)
{
    int np = p->np;
    for (int i = 0; i < np; i++)
        for (int j = i; j < np; j++) {
            const uint32_t *t = p->count + p->at[(long)i * np + j];
            long rows = i == j ? 1 : p->size[i];
            for (long a = 0; a < rows; a++)
                for (long b = 0; b < p->size[j]; b++) {
                    uint32_t c = t[a * p->size[j] + b];
                    if (c == 0)
                        continue;
                    int pa[2], pb[2];
                    pairs_members(p, i, i == j ? b : a, rank, off, pa);
                    pairs_members(p, j, b, rank, off, pb);
                    for (int m = 0; m < 2; m++)
                        for (int q = i == j ? m : 0; q < 2; q++) {
                            if (pa[m] < 0 || pb[q] < 0)
                                continue;
                            int lo = pa[m] < pb[q] ? pa[m] : pb[q], hi = pa[m] < pb[q] ? pb[q] : pa[m];
                            burt[(long)lo * total + hi] += (double)c;
                        }
                }
        }
    for (int x = 0; x < total; x++)
        for (int y = 0; y < x; y++)
            burt[(long)x * total + y] = burt[(long)y * total + x];
}

/* The state of a Burt count fed by blocks: the groups' levels met so far,
** the counts of their pairs, and the numbers of the block being added. */
struct ZMABURT {
    GROUPCODES g;
    PAIRS p;
    long *joint;      /* a joint level per pair of the row being added */
    long rows;        /* rows added */
    int given_up;     /* the levels or the counters would have grown too many */
};

ZMABURT *zmaburt_open(int n, const int *first, const int *width)
{
    ZMABURT *s = (ZMABURT *)host_alloc(sizeof(ZMABURT), 0);
    groupcodes_open(&s->g, n, first, width);
    pairs_open(&s->p, n);
    s->joint = (long *)host_alloc((size_t)s->p.np * sizeof(long), 0);
    s->rows = 0;
    s->given_up = 0;
    return s;
}

int zmaburt_add(ZMABURT *s, const double *p, int len, int cols)
{
    if (s->given_up)
        return 1;
    if (groupcodes_block(&s->g, p, len, cols) > CATB_LEVELS || pairs_fit(&s->p, s->g.met)) {
        s->given_up = 1;
        return 1;
    }
    pairs_add(&s->p, s->g.nums, len, s->joint);
    s->rows += len;
    return 0;
}

long zmaburt_rows(const ZMABURT *s)
{
    return s->given_up ? -1 : s->rows;
}

void zmaburt_close(ZMABURT *s)
{
    if (!s)
        return;
    groupcodes_close(&s->g);
    pairs_close(&s->p);
    host_free(s->joint);
    host_free(s);
}

/* The pass over the rows of src into s. Returns 0, or 1 when the counts
** would grow too large. */
static int count_pass(int src, int rows, int cols, ZMABURT *s)
{
    int block = CATB_BLOCK_DOUBLES / (cols > s->g.n ? cols : s->g.n), rc = 0;
    if (block < 1)
        block = 1;
    double *buf = (double *)host_alloc((size_t)block * cols * 8, 0);

    for (int at = 0; at < rows && rc == 0; at += block) {
        int len = rows - at < block ? rows - at : block;
        rc = zmaburt_add(s, cats_rows_of(src, at, len, cols, buf), len, cols);
    }
    host_free(buf);
    return rc;
}

/* The Burt table of the counted pairs into table (total x total, type r). */
static void write_burt(int table, const PAIRS *p, const DISTINCT *d, int *const *order, int total)
{
    int n = p->n;
    int **rank = (int **)host_alloc(sizeof(int *) * (size_t)n, 0);
    int *off = (int *)host_alloc(sizeof(int) * (size_t)n, 0);
    double *burt = (double *)host_alloc((size_t)total * total * 8 + 8, 0);

    for (int k = 0, at = 0; k < n; at += d[k].n, k++) {
        off[k] = at;
        rank[k] = (int *)host_alloc((size_t)(d[k].n > 0 ? d[k].n : 1) * sizeof(int), 0);
        for (int i = 0; i < d[k].n; i++)
            rank[k][order[k][i]] = i;
    }
    memset(burt, 0, (size_t)total * total * 8);
    pairs_sum(p, rank, off, total, burt);
    zma_op_alloc(table, total, total, 'r');
    for (int x = 0; x < total; x++)
        zma_write_block(table, x * total, total, burt + (long)x * total);
    for (int k = 0; k < n; k++)
        host_free(rank[k]);
    host_free(rank);
    host_free(off);
    host_free(burt);
}

/* The levels and the Burt table of s into the outputs (zmacatb's checks done). */
static void write_count(ZMABURT *s, int labels, int table, double pad, int *counts)
{
    const GROUPCODES *g = &s->g;
    int n = g->n, total = 0;
    int **order = (int **)host_alloc(sizeof(int *) * (size_t)n, 0);

    for (int k = 0; k < n; k++)
        order[k] = 0;
    distinct_write_levels(labels, g->d, g->width, 0, n, pad, order, counts);
    for (int k = 0; k < n; k++)
        total += counts[k];
    write_burt(table, &s->p, g->d, order, total);
    for (int k = 0; k < n; k++)
        host_free(order[k]);
    host_free(order);
}

int zmaburt_write(ZMABURT *s, int labels, int table, double pad, int *counts)
{
    ZMACB *zc = zmacb();
    int rc = 0;

    zma_op_begin("zmaburt_write: %i, %i (%ld rows).", labels, table, s->rows);
    for (int k = 0; k < s->g.n; k++)
        counts[k] = 0;
    if (!zmavalid(labels) || !zmavalid(table) || labels == table) {
        if (zc->proc.checking) {
            host_trace("%1zzmaburt_write: matrix number out of range or outputs not distinct.");
            zmaerr(ZMAERR_INVALID);
        }
        rc = 1;
    } else if (s->given_up) {
        rc = 1;
    } else {
        zmakeyl('m', 2, labels, table);
        write_count(s, labels, table, pad, counts);
        zmaclea(0);
    }
    zma_op_result(table, "zmaburt_write table");
    zma_op_end("zmaburt_write: rc=%d.", rc);
    return rc;
}

int zmacatb(int labels, int table, int in, int n, const int *first, const int *width, double pad, int *counts)
{
    ZMACB *zc = zmacb();
    int rows = 0, cols = 0, src, wcopy, rc = 0;

    zma_op_begin("zmacatb: %i, %i = %i %s (%d groups).", labels, table, in, zmavalid(in) ? zmaent(in)->name : "",
                 n);
    zma_op_input(in, "zmacatb input");
    for (int k = 0; k < n; k++)
        counts[k] = 0;
    if (!zmavalid(in) || !zmavalid(labels) || !zmavalid(table) || n < 1 || labels == table || labels == in ||
        table == in) {
        if (zc->proc.checking) {
            host_trace("%1zzmacatb: matrix number out of range, outputs not distinct or no group.");
            zmaerr(ZMAERR_INVALID);
        }
        zma_op_end("zmacatb: rc=%d.", 1);
        return 1;
    }
    zmakeyl('m', 3, labels, table, in);
    zmanuml(WORKSTRUCT, 1, &wcopy);
    src = cats_row_major(in, wcopy, &rows, &cols);
    rc = src == ZMA_NOARG || !cats_groups_fit(n, first, width, cols);
    if (rc != 0) {
        if (zc->proc.checking) {
            host_trace("%1zzmacatb: a group lies outside the %d columns.", cols);
            zmaerr(ZMAERR_INVALID);
        }
        goto done;
    }
    if (rows < 1) {
        rc = 1;
        goto done;
    }
    zmakey(src, 'f');
    {
        ZMABURT *s = zmaburt_open(n, first, width);
        rc = count_pass(src, rows, cols, s);
        if (rc == 0)
            write_count(s, labels, table, pad, counts);
        zmaburt_close(s);
    }
done:
    zmaclea(0);
    zma_op_result(table, "zmacatb table");
    zma_op_end("zmacatb: rc=%d.", rc);
    return rc;
}
