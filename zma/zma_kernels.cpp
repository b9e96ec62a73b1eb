/*
** Product kernels over element arrays in memory.
**
** Full operands (types r, c, s, b) go through one blocked engine: blocks
** of the left and right operand are copied into small contiguous panels
** and a 4 x 4 register tile accumulates each result element over the
** inner index in ascending order, continuing across inner blocks from the
** partial sum stored in the result. That is the literal order of the dot
** product, so the result is the same to the bit as the element-by-element
** sum; the speed comes from the panels (unit-stride, cache-sized) and,
** for a large product, from threads that each own whole result tiles
** (every element is still summed by one thread in the same order, so the
** bits do not depend on the number of threads).
** Diagonal operands are plain scalings, and the two triangular members
** (c = l x c, s = u x l) sum over the stored stretch only.
*/
#include "zma/zma_kernels.h"

#include <pthread.h>
#include <string.h>
#include <unistd.h>
#include <xmmintrin.h>

#include "module/host_abi.h"
#include "zma/zma_ops.h"

/* The triples of the kernel table (result, left, right). */
static const char *const kKernels[] = {
    "ccd", "cdc", "clc", "crr", "csc", "ddd", "rbr", "rbs", "rcc", "rcd",
    "rcr", "rcs", "rdc", "rdr", "rds", "rrb", "rrc", "rrd", "rrr", "rrs",
    "rsb", "rsc", "rsd", "rsr", "rss", "scr", "src", "sss", "sul",
};

int zma_kernel_known(char rt, char lt, char rtype)
{
    for (size_t k = 0; k < sizeof kKernels / sizeof kKernels[0]; k++)
        if (kKernels[k][0] == rt && kKernels[k][1] == lt && kKernels[k][2] == rtype)
            return 1;
    return 0;
}

/* The type an operand reads as. */
static char reads_as(const ZMAOPND *o)
{
    if (!o->trans)
        return o->type;
    switch (o->type) {
    case 'r': return 'c';
    case 'c': return 'r';
    case 'l': return 'u';
    case 'u': return 'l';
    default: return o->type;
    }
}

/* Element (i, k) of an operand; 0.0 outside its stored pattern. */
static inline double at(const ZMAOPND *o, int i, int k)
{
    int p = o->trans ? ZMAIND(o->type, o->nr, o->nc, k, i) : ZMAIND(o->type, o->nr, o->nc, i, k);
    return p >= 0 ? o->p[p] : 0.0;
}

/* Row and column strides of an operand held as r or c; 0 for other types. */
static int strides(const ZMAOPND *o, long *rs, long *cs)
{
    long a, b;
    if (o->type == 'r') {
        a = o->nc;
        b = 1;
    } else if (o->type == 'c') {
        a = 1;
        b = o->nr;
    } else {
        return 0;
    }
    *rs = o->trans ? b : a;
    *cs = o->trans ? a : b;
    return 1;
}

/* ---- the blocked engine ------------------------------------------------- */

enum { MR = 4, NR = 8, MB = 64, KB = 256, NB = 256 };

/* Four doubles as one value: the register tile is MR rows of two. */
typedef double zv4 __attribute__((vector_size(32)));

/* acc (MR x NR, row-major) += the panels' products over kb inner values,
** each element in ascending inner order, multiply then add (no fused
** multiply-add, so the bits are those of the plain sum). Compiled twice:
** for AVX2 and for the baseline; the loader picks one. */
__attribute__((target_clones("avx2", "default")))
static void micro(int kb, const double *ap, const double *bp, double *acc)
{
    zv4 c[MR][2];
    memcpy(c, acc, sizeof c);
    for (int k = 0; k < kb; k++) {
        zv4 b0, b1;
        memcpy(&b0, bp + (long)k * NR, sizeof b0);
        memcpy(&b1, bp + (long)k * NR + 4, sizeof b1);
        const double *a = ap + (long)k * MR;
        for (int r = 0; r < MR; r++) {
            c[r][0] += a[r] * b0;
            c[r][1] += a[r] * b1;
        }
    }
    memcpy(acc, c, sizeof c);
}

