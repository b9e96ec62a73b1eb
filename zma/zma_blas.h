/*
** BLAS level-1 calls of the matrix operations (daxpy and ddot) with the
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

/* The name of the first condition of flags in the order overflow, division
** by zero, invalid operation ("overflow", "division by zero", "invalid
** operation"); null when flags holds none of them. */
const char *zma_fp_name(unsigned flags);

#ifdef __cplusplus
}
#endif

#endif
