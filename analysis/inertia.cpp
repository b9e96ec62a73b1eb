/*
** The inertia decomposition: the total inertia that the point statistics
** divide by and, while printing is on, the values of the tables "Inertias",
** "AdjInGreenacre", "AdjInBenzecri" and "DF".
**
** The tables are built here as plain cells and handed to dmap_intab_hook,
** which the output side installs; this keeps every number of the tables
** testable without an output manager. In the multiple analysis the squared
** singular values are the principal inertias of the indicator coding, and
** the adjustments use Q active variables and J = ncols active categories:
** Benzecri's a_k = (Q / (Q - 1) (lambda_k - 1/Q))^2 for lambda_k >= 1/Q, in
** percent of their own sum; Greenacre's the same a_k in percent of
** G = Q / (Q - 1) (sum lambda_k^2 - (J - Q) / Q^2), the inertia of the Burt
** table's off-diagonal blocks.
*/
#include "analysis/analysis.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "module/com.h"
#include "setup/setup.h"
#include "zma/zma.h"
#include "zma/zma_ops.h"

dmap_intab_hook_fn dmap_intab_hook = 0;

double dmap_intab_missing(void)
{
    const uint64_t bits = 0xFFFFD20000000000ULL;
    double v;

    memcpy(&v, &bits, sizeof v);
    return v;
}

int dmap_bar_scale(double share1)
{
    int s = (int)(20.0 * share1 + 0.5);

    if (s < 1)
        s = 1;
    while (share1 > 0.056 * s)
        ++s;
    return s;
}

int dmap_bar_length(double h, int s)
{
    return (int)(500.0 * h / (s > 0 ? s : 1) + 0.5);
}

/* Hands one table to the output side; its code raises COM.xexitrc. */
static void emit(const DMAPINTAB *t)
{
    if (dmap_intab_hook)
        dmap_rc_raise(dmap_intab_hook(t));
}

/* Number of active categorical variables of the multiple analysis. */
static int active_variables(void)
{
    COM *c = dmap_com();

    if (c->nexpr1 > 0)
        return c->nexpr1 - c->nsupvars;
    return c->ncatvars - c->nsupcatvars;
}

/* Fills one adjusted-inertia table of kind from the d singular values in
** sv (cells has room for d + 1 rows) and emits it when it has adjusted
** dimensions. */
static void adjusted(int kind, const double *sv, int d, int df, double *cells)
{
    COM *c = dmap_com();
    double miss = dmap_intab_missing();
    double hmiss = dmap_host->missing;
    int q = active_variables();
    int j = c->ncols;

    /* one variable, or none, has nothing to adjust */
    if (q < 2)
        return;
    double sum4 = 0.0, total = 0.0;
    int count = 0;
    for (int k = 0; k < d; ++k)
        cells[k * DMAP_INCOLS + DMAP_IC_ADJINERTIA] = hmiss;
    for (int k = 0; k < d; ++k) {
        double lam = sv[k] * sv[k];
        sum4 += lam * lam;
        if (lam >= 1.0 / q) {
            double a = (double)q / (q - 1) * (lam - 1.0 / q);
            a *= a;
            cells[k * DMAP_INCOLS + DMAP_IC_ADJINERTIA] = a;
            ++count;
            total += a;
        }
    }
    if (count == 0 || total <= 0.0)
        return;
    double green = (double)q / (q - 1) * (sum4 - (double)(j - q) / ((double)q * q));
    double denom = kind == DMAP_INTAB_GREENACRE ? green : total;
    double a1 = cells[DMAP_IC_ADJINERTIA];
    int v = dmap_bar_scale(zma_missing(a1) ? 0.0 : a1 / total);

    double cum = 0.0;
    int rows = 0;
    for (int k = 0; k < d; ++k) {
        double *row = cells + k * DMAP_INCOLS;
        double a = row[DMAP_IC_ADJINERTIA];
        if (zma_missing(a) || !(a > c->fuzz))
            break;
        row[DMAP_IC_VALUE] = miss;
        row[DMAP_IC_INERTIA] = sv[k] * sv[k];
        row[DMAP_IC_CHISQ] = miss;
        row[DMAP_IC_PERCENT] = 100.0 * a / denom;
        cum += row[DMAP_IC_PERCENT];
        row[DMAP_IC_CUMPERCENT] = cum;
        row[DMAP_IC_BAR] = dmap_bar_length(a / denom, v);
        ++rows;
    }
    double *tot = cells + rows * DMAP_INCOLS;
    for (int col = 0; col < DMAP_INCOLS; ++col)
        tot[col] = miss;
    tot[DMAP_IC_ADJINERTIA] = total;
    tot[DMAP_IC_PERCENT] = kind == DMAP_INTAB_GREENACRE ? cum : 100.0;
    tot[DMAP_IC_BAR] = -1.0;

    DMAPINTAB t = {kind, d, rows, count + 2, v, df, cells};
    emit(&t);
}