/* Left block rows i0..i0+mb, inner k0..k0+kb into panels of MR rows:
** panel q holds, for each k, the MR values of its rows (0 past M). */
static void pack_left(const ZMAOPND *o, int i0, int mb, int k0, int kb, double *ap)
{
    long rs = 0, cs = 0;
    int fast = strides(o, &rs, &cs);
    for (int q = 0; q < mb; q += MR) {
        double *dst = ap + (long)q * kb;
        for (int r = 0; r < MR; r++) {
            int i = i0 + q + r;
            if (q + r >= mb) {
                for (int k = 0; k < kb; k++)
                    dst[(long)k * MR + r] = 0.0;
            } else if (fast) {
                const double *src = o->p + i * rs + k0 * cs;
                for (int k = 0; k < kb; k++)
                    dst[(long)k * MR + r] = src[k * cs];
            } else {
                for (int k = 0; k < kb; k++)
                    dst[(long)k * MR + r] = at(o, i, k0 + k);
            }
        }
    }
}

/* Right block inner k0..k0+kb, columns j0..j0+nb into panels of NR
** columns (0 past N). */
static void pack_right(const ZMAOPND *o, int k0, int kb, int j0, int nb, double *bp)
{
    long rs = 0, cs = 0;
    int fast = strides(o, &rs, &cs);
    for (int q = 0; q < nb; q += NR) {
        double *dst = bp + (long)q * kb;
        for (int c = 0; c < NR; c++) {
            int j = j0 + q + c;
            if (q + c >= nb) {
                for (int k = 0; k < kb; k++)
                    dst[(long)k * NR + c] = 0.0;
            } else if (fast) {
                const double *src = o->p + k0 * rs + j * cs;
                for (int k = 0; k < kb; k++)
                    dst[(long)k * NR + c] = src[k * rs];
            } else {
                for (int k = 0; k < kb; k++)
                    dst[(long)k * NR + c] = at(o, k0 + k, j);
            }
        }
    }
}

/* Where result element (i, j) lives. */
typedef struct RESLAYOUT {
    double *p;
    char type;     /* r, c or s */
    int M, N;
} RESLAYOUT;

static inline long res_pos(const RESLAYOUT *r, int i, int j)
{
    switch (r->type) {
    case 'r': return (long)i * r->N + j;
    case 'c': return i + (long)j * r->M;
    default: return (long)i * (i + 1) / 2 + j;   /* s, lower triangle */
    }
}

/* One MR x NR tile: continues the sums stored in the result (first: from
** 0) over kb inner values, and stores the elements the result keeps. */
static void tile(const RESLAYOUT *res, int i, int j, int mr, int nr, int first, int kb,
                 const double *ap, const double *bp)
{
    double acc[MR * NR];
    int lower = res->type == 's';
    for (int r = 0; r < MR; r++)
        for (int c = 0; c < NR; c++)
            acc[r * NR + c] = (first || r >= mr || c >= nr || (lower && j + c > i + r))
                                  ? 0.0 : res->p[res_pos(res, i + r, j + c)];
    micro(kb, ap, bp, acc);
    for (int r = 0; r < mr; r++)
        for (int c = 0; c < nr; c++)
            if (!lower || j + c <= i + r)
                res->p[res_pos(res, i + r, j + c)] = acc[r * NR + c];
}

/* One share of the engine's work: result columns j0..j0+nb, rows
** i0..i1 (a multiple of MB apart, but for the last share). */
typedef struct SHARE {
    int j0, nb, i0, i1;
} SHARE;

/* The products of one share, with its own panels ap (MB x KB) and bp
** (KB x NB). Every element it owns is summed over the whole inner range
** here, so shares can run in any order and on any thread. */
static void run_share(const RESLAYOUT *res, int K, const ZMAOPND *L, const ZMAOPND *R,
                      const SHARE *sh, double *ap, double *bp)
{
    int lower = res->type == 's';
    for (int k0 = 0; k0 < K; k0 += KB) {
        int kb = K - k0 < KB ? K - k0 : KB;
        pack_right(R, k0, kb, sh->j0, sh->nb, bp);
        for (int i0 = sh->i0; i0 < sh->i1; i0 += MB) {
            int mb = sh->i1 - i0 < MB ? sh->i1 - i0 : MB;
            if (lower && i0 + mb - 1 < sh->j0)
                continue;
            pack_left(L, i0, mb, k0, kb, ap);
            for (int q = 0; q < mb; q += MR) {
                int mr = mb - q < MR ? mb - q : MR;
                for (int c = 0; c < sh->nb; c += NR) {
                    int nr = sh->nb - c < NR ? sh->nb - c : NR;
                    if (lower && sh->j0 + c > i0 + q + mr - 1)
                        break;
                    tile(res, i0 + q, sh->j0 + c, mr, nr, k0 == 0, kb, ap + (long)q * kb,
                         bp + (long)c * kb);
                }
            }
        }
    }
}

