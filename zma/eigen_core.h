/*
** The numerical core of the symmetric eigen solver, on plain arrays.
**
** zmaeig (the store-level entry) lends these routines element pointers of
** locked matrices; tests and benchmarks call them directly. The steps are
** the published EISPACK routines for packed symmetric storage, each in its
** own function so it can be read beside the published text:
**
**   zma_tred3    Householder reduction of the packed lower triangle
**   zma_tred_blocked  the same reflections by blocks (LAPACK dsytrd on
**                full storage) for a large order, written back in TRED3's
**                form
**   zma_imtql1   eigenvalues by implicit QL (with submatrix tags)
**   zma_tridib   eigenvalues by bisection, when QL fails
**   zma_tinvit   eigenvectors of the tridiagonal matrix by inverse iteration
**   zma_trbak3_all / zma_trbak3_one   back transformation
**
** followed by this system's own finishing: a canonical basis for the
** vectors of tied eigenvalues, the tidy sign rule, and the notes.
**
** Storage: the packed lower triangle holds row i (0-based) at i(i+1)/2;
** vectors are columns of an n x m column-major array (column k at z + k*n).
** Eigenvalues are in descending order.
*/
#ifndef DUALMAP_ZMA_EIGEN_CORE_H
#define DUALMAP_ZMA_EIGEN_CORE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Constants of the solver: the decimal literals, not exact powers of two. */
#define ZMAEIG_MACHEPS  1.110223024625157e-16
#define ZMAEIG_TINY     2.225073858507202e-308
#define ZMAEIG_RTINY    1.491668147e-154
#define ZMAEIG_RHUGE    1.3407807929943e154
#define ZMAEIG_SQRTEPS  1.053671212772351e-8
#define ZMAEIG_TIEFAC   1.110223024625157e-13
#define ZMAEIG_TIDYFAC  1.110223024625157e-14

/* Doubles of work the solver needs for order n (the n x 9 work matrix). */
#define ZMAEIG_WORK(n) (9L * (long)(n))

/* The blocked reduction pays from this order on; below it TRED3 in packed
** storage is faster. */
#define ZMAEIG_BLOCKED_MIN 200

/* Doubles of scratch the blocked reduction needs for order n: the matrix
** in full storage and the library's work space (64 columns). */
#define ZMAEIG_BLOCKED_WORK(n) ((long)(n) * ((long)(n) + 64L))

/* The solver's working state over caller-owned arrays. */
typedef struct ZMAEIGW {
    int n;
    double *a;        /* packed lower triangle; becomes the Householder data */
    double *full;     /* ZMAEIG_BLOCKED_WORK(n) doubles for the blocked
                         reduction, or null: TRED3 in packed storage */
    double *w;        /* eigenvalues, descending (n) */
    double *d;        /* tridiagonal diagonal (n) */
    double *e;        /* subdiagonal, e[0] = 0 (n) */
    double *e2;       /* squares of e; zeros mark splits; e2[0] the order flag */
    double *scratch;  /* 2n */
    double *saved;    /* copy of d, e, e2 (3n) */
    int32_t *tag;     /* submatrix tag of each eigenvalue (n) */
    double scale;     /* power of two the matrix was multiplied by (1: none) */
    unsigned fp;      /* ZMA_FP_* conditions met in BLAS calls */
    int bisected;     /* 1 when bisection replaced QL */
} ZMAEIGW;

/* Options of zmaeig that act on arrays (letters anywhere in the text). */
typedef struct ZMAEIGOPT {
    int upto;    /* u: include eigenvalues tied with the last requested one */
    int group;   /* t: include the rest of the last requested vector's tie group */
    int zero;    /* z: small eigenvalues 0, their vectors 0 */
    int dot;     /* .: as z, vectors filled with the missing value */
    int retry;   /* f: on failed inverse iteration compute again as with z */
    int tidy;    /* r: clear tiny components, normalise signs */
    int nonote;  /* n: messages only, no note objects */
    int copy;    /* s: work on a copy */
} ZMAEIGOPT;

/* Reads the option letters of text (null: none). OUT *o. */
void zma_eig_options(const char *text, ZMAEIGOPT *o);

/* Points s at the arrays: a (n(n+1)/2, destroyed), vals (n), work
** (ZMAEIG_WORK(n) doubles: d, e, e2, scratch, saved, tags in that order;
** scratch and saved are adjacent so inverse iteration can use the 5n of
** both once the saved copy is no longer needed); s->full is null.
** Nothing is computed. */
void zma_eig_bind(ZMAEIGW *s, int n, double *a, double *vals, double *work);

/* ---- Published steps ---------------------------------------------------- */

/* Reduces s->a to tridiagonal form: s->d, s->e, s->e2 (e[0] = e2[0] = 0);
** s->a keeps the Householder vectors (row i scaled) and in A(i,i) the
** value scale*sqrt(h) the back transformation divides by. */
void zma_tred3(ZMAEIGW *s);

/* As zma_tred3, by blocks in full storage (s->full, which must be set):
** the same reflections and outputs, to rounding. */
void zma_tred_blocked(ZMAEIGW *s);

/* Whether an order-n solve should take the blocked reduction: n is at
** least ZMAEIG_BLOCKED_MIN and its scratch stays under 2^31 bytes. */
int zma_eig_blocked_due(int n);

