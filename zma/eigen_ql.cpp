/*
** Eigenvalues of the symmetric tridiagonal matrix: the implicit QL method
** (EISPACK IMTQL1, in the form of its variant IMTQLV that also returns the
** submatrix of each eigenvalue) and Sturm-sequence bisection (EISPACK
** TRIDIB), which replaces QL when QL fails to converge.
**
** Both leave the eigenvalues in descending order with the submatrix tag of
** each, the split marks (zeros) in e2 and the order flag e2[0] = 2, which
** is what the inverse iteration needs to find each vector's submatrix.
** Tags count the submatrices from the top, starting at 0.
*/
#include "zma/eigen_core.h"

#include <math.h>

/* sqrt(x*x + 1) without overflow for large x (the shift's pythag). */
static double hyp1(double g)
{
    double ag = fabs(g);
    if (ag > 1.0) {
        double t = 1.0 / g;
        return ag * sqrt(t * t + 1.0);
    }
    return sqrt(g * g + 1.0);
}

/*
** IMTQL1 (Martin & Wilkinson, Handbook II/4 imtql1; EISPACK IMTQL1/IMTQLV).
** Departures: a subdiagonal element is negligible when abs(e) is not above
** macheps*(abs(d[k]) + abs(d[k+1])) or not above rtiny, since the sum test
** of the published code never fires for denormal elements; 50 iterations
** per eigenvalue instead of 30; a rotation whose length is not above tiny
** takes the underflow exit rather than dividing by it; a sweep that leaves
** the diagonal and e[l] unchanged (to within tiny) either accepts e[l] as
** zero, when it is already negligible against d[l], or fails, instead of
** repeating the same sweep until the count runs out; the eigenvalues are
** ordered descending. d and e are read only; the working diagonal is s->w
** and the working subdiagonal (shifted down by one) is scratch[0..n).
*/
int zma_imtql1(ZMAEIGW *s)
{
    int n = s->n;
    const double *d = s->d, *e = s->e;
    double *w = s->w, *e2 = s->e2, *rv1 = s->scratch;
    int32_t *tag = s->tag;
    int kend = -1, tagc = -1;

    for (int i = 0; i < n; i++) {
        w[i] = d[i];
        if (i > 0)
            rv1[i - 1] = e[i];
    }
    e2[0] = 0.0;
    rv1[n - 1] = 0.0;

    for (int l = 0; l < n; l++) {
        int its = 0;
        for (;;) {
            /* look for small sub-diagonal element */
            int m, marked = 0;
            for (m = l; m < n - 1; m++) {
                double em = fabs(rv1[m]);
                if (em <= ZMAEIG_MACHEPS * (fabs(w[m]) + fabs(w[m + 1])) || em <= ZMAEIG_RTINY)
                    break;
                if (e2[m + 1] == 0.0) {
                    marked = 1;
                    break;
                }
            }
            if (m > kend) {
                /* a new submatrix ends at m */
                if (!marked && m != n - 1)
                    e2[m + 1] = 0.0;
                kend = m;
                tagc++;
            }
            double p = w[l];
            if (m == l) {
                /* order eigenvalues: insert p among the final ones, descending */
                int i = l;
                while (i > 0 && w[i - 1] < p) {
                    w[i] = w[i - 1];
                    tag[i] = tag[i - 1];
                    i--;
                }
                w[i] = p;
                tag[i] = tagc;
                e2[0] = 2.0;
                break;
            }
            if (its == 50)
                return l + 1;
            its++;

            /* form shift */
            double g = (w[l + 1] - p) / (2.0 * rv1[l]);
            double r = hyp1(g);
            g = w[m] - p + rv1[l] / (g + (g >= 0.0 ? r : -r));
            double sn = 1.0, c = 1.0, dchange = 0.0, eold = rv1[l];
            int underflow = 0;
            p = 0.0;
            /* for i = m-1 step -1 until l */
            for (int i = m - 1; i >= l; i--) {
                double f = sn * rv1[i];
                double b = c * rv1[i];
                double af = fabs(f), ag = fabs(g);
                double big = af > ag ? af : ag, small = af > ag ? ag : af;
                if (big <= ZMAEIG_TINY) {
                    /* recover from underflow */
                    rv1[i + 1] = 0.0;
                    w[i + 1] -= p;
                    rv1[m] = 0.0;
                    underflow = 1;
                    break;
                }
                small /= big;
                r = big * sqrt(small * small + 1.0);
                rv1[i + 1] = r;
                sn = f / r;
                c = g / r;
                g = w[i + 1] - p;
                r = (w[i] - g) * sn + 2.0 * c * b;
                p = sn * r;
                double wnew = g + p;
                double ch = fabs(wnew - w[i + 1]);
                if (ch > dchange)
                    dchange = ch;
                w[i + 1] = wnew;
                g = c * r - b;
            }
            if (underflow)
                continue;
            w[l] -= p;
            rv1[l] = g;
            rv1[m] = 0.0;
            if (fabs(p) > dchange)
                dchange = fabs(p);
            /* stagnation: the sweep changed nothing */
            if (dchange <= ZMAEIG_TINY && fabs(g - eold) <= ZMAEIG_TINY) {
                double el = fabs(rv1[l]), dl = fabs(w[l]);
                if (el > ZMAEIG_RTINY && (dl > ZMAEIG_MACHEPS || el > ZMAEIG_SQRTEPS * dl))
                    return l + 1;
                rv1[l] = 0.0;
            }
        }
    }
    return 0;
}

