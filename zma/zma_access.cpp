/*
** Lookup and in-place changes of a matrix: zmatabl answers questions about
** shape, type, lock, residence and contiguity; zmatype reinterprets the
** element array under another storage type (a transposition costs nothing:
** a row-major m x n array is the column-major n x m transpose); zmareps
** fills a block with one value or makes a constant matrix.
*/
#include <string.h>

#include "module/com.h"
#include "zma/zma_ops.h"
#include "zma/zma_opsint.h"

/* The answer of zmatabl for a valid number. */
static int lookup(int m, char which)
{
    ZMAMAT *e = zmaent(m);
    int vector = (e->type == 'r' || e->type == 'c') && (e->nrows == 1 || e->ncols == 1);

    switch (which) {
    case 'r': return e->nrows;
    case 'c': return e->ncols;
    case 't': return e->type;
    case 'l': return e->lock;
    case 'm': return e->type == '.' ? '.' : e->ptr != NULL ? 'm' : 'd';
    case 'i': return (e->type == 'd' || e->type == 'l' || e->type == 'r') || vector;
    case 'j': return (e->type == 'c' || e->type == 'd' || e->type == 'u') || vector;
    case 'v': return vector ? e->nrows + e->ncols - 1 : 0;
    default: return -1;
    }
}

int zmatabl(int m, char which)
{
    ZMACB *zc = zmacb();
    int answer = -1;

    zma_op_begin("zmatabl: %i %s lookup=%c.", m, zmavalid(m) ? zmaent(m)->name : "", which);
    if (!zmavalid(m)) {
        if (zc->proc.checking) {
            host_trace("%1zzmatabl: matrix number %i out of range.", m);
            zmaerr(ZMAERR_INVALID);
        }
    } else {
        answer = lookup(m, which);
        if (answer == -1 && zc->proc.checking) {
            host_trace("%1zzmatabl: invalid whichone: %c.", which);
            zmaerr(ZMAERR_INVALID);
        }
    }
    zma_op_end("zmatabl: return, %c=%d.", which, answer);
    return answer;
}

/* Swaps the row and column names and label matrices of m. */
static void swap_names(int m)
{
    ZMAMAT *e = zmaent(m);
    char name[9];

    memcpy(name, e->name, sizeof name);
    name[8] = '\0';
    zmaname(m, name, e->colnames, e->rownames, e->collabels, e->rowlabels);
}

/* Whether an o matrix may be reinterpreted as t. */
static int allowed(char o, char t)
{
    if (t != '\0' && strchr("bcdr", t))
        return o != '\0' && strchr("bcdr", o) != NULL;
    if (t != '\0' && strchr("lsu", t))
        return o != '\0' && strchr("lsu", o) != NULL;
    return 0;
}

/* The reinterpretation proper: new shape and type letter. */
static void retype(int m, char t)
{
    ZMAMAT *e = zmaent(m);
    char o = e->type;
    int rows = e->nrows, cols = e->ncols, n;

    if (o == 'b' || o == 'd') {
        n = cols;
        if (t == 'b' || t == 'd') {
            rows = cols;   /* both keep one value per diagonal position */
        } else if (t == 'r') {
            rows = 1;
            cols = n;
        } else {
            rows = n;
            cols = 1;
        }
    } else if (o == 'c' || o == 'r') {
        if (t == 'b' || t == 'd') {
            n = rows > cols ? rows : cols;
            rows = n;
            cols = n;
        } else {
            rows = e->ncols;
            cols = e->nrows;
        }
    }
    e->nrows = rows;
    e->ncols = cols;
    e->type = t;
}

void zmatype(int m, char t)
{
    ZMACB *zc = zmacb();
    char o;

    zma_op_begin("zmatype: %i %s type=%c.", m, zmavalid(m) ? zmaent(m)->name : "", t);
    if (!zmavalid(m)) {
        if (zc->proc.checking) {
            host_trace("%1zzmatype: matrix number %i out of range.", m);
            zmaerr(ZMAERR_INVALID);
        }
        goto done;
    }
    o = zmaent(m)->type;
    if (t == o)
        goto done;
    if (t == 't') {
        swap_names(m);
        if (o == 'b' || o == 'd' || o == 's')
            goto done;
        t = o == 'c' ? 'r' : o == 'r' ? 'c' : o == 'l' ? 'u' : o == 'u' ? 'l' : o;
        if (t == o)
            goto done;
    }
    if (!allowed(o, t)) {
        /* Nothing is reinterpreted across families, checked or not: the
        ** element count would not match the new type. */
        if (zc->proc.checking) {
            host_trace("%1zzmatype: %s %c matrix from a %c matrix.", "cannot create a", t, o);
            zmaerr(ZMAERR_INVALID);
        }
        goto done;
    }
    retype(m, t);
done:
    zma_op_end("zmatype: return.");
}

/* Sets every element of m to v (memory or disk). */
static void fill_all(int m, double v)
{
    ZMAMAT *e = zmaent(m);
    int n = zmanele(e->nrows, e->ncols, e->type), p, k;
    double block[512];

    e = zmaent(m);
    e->current = 0;
    if (e->ptr != NULL) {
        for (p = 0; p < n; p++)
            e->ptr[p] = v;
        return;
    }
    for (k = 0; k < 512; k++)
        block[k] = v;
    for (p = 0; p < n; p += 512)
        if (zma_write_block(m, p, n - p < 512 ? n - p : 512, block) != 0)
            return;
}

/* The blank form: fills the block (0-based after conversion). */
static void fill_block(int m, double v, int fr, int lr, int fc, int lc)
{
    ZMACB *zc = zmacb();
    int rows, cols, i, j, base = zc->proc.base;

    zmakey(m, 'f');
    zmagord(m, &rows, &cols);
    fr = fr < base ? 0 : fr - base;
    fc = fc < base ? 0 : fc - base;
    lr = lr < base ? rows - 1 : lr - base;
    lc = lc < base ? cols - 1 : lc - base;
    if (fr >= rows || lr >= rows || fc >= cols || lc >= cols || lr < fr || lc < fc) {
        /* An out-of-range block is never written, checked or not. */
        if (zc->proc.checking) {
            host_trace("%1zzmareps: %s: rows=%i %i, cols=%i %i.", "index out of range", fr, lr, fc,
                       lc);
            zmadump(m);
            zmaerr(ZMAERR_INVALID);
        }
        return;
    }
    for (j = fc; j <= lc; j++)
        for (i = fr; i <= lr; i++)
            zmaeset(m, i, j, v);
}

int zmareps(int m, double v, int fr, int lr, int fc, int lc, char type)
{
    ZMACB *zc = zmacb();

    zma_op_begin("zmareps: %i %s (%i - %i, %i - %i) (%c) = %g.", m,
                 zmavalid(m) ? zmaent(m)->name : "", fr, lr, fc, lc, type, v);
    if (!zmavalid(m)) {
        if (zc->proc.checking) {
            host_trace("%1zzmareps: matrix number %i out of range.", m);
            zmaerr(ZMAERR_INVALID);
        }
    } else if (type == ' ') {
        fill_block(m, v, fr, lr, fc, lc);
    } else {
        zma_op_alloc(m, lr, lc, type);
        if (zmaent(m)->type == type)
            fill_all(m, v);
    }
    zmaclea(0);
    zma_op_result(m, "zmareps result");
    zma_op_end("zmareps: rc=%d.", 0);
    return 0;
}
