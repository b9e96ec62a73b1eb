/*
** Table assembly: weighted counts from the level codes.
**
** Every variable of a side owns a block of consecutive rows (columns): its
** offset is the number of levels of the variables before it. An observation
** adds its weight once for every pair of a row variable and a column
** variable, so stacked variables give stacked blocks that each sum to the
** total weight. A code of -1 (an observation without a value of a
** supplementary variable) adds nothing to that variable's block. The Burt
** table crosses the column side with itself; only its upper triangle is
** accumulated and then mirrored; unweighted and in memory, it is counted
** by pairs of variables (see DMAPPAIRS). The code matrices (one row per
** observation) are read a block of rows at a time, so they may lie on the
** utility data set whatever their size.
*/
#include <stdint.h>
#include <string.h>

#include "module/com.h"
#include "module/host_abi.h"
#include "table/table.h"

#define DMAP_INT_LIMIT 2147483647LL

/* Doubles of code rows read per store transfer. */
#define DMAP_CODE_BLOCK_DOUBLES 65536

/* Code rows first .. first+len-1 of the row-major code matrix m (n codes
** each, m fetched) as integers: OUT out[len * n]. The rows come as one
** block (a pointer into m when in memory, else read into buf): a store
** call per row cost more than the row's additions. */
static void dmap_code_block(int m, int first, int len, int n, double *buf, int *out)
{
    const double *code = n > 0 ? zmarows(m, first, len, buf, 'r') : 0;
    long k, all = (long)len * n;

    for (k = 0; k < all; k++)
        out[k] = code ? (int)code[k] : -1;
}

/* Offsets of the n variables of a side: OUT off[0..n-1], off[n] = the
** side's total number of levels, in 64 bits. Every level of a variable
** occurs among its codes (levels are the values met), so a variable's
** levels are one more than its largest code: a crossed side is one
** variable whose levels are the rows of its labels labm, an uncrossed
** side's variable k has v[k].ncategories levels (as level building left
** them, after a marked missing level was taken out). */
static int64_t dmap_offsets(int cross, const DMAPVAR *v, int labm, int64_t *off, int n)
{
    int k;

    off[0] = 0;
    for (k = 0; k < n; k++)
        off[k + 1] = off[k] + (cross ? dmap_rows(labm) : v[k].ncategories);
    return off[n];
}

/* Adds w to element (i, j) of an open matrix. In memory the element's
** place is found from the layout without the per-element store call:
** this runs once per pair of categories of every case. */
static inline void dmap_add(const DMAPACC *a, int i, int j, double w)
{
    if (a->p)
        a->p[a->type == 'c' ? (int64_t)i + (int64_t)j * a->nrows : (int64_t)i * a->ncols + j] += w;
    else
        zmaeset(a->m, i, j, zmaelem(a->m, i, j) + w);
}

/* The weight of observation j: WEIGHT[j] when there is a weight, else 1. */
static double dmap_weight_of(const DMAPACC *w, int j)
{
    return w->m ? dmap_get(w, j, 0) : 1.0;
}

