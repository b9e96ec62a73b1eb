/*
** The array-level course of the symmetric eigen solver: options, the work
** layout, eigenvalues with the bisection fallback, the number of vectors,
** the vectors with the small-eigenvalue options and the retry, and the
** whole solve in one call for callers that hold plain arrays.
**
** zmaeig runs the same steps on store matrices, in the same order, so the
** two give the same bits (both reduce by blocks from the same order on,
** when the scratch can be had).
*/
#include "zma/eigen_core.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "module/module.h"

void zma_eig_options(const char *text, ZMAEIGOPT *o)
{
    memset(o, 0, sizeof *o);
    if (!text)
        return;
    o->upto = strchr(text, 'u') != 0;
    o->group = strchr(text, 't') != 0;
    o->zero = strchr(text, 'z') != 0;
    o->dot = strchr(text, '.') != 0;
    o->retry = strchr(text, 'f') != 0;
    o->tidy = strchr(text, 'r') != 0;
    o->nonote = strchr(text, 'n') != 0;
    o->copy = strchr(text, 's') != 0;
}

void zma_eig_bind(ZMAEIGW *s, int n, double *a, double *vals, double *work)
{
    memset(s, 0, sizeof *s);
    s->n = n;
    s->scale = 1.0;
    s->a = a;
    s->w = vals;
    s->d = work;
    s->e = work + n;
    s->e2 = work + 2L * n;
    s->scratch = work + 3L * n;
    s->saved = work + 5L * n;
    s->tag = (int32_t *)(work + 8L * n);
}

/* Scales the packed matrix by a power of two when its largest magnitude is
** far from 1; the division-free scaling is exact. */
static void prescale(ZMAEIGW *s)
{
    long total = (long)s->n * (s->n + 1) / 2;
    double big = 0.0;
    s->scale = 1.0;
    for (long k = 0; k < total; k++)
        if (fabs(s->a[k]) > big)
            big = fabs(s->a[k]);
    if (big == 0.0 || !isfinite(big) || (big >= 0x1p-400 && big <= 0x1p400))
        return;
    s->scale = ldexp(1.0, -ilogb(big));
    for (long k = 0; k < total; k++)
        s->a[k] *= s->scale;
}

void zma_eig_unscale(ZMAEIGW *s)
{
    if (s->scale == 1.0)
        return;
    double back = 1.0 / s->scale;
    for (int i = 0; i < s->n; i++)
        s->w[i] *= back;
    s->scale = 1.0;
}

int zma_eig_values(ZMAEIGW *s)
{
    int n = s->n;
    prescale(s);
    if (s->full)
        zma_tred_blocked(s);
    else
        zma_tred3(s);
    memcpy(s->saved, s->d, 3 * sizeof(double) * (size_t)n);
    if (zma_imtql1(s) == 0)
        return 0;
    /* QL failed: bisection on the tridiagonal matrix as it was */
    memcpy(s->d, s->saved, 3 * sizeof(double) * (size_t)n);
    zma_tridib(s);
    s->bisected = 1;
    return -1;
}

int zma_eig_blocked_due(int n)
{
    return n >= ZMAEIG_BLOCKED_MIN && ZMAEIG_BLOCKED_WORK(n) * 8.0 < 2147483647.0;
}

double zma_eig_small(const ZMAEIGW *s)
{
    double t = s->w[0] * ZMAEIG_MACHEPS;
    return t * 1000.0;
}

int zma_eig_count(const ZMAEIGW *s, int m, const ZMAEIGOPT *o)
{
    if (m < 1)
        return m;
    if (o->upto) {
        double t = zma_eig_small(s);
        while (m < s->n && !(s->w[m - 1] >= s->w[m] + t))
            m++;
    }
    if (o->group) {
        /* inverse iteration and the tie basis make vector k from vectors
           0..k only, except that a tie group is rebased as a whole */
        double gap = zma_eig_tie_gap(s);
        while (m < s->n && s->w[m - 1] - s->w[m] < gap)
            m++;
    }
    return m;
}

/* Options z and .: fill z, zero the small eigenvalues; the vectors left. */
static int clear_small(ZMAEIGW *s, int m, double fill, double *z)
{
    long total = (long)m * s->n;
    for (long k = 0; k < total; k++)
        z[k] = fill;
    double t = zma_eig_small(s);
    int above = s->n;
    while (above > 0 && !(s->w[above - 1] > t)) {
        s->w[above - 1] = 0.0;
        above--;
    }
    return m < above ? m : above;
}

int zma_eig_vectors(ZMAEIGW *s, int m, const ZMAEIGOPT *o, double fill, double *z, int *kept)
{
    int mc = m;
    if (o->zero || o->dot)
        mc = clear_small(s, m, o->dot ? fill : 0.0, z);
    int code = zma_tinvit(s, mc, z, s->scratch);
    if (code == -30 && !o->zero && !o->dot && o->retry) {
        mc = clear_small(s, m, 0.0, z);
        code = zma_tinvit(s, mc, z, s->scratch) - 100;
    }
    *kept = mc;
    return code;
}

int zma_eigsym(int n, double *a, int m, const char *opts, double fill, double *vals,
               double *z, double *work, int *kept, unsigned *fp)
{
    ZMAEIGOPT o;
    ZMAEIGW s;

    /* argument checks as LAPACK's: -i for the i-th bad argument */
    if (n < 0)
        return -1;
    if (n > 0 && !a)
        return -2;
    if (!opts)
        return -4;
    if (n > 0 && !vals)
        return -6;
    if (n > 0 && m != 0 && !z)
        return -7;
    if (n > 0 && !work)
        return -8;
    if (!kept)
        return -9;
    if (!fp)
        return -10;
    *kept = 0;
    *fp = 0;
    if (n == 0)
        return 0;  /* quick return: no eigenvalue to find */

    zma_eig_options(opts, &o);
    zma_eig_bind(&s, n, a, vals, work);
    *kept = 0;
    if (zma_eig_blocked_due(n))
        s.full = (double *)malloc(sizeof(double) * (size_t)ZMAEIG_BLOCKED_WORK(n));
    int code = zma_eig_values(&s);
    free(s.full);
    s.full = 0;
    if (m < 0 || m > n)
        m = n;
    if (m >= 1) {
        int mc = zma_eig_count(&s, m, &o), k = 0;
        code += zma_eig_vectors(&s, mc, &o, fill, z, &k);
        zma_trbak3_all(&s, k, z);
        zma_eig_ties(&s, k, z);
        if (o.tidy)
            zma_eig_tidy(n, k < m ? k : m, z);
        *kept = k;
    }
    zma_eig_unscale(&s);
    *fp = s.fp;
    return code;
}
