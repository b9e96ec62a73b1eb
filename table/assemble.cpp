/*
** Table assembly: weighted counts from the level codes.
**
** Every variable of a side owns a block of consecutive rows (columns): its
** offset is the number of levels of the variables before it. An observation
** adds its weight once for every pair of a row variable and a column
** variable, so stacked variables give stacked blocks that each sum to the
** total weight. The Burt table crosses the column side with itself; only
** its upper triangle is accumulated and then mirrored.
*/
#include <stdint.h>
#include <string.h>

#include "module/com.h"
#include "module/host_abi.h"
#include "table/table.h"

#define DMAP_INT_LIMIT 2147483647LL

/* Offsets of the variables of a side from its code matrix: OUT off[0..n-1]
** (off[n] = the side's total number of levels), computed in 64 bits; the
** largest codes pass through TEMP (stored back as the offsets). */
static int64_t dmap_offsets(int codem, int temp, int64_t *off, int n)
{
    DMAPACC t;
    int k;

    off[0] = 0;
    if (n <= 0 || !dmap_exists(codem))
        return 0;
    zmaredu(temp, codem, '>', 'r');
    dmap_acc_open(&t, temp);
    for (k = 0; k < n; k++) {
        double largest = dmap_get(&t, 0, k);
        off[k + 1] = off[k] + (int64_t)largest + 1;
        dmap_put(&t, 0, k, (double)off[k]);
    }
    zmaclea(0);
    return off[n];
}

/* The weight of observation j: WEIGHT[j] when there is a weight, else 1. */
static double dmap_weight_of(const DMAPACC *w, int j)
{
    return w->m ? dmap_get(w, j, 0) : 1.0;
}

int dmapc7b(void)
{
    COM *c = dmap_com();
    int nr_vars = dmap_cols(ROW), nc_vars = dmap_cols(COL);
    int64_t *roff, *coff, nr, nc;
    DMAPACC row, col, tab, wt;
    int j, k, l, rc = 0;

    DMAP_ENTER();
    roff = (int64_t *)dmap_alloc(8L * (nr_vars + 1));
    coff = (int64_t *)dmap_alloc(8L * (nc_vars + 1));
    nr = dmap_offsets(ROW, TEMP1, roff, nr_vars);
    nc = dmap_offsets(COL, TEMP2, coff, nc_vars);
    if (nr >= DMAP_INT_LIMIT || nc >= DMAP_INT_LIMIT) {
        host_message(MSG_OWN, 70);
        rc = DMAP_RUN_STOPS;
    } else {
        zmareps(CONTINGE, 0.0, 0, (int)nr, 0, (int)nc, 'r');
        memset(&wt, 0, sizeof wt);
        if (c->weight)
            dmap_acc_open(&wt, WEIGHT);
        dmap_acc_open(&row, ROW);
        dmap_acc_open(&col, COL);
        dmap_acc_open(&tab, CONTINGE);
        for (j = 0; j < c->nrawrows; j++) {
            double w = dmap_weight_of(&wt, j);
            for (k = 0; k < nr_vars; k++) {
                int r = (int)(roff[k] + (int64_t)dmap_get(&row, j, k));
                for (l = 0; l < nc_vars; l++) {
                    int s = (int)(coff[l] + (int64_t)dmap_get(&col, j, l));
                    dmap_put(&tab, r, s, dmap_get(&tab, r, s) + w);
                }
            }
        }
        zmaclea(0);
    }
    dmap_free(roff);
    dmap_free(coff);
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
    int64_t *off, n;
    DMAPACC col, tab, wt;
    int *pos;
    int i, j, k, l, rc = 0;

    DMAP_ENTER();
    zmacopy(ROWLAB, 'r', COLLAB);
    off = (int64_t *)dmap_alloc(8L * (nv + 1));
    pos = (int *)dmap_alloc(4L * (nv + 1));
    n = dmap_offsets(COL, TEMP1, off, nv);
    if (n >= DMAP_INT_LIMIT) {
        host_message(MSG_OWN, 70);
        rc = DMAP_RUN_STOPS;
    } else {
        zmareps(CONTINGE, 0.0, 0, (int)n, 0, (int)n, 'r');
        c->burtn = 0.0;
        memset(&wt, 0, sizeof wt);
        if (c->weight)
            dmap_acc_open(&wt, WEIGHT);
        dmap_acc_open(&col, COL);
        dmap_acc_open(&tab, CONTINGE);
        for (j = 0; j < c->nrawrows; j++) {
            double w = dmap_weight_of(&wt, j);
            c->burtn += w;
            for (k = 0; k < nv; k++) {
                int p = (int)(off[k] + (int64_t)dmap_get(&col, j, k));
                pos[k] = p;
                dmap_put(&tab, p, p, dmap_get(&tab, p, p) + w);
                for (l = 0; l < k; l++) {
                    int a = pos[l] < p ? pos[l] : p, b = pos[l] < p ? p : pos[l];
                    dmap_put(&tab, a, b, dmap_get(&tab, a, b) + w);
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
    dmap_release(COL);
    dmap_release(TEMP1);
    dmap_show(CONTINGE, "CONTINGE in dmapc7c", 0);
    return DMAP_LEAVE(rc);
}
