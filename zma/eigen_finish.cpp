/*
** Making the eigenvectors deterministic, and the notes of the solver.
**
** Inverse iteration gives the vectors of tied eigenvalues as an arbitrary
** orthonormal basis of their eigenspace: which one depends on rounding and
** on the order of the input's rows. The tie step replaces each such group
** by the basis that a pivoted QR factorisation of the group (taken as rows)
** defines, which depends only on the eigenspace itself: permuting the
** input's rows and columns permutes its components and nothing else. The
** tidy rule then fixes each vector's sign.
*/
#include "zma/eigen_core.h"
#include "zma/zma_blas.h"

#include "module/host_abi.h"

#include <math.h>

/* Deficiency tolerance: the double with bit pattern 0044000000000001. */
static double deficiency_tolerance(void)
{
    union {
        uint64_t u;
        double d;
    } v;
    v.u = 0x0044000000000001ull;
    return v.d;
}

static inline void swap_d(double *x, double *y)
{
    double t = *x;
    *x = *y;
    *y = t;
}

/*
** The canonical basis of c vectors (columns g .. g+c-1 of z, n long):
** Householder QR with pivoting on the components, after LINPACK DQRDC, with
** the group's vectors as the rows. Each vector becomes the corresponding
** row of R, moved back to the original component order. work: 3n doubles;
** piv: c ints.
*/
static void canonical(int n, int c, double *z, double *work, int *piv, unsigned *fp)
{
    const double tol = deficiency_tolerance();
    double *norm = work, *ref = work + n, *b = work + 2L * n;
#define V(k) (z + (long)(k) * n)

    for (int p = 0; p < n; p++) {
        double t = 0.0;
        for (int k = 0; k < c; k++)
            t += V(k)[p] * V(k)[p];
        norm[p] = sqrt(t);
        ref[p] = norm[p];
    }
    for (int i = 0; i < c; i++) {
        /* pivot: the first position with the largest norm */
        int kmax = i;
        for (int k = i + 1; k < n; k++)
            if (norm[k] > norm[kmax])
                kmax = k;
        piv[i] = kmax;
        if (kmax != i) {
            norm[kmax] = norm[i];
            ref[kmax] = ref[i];
            for (int k = i; k < c; k++)
                swap_d(&V(k)[i], &V(k)[kmax]);
        }
        /* the Householder transformation of component i */
        double t = 0.0, diag = 0.0;
        for (int k = i; k < c; k++)
            t += V(k)[i] * V(k)[i];
        t = sqrt(t);
        if (t > tol) {
            if (V(i)[i] < 0.0)
                t = -t;
            for (int k = i; k < c; k++)
                V(k)[i] /= t;
            double v = V(i)[i];
            V(i)[i] = v + 1.0;
            int rest = n - i - 1;
            if (rest > 0) {
                /* apply the transformation to the later components */
                for (int j = i + 1; j < n; j++)
                    b[j] = 0.0;
                for (int k = i; k < c; k++)
                    *fp |= zma_daxpy(rest, V(k)[i], V(k) + i + 1, b + i + 1);
                double scale = -1.0 / (v + 1.0);
                for (int j = i + 1; j < n; j++)
                    b[j] *= scale;
                for (int k = i; k < c; k++)
                    *fp |= zma_daxpy(rest, V(k)[i], b + i + 1, V(k) + i + 1);
                /* update the norms of the later components */
                for (int j = i + 1; j < n; j++) {
                    double wj = norm[j];
                    if (wj == 0.0)
                        continue;
                    double bb = V(i)[j] / wj;
                    double cc = 1.0 - bb * bb;
                    if (cc < 0.0)
                        cc = 0.0;
                    double q = wj / ref[j];
                    if (0.5 * cc * q * q + 1.0 != 1.0) {
                        norm[j] = wj * sqrt(cc);
                    } else {
                        double s = 0.0;
                        for (int k = i + 1; k < c; k++)
                            s += V(k)[j] * V(k)[j];
                        norm[j] = ref[j] = sqrt(s);
                    }
                }
            }
            diag = -t;
        }
        V(i)[i] = diag;
        for (int k = i + 1; k < c; k++)
            V(k)[i] = 0.0;
    }
    /* undo the component swaps */
    for (int k = 0; k < c; k++)
        for (int j = k; j >= 0; j--)
            swap_d(&V(k)[j], &V(k)[piv[j]]);
#undef V
}

double zma_eig_tie_gap(const ZMAEIGW *s)
{
    double total = fabs(s->d[0]);
    for (int i = 1; i < s->n; i++)
        total += fabs(s->d[i]) + fabs(s->e[i]);
    return ZMAEIG_TIEFAC * total;
}

void zma_eig_ties(ZMAEIGW *s, int m, double *z)
{
    if (m <= 1)
        return;
    int n = s->n;
    double tol = zma_eig_tie_gap(s);
    int g0 = 0;
    for (int k = 1; k <= m; k++) {
        if (k < m && s->w[k - 1] - s->w[k] < tol)
            continue;
        if (k - g0 >= 2)
            canonical(n, k - g0, z + (long)g0 * n, s->saved, (int *)s->scratch, &s->fp);
        g0 = k;
    }
}

void zma_eig_tidy(int n, int m, double *z)
{
    const double tiny = (double)n * ZMAEIG_TIDYFAC;
    for (int k = 0; k < m; k++) {
        double *v = z + (long)k * n;
        double sum = 0.0;
        for (int i = 0; i < n; i++) {
            if (fabs(v[i]) <= tiny)
                v[i] = 0.0;
            sum += v[i];
        }
        int flip;
        if (sum >= ZMAEIG_SQRTEPS) {
            flip = 0;
        } else if (sum <= -ZMAEIG_SQRTEPS) {
            flip = 1;
        } else {
            /* the sum is about zero: the sign of the largest component */
            int big = 0;
            for (int i = 1; i < n; i++)
                if (fabs(v[i]) > fabs(v[big]) + ZMAEIG_SQRTEPS)
                    big = i;
            flip = v[big] < 0.0;
        }
        if (flip)
            for (int i = 0; i < n; i++)
                v[i] = 0.0 - v[i];
    }
}

int zma_eig_note_numbers(int code, int *nums, int *end)
{
    int cnt = 0;
    *end = 0;
    if (code >= 0)
        return 0;
    if (code < -99) {
        nums[cnt++] = 100;
        code += 100;
    }
    int k = -code;
    if (k % 10 == 1)
        nums[cnt++] = 1;
    int a = k / 10 < 3 ? k / 10 : 3;
    if (a >= 1) {
        nums[cnt++] = a + 3;
        if (a == 3)
            *end = 1;
    }
    return cnt;
}

int zma_eig_issue_notes(int code, void (*add)(void *ctx, int number), void *ctx)
{
    int nums[3], end;
    int cnt = zma_eig_note_numbers(code, nums, &end);
    for (int i = 0; i < cnt; i++) {
        host_message(MSG_EIGEN, nums[i]);
        if (add)
            add(ctx, nums[i]);
    }
    return end;
}
