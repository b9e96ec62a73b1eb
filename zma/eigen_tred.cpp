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
#include <pthread.h>
#include <string.h>
#include <unistd.h>
#include <xmmintrin.h>

static inline long rowpos(int i) { return (long)i * (i + 1) / 2; }

/* ---- threads of the reduction ---------------------------------------------
** Two parts of each Householder step work row by row on rows that do not
** depend on each other: the inner products of p = A*u (one ddot per row)
** and the rank-two update (two daxpy per row). Above an order worth it,
** threads share those rows; each row is still computed by the same calls
** on the same data, so the result is the same to the bit whatever the
** number of threads. The accumulation of A*u into e by columns stays on
** one thread, in row order.
*/

/* Steps with fewer rows than this run on the calling thread alone. */
#define TRED_PARALLEL_ROWS 384
#define TRED_MAX_THREADS 8

enum { TRED_DOTS = 1, TRED_UPDATE = 2, TRED_QUIT = 3 };   /* phases of a round */

typedef struct TREDCREW {
    ZMAEIGW *s;
    double *g;                 /* ddot of each row (dots phase) */
    int threads;               /* the caller and its helpers */
    int phase, l;              /* the work of the current round */
    unsigned long round;       /* rounds handed out */
    int pending;               /* helpers not done with the round */
    unsigned fp[TRED_MAX_THREADS];
    unsigned csr;              /* the caller's SSE control word */
    pthread_mutex_t lock;
    pthread_cond_t go, done;
} TREDCREW;

typedef struct TREDHAND {
    TREDCREW *crew;
    int t;
} TREDHAND;

/* First row of thread t's share of rows 0..l-1 when row j costs j: the
** shares have equal sums of j. */
static int share_start(int t, int threads, int l)
{
    if (t >= threads)
        return l;
    return (int)(l * sqrt((double)t / threads));
}

/* Thread t's rows of the current phase. */
static void tred_share(TREDCREW *cr, int t)
{
    ZMAEIGW *s = cr->s;
    double *a = s->a, *d = s->d, *e = s->e;
    int j0 = share_start(t, cr->threads, cr->l), j1 = share_start(t + 1, cr->threads, cr->l);
    unsigned fp = 0;
    if (cr->phase == TRED_DOTS) {
        for (int j = j0; j < j1; j++)
            cr->g[j] = zma_ddot(j, a + rowpos(j), d, &fp);
    } else {
        for (int j = j0; j < j1; j++) {
            double *aj = a + rowpos(j);
            fp |= zma_daxpy(j + 1, -d[j], e, aj);
            fp |= zma_daxpy(j + 1, -e[j], d, aj);
        }
    }
    cr->fp[t] |= fp;
}

static void *tred_worker(void *arg)
{
    TREDHAND *h = (TREDHAND *)arg;
    TREDCREW *cr = h->crew;
    unsigned long seen = 0;
    _mm_setcsr(cr->csr);
    for (;;) {
        pthread_mutex_lock(&cr->lock);
        while (cr->round == seen)
            pthread_cond_wait(&cr->go, &cr->lock);
        seen = cr->round;
        int phase = cr->phase;
        pthread_mutex_unlock(&cr->lock);
        if (phase == TRED_QUIT)
            return 0;
        tred_share(cr, h->t);
        pthread_mutex_lock(&cr->lock);
        if (--cr->pending == 0)
            pthread_cond_signal(&cr->done);
        pthread_mutex_unlock(&cr->lock);
    }
}

/* Hands out a round of phase over rows 0..l-1, takes share 0 itself and
** waits for the helpers; the quit round returns at once. */
static void tred_round(TREDCREW *cr, int phase, int l)
{
    pthread_mutex_lock(&cr->lock);
    cr->phase = phase;
    cr->l = l;
    cr->pending = cr->threads - 1;
    cr->round++;
    pthread_cond_broadcast(&cr->go);
    pthread_mutex_unlock(&cr->lock);
    if (phase == TRED_QUIT)
        return;
    tred_share(cr, 0);
    pthread_mutex_lock(&cr->lock);
    while (cr->pending > 0)
        pthread_cond_wait(&cr->done, &cr->lock);
    pthread_mutex_unlock(&cr->lock);
}