int dmapc7b(void)
{
    COM *c = dmap_com();
    const DMAPVAR *v = (const DMAPVAR *)c->varstr;
    int nr_vars = dmap_cols(ROW), nc_vars = dmap_cols(COL);
    int widest = nr_vars > nc_vars ? nr_vars : nc_vars;
    int block = DMAP_CODE_BLOCK_DOUBLES / (widest > 0 ? widest : 1);
    int64_t *roff, *coff, nr, nc;
    DMAPACC tab, wt;
    double *buf;
    int *rcodes, *ccodes;
    int at, j, k, l, rc = 0;

    DMAP_ENTER();
    roff = (int64_t *)dmap_alloc(8L * (nr_vars + 1));
    coff = (int64_t *)dmap_alloc(8L * (nc_vars + 1));
    buf = (double *)dmap_alloc(8L * block * (widest > 0 ? widest : 1));
    rcodes = (int *)dmap_alloc(4L * block * (nr_vars > 0 ? nr_vars : 1));
    ccodes = (int *)dmap_alloc(4L * block * (nc_vars > 0 ? nc_vars : 1));
    nr = dmap_offsets(c->rowcross, v, ROWLAB, roff, nr_vars);
    nc = dmap_offsets(c->colcross, v + c->nexpr1, COLLAB, coff, nc_vars);
    if (nr >= DMAP_INT_LIMIT || nc >= DMAP_INT_LIMIT) {
        host_message(MSG_OWN, 70);
        rc = DMAP_RUN_STOPS;
    } else {
        zmareps(CONTINGE, 0.0, 0, (int)nr, 0, (int)nc, 'r');
        memset(&wt, 0, sizeof wt);
        if (c->weight)
            dmap_acc_open(&wt, WEIGHT);
        zmakeyl('f', 2, ROW, COL);
        dmap_acc_open(&tab, CONTINGE);
        for (at = 0; at < c->nrawrows; at += block) {
            int len = c->nrawrows - at < block ? c->nrawrows - at : block;
            dmap_code_block(ROW, at, len, nr_vars, buf, rcodes);
            dmap_code_block(COL, at, len, nc_vars, buf, ccodes);
            for (j = 0; j < len; j++) {
                double w = dmap_weight_of(&wt, at + j);
                const int *rcode = rcodes + (long)j * nr_vars, *ccode = ccodes + (long)j * nc_vars;
                for (k = 0; k < nr_vars; k++) {
                    if (rcode[k] < 0)
                        continue;
                    int r = (int)(roff[k] + rcode[k]);
                    for (l = 0; l < nc_vars; l++) {
                        if (ccode[l] < 0)
                            continue;
                        dmap_add(&tab, r, (int)(coff[l] + ccode[l]), w);
                    }
                }
            }
        }
        zmaclea(0);
    }
    dmap_free(roff);
    dmap_free(coff);
    dmap_free(buf);
    dmap_free(rcodes);
    dmap_free(ccodes);
    dmap_release(ROW);
    dmap_release(COL);
    dmap_release(TEMP1);
    dmap_release(TEMP2);
    dmap_show(CONTINGE, "CONTINGE in dmapc7b", 0);
    return DMAP_LEAVE(rc);
}

/* Cells of the pair tables of an unweighted Burt table at most (4 MB of
** counters): beyond, the tables would not stay in cache and adding case by
** case is as fast. */
#define DMAP_PAIR_CELLS_MAX (1L << 20)

/* An unweighted Burt table is a table of counts, which any order of adding
** gives exactly. Its variables are then taken two at a time as pairs: a
** case adds one to the table of each two pairs (and of each pair with
** itself) at the cell of its pairs' joint levels, and the Burt cells are
** summed from these at the end. Ten variables so take fifteen additions
** per case instead of fifty-five. A missing code (-1) is one more level,
** left out of the sums. */
typedef struct DMAPPAIRS {
    int n;            /* pairs; the last may hold one variable */
    int *size;        /* joint levels of each pair */
    int *missing;     /* 2 per pair: the level that stands for each member's missing code */
    int *second;      /* levels of each pair's second member (1 when it has none) */
    int64_t *at;      /* first counter of the table of pairs (i, j), i <= j, at i * n + j */
    uint32_t *count;  /* the counters */
} DMAPPAIRS;

/* Levels of variable k of the side with offsets off, and one for its
** missing code. */
static int dmap_levels_of(const int64_t *off, int k)
{
    return (int)(off[k + 1] - off[k]) + 1;
}

