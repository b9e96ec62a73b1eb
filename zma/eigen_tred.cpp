/*
** Householder reduction of a packed symmetric matrix to tridiagonal form
** and the back transformation of eigenvectors: EISPACK TRED3 and TRBAK3.
**
** Both work in place in the packed lower triangle (row i at i(i+1)/2), so
** an order-n problem needs n(n+1)/2 doubles and no second copy. The
** reduction leaves each stage's Householder vector in its row and the
** divisor of that stage on the diagonal; the back transformation reads
** them in stage order.
*/
#include "zma/eigen_core.h"
#include "zma/zma_blas.h"

#include <math.h>

static inline long rowpos(int i) { return (long)i * (i + 1) / 2; }

/*
** TRED3 (Wilkinson & Reinsch, Handbook II/2 tred3; EISPACK TRED3).
** Departures: a row whose scale is not above tiny is skipped (instead of
** only an exactly zero row), so the division by scale cannot overflow;
** p = A*u is formed row by row with ddot and daxpy, and the rank-two update
** A -= u*q' + q*u' is two daxpy calls per row, all through the BLAS wrapper.
** Overwrites s->a (Householder data), s->d, s->e, s->e2.
*/
void zma_tred3(ZMAEIGW *s)
{
    int n = s->n;
    double *a = s->a, *d = s->d, *e = s->e, *e2 = s->e2;

    for (int i = n - 1; i >= 0; i--) {
        int l = i;                 /* elements left of the diagonal */
        double *row = a + rowpos(i);
        double h = 0.0, scale = 0.0;

        /* scale row */
        for (int k = 0; k < l; k++) {
            d[k] = row[k];
            scale += fabs(d[k]);
        }
        if (l < 1 || scale <= ZMAEIG_TINY) {
            e[i] = 0.0;
            e2[i] = 0.0;
        } else {
            for (int k = 0; k < l; k++) {
                d[k] /= scale;
                h += d[k] * d[k];
            }
            e2[i] = scale * scale * h;
            double f = d[l - 1];
            double g = f >= 0.0 ? -sqrt(h) : sqrt(h);
            e[i] = scale * g;
            h -= f * g;
            d[l - 1] = f - g;
            row[l - 1] = scale * d[l - 1];
            if (l > 1) {
                /* form p = A*u: row j gives e[j] and adds A(j,k)*u[j] to e[k] */
                for (int j = 0; j < l; j++) {
                    const double *aj = a + rowpos(j);
                    double g2 = zma_ddot(j, aj, d, &s->fp);
                    s->fp |= zma_daxpy(j, d[j], aj, e);
                    e[j] = g2 + aj[j] * d[j];
                }
                /* form p */
                double f2 = 0.0;
                for (int j = 0; j < l; j++) {
                    e[j] /= h;
                    f2 += e[j] * d[j];
                }
                double hh = f2 / (h + h);
                /* form q */
                for (int j = 0; j < l; j++)
                    e[j] -= hh * d[j];
                /* form reduced a */
                for (int j = 0; j < l; j++) {
                    double *aj = a + rowpos(j);
                    s->fp |= zma_daxpy(j + 1, -d[j], e, aj);
                    s->fp |= zma_daxpy(j + 1, -e[j], d, aj);
                }
            }
        }
        d[i] = row[i];
        row[i] = scale * sqrt(h);
    }
    e[0] = 0.0;
    e2[0] = 0.0;
}

/* One stage i of the back transformation on vector z; h = A(i,i). */
static inline void trbak3_stage(const double *u, int i, double h, double *z, unsigned *fp)
{
    double t = zma_ddot(i, u, z, fp);
    /* double division avoids possible underflow */
    t = (t / h) / h;
    *fp |= zma_daxpy(i, -t, u, z);
}

/*
** TRBAK3 (Handbook II/2 trbak3; EISPACK TRBAK3) for all m vectors.
** Departures: a stage is skipped when abs(h) is not above rtiny (instead of
** only h = 0), since h*h would underflow. The loops are interchanged for
** the cache: stages are taken in blocks whose Householder rows fit in the
** second-level cache, and each vector passes through all stages of a block
** while it stays in the first-level cache. Every vector still sees the
** stages in increasing order with the same operations, so the results are
** bit for bit those of the stage-by-stage loop. Overwrites z.
*/
void zma_trbak3_all(ZMAEIGW *s, int m, double *z)
{
    const long block_doubles = 32768;   /* Householder rows per block: 256 KiB */
    int n = s->n;
    const double *a = s->a;

    int i0 = 1;
    while (i0 < n) {
        int i1 = i0;
        long held = 0;
        while (i1 < n && (held == 0 || held + i1 <= block_doubles)) {
            held += i1;
            i1++;
        }
        for (int k = 0; k < m; k++) {
            double *zk = z + (long)k * n;
            for (int i = i0; i < i1; i++) {
                const double *u = a + rowpos(i);
                double h = u[i];
                if (fabs(h) > ZMAEIG_RTINY)
                    trbak3_stage(u, i, h, zk, &s->fp);
            }
        }
        i0 = i1;
    }
}

/*
** TRBAK3 for one vector, as the published loop runs it for each column.
** Same departure as zma_trbak3_all. Overwrites z (n).
*/
void zma_trbak3_one(ZMAEIGW *s, double *z)
{
    for (int i = 1; i < s->n; i++) {
        const double *u = s->a + rowpos(i);
        double h = u[i];
        if (fabs(h) > ZMAEIG_RTINY)
            trbak3_stage(u, i, h, z, &s->fp);
    }
}