/* Products of at least this many multiply-adds are shared among threads;
** below it starting threads costs more than it saves. */
#define PARALLEL_WORK (1L << 24)
/* Result rows per share when the work is shared (a multiple of MB). */
#define SHARE_ROWS (4 * MB)
#define MAX_THREADS 8

/* The work list the threads of one product take shares from. */
typedef struct CREW {
    const RESLAYOUT *res;
    int K;
    const ZMAOPND *L, *R;
    SHARE *shares;
    int nshares;
    int next;               /* the next share to take (atomic) */
    unsigned csr;           /* the caller's SSE control word, for every thread */
} CREW;

typedef struct WORKER {
    CREW *crew;
    double *ap, *bp;
} WORKER;

static void *work_shares(void *arg)
{
    WORKER *w = (WORKER *)arg;
    CREW *cr = w->crew;
    _mm_setcsr(cr->csr);
    for (;;) {
        int k = __atomic_fetch_add(&cr->next, 1, __ATOMIC_RELAXED);
        if (k >= cr->nshares)
            break;
        run_share(cr->res, cr->K, cr->L, cr->R, &cr->shares[k], w->ap, w->bp);
    }
    return 0;
}

/* Threads a product of work multiply-adds may use: one per processor,
** at most MAX_THREADS, one for a small product. */
static int thread_count(double work)
{
    if (work < (double)PARALLEL_WORK)
        return 1;
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    if (cpus < 1)
        cpus = 1;
    return cpus < MAX_THREADS ? (int)cpus : MAX_THREADS;
}

/* A product over one inner value (an outer product, such as the
** independence model r c') without panels: every element is its one
** product added to 0, as a tile adds it, so the bits are the engine's (a
** -0 product gives +0 in both). Returns 1, with nothing written, when the
** operands' copies cannot be had. */
static int outer_product(const RESLAYOUT *res, const ZMAOPND *L, const ZMAOPND *R)
{
    int M = res->M, N = res->N;
    double *a = (double *)host_alloc(sizeof(double) * ((size_t)M + (size_t)N), HOST_ALLOC_NOSIGNAL);
    if (!a)
        return 1;
    double *b = a + M;
    for (int i = 0; i < M; i++)
        a[i] = at(L, i, 0);
    for (int j = 0; j < N; j++)
        b[j] = at(R, 0, j);
    if (res->type == 'r') {
        for (int i = 0; i < M; i++) {
            double *row = res->p + (long)i * N;
            for (int j = 0; j < N; j++)
                row[j] = 0.0 + a[i] * b[j];
        }
    } else {
        for (int j = 0; j < N; j++) {
            double *col = res->p + (long)j * M;
            for (int i = 0; i < M; i++)
                col[i] = 0.0 + a[i] * b[j];
        }
    }
    host_free(a);
    return 0;
}