/* Prepares the pair tables of the nv variables; 0, or 1 when they would be
** too large (nothing is then held). */
static int dmap_pairs_open(DMAPPAIRS *pr, const int64_t *off, int nv)
{
    int64_t cells = 0;
    int i, j;

    pr->n = (nv + 1) / 2;
    pr->size = (int *)dmap_alloc(4L * pr->n);
    pr->missing = (int *)dmap_alloc(8L * pr->n);
    pr->second = (int *)dmap_alloc(4L * pr->n);
    pr->at = (int64_t *)dmap_alloc(8L * pr->n * pr->n);
    for (i = 0; i < pr->n; i++) {
        int64_t s = dmap_levels_of(off, 2 * i);
        pr->missing[2 * i] = (int)s - 1;
        pr->missing[2 * i + 1] = 0;
        pr->second[i] = 1;
        if (2 * i + 1 < nv) {
            pr->second[i] = dmap_levels_of(off, 2 * i + 1);
            pr->missing[2 * i + 1] = pr->second[i] - 1;
            s *= pr->second[i];
        }
        pr->size[i] = s < DMAP_PAIR_CELLS_MAX ? (int)s : (int)DMAP_PAIR_CELLS_MAX;
    }
    for (i = 0; i < pr->n; i++)
        for (j = i; j < pr->n && cells <= DMAP_PAIR_CELLS_MAX; j++) {
            pr->at[(long)i * pr->n + j] = cells;
            cells += (int64_t)pr->size[i] * pr->size[j];
        }
    pr->count = 0;
    if (cells <= DMAP_PAIR_CELLS_MAX) {
        pr->count = (uint32_t *)dmap_alloc(4L * (cells > 0 ? cells : 1));
        memset(pr->count, 0, (size_t)4 * (size_t)(cells > 0 ? cells : 1));
        return 0;
    }
    dmap_free(pr->size);
    dmap_free(pr->missing);
    dmap_free(pr->second);
    dmap_free(pr->at);
    return 1;
}

/* Counts the len cases of a block of codes (nv each); joint holds a
** number per pair. */
static void dmap_pairs_add(const DMAPPAIRS *pr, int nv, const int *codes, int len, int *joint)
{
    int r, i, j, n = pr->n;

    for (r = 0; r < len; r++) {
        const int *code = codes + (long)r * nv;
        for (i = 0; i < n; i++) {
            int u = 2 * i, a = code[u] < 0 ? pr->missing[u] : code[u];
            if (u + 1 < nv)
                a = a * pr->second[i] + (code[u + 1] < 0 ? pr->missing[u + 1] : code[u + 1]);
            joint[i] = a;
        }
        for (i = 0; i < n; i++) {
            const int64_t *at = pr->at + (long)i * n;
            long a = joint[i];
            pr->count[at[i] + a * pr->size[i] + a]++;
            for (j = i + 1; j < n; j++)
                pr->count[at[j] + a * pr->size[j] + joint[j]]++;
        }
    }
}

/* The variable (OUT *var) and level (OUT *level, -1 for the missing one) of
** member m (0 or 1) of pair i at its joint level a; 0 when the pair has no
** such member. */
static int dmap_member(const int64_t *off, int nv, int i, int a, int m, int *var, int *level)
{
    int u = 2 * i, lv;

    if (u + m >= nv)
        return 0;
    *var = u + m;
    if (u + 1 >= nv) {
        *level = a;
    } else {
        lv = dmap_levels_of(off, u + 1);
        *level = m == 0 ? a / lv : a % lv;
    }
    if (*level == dmap_levels_of(off, *var) - 1)
        *level = -1;
    return 1;
}

/* Sums the pair tables into the upper triangle of the Burt table tab (in
** memory, zero) and gives the pair tables back. */
static void dmap_pairs_sum(DMAPPAIRS *pr, const int64_t *off, int nv, const DMAPACC *tab)
{
    int64_t step_r = tab->type == 'c' ? 1 : tab->ncols, step_c = tab->type == 'c' ? tab->nrows : 1;
    int i, j, a, b, m, q;

    for (i = 0; i < pr->n; i++)
        for (j = i; j < pr->n; j++) {
            const uint32_t *t = pr->count + pr->at[(long)i * pr->n + j];
            for (a = 0; a < pr->size[i]; a++)
                for (b = i == j ? a : 0; b < (i == j ? a + 1 : pr->size[j]); b++) {
                    uint32_t cnt = t[(long)a * pr->size[j] + b];
                    if (cnt == 0)
                        continue;
                    for (m = 0; m < 2; m++)
                        for (q = i == j ? m : 0; q < 2; q++) {
                            int u, x, lu, lx;
                            if (!dmap_member(off, nv, i, a, m, &u, &lu) || !dmap_member(off, nv, j, b, q, &x, &lx) ||
                                lu < 0 || lx < 0)
                                continue;
                            int64_t p = off[u] + lu, s = off[x] + lx, lo = p < s ? p : s, hi = p < s ? s : p;
                            tab->p[lo * step_r + hi * step_c] += (double)cnt;
                        }
                }
        }
    dmap_free(pr->size);
    dmap_free(pr->missing);
    dmap_free(pr->second);
    dmap_free(pr->at);
    dmap_free(pr->count);
}

