/*
** BLAS level-1 calls of the matrix operations (daxpy and ddot), and the
** LAPACK tridiagonal reduction of the eigen solver, with the
** floating-point discipline every such call follows: the SSE control and
** status word is set to 0x1F80 (all exceptions masked, round to nearest,
** flags cleared) before the call, and the flags are read after it. Runs of
** length 0 return at once and runs of length 1 and 2 are computed directly.
**
** The conditions a call raised (overflow, division by zero, invalid
** operation) are handed back to the caller as bits instead of trapping, and
** the caller's control word is restored after every call, so a NaN that
** the module later handles on purpose (the host missing value) can never
** kill the process. The caller ends the step with an error line naming the
** first condition in the order overflow, division by zero, invalid.
*/
#ifndef DUALMAP_ZMA_BLAS_H
#define DUALMAP_ZMA_BLAS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Floating-point conditions met inside a BLAS call. */
#define ZMA_FP_OVERFLOW 1u
#define ZMA_FP_DIVZERO  2u
#define ZMA_FP_INVALID  4u

/* y[0..n) += alpha * x[0..n) (unit strides). Returns the conditions raised
** (0 when none); n <= 0 or alpha exactly 0 does nothing and returns 0. */
unsigned zma_daxpy(int n, double alpha, const double *x, double *y);

/* The dot product of x[0..n) and y[0..n) (unit strides); 0 for n <= 0.
** OUT *fp: the conditions raised are OR-ed into it (fp must not be null). */
double zma_ddot(int n, const double *x, const double *y, unsigned *fp);

/* LAPACK dsytrd on the upper triangle of the n x n column-major a (leading
** dimension n): d (n), e (n - 1), tau (n - 1), work (lwork >= n) as LAPACK
** documents them. The library may share the work among its own threads,
** whose flags this thread cannot read: a non-finite d or e of a finite
** input is reported as the overflow (infinite) or invalid operation (NaN)
** it stands for.
** Returns the conditions raised; OUT *info: LAPACK's info (0 done). */
unsigned zma_dsytrd_upper(int n, double *a, double *d, double *e, double *tau, double *work,
                          int lwork, int *info);

/* c (m x n, leading dimension ldc) = op(a) op(b) by LAPACK's dgemm with
** alpha 1 and beta 0; op is the transpose for ta (tb) 'T', the matrix for
** 'N'. The library may use its own threads: a non-finite element of c is
** reported as overflow (infinite) or invalid operation (NaN), whatever the
** input held; the caller tells an input that was not finite apart.
** Returns the conditions raised. */
unsigned zma_dgemm(char ta, char tb, int m, int n, int k, const double *a, int lda,
                   const double *b, int ldb, double *c, int ldc);

/* The name of the first condition of flags in the order overflow, division
** by zero, invalid operation ("overflow", "division by zero", "invalid
** operation"); null when flags holds none of them. */
const char *zma_fp_name(unsigned flags);

#ifdef __cplusplus
}
#endif

#endif
