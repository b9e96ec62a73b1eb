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
** accumulated and then mirrored. The code matrices (one row per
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
        for (at = 0; at < c->nrawrows; at += block) {
            int len = c->nrawrows - at < block ? c->nrawrows - at : block;
            dmap_code_block(COL, at, len, nv, buf, codes);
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