void dmapo6(double chisq, double *inertia)
{
    COM *c = dmap_com();
    int d = 0, one = 0;

    DMAP_ENTER();
    zmagord(VALUES, &d, &one);
    d *= one;
    /* the singular values, read once: the tables need each of them several times */
    double *sv = (double *)host_alloc2((size_t)(d + 1) * sizeof(double), 0);
    double *cells = (double *)host_alloc2((size_t)(d + 1) * DMAP_INCOLS * sizeof(double), 0);
    double total = 0.0;
    if (sv == 0 || cells == 0) {
        zmaredu(TEMP1, VALUES, 's', 's');
        zmakey(TEMP1, 'f');
        total = zmaelem(TEMP1, 0, 0);
        zmakey(TEMP1, 'r');
        zmaclea(0);
        *inertia = total;
        if (sv)
            host_free2(sv);
        if (cells)
            host_free2(cells);
        return;
    }
    zmakey(VALUES, 'f');
    for (int k = 0; k < d; ++k) {
        sv[k] = zmaelemk(VALUES, k);
        total += sv[k] * sv[k];
    }
    zmaclea(0);
    *inertia = total;

    if (c->print) {
        double miss = dmap_intab_missing();
        int df = (c->nrows - 1) * (c->ncols - 1);
        int chisq_missing = zma_missing(chisq);

        zmacopy(DMAP_PCTINERT, ' ', VALUES);
        int s = dmap_bar_scale(total > 0.0 ? sv[0] * sv[0] / total : 0.0);
        double cum = 0.0;
        int rows = 0;
        zmakey(DMAP_PCTINERT, 'f');
        for (int k = 0; k < d && sv[k] > c->fuzz; ++k) {
            double *row = cells + k * DMAP_INCOLS;
            double share = sv[k] * sv[k] / total;
            row[DMAP_IC_VALUE] = sv[k];
            row[DMAP_IC_INERTIA] = sv[k] * sv[k];
            row[DMAP_IC_ADJINERTIA] = miss;
            row[DMAP_IC_CHISQ] = chisq_missing ? miss : chisq * share;
            row[DMAP_IC_PERCENT] = 100.0 * share;
            cum += row[DMAP_IC_PERCENT];
            row[DMAP_IC_CUMPERCENT] = cum;
            row[DMAP_IC_BAR] = dmap_bar_length(share, s);
            zmaesetk(DMAP_PCTINERT, k, row[DMAP_IC_PERCENT]);
            ++rows;
        }
        zmaclea(0);
        double *tot = cells + rows * DMAP_INCOLS;
        tot[DMAP_IC_VALUE] = miss;
        tot[DMAP_IC_INERTIA] = total;
        tot[DMAP_IC_ADJINERTIA] = miss;
        tot[DMAP_IC_CHISQ] = chisq_missing ? miss : chisq;
        tot[DMAP_IC_PERCENT] = 100.0;
        tot[DMAP_IC_CUMPERCENT] = miss;
        tot[DMAP_IC_BAR] = -1.0;
        DMAPINTAB t = {DMAP_INTAB_INERTIAS, d, rows, d + 2, s, df, cells};
        emit(&t);

        if (c->mca && c->printgreen)
            adjusted(DMAP_INTAB_GREENACRE, sv, d, df, cells);
        if (c->mca && c->printbenze)
            adjusted(DMAP_INTAB_BENZECRI, sv, d, df, cells);

        for (int col = 0; col < DMAP_INCOLS; ++col)
            cells[col] = miss;
        cells[DMAP_IC_INERTIA] = total;
        cells[DMAP_IC_CHISQ] = chisq_missing ? miss : chisq;
        DMAPINTAB dft = {DMAP_INTAB_DF, d, 1, 3, 0, df, cells};
        emit(&dft);
    }
    host_free2(sv);
    host_free2(cells);
    DMAP_RETURN();
}