/* Starts the helpers of an order-n reduction (as many as start, up to one
** per processor less the caller). Returns the number of threads, 1 when
** the caller works alone. */
static int tred_start(TREDCREW *cr, TREDHAND *hands, pthread_t *ids, ZMAEIGW *s)
{
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    int want = cpus < TRED_MAX_THREADS ? (int)cpus : TRED_MAX_THREADS;
    if (s->n <= TRED_PARALLEL_ROWS || want < 2)
        return 1;
    memset(cr, 0, sizeof *cr);
    cr->s = s;
    cr->g = s->scratch;
    cr->csr = _mm_getcsr();
    pthread_mutex_init(&cr->lock, 0);
    pthread_cond_init(&cr->go, 0);
    pthread_cond_init(&cr->done, 0);
    int started = 0;
    for (int t = 1; t < want; t++) {
        hands[t].crew = cr;
        hands[t].t = t;
        if (pthread_create(&ids[t], 0, tred_worker, &hands[t]) != 0)
            break;
        started++;
    }
    cr->threads = started + 1;
    if (started == 0) {
        pthread_mutex_destroy(&cr->lock);
        pthread_cond_destroy(&cr->go);
        pthread_cond_destroy(&cr->done);
    }
    return cr->threads;
}

/* Stops the helpers and gathers their floating-point conditions. */
static void tred_stop(TREDCREW *cr, pthread_t *ids)
{
    tred_round(cr, TRED_QUIT, 0);
    for (int t = 1; t < cr->threads; t++)
        pthread_join(ids[t], 0);
    for (int t = 0; t < cr->threads; t++)
        cr->s->fp |= cr->fp[t];
    pthread_mutex_destroy(&cr->lock);
    pthread_cond_destroy(&cr->go);
    pthread_cond_destroy(&cr->done);
}

/*
** TRED3 (Wilkinson & Reinsch, Handbook II/2 tred3; EISPACK TRED3).
** Departures: a row whose scale is not above tiny is skipped (instead of
** only an exactly zero row), so the division by scale cannot overflow;
** p = A*u is formed row by row with ddot and daxpy, and the rank-two update
** A -= u*q' + q*u' is two daxpy calls per row, all through the BLAS wrapper;
** for a large order the row-independent parts run on several threads (see
** above). Overwrites s->a (Householder data), s->d, s->e, s->e2, and
** s->scratch with a large order.
*/
void zma_tred3(ZMAEIGW *s)
{
    int n = s->n;
    double *a = s->a, *d = s->d, *e = s->e, *e2 = s->e2;
    TREDCREW crew;
    TREDHAND hands[TRED_MAX_THREADS];
    pthread_t ids[TRED_MAX_THREADS];
    int threads = tred_start(&crew, hands, ids, s);

    for (int i = n - 1; i >= 0; i--) {
        int l = i;                 /* elements left of the diagonal */
        double *row = a + rowpos(i);
        double h = 0.0, scale = 0.0;
        int shared = threads > 1 && l >= TRED_PARALLEL_ROWS;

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
                if (shared) {
                    tred_round(&crew, TRED_DOTS, l);
                    for (int j = 0; j < l; j++) {
                        const double *aj = a + rowpos(j);
                        s->fp |= zma_daxpy(j, d[j], aj, e);
                        e[j] = crew.g[j] + aj[j] * d[j];
                    }
                } else {
                    for (int j = 0; j < l; j++) {
                        const double *aj = a + rowpos(j);
                        double g2 = zma_ddot(j, aj, d, &s->fp);
                        s->fp |= zma_daxpy(j, d[j], aj, e);
                        e[j] = g2 + aj[j] * d[j];
                    }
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
                if (shared) {
                    tred_round(&crew, TRED_UPDATE, l);
                } else {
                    for (int j = 0; j < l; j++) {
                        double *aj = a + rowpos(j);
                        s->fp |= zma_daxpy(j + 1, -d[j], e, aj);
                        s->fp |= zma_daxpy(j + 1, -e[j], d, aj);
                    }
                }
            }
        }
        d[i] = row[i];
        row[i] = scale * sqrt(h);
    }
    e[0] = 0.0;
    e2[0] = 0.0;
    if (threads > 1)
        tred_stop(&crew, ids);
}

