/*
** Reductions: one statistic per column, per row or for the whole matrix
** (zmaredu).
**
** The input is read as a logical matrix, so elements its storage type
** does not hold take part as zeros. In-memory r and c inputs are read
** straight from the array with the stride of the run; every other input
** goes through zmaelem. The fold follows the statistic's step rule in
** increasing order along the reduced dimension (the common statistics of
** an in-memory array keep runs across its lines side by side, or gather a
** few of them, in that same order, to read it in its own order); the
** comparisons are written so that a false test takes the new element,
** which is how a NaN replaces the running minimum or maximum.
*/
#include <math.h>
#include <string.h>

#include "module/com.h"
#include "module/host_abi.h"
#include "zma/zma.h"
#include "zma/zma_ops.h"

static const char REDU_STATS[] = "><+.s*blmn)(x";

/* The running state of one fold. */
typedef struct FOLD {
    char stat;
    double v;      /* running value, or the best element for b and l */
    int index;     /* position of the best element for b and l */
    int count;     /* elements folded */
} FOLD;

/* Starts a fold; first is the first element of the run (read only by the
** statistics that start from it). */
static void fold_start(FOLD *f, char stat, double first)
{
    f->stat = stat;
    f->index = 0;
    f->count = 0;
    switch (stat) {
    case '*': case 'm': f->v = 1.0; break;
    case '<': case '>': case 'b': case 'l': f->v = first; break;
    case '(': case ')': f->v = fabs(first); break;
    default: f->v = 0.0; break;
    }
}

/* Folds element w found at position pos along the reduced dimension. */
static void fold_step(FOLD *f, double w, int pos)
{
    double a;

    f->count++;
    switch (f->stat) {
    case '+': case '.': f->v += w; break;
    case '*': f->v *= w; break;
    case 's': f->v += w * w; break;
    case 'x':
        if (!zma_missing(f->v))
            f->v = zma_missing(w) ? w : f->v + w * w;
        break;
    case 'n': f->v += log(w); break;
    case 'm': f->v *= zma_missing(w) ? 0.0 : 1.0; break;
    case '<': if (!(f->v < w)) f->v = w; break;
    case '>': if (!(f->v > w)) f->v = w; break;
    case '(': a = fabs(w); if (!(f->v < a)) f->v = a; break;
    case ')': a = fabs(w); if (!(f->v > a)) f->v = a; break;
    case 'b':
        if (w > f->v) {
            f->v = w;
            f->index = pos;
        }
        break;
    case 'l':
        if (!(w >= f->v)) {
            f->v = w;
            f->index = pos;
        }
        break;
    default: break;
    }
}

/* The final value: the mean divides by n, b and l give the position, an
** invalid statistic gives 0. */
static double fold_final(const FOLD *f, double n)
{
    switch (f->stat) {
    case '.': return f->v / n;
    case 'b': case 'l': return (double)f->index;
    default: return strchr(REDU_STATS, f->stat) != NULL ? f->v : 0.0;
    }
}

/* Reads logical elements of the input: from the array for an in-memory r
** or c matrix, else through zmaelem. */
typedef struct READER {
    int m;
    const double *p;   /* null: use zmaelem */
    long rstride;      /* array step from one row to the next */
    long cstride;      /* array step from one column to the next */
} READER;

static double reader_get(const READER *rd, int i, int j)
{
    if (rd->p != NULL)
        return rd->p[i * rd->rstride + j * rd->cstride];
    return zmaelem(rd->m, i, j);
}

/* Element k of the run number outer: by columns (rows reduced) or by rows. */
static double run_get(const READER *rd, int by_cols, int outer, int k)
{
    return by_cols ? reader_get(rd, k, outer) : reader_get(rd, outer, k);
}

/* Checks the letters; returns 1 when the statistic may be computed. */
static int check_letters(char stat, char rtype)
{
    ZMACB *zc = zmacb();
    int ok = 1;

    if (stat == '\0' || !strchr(REDU_STATS, stat)) {
        if (zc->proc.checking) {
            host_trace("%1zzmaredu: %c is an invalid statistic.", stat);
            zmaerr(ZMAERR_INVALID);
        }
        ok = 0;
    }
    if ((stat == 'b' || stat == 'l') && rtype == 's') {
        if (zc->proc.checking) {
            host_trace("%1zzmaredu: %s", "'b' or 'l' statistics are invalid with 's' reduction.");
            zmaerr(ZMAERR_INVALID);
        }
        ok = 0;
    }
    return ok;
}

