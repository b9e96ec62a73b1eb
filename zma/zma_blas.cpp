/*
** The BLAS level-1 wrapper: daxpy and ddot with the control word set to
** 0x1F80 around each call and the status flags read afterwards. The
** caller's control word (and its sticky flags) is put back after the call,
** so nothing outside the call runs with changed traps; what the call raised
** goes back to the caller as ZMA_FP_* bits.
**
** The flags are per thread; the reference BLAS runs on the calling thread
** for the run lengths the module uses, so they see the whole computation.
** The tridiagonal reduction may run on the library's threads: there a
** non-finite result of a finite input stands for the flags not seen.
*/
#include "zma/zma_blas.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <xmmintrin.h>

extern "C" {
void daxpy_(const int *n, const double *alpha, const double *x, const int *incx, double *y,
            const int *incy);
double ddot_(const int *n, const double *x, const int *incx, const double *y, const int *incy);
void dgemm_(const char *ta, const char *tb, const int *m, const int *n, const int *k,
            const double *alpha, const double *a, const int *lda, const double *b, const int *ldb,
            const double *beta, double *c, const int *ldc);
void dsytrd_(const char *uplo, const int *n, double *a, const int *lda, double *d, double *e,
             double *tau, double *work, const int *lwork, int *info);
#if defined(DUALMAP_OPENBLAS_BUILT_IN)
/* OpenBLAS linked into this library: its thread calls are ours, not to be
** found among the process's symbols. */
void openblas_set_num_threads(int);
int openblas_get_num_threads(void);
#endif
}

#include <math.h>

/* MXCSR status bits: invalid (0), division by zero (2), overflow (3). */
static unsigned fp_conditions(unsigned csr)
{
    unsigned fp = 0;
    if (csr & 0x8u)
        fp |= ZMA_FP_OVERFLOW;
    if (csr & 0x4u)
        fp |= ZMA_FP_DIVZERO;
    if (csr & 0x1u)
        fp |= ZMA_FP_INVALID;
    return fp;
}

unsigned zma_daxpy(int n, double alpha, const double *x, double *y)
{
    if (n <= 0 || alpha == 0.0)
        return 0;
    if (n <= 2) {
        y[0] += alpha * x[0];
        if (n == 2)
            y[1] += alpha * x[1];
        return 0;
    }
    unsigned saved = _mm_getcsr();
    const int one = 1;
    _mm_setcsr(0x1F80);
    daxpy_(&n, &alpha, x, &one, y, &one);
    unsigned fp = fp_conditions(_mm_getcsr());
    _mm_setcsr(saved);
    return fp;
}

double zma_ddot(int n, const double *x, const double *y, unsigned *fp)
{
    if (n <= 0)
        return 0.0;
    if (n == 1)
        return x[0] * y[0];
    if (n == 2)
        return x[0] * y[0] + x[1] * y[1];
    unsigned saved = _mm_getcsr();
    const int one = 1;
    _mm_setcsr(0x1F80);
    double s = ddot_(&n, x, &one, y, &one);
    *fp |= fp_conditions(_mm_getcsr());
    _mm_setcsr(saved);
    return s;
}

/* Multiply-adds from which a product or reduction runs on the threads the
** host allows; below it waking threads costs more than they save. */
#define WIDE_WORK (1L << 24)

typedef void (*SetThreadsFn)(int);
typedef int (*GetThreadsFn)(void);

/* The host starts OpenBLAS with one thread (vector calls gain nothing from
** more, and its idle threads spin) and names in DUALMAP_BLAS_THREADS how
** many a large call may use; a user's own OPENBLAS_NUM_THREADS leaves it
** unset. The calls are looked up at run time: another BLAS has none and
** runs as it is. */
typedef struct WIDECALL {
    SetThreadsFn set;
    int before;   /* the library's count before the call; 0: unchanged */
} WIDECALL;

static void wide_begin(WIDECALL *w, double work)
{
    static int looked_up = 0;
    static SetThreadsFn set_threads = 0;
    static GetThreadsFn get_threads = 0;
    static int allowed = 1;

    w->set = 0;
    w->before = 0;
    if (!looked_up) {
        const char *text = getenv("DUALMAP_BLAS_THREADS");
        long n = text ? strtol(text, 0, 10) : 1;
        allowed = n > 1 && n <= 64 ? (int)n : 1;
        if (allowed > 1) {
#if defined(DUALMAP_OPENBLAS_BUILT_IN)
            set_threads = openblas_set_num_threads;
            get_threads = openblas_get_num_threads;
#else
            set_threads = (SetThreadsFn)dlsym(RTLD_DEFAULT, "openblas_set_num_threads");
            get_threads = (GetThreadsFn)dlsym(RTLD_DEFAULT, "openblas_get_num_threads");
#endif
        }
        looked_up = 1;
    }
    if (work < (double)WIDE_WORK || !set_threads || !get_threads)
        return;
    int now = get_threads();
    if (now >= allowed)
        return;
    w->set = set_threads;
    w->before = now;
    set_threads(allowed);
}

static void wide_end(const WIDECALL *w)
{
    if (w->set)
        w->set(w->before);
}

unsigned zma_dsytrd_upper(int n, double *a, double *d, double *e, double *tau, double *work,
                          int lwork, int *info)
{
    *info = 0;
    if (n <= 0)
        return 0;
    int finite = 1;
    for (long j = 0; j < n && finite; j++)
        for (long i = 0; i <= j; i++)
            if (!isfinite(a[i + j * n])) {
                finite = 0;
                break;
            }
    WIDECALL wide;
    wide_begin(&wide, (double)n * n * n);
    unsigned saved = _mm_getcsr();
    _mm_setcsr(0x1F80);
    dsytrd_("U", &n, a, &n, d, e, tau, work, &lwork, info);
    unsigned fp = fp_conditions(_mm_getcsr());
    _mm_setcsr(saved);
    wide_end(&wide);
    /* conditions met on the library's own threads show in the results */
    for (int i = 0; i < n && finite; i++) {
        double x = d[i], y = i + 1 < n ? e[i] : 0.0;
        if (isnan(x) || isnan(y))
            fp |= ZMA_FP_INVALID;
        else if (isinf(x) || isinf(y))
            fp |= ZMA_FP_OVERFLOW;
    }
    return fp;
}

unsigned zma_dgemm(char ta, char tb, int m, int n, int k, const double *a, int lda,
                   const double *b, int ldb, double *c, int ldc)
{
    if (m <= 0 || n <= 0)
        return 0;
    const double one = 1.0, zero = 0.0;
    WIDECALL wide;
    wide_begin(&wide, (double)m * n * k);
    unsigned saved = _mm_getcsr();
    _mm_setcsr(0x1F80);
    dgemm_(&ta, &tb, &m, &n, &k, &one, a, &lda, b, &ldb, &zero, c, &ldc);
    unsigned fp = fp_conditions(_mm_getcsr());
    _mm_setcsr(saved);
    wide_end(&wide);
    for (long j = 0; j < n; j++)
        for (long i = 0; i < m; i++) {
            double x = c[i + j * ldc];
            if (isnan(x))
                fp |= ZMA_FP_INVALID;
            else if (isinf(x))
                fp |= ZMA_FP_OVERFLOW;
        }
    return fp;
}

const char *zma_fp_name(unsigned flags)
{
    if (flags & ZMA_FP_OVERFLOW)
        return "overflow";
    if (flags & ZMA_FP_DIVZERO)
        return "division by zero";
    if (flags & ZMA_FP_INVALID)
        return "invalid operation";
    return 0;
}