/*
** The same reduction by blocks: LAPACK dsytrd on the upper triangle in full
** storage. Its column i is TRED3's row i, and it takes the columns in
** TRED3's order (the last first) with TRED3's reflections: the vector
** that annihilates the elements above the superdiagonal, and the
** subdiagonal element -sign(f) times the norm. Half of its work is a
** rank-2k update (level 3, threaded in the library), so a large order
** runs faster; the sums are formed in another order, so the results agree
** with TRED3's to rounding, not to the bit.
**
** The library keeps each reflection as H = I - tau v v' with v[i-1] = 1,
** that is TRED3's vector u divided by its element f - g: written back as
** the vector v with the divisor 1/sqrt(tau) (u u' / h^2 = tau v v'), the
** back transformation applies it as it applies TRED3's. The divisor is
** near 1 however small the column was, so the back transformation never
** skips a reflection the reduction made (TRED3's divisor scale*sqrt(h)
** is as small as the column). A column whose elements above the
** superdiagonal are all zero gets no reflection (tau = 0, divisor 0: the
** back transformation skips it) where TRED3 reflects the superdiagonal
** element's sign; the eigenvectors differ by the sign the tidy rule fixes.
** Overwrites s->a, s->d, s->e, s->e2, s->scratch and s->full.
*/
void zma_tred_blocked(ZMAEIGW *s)
{
    int n = s->n, info = 0;
    double *full = s->full, *a = s->a, *tau = s->scratch;
    double *work = full + (long)n * n;
    int lwork = (int)(ZMAEIG_BLOCKED_WORK(n) - (long)n * n);

    /* row i of the packed lower triangle is column i of the upper one */
    for (int i = 0; i < n; i++)
        memcpy(full + (long)i * n, a + rowpos(i), sizeof(double) * (size_t)(i + 1));
    s->fp |= zma_dsytrd_upper(n, full, s->d, s->e + 1, tau, work, lwork, &info);
    s->e[0] = 0.0;
    s->e2[0] = 0.0;
    a[0] = 0.0;
    for (int i = 1; i < n; i++) {
        double t = tau[i - 1];
        double *row = a + rowpos(i);
        memcpy(row, full + (long)i * n, sizeof(double) * (size_t)(i - 1));
        row[i - 1] = 1.0;
        row[i] = t > 0.0 ? 1.0 / sqrt(t) : 0.0;
        s->e2[i] = s->e[i] * s->e[i];
    }
}

/* One stage i of the back transformation on vector z; h = A(i,i), zero
** where the reduction made no reflection. */
static inline void trbak3_stage(const double *u, int i, double h, double *z, unsigned *fp)
{
    if (fabs(h) > ZMAEIG_RTINY) {
        double t = zma_ddot(i, u, z, fp);
        /* double division avoids possible underflow */
        t = (t / h) / h;
        *fp |= zma_daxpy(i, -t, u, z);
    } else if (h != 0.0) {
        /* A row coupled to the rest by less than rtiny still had its
        ** reflection applied by the reduction; skipping it here would leave
        ** vectors that are not eigenvectors. u/h is of order one, where
        ** t/h/h could overflow for a subnormal h. */
        double t = 0.0;
        for (int k = 0; k < i; k++)
            t += (u[k] / h) * z[k];
        for (int k = 0; k < i; k++)
            z[k] -= t * (u[k] / h);
    }
}

/*
** TRBAK3 (Handbook II/2 trbak3; EISPACK TRBAK3) for all m vectors.
** Departure: a stage whose abs(h) is not above rtiny, where t/h/h could
** overflow, is applied as the reflection by u/h. The loops are interchanged for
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
                trbak3_stage(u, i, u[i], zk, &s->fp);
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
        trbak3_stage(u, i, u[i], z, &s->fp);
    }
}
