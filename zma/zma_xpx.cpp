/*
** zmaxpx: the cross-product matrix X'X of one matrix as a symmetric
** (type s) result, fresh or added to an existing symmetric output.
**
** In memory the product kernels do the work, with X's array on both sides
** (one side read transposed). A row-major X that is not in memory (or the
** zmageneral switch) is read once, row by row, into a one-row work matrix,
** and each row adds its outer product to the packed result, so X'X of a
** matrix on the utility data set needs memory only for the result. Other
** types sum column pairs through the element routines.
**
** zmaxpxb hands a large product of an r or c X in memory to the BLAS
** instead, for callers that need the value and not the kernel's bits.
*/
#include <math.h>

#include "module/host_abi.h"
#include "zma/zma.h"
#include "zma/zma_blas.h"
#include "zma/zma_kernels.h"
#include "zma/zma_ops.h"

static const char *name_of(int m)
{
    return zmavalid(m) ? zmaent(m)->name : "(?)";
}

/* The kernel for X's type: X' x X with the transposed view on the left.
** Returns 0 when done, 1 when the caller must take the general path. */
static int xpx_kernel(int res, int x)
{
    ZMAOPND L, R;
    int m, p;
    char t = zmagord(x, &m, &p);
    if (t != 'c' && t != 'r' && t != 'l' && t != 's')
        return 1;
    R.p = zmaread(x);
    R.type = t;
    R.nr = m;
    R.nc = p;
    R.trans = 0;
    L = R;
    L.trans = 1;
    return zma_kernel_mult('s', zmawrit(res), p, p, m, &L, &R);
}

/* The outer product of each row of the row-major x, added to the packed
** lower triangle of res in storage order. Returns 1 when the work row
** cannot be had (nothing done). */
static int xpx_rows(int res, int x, int accumulate)
{
    ZMACB *zc = zmacb();
    int m, p;
    zmagord(x, &m, &p);
    int w = zmanum(WORKSTRUCT);
    zc->proc.ignoremem++;
    int rc = w == ZMA_NOARG ? 1 : zmaallo(w, 1, p, 'r');
    zc->proc.ignoremem--;
    if (rc != 0)
        return 1;
    if (zc->proc.zmamemflow || zc->proc.zmacomflow)
        host_trace("zmaxpx : special xpx from disk row-wise.");
    double *out = zmawrit(res);
    double *row = zmawrit(w);
    long total = (long)p * (p + 1) / 2;
    if (!accumulate)
        for (long k = 0; k < total; k++)
            out[k] = 0.0;
    for (int r = 0; r < m; r++) {
        const double *x_r = zmavec(x, 'r', r, 0, p - 1, row, 'c');
        double *dst = out;
        for (int j = 0; j < p; j++) {
            double xj = x_r[j];
            for (int k = 0; k <= j; k++)
                dst[k] += xj * x_r[k];
            dst += j + 1;
        }
    }
    return 0;
}

/* Column pairs through the element routines, over the overlap of their
** nonzero stretches. */
static void xpx_elements(int res, int x, int accumulate)
{
    int m, p;
    zmagord(x, &m, &p);
    zmakey(res, 'u');
    zmakeyl('f', 2, res, x);
    for (int i = 0; i < p; i++) {
        int fi, li;
        zmanonz(x, 'c', i, &fi, &li, 'r');
        for (int j = 0; j <= i; j++) {
            int fj, lj;
            zmanonz(x, 'c', j, &fj, &lj, 'r');
            int lo = fi > fj ? fi : fj, hi = li < lj ? li : lj;
            double sum = accumulate ? zmaelem(res, i, j) : 0.0;
            for (int k = lo; k <= hi; k++)
                sum += zmaelem(x, k, i) * zmaelem(x, k, j);
            zmaeset(res, i, j, sum);
        }
    }
}

/* Whether the accumulating output res fits X'X of a p-column X; reports
** the fault otherwise. */
static int output_fits(int res, int x, int p)
{
    ZMACB *zc = zmacb();
    int r, c;
    char t = zmagord(res, &r, &c);
    const char *fault = 0;
    if (t != 's')
        fault = "%1zzmaxpx: output matrix %i must be symmetric.";
    else if (r != p || c != p)
        fault = "%1zzmaxpx: output does not conform.";
    if (!fault)
        return 1;
    if (zc->proc.checking) {
        host_trace(fault, res);
        zmadump(res);
        zmadump(x);
        zmaerr(ZMAERR_INVALID);
    }
    return 0;
}