int dmapc7c(void)
{
    COM *c = dmap_com();
    int nv = dmap_cols(COL);
    int block = DMAP_CODE_BLOCK_DOUBLES / (nv > 0 ? nv : 1);
    int64_t *off, n;
    DMAPACC tab, wt;
    int *pos, *codes;
    double *buf;
    int at, i, j, k, l, rc = 0;

    DMAP_ENTER();
    zmacopy(ROWLAB, 'r', COLLAB);
    off = (int64_t *)dmap_alloc(8L * (nv + 1));
    pos = (int *)dmap_alloc(4L * (nv + 1));
    buf = (double *)dmap_alloc(8L * block * (nv > 0 ? nv : 1));
    codes = (int *)dmap_alloc(4L * block * (nv > 0 ? nv : 1));
    n = dmap_offsets(c->colcross, (const DMAPVAR *)c->varstr, COLLAB, off, nv);
    if (n >= DMAP_INT_LIMIT) {
        host_message(MSG_OWN, 70);
        rc = DMAP_RUN_STOPS;
    } else {
        zmareps(CONTINGE, 0.0, 0, (int)n, 0, (int)n, 'r');
        c->burtn = 0.0;
        memset(&wt, 0, sizeof wt);
        if (c->weight)
            dmap_acc_open(&wt, WEIGHT);
        zmakey(COL, 'f');
        dmap_acc_open(&tab, CONTINGE);
        /* element (a, b) of the table in memory: tab.p[a * step_r + b * step_c] */
        int64_t step_r = tab.type == 'c' ? 1 : tab.ncols, step_c = tab.type == 'c' ? tab.nrows : 1;
        DMAPPAIRS pairs;
        memset(&pairs, 0, sizeof pairs);
        int by_pairs = !c->weight && tab.p && nv > 1 && dmap_pairs_open(&pairs, off, nv) == 0;
        for (at = 0; at < c->nrawrows; at += block) {
            int len = c->nrawrows - at < block ? c->nrawrows - at : block;
            dmap_code_block(COL, at, len, nv, buf, codes);
            if (by_pairs) {
                dmap_pairs_add(&pairs, nv, codes, len, pos);
                c->burtn += len;
                continue;
            }
            for (j = 0; j < len; j++) {
                double w = dmap_weight_of(&wt, at + j);
                const int *code = codes + (long)j * nv;
                c->burtn += w;
                /* Each cell gains at most once per case (the variables' blocks
                ** are disjoint), so skipping the missing codes first leaves
                ** every cell's sum in case order. */
                int m = 0;
                for (k = 0; k < nv; k++)
                    if (code[k] >= 0)
                        pos[m++] = (int)(off[k] + code[k]);
                if (tab.p) {
                    for (k = 0; k < m; k++) {
                        int64_t p = pos[k];
                        tab.p[p * step_r + p * step_c] += w;
                        for (l = 0; l < k; l++) {
                            int64_t q = pos[l], a = q < p ? q : p, b = q < p ? p : q;
                            tab.p[a * step_r + b * step_c] += w;
                        }
                    }
                } else {
                    for (k = 0; k < m; k++) {
                        int p = pos[k];
                        dmap_add(&tab, p, p, w);
                        for (l = 0; l < k; l++) {
                            int a = pos[l] < p ? pos[l] : p, b = pos[l] < p ? p : pos[l];
                            dmap_add(&tab, a, b, w);
                        }
                    }
                }
            }
        }
        if (by_pairs)
            dmap_pairs_sum(&pairs, off, nv, &tab);
        for (i = 0; i < (int)n; i++)
            for (k = 0; k < i; k++)
                dmap_put(&tab, i, k, dmap_get(&tab, k, i));
        zmaclea(0);
        if (c->debug)
            host_trace("burtn = %g.", c->burtn);
    }
    dmap_free(off);
    dmap_free(pos);
    dmap_free(buf);
    dmap_free(codes);
    dmap_release(COL);
    dmap_release(TEMP1);
    dmap_show(CONTINGE, "CONTINGE in dmapc7c", 0);
    return DMAP_LEAVE(rc);
}