/* Eigenvalues of (d, e) by implicit QL into s->w (descending) with the
** submatrix tags; d and e unchanged, e2 gets split marks and the order flag
** e2[0] = 2. Uses scratch[0..n). Returns 0, or l+1 when eigenvalue l did
** not converge (w, tag, e2 are then partial). */
int zma_imtql1(ZMAEIGW *s);

/* All eigenvalues of (d, e) by Sturm bisection into s->w (descending) with
** tags; e2 gets the split marks and e2[0] = 2. Uses scratch (2n). */
void zma_tridib(ZMAEIGW *s);

/* Eigenvectors of the tridiagonal matrix for w[0..m) into z (n x m) by
** inverse iteration. rv: 5n doubles of scratch. Returns 0, or the most
** negative acceptance code met (-10, -20, -30). */
int zma_tinvit(ZMAEIGW *s, int m, double *z, double *rv);

/* Back transformation of the m columns of z (n x m) by the Householder
** data in s->a, all vectors together in cache-sized stage blocks. */
void zma_trbak3_all(ZMAEIGW *s, int m, double *z);

/* Back transformation of one vector z (n). */
void zma_trbak3_one(ZMAEIGW *s, double *z);

/* ---- Finishing ------------------------------------------------------------ */

/* Tridiagonalisation and eigenvalues: TRED3 (by blocks when s->full is
** set), IMTQL1, TRIDIB when QL fails
** (the tridiagonal arrays are saved after TRED3 and restored for it).
** A matrix whose largest magnitude lies outside 2^-400 .. 2^400 is first
** multiplied by a power of two (s->scale) that brings it near 1, so the
** absolute thresholds (rtiny, tiny) do not decide for it; the eigenvalues
** stay in that scale until zma_eig_unscale. Returns the bisection mark:
** 0, or -1 when bisection was used. */
int zma_eig_values(ZMAEIGW *s);

/* Brings the eigenvalues back to the input's scale (exact: a power of two);
** call once, after the vectors are done. */
void zma_eig_unscale(ZMAEIGW *s);

/* Small-eigenvalue threshold: w[0] * macheps * 1000 (in that order). */
double zma_eig_small(const ZMAEIGW *s);

/* The number of vectors to compute for a request of m (0 <= m <= n):
** with upto, extended over eigenvalues tied with w[m-1]; with group, also
** over the rest of the group zma_eig_ties would form with w[m-1], so the
** first m vectors come out as a request of all n would give them. */
int zma_eig_count(const ZMAEIGW *s, int m, const ZMAEIGOPT *o);

/* The gap below which zma_eig_ties treats two neighbouring eigenvalues as
** tied: ZMAEIG_TIEFAC times the sum of abs of the tridiagonal elements. */
double zma_eig_tie_gap(const ZMAEIGW *s);

/* Vectors for w[0..m) into z (n x m, column-major), before the back
** transformation: with zero or dot, z is filled with 0 or fill, small
** eigenvalues become 0 and only the vectors above the threshold are
** computed; a -30 with retry and neither zero nor dot computes again as
** with zero. OUT *kept: the vectors computed. Returns the acceptance code
** (-100 added for a retry). */
int zma_eig_vectors(ZMAEIGW *s, int m, const ZMAEIGOPT *o, double fill, double *z,
                    int *kept);

/* Replaces the vectors of each group of tied eigenvalues among w[0..m) by
** the canonical orthonormal basis of their span. Uses scratch and saved. */
void zma_eig_ties(ZMAEIGW *s, int m, double *z);

/* The tidy rule of option r on the m columns of z (n x m). */
void zma_eig_tidy(int n, int m, double *z);

/* The whole array-level solve: eigenvalues of the packed a (destroyed) into
** vals, and with m > 0 the vectors into z (n x mz with mz >= the count
** zma_eig_count gives, column-major), back-transformed, tie basis, tidy.
** work: ZMAEIG_WORK(n) doubles. OUT *kept: vectors computed (0 when m < 1).
** OUT *fp: ZMA_FP_* conditions. Returns the note code (bisection mark plus
** acceptance code, 0 when all went well). From ZMAEIG_BLOCKED_MIN on the
** reduction runs by blocks in scratch of its own, or by TRED3 when that
** cannot be had. Returns 0 at once for n = 0 (the
** arrays are not touched and may be null) and -i, as LAPACK does, when
** argument i is bad (n negative, or a needed pointer null). */
int zma_eigsym(int n, double *a, int m, const char *opts, double fill, double *vals,
               double *z, double *work, int *kept, unsigned *fp);

/* ---- Notes ---------------------------------------------------------------- */

/* Decodes a note code into the set-271 message numbers to issue, in order
** (at most 3: 100, 1, then 4, 5 or 6). OUT nums. OUT *end: 1 when the
** procedure must end with code 9999. Returns how many. */
int zma_eig_note_numbers(int code, int *nums, int *end);

/* Issues the notes of code through host_message(271, number). For each,
** add(ctx, number) is called when add is not null (the store adds the
** note object). Returns 1 when the procedure must end with 9999. */
int zma_eig_issue_notes(int code, void (*add)(void *ctx, int number), void *ctx);

#ifdef __cplusplus
}
#endif

#endif