static int engine(const RESLAYOUT *res, int K, const ZMAOPND *L, const ZMAOPND *R)
{
    int M = res->M, N = res->N, lower = res->type == 's';
    if (K == 0) {
        for (int i = 0; i < M; i++)
            for (int j = 0; j < (lower ? i + 1 : N); j++)
                res->p[res_pos(res, i, j)] = 0.0;
        return 0;
    }
    if (K == 1 && (res->type == 'r' || res->type == 'c') && outer_product(res, L, R) == 0)
        return 0;
    double work = (double)M * N * K * (lower ? 0.5 : 1.0);
    int threads = thread_count(work);
    int rows = threads > 1 ? SHARE_ROWS : M;
    int nshares = 0;
    for (int j0 = 0; j0 < N; j0 += NB)
        for (int i0 = lower ? j0 / rows * rows : 0; i0 < M; i0 += rows)
            nshares++;
    /* the panels of every thread, then the share list */
    size_t panels = (size_t)(MB * KB + KB * NB);
    void *block = host_alloc(sizeof(double) * panels * threads + sizeof(SHARE) * nshares,
                             HOST_ALLOC_NOSIGNAL);
    if (!block)
        return 1;
    double *buffers = (double *)block;
    SHARE *shares = (SHARE *)(buffers + panels * threads);
    int k = 0;
    for (int j0 = 0; j0 < N; j0 += NB)
        for (int i0 = lower ? j0 / rows * rows : 0; i0 < M; i0 += rows) {
            SHARE sh = {j0, N - j0 < NB ? N - j0 : NB, i0, M - i0 < rows ? M : i0 + rows};
            shares[k++] = sh;
        }
    CREW crew = {res, K, L, R, shares, nshares, 0, _mm_getcsr()};
    WORKER workers[MAX_THREADS];
    pthread_t ids[MAX_THREADS];
    int started = 0;
    for (int t = 0; t < threads; t++) {
        workers[t].crew = &crew;
        workers[t].ap = buffers + panels * t;
        workers[t].bp = workers[t].ap + MB * KB;
    }
    /* a thread that cannot be started leaves its shares to the others */
    for (int t = 1; t < threads; t++)
        if (pthread_create(&ids[started], 0, work_shares, &workers[t]) == 0)
            started++;
    work_shares(&workers[0]);
    for (int t = 0; t < started; t++)
        pthread_join(ids[t], 0);
    host_free(block);
    return 0;
}

/* ---- diagonal and triangular members ------------------------------------ */

/* A diagonal left or right operand scales the rows or the columns of the
** other one; d = d x d is the elementwise product of the diagonals. */
static void scale(char rt, double *res, int M, int N, const ZMAOPND *L, const ZMAOPND *R)
{
    if (rt == 'd') {
        for (int i = 0; i < M; i++)
            res[i] = L->p[i] * R->p[i];
        return;
    }
    int left_diag = reads_as(L) == 'd';
    for (int i = 0; i < M; i++)
        for (int j = 0; j < N; j++) {
            double v = left_diag ? L->p[i] * at(R, i, j) : at(L, i, j) * R->p[j];
            res[rt == 'c' ? i + (long)j * M : (long)i * N + j] = v;
        }
}

/* c = l x c: sums over k <= i of the left's stored row. */
static void lower_times_full(double *res, int M, int N, const ZMAOPND *L, const ZMAOPND *R)
{
    for (int j = 0; j < N; j++)
        for (int i = 0; i < M; i++) {
            const double *lrow = L->p + (long)i * (i + 1) / 2;
            double sum = 0.0;
            for (int k = 0; k <= i; k++)
                sum += lrow[k] * at(R, k, j);
            res[i + (long)j * M] = sum;
        }
}

/* s = u x l: element (i, j), j <= i, sums k = i .. n-1 of U(i, k) L(k, j);
** both sit in the packed row k at k(k+1)/2. */
static void upper_times_lower(double *res, int n, const ZMAOPND *U, const ZMAOPND *L)
{
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++) {
            double sum = 0.0;
            for (int k = i; k < n; k++) {
                long base = (long)k * (k + 1) / 2;
                sum += U->p[base + i] * L->p[base + j];
            }
            res[(long)i * (i + 1) / 2 + j] = sum;
        }
}

int zma_kernel_mult(char rt, double *res, int M, int N, int K, const ZMAOPND *left,
                    const ZMAOPND *right)
{
    char lt = reads_as(left), rtype = reads_as(right);
    if (lt == 'd' || rtype == 'd') {
        scale(rt, res, M, N, left, right);
        return 0;
    }
    if (lt == 'l') {
        lower_times_full(res, M, N, left, right);
        return 0;
    }
    if (lt == 'u') {
        upper_times_lower(res, M, left, right);
        return 0;
    }
    RESLAYOUT r = {res, rt, M, N};
    return engine(&r, K, left, right);
}