/* Sturm count: p plus the number of eigenvalues of submatrix p..q below x. */
static int sturm(const ZMAEIGW *s, int p, int q, double x)
{
    const double *d = s->d, *e = s->e, *e2 = s->e2;
    int cnt = p;
    double u = 1.0;
    for (int i = p; i <= q; i++) {
        double v;
        if (u != 0.0)
            v = e2[i] / u;
        else
            v = e2[i] == 0.0 ? 0.0 : fabs(e[i]) / ZMAEIG_MACHEPS;
        u = d[i] - x - v;
        if (u < 0.0)
            cnt++;
    }
    return cnt;
}

/*
** TRIDIB (Barth, Martin & Wilkinson, Handbook II/5 bisect; EISPACK TRIDIB)
** for all n eigenvalues. Departures: the interval of each submatrix is
** widened by macheps*n*max(abs(lower), abs(upper)), the width of the
** whole-matrix interval, so no eigenvalue of a small block can fall
** outside; the halving stops at 2*macheps*(abs(upper) + abs(lower)) plus
** the bound tolerance instead of at the published sum test; an interval
** that straddles zero with a positive upper bound yields exactly 0, so a
** zero eigenvalue is not reported as rounding noise. The eigenvalues are
** merged ascending with their tags as published, then reversed. d and e
** are read only; e2 gets the split marks and e2[0] = 2. Uses scratch (2n).
*/
void zma_tridib(ZMAEIGW *s)
{
    int n = s->n;
    const double *d = s->d, *e = s->e;
    double *e2 = s->e2, *w = s->w;
    double *rv4 = s->scratch, *rv5 = s->scratch + n;
    int32_t *tag = s->tag;

    /* look for small sub-diagonal entries and determine an interval
       containing all the eigenvalues */
    double xu = d[0], x0 = d[0], u = 0.0;
    for (int i = 0; i < n; i++) {
        double x1 = u;
        u = i != n - 1 ? fabs(e[i + 1]) : 0.0;
        if (d[i] - (x1 + u) < xu)
            xu = d[i] - (x1 + u);
        if (d[i] + (x1 + u) > x0)
            x0 = d[i] + (x1 + u);
        if (i == 0 || fabs(e[i]) <= ZMAEIG_MACHEPS * (fabs(d[i]) + fabs(d[i - 1])))
            e2[i] = 0.0;
    }
    double widen = (double)n * (ZMAEIG_MACHEPS * fmax(fabs(xu), fabs(x0)));
    double t1 = xu - widen, t2 = x0 + widen;

    /* establish and process next submatrix, refining the interval by the
       gerschgorin bounds */
    int found = 0, q = -1, tagc = -1;
    while (q < n - 1) {
        tagc++;
        int p = q + 1;
        xu = d[p];
        x0 = d[p];
        u = 0.0;
        for (q = p; q < n; q++) {
            double x1 = u, v = 0.0;
            u = 0.0;
            if (q != n - 1) {
                u = fabs(e[q + 1]);
                v = e2[q + 1];
            }
            if (d[q] - (x1 + u) < xu)
                xu = d[q] - (x1 + u);
            if (d[q] + (x1 + u) > x0)
                x0 = d[q] + (x1 + u);
            if (v == 0.0)
                break;
        }
        if (q > n - 1)
            q = n - 1;
        double eps1 = ZMAEIG_MACHEPS * fmax(fabs(xu), fabs(x0));
        int m1, m2;
        if (p == q) {
            /* isolated root */
            m1 = m2 = p;
            rv5[p] = d[p];
        } else {
            double x1 = (double)n * eps1;
            double lb = fmax(t1, xu - x1), ub = fmin(t2, x0 + x1);
            m1 = sturm(s, p, q, lb);
            m2 = sturm(s, p, q, ub) - 1;
            if (m1 > m2)
                continue;
            /* find roots by bisection */
            for (int i = m1; i <= m2; i++) {
                rv5[i] = ub;
                rv4[i] = lb;
            }
            x0 = ub;
            /* loop for k-th eigenvalue, k = m2 step -1 until m1 */
            for (int k = m2; k >= m1; k--) {
                xu = lb;
                for (int i = k; i >= m1; i--) {
                    if (xu < rv4[i]) {
                        xu = rv4[i];
                        break;
                    }
                }
                if (x0 > rv5[k])
                    x0 = rv5[k];
                /* next bisection step */
                for (;;) {
                    x1 = (xu + x0) * 0.5;
                    if (x0 - xu <= 2.0 * ZMAEIG_MACHEPS * (fabs(xu) + fabs(x0)) + eps1)
                        break;
                    int c = sturm(s, p, q, x1);
                    /* refine intervals */
                    if (c > k) {
                        x0 = x1;
                    } else {
                        xu = x1;
                        if (c > m1) {
                            rv4[c] = x1;
                            if (rv5[c - 1] > x1)
                                rv5[c - 1] = x1;
                        } else {
                            rv4[m1] = x1;
                        }
                    }
                }
                /* k-th eigenvalue found */
                rv5[k] = (xu <= 0.0 && x0 > 0.0) ? 0.0 : x1;
            }
        }
        /* order eigenvalues tagged with their submatrix associations */
        int i = found - 1, dst = found + (m2 - m1);
        for (int j = m2; j >= m1; j--, dst--) {
            while (i >= 0 && w[i] > rv5[j]) {
                w[dst] = w[i];
                tag[dst] = tag[i];
                i--;
                dst--;
            }
            w[dst] = rv5[j];
            tag[dst] = tagc;
        }
        found += m2 - m1 + 1;
    }
    /* descending order */
    for (int i = 0, j = found - 1; i < j; i++, j--) {
        double tw = w[i];
        w[i] = w[j];
        w[j] = tw;
        int32_t tt = tag[i];
        tag[i] = tag[j];
        tag[j] = tt;
    }
    e2[0] = 2.0;
}