int zmaxpx(int out, int x, int accumulate)
{
    ZMACB *zc = zmacb();
    int rc = 0, m = 0, p = 0;
    char xt = zmavalid(x) ? zmaent(x)->type : '.';
    zma_op_begin("zmaxpx : %i %s%s= %i' * %i %s, (%c).", out, name_of(out),
                 accumulate ? " +" : " ", x, x, name_of(x), xt);
    zma_op_input(x, "zmaxpx input");

    zmakeyl('m', 2, out, x);
    xt = zmagord(x, &m, &p);
    int target = zma_op_target(out, 1, x);
    int ok = 1;
    if (!accumulate) {
        zma_op_alloc(target, p, p, 's');
    } else {
        if (target == 0 && zmacopy(0, 's', out) != 0)
            rc = 1;
        else
            ok = output_fits(target, x, p);
    }
    if (rc == 0 && ok) {
        zmakeyl('f', 2, target, x);
        int in_memory = zmatabl(x, 'm') == 'm' && zmatabl(target, 'm') == 'm';
        int done = 0;
        if (in_memory && !accumulate && !zc->proc.zmageneral)
            done = xpx_kernel(target, x) == 0;
        if (!done) {
            if (zc->proc.zmamemflow || zc->proc.zmacomflow)
                host_trace("zmaxpx : general %c, input memory = %c, output memory = %c.", xt,
                           zmatabl(x, 'm'), zmatabl(target, 'm'));
            if (zc->proc.zmacomflow > 3)
                zmadump(x);
            if (!(xt == 'r' && zmatabl(target, 'm') == 'm' &&
                  xpx_rows(target, x, accumulate) == 0))
                xpx_elements(target, x, accumulate);
        }
    }
    if (rc == 0)
        zma_op_place(out, target);
    else
        zmaclea(0);
    if (rc == 0)
        zma_op_result(out, "zmaxpx result");
    zma_op_end("zmaxpx : rc=%d.", rc);
    return rc;
}

/* ---- by the BLAS ---------------------------------------------------------- */

/* Products of fewer multiply-adds stay with the kernel: below this the
** library's thread start costs more than its faster inner loop saves. */
#define XPXB_MIN_WORK (1L << 22)
/* Result columns per library call: the panel is p x this many doubles. */
#define XPXB_PANEL 256

/* Whether every element of the m x p array x is finite. */
static int all_finite(const double *x, long count)
{
    for (long k = 0; k < count; k++)
        if (!isfinite(x[k]))
            return 0;
    return 1;
}

/* X'X of the r or c X in memory into the packed lower triangle of res, one
** panel of result columns j0..j1-1 (rows 0..j1-1) per dgemm call.
** OUT *fp: conditions raised. Returns 1 when the panel cannot be had
** (nothing done), else 0. */
static int xpx_blas(int res, int x, unsigned *fp)
{
    int m, p;
    char t = zmagord(x, &m, &p);
    int width = p < XPXB_PANEL ? p : XPXB_PANEL;
    double *panel = (double *)host_alloc(sizeof(double) * (size_t)p * width, HOST_ALLOC_NOSIGNAL);
    if (!panel)
        return 1;
    const double *a = zmaread(x);
    double *out = zmawrit(res);
    for (int j0 = 0; j0 < p; j0 += width) {
        int j1 = p - j0 < width ? p : j0 + width;
        /* r: the array is X' (p x m) column-major; c: X (m x p) */
        if (t == 'r')
            *fp |= zma_dgemm('N', 'T', j1, j1 - j0, m, a, p, a + j0, p, panel, j1);
        else
            *fp |= zma_dgemm('T', 'N', j1, j1 - j0, m, a, m, a + (long)j0 * m, m, panel, j1);
        for (int i = j0; i < j1; i++) {
            const double *col = panel + (long)(i - j0) * j1;
            double *row = out + (long)i * (i + 1) / 2;
            for (int k = 0; k <= i; k++)
                row[k] = col[k];
        }
    }
    host_free(panel);
    if (*fp && !all_finite(a, (long)m * p))
        *fp = 0;   /* the input's own non-finite values, as the kernel would pass them on */
    return 0;
}

int zmaxpxb(int out, int x)
{
    int m = 0, p = 0;
    char t = zmavalid(x) ? zmagord(x, &m, &p) : '.';
    double work = 0.5 * (double)m * p * p;
    if ((t != 'r' && t != 'c') || out == x || work < (double)XPXB_MIN_WORK ||
        zmatabl(x, 'm') != 'm' || zmacb()->proc.zmageneral)
        return zmaxpx(out, x, 0);

    int rc = 0;
    unsigned fp = 0;
    zma_op_begin("zmaxpxb: %i %s = %i' * %i %s, (%c).", out, name_of(out), x, x, name_of(x), t);
    zma_op_input(x, "zmaxpxb input");
    zmakeyl('m', 2, out, x);
    int target = zma_op_target(out, 1, x);
    zma_op_alloc(target, p, p, 's');
    zmakeyl('f', 2, target, x);
    int done = zmatabl(target, 'm') == 'm' && xpx_blas(target, x, &fp) == 0;
    if (done && (zmacb()->proc.zmamemflow || zmacb()->proc.zmacomflow))
        host_trace("zmaxpxb : X'X by the BLAS.");
    zma_op_place(out, target);
    if (zma_fp_name(fp)) {
        host_trace("%1zzmaxpxb: floating-point %s in a BLAS call.", zma_fp_name(fp));
        zmaerr(ZMAERR_ABEND);
    }
    if (!done)
        rc = zmaxpx(out, x, 0);
    else
        zma_op_result(out, "zmaxpxb result");
    zma_op_end("zmaxpxb: rc=%d.", rc);
    return rc;
}
