/*
** Eigenvectors of the symmetric tridiagonal matrix by inverse iteration:
** EISPACK TINVIT with this system's acceptance levels.
**
** Each submatrix (delimited by the zero marks in e2) is handled on its own;
** the eigenvalues carry the tag of their submatrix. Vectors of eigenvalues
** closer than eps2 form a group and are orthogonalised against each other
** as they are found, which is what keeps the vectors of close eigenvalues
** orthogonal.
*/
#include "zma/eigen_core.h"
#include "zma/zma_blas.h"

#include <math.h>

/* The acceptance codes of an eigenvector. */
#define ACCEPT_SLOW   (-10)
#define ACCEPT_POOR   (-20)
#define ACCEPT_FAILED (-30)

/*
** TINVIT (Peters & Wilkinson, Handbook II/18 tristurm; EISPACK TINVIT).
** Departures: eps3 = macheps*norm (the decimal macheps instead of
** epslon); an iterate is judged by s = sum of abs of its components:
** s >= 1 accepts; after the 3rd solve s >= 0.01 accepts with -10; after the
** 10th s >= 0.0001 accepts with -20 and any s > 0 with -30 (the published
** routine gives up after the 5th solve and returns a zero vector); an
** accepted vector whose largest component exceeds rhuge/sqrt(p) is first
** scaled by its largest component, and it is normalised by 1/sqrt of its
** ddot with itself instead of the pythag sum. An iterate that stays exactly
** zero 10 solves past the last level (only possible by underflow) is
** returned as a zero vector with -30 rather than looping on. Inner products
** and updates go through the BLAS wrapper. Writes the m columns of z
** (components outside the submatrix are 0) and rv (5n).
*/
int zma_tinvit(ZMAEIGW *s, int m, double *z, double *rv)
{
    int n = s->n;
    const double *d = s->d, *e = s->e, *e2 = s->e2, *w = s->w;
    const int32_t *tag = s->tag;
    double *rv1 = rv, *rv2 = rv + n, *rv3 = rv + 2 * n, *rv4 = rv + 3 * n, *rv6 = rv + 4 * n;
    double order = 1.0 - e2[0];
    int code = 0, q = -1, tagc = -1;
    double x0 = 0.0, eps2 = 0.0, eps3 = 0.0, eps4 = 0.0, uk = 0.0;

    if (m <= 0)
        return 0;

    /* establish and process next submatrix */
    while (q < n - 1) {
        int p = q + 1;
        for (q = p; q < n - 1; q++)
            if (e2[q + 1] == 0.0)
                break;
        tagc++;
        int len = q - p + 1, first = 1, group = 0, sidx = p;

        /* find vectors by inverse iteration */
        for (int r = 0; r < m; r++) {
            if (tag[r] != tagc)
                continue;
            int its = 1, accept = 0;
            double x1 = w[r];
            double *zr = z + (long)r * n;

            if (p == q) {
                /* isolated root */
                rv6[p] = 1.0;
            } else {
                if (first) {
                    double norm = 0.0;
                    for (int i = p; i <= q; i++)
                        norm += fabs(d[i]) + fabs(e[i]);
                    /* eps2 is the criterion for grouping, eps3 replaces zero
                       pivots and equal roots are modified by eps3, eps4 is
                       taken very small to avoid overflow */
                    eps2 = 1.0e-3 * norm;
                    eps3 = ZMAEIG_MACHEPS * norm;
                    eps4 = (double)len * eps3;
                    uk = eps4 / sqrt((double)len);
                    sidx = p;
                    group = 0;
                    first = 0;
                } else if (fabs(x1 - x0) >= eps2) {
                    group = 0;
                } else {
                    /* look for close or coincident roots */
                    group++;
                    if (order * (x1 - x0) <= 0.0)
                        x1 = x0 + order * eps3;
                }

                /* elimination with interchanges and initialization of vector */
                double u = 0.0, v = 0.0, xu = 0.0;
                for (int i = p; i <= q; i++) {
                    rv6[i] = uk;
                    if (i != p) {
                        if (fabs(e[i]) >= fabs(u)) {
                            xu = u / e[i];
                            rv4[i] = xu;
                            rv1[i - 1] = e[i];
                            rv2[i - 1] = d[i] - x1;
                            rv3[i - 1] = i != q ? e[i + 1] : 0.0;
                            u = v - xu * rv2[i - 1];
                            v = -xu * rv3[i - 1];
                            continue;
                        }
                        xu = e[i] / u;
                        rv4[i] = xu;
                        rv1[i - 1] = u;
                        rv2[i - 1] = v;
                        rv3[i - 1] = 0.0;
                        u = d[i] - x1 - xu * v;
                    } else {
                        u = d[i] - x1;
                    }
                    if (i != q)
                        v = e[i + 1];
                }
                if (u == 0.0)
                    u = eps3;
                rv1[q] = u;
                rv2[q] = 0.0;
                rv3[q] = 0.0;

                for (;;) {
                    /* back substitution, i = q step -1 until p */
                    u = 0.0;
                    v = 0.0;
                    for (int i = q; i >= p; i--) {
                        rv6[i] = (rv6[i] - u * rv2[i] - v * rv3[i]) / rv1[i];
                        v = u;
                        u = rv6[i];
                    }
                    /* orthogonalize with respect to previous members of group */
                    for (int j = r, jj = 0; jj < group; jj++) {
                        do
                            j--;
                        while (tag[j] != tagc);
                        double *zj = z + (long)j * n + p;
                        double c = zma_ddot(len, rv6 + p, zj, &s->fp);
                        s->fp |= zma_daxpy(len, -c, zj, rv6 + p);
                    }
                    double sum = 0.0;
                    for (int i = p; i <= q; i++)
                        sum += fabs(rv6[i]);
                    if (sum >= 1.0) {
                        break;
                    } else if (its >= 3 && sum >= 0.01) {
                        accept = ACCEPT_SLOW;
                        break;
                    } else if (its >= 10 && sum >= 0.0001) {
                        accept = ACCEPT_POOR;
                        break;
                    } else if (its >= 10 && (sum > 0.0 || its >= 20 + len)) {
                        accept = ACCEPT_FAILED;
                        break;
                    }
                    if (sum == 0.0) {
                        rv6[sidx] = eps4;
                        if (++sidx > q)
                            sidx = p;
                    } else {
                        double t = eps4 / sum;
                        for (int i = p; i <= q; i++)
                            rv6[i] *= t;
                    }
                    /* elimination operations on next vector, iterate */
                    for (int i = p + 1; i <= q; i++) {
                        u = rv6[i];
                        /* if rv1[i-1] == e[i], a row interchange was
                           performed earlier in the triangularization */
                        if (rv1[i - 1] == e[i]) {
                            u = rv6[i - 1];
                            rv6[i - 1] = rv6[i];
                        }
                        rv6[i] = u - rv4[i] * rv6[i - 1];
                    }
                    its++;
                }
            }
            if (accept < code)
                code = accept;

            /* normalize so that the sum of squares is 1 and expand to full order */
            double big = 0.0;
            for (int i = p; i <= q; i++)
                if (fabs(rv6[i]) > big)
                    big = fabs(rv6[i]);
            if (big > ZMAEIG_RHUGE / sqrt((double)len)) {
                double t = 1.0 / big;
                for (int i = p; i <= q; i++)
                    rv6[i] *= t;
            }
            double ss = zma_ddot(len, rv6 + p, rv6 + p, &s->fp);
            double scale = ss > 0.0 ? 1.0 / sqrt(ss) : 0.0;
            for (int i = 0; i < p; i++)
                zr[i] = 0.0;
            for (int i = p; i <= q; i++)
                zr[i] = rv6[i] * scale;
            for (int i = q + 1; i < n; i++)
                zr[i] = 0.0;
            x0 = x1;
        }
    }
    return code;
}