/* One step of the statistics that fold_runs takes: fold_step's rule for
** sums ('+'), sums of squares ('s') and the largest absolute value (')'). */
static inline double array_step(char stat, double v, double w)
{
    double a;

    switch (stat) {
    case '+': return v + w;
    case 's': return v + w * w;
    default: a = fabs(w); return v > a ? v : a;
    }
}

/* One line of runs side by side: out[o] takes the step with line[o], the
** statistic chosen once for the line so the loop runs on vectors (each
** element still takes the same operation on the same values). */
static void fold_line(char stat, double *out, const double *line, int count)
{
    switch (stat) {
    case '+':
        for (int o = 0; o < count; o++)
            out[o] = out[o] + line[o];
        break;
    case 's':
        for (int o = 0; o < count; o++)
            out[o] = out[o] + line[o] * line[o];
        break;
    default:
        for (int o = 0; o < count; o++) {
            double a = fabs(line[o]);
            out[o] = out[o] > a ? out[o] : a;
        }
        break;
    }
}

/* The start of a run whose first element is first, as fold_start. */
static double array_start(char stat, double first)
{
    return stat == ')' ? fabs(first) : 0.0;
}

/* Runs gathered at a time by the whole-matrix fold, at most; the gathered
** runs take at most WHOLE_GATHER doubles. */
#define WHOLE_RUNS 16
#define WHOLE_GATHER 65536

/* The whole-matrix fold of an array: every run in turn, each in increasing
** order. Runs across the array's lines (a row-major array folded by
** columns) are first copied, a few at a time, into a buffer line by line,
** so the array is read in its own order instead of one element per line;
** the fold then takes the same elements in the same order. */
static double fold_whole(const double *p, long ostride, long istride, int nouter, int ninner,
                         char stat)
{
    double v = array_start(stat, p[0]);
    int group = (int)(WHOLE_GATHER / ninner);
    if (group > WHOLE_RUNS)
        group = WHOLE_RUNS;
    double *gathered = 0;
    if (istride != 1 && ostride == 1 && group > 1)
        gathered = (double *)host_alloc(sizeof(double) * (size_t)group * ninner,
                                        HOST_ALLOC_NOSIGNAL);
    if (!gathered) {
        for (int o = 0; o < nouter; o++)
            for (int k = 0; k < ninner; k++)
                v = array_step(stat, v, p[o * ostride + k * istride]);
        return v;
    }
    for (int o0 = 0; o0 < nouter; o0 += group) {
        int runs = nouter - o0 < group ? nouter - o0 : group;
        for (int k = 0; k < ninner; k++) {
            const double *line = p + k * istride + o0;
            for (int r = 0; r < runs; r++)
                gathered[(long)r * ninner + k] = line[r];
        }
        for (long j = 0; j < (long)runs * ninner; j++)
            v = array_step(stat, v, gathered[j]);
    }
    host_free(gathered);
    return v;
}

/* Runs folded side by side when each run is contiguous. */
#define FOLD_BLOCK 8

/* Sums or sums of squares of FOLD_BLOCK contiguous runs, stride apart,
** each from 0 in increasing order as array_step takes them: the runs'
** additions are independent, so they overlap instead of each waiting on
** the one before in its run. */
static void fold_contiguous_block(char stat, double *out, const double *p, long stride, int ninner)
{
    double v[FOLD_BLOCK] = {0.0};

    if (stat == '+') {
        for (int k = 0; k < ninner; k++)
            for (int r = 0; r < FOLD_BLOCK; r++)
                v[r] = v[r] + p[r * stride + k];
    } else {
        for (int k = 0; k < ninner; k++)
            for (int r = 0; r < FOLD_BLOCK; r++)
                v[r] = v[r] + p[r * stride + k] * p[r * stride + k];
    }
    for (int r = 0; r < FOLD_BLOCK; r++)
        out[r] = v[r];
}

/* Sums, sums of squares or largest absolute values of the runs of an
** in-memory r or c input into the in-memory target, without the general
** fold: runs that cross the array's lines are folded side by side, so the
** array is read in its own order. Every run still takes its elements in
** increasing order from the same start, and the whole-matrix fold in the
** fold's order, so the results are the same to the bit. Returns 0 when
** the case is not one of these (the general fold then runs). */
static int fold_runs(const READER *rd, int by_cols, int nouter, int ninner, char stat,
                     char rtype, int target)
{
    ZMAMAT *t = zmaent(target);
    long ostride = by_cols ? rd->cstride : rd->rstride;
    long istride = by_cols ? rd->rstride : rd->cstride;

    if (rd->p == NULL || t->ptr == NULL || nouter < 1 || ninner < 1 ||
        (stat != '+' && stat != 's' && stat != ')'))
        return 0;
    double *out = t->ptr;
    t->current = 0;
    if (rtype == 's') {
        out[0] = fold_whole(rd->p, ostride, istride, nouter, ninner, stat);
        return 1;
    }
    if (istride == 1 || nouter == 1) {
        int o = 0;
        if (istride == 1 && stat != ')')
            for (; o + FOLD_BLOCK <= nouter; o += FOLD_BLOCK)
                fold_contiguous_block(stat, out + o, rd->p + o * ostride, ostride, ninner);
        for (; o < nouter; o++) {
            const double *run = rd->p + o * ostride;
            double v = array_start(stat, run[0]);
            for (int k = 0; k < ninner; k++)
                v = array_step(stat, v, run[k * istride]);
            out[o] = v;
        }
        return 1;
    }
    for (int o = 0; o < nouter; o++)
        out[o] = array_start(stat, rd->p[o * ostride]);
    for (int k = 0; k < ninner; k++) {
        const double *line = rd->p + k * istride;
        if (ostride == 1) {
            fold_line(stat, out, line, nouter);
            continue;
        }
        for (int o = 0; o < nouter; o++)
            out[o] = array_step(stat, out[o], line[o * ostride]);
    }
    return 1;
}

int zmaredu(int out, int in, char stat, char rtype)
{
    ZMACB *zc = zmacb();
    int rows = 0, cols = 0, target, outer, nouter, ninner, by_cols, k, valid;
    READER rd;
    FOLD f;
    char type;

    zma_op_begin("zmaredu: %i %s = %i %s (%c %c).", out, zmavalid(out) ? zmaent(out)->name : "",
                 in, zmavalid(in) ? zmaent(in)->name : "", stat, rtype);
    zma_op_input(in, "zmaredu input");
    if (rtype == '\0' || !strchr("crs", rtype)) {
        if (zc->proc.checking) {
            host_trace("%1zzmaredu: %c is an invalid reduction type.", rtype);
            zmaerr(ZMAERR_INVALID);
        }
        zmaclea(0);
        zma_op_end("zmaredu: rc=%d.", 0);
        return 0;
    }
    zmakey(out, 'm');
    zmakey(in, 'm');
    type = zmagord(in, &rows, &cols);
    target = zma_op_target(out, 1, in);
    zma_op_alloc(target, rtype == 'c' ? rows : 1, rtype == 'r' ? cols : 1, 'r');
    zmakey(in, 'f');
    valid = check_letters(stat, rtype);

    memset(&f, 0, sizeof f);   /* an 's' fold over no runs starts below */
    rd.m = in;
    rd.p = NULL;
    rd.rstride = rd.cstride = 0;
    if (zmaent(in)->ptr != NULL && (type == 'r' || type == 'c')) {
        rd.p = zmaread(in);
        rd.rstride = type == 'r' ? cols : 1;
        rd.cstride = type == 'r' ? 1 : rows;
    }
    by_cols = rtype != 'c';
    nouter = by_cols ? cols : rows;
    ninner = by_cols ? rows : cols;
    if (!valid)
        stat = '?';
    if (!fold_runs(&rd, by_cols, nouter, ninner, stat, rtype, target)) {
        for (outer = 0; outer < nouter; outer++) {
            if (rtype != 's' || outer == 0)
                fold_start(&f, stat, ninner > 0 ? run_get(&rd, by_cols, outer, 0)
                                                 : dmap_host->missing);
            for (k = 0; k < ninner; k++)
                fold_step(&f, run_get(&rd, by_cols, outer, k), k);
            if (rtype != 's')
                zmaesetk(target, outer, fold_final(&f, (double)ninner));
        }
        if (rtype == 's') {
            if (nouter == 0)
                fold_start(&f, stat, dmap_host->missing);
            zmaesetk(target, 0, fold_final(&f, (double)rows * (double)cols));
        }
    }
    zma_op_place(out, target);
    zma_op_result(out, "zmaredu result");
    zma_op_end("zmaredu: rc=%d.", 0);
    return 0;
}
