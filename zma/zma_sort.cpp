/*
** Sorting: for every column of a matrix the row order that sorts it
** ascending (zmasort), under the value ordering zma_compare that puts the
** host's missing values before all numbers, ordered by missing code.
**
** The sort is a diminishing-increment insertion sort (increments ...,
** 13, 4, 1) in a two-column work matrix, keys in column 0 and row numbers
** in column 1. Its result for equal values is fixed by the algorithm, so
** the increments, the visiting order and the rule "swap only when the
** left key comes after the right one" are kept exactly.
**
** Missing codes: the host marks a special missing value by a code byte
** in its NaN payload. Two encodings are read: the complemented code in
** byte 5 of the little-endian double, and the code in byte 0 (the one this
** host writes); a NaN carrying neither is the standard missing value ".".
*/
#include <math.h>
#include <string.h>

#include "module/com.h"
#include "zma/zma.h"
#include "zma/zma_ops.h"

/* Whether c is a missing code character. */
static int is_code(int c)
{
    return c == '-' || c == '.' || c == '_' || (c >= 'A' && c <= 'Z');
}

int zma_missing_code(double v)
{
    unsigned char b[8];
    int c;

    if (!zma_missing(v))
        return 0;
    memcpy(b, &v, sizeof b);
    c = (unsigned char)~b[5];
    if (is_code(c))
        return c;
    return is_code(b[0]) ? b[0] : '.';
}

/* The ordering level of a value: 0 for a number, 1 for "-", 2 for ".",
** the code minus 62 for the others ("A" = 3 ... "Z" = 28). */
static int level(double v)
{
    int c = zma_missing_code(v);

    if (c == 0)
        return 0;
    if (c == '-')
        return 1;
    if (c == '.')
        return 2;
    return c - 62;
}

int zma_compare(double a, double b)
{
    int la = level(a), lb = level(b);

    if (la == 0 && lb == 0)
        return a < b ? -1 : (a == b ? 0 : 2);
    if (la == 0)
        return 2;
    if (lb == 0)
        return -1;
    if (la < lb)
        return -1;
    if (la > lb)
        return 2;
    return la == 2 ? 1 : 0;
}

/* The two columns of the work matrix: arrays when it is in memory and the
** fast path is on, else element routines on matrix w. */
typedef struct SORTWORK {
    int w;
    double *key;
    double *num;
} SORTWORK;

static double get_key(const SORTWORK *s, int k)
{
    return s->key != NULL ? s->key[k] : zmaelem(s->w, k, 0);
}

static void swap_rows(const SORTWORK *s, int p, int q)
{
    if (s->key != NULL) {
        double t = s->key[p];
        s->key[p] = s->key[q];
        s->key[q] = t;
        t = s->num[p];
        s->num[p] = s->num[q];
        s->num[q] = t;
        return;
    }
    {
        double kp = zmaelem(s->w, p, 0), kq = zmaelem(s->w, q, 0);
        double np = zmaelem(s->w, p, 1), nq = zmaelem(s->w, q, 1);
        zmaeset(s->w, p, 0, kq);
        zmaeset(s->w, q, 0, kp);
        zmaeset(s->w, p, 1, nq);
        zmaeset(s->w, q, 1, np);
    }
}

/* Sorts the n keys of the work matrix, moving the row numbers along. */
static void shell_sort(const SORTWORK *s, int n)
{
    int h = 1, p, q;

    while (3 * h + 1 <= n)
        h = 3 * h + 1;
    for (; h >= 1; h /= 3) {
        for (p = h; p < n; p++) {
            for (q = p - h; q >= 0 && zma_compare(get_key(s, q), get_key(s, q + h)) == 2; q -= h)
                swap_rows(s, q, q + h);
        }
    }
}

int zmasort(int out, int in)
{
    ZMACB *zc = zmacb();
    int rows = 0, cols = 0, work, target, c, k;
    char type;

    zma_op_begin("zmasort: %i %s %i %s.", out, zmavalid(out) ? zmaent(out)->name : "", in,
                 zmavalid(in) ? zmaent(in)->name : "");
    zma_op_input(in, "zmasort input");
    zmakey(out, 'm');
    zmakey(in, 'm');
    work = zmanum(WORKSTRUCT);
    type = zmagord(in, &rows, &cols);
    if (zc->proc.checking && type != 'r' && type != 'c') {
        host_trace("%1zzmasort: input matrix must be rectangular.");
        zmaerr(ZMAERR_INVALID);
    }
    zma_op_alloc(work, rows, 2, 'c');
    target = zma_op_target(out, 1, in);
    zma_op_alloc(target, rows, cols, 'c');
    zmakey(in, 'f');
    zmakey(work, 'f');
    for (c = 0; c < cols && rows > 0; c++) {
        SORTWORK s;
        s.w = work;
        s.key = s.num = NULL;
        if (zmaent(work)->ptr != NULL && !zc->proc.zmageneral) {
            s.key = zmawrit(work);
            s.num = s.key + rows;
            zmavec(in, 'c', c, 0, rows - 1, s.key, 'c');
            for (k = 0; k < rows; k++)
                s.num[k] = (double)k;
        } else {
            if (zc->proc.zmamemflow || zc->proc.zmacomflow)
                host_trace("zmasort general.");
            if (zc->proc.zmacomflow > 3)
                zmadump(work);
            for (k = 0; k < rows; k++) {
                zmaeset(work, k, 0, zmaelem(in, k, c));
                zmaeset(work, k, 1, (double)k);
            }
        }
        shell_sort(&s, rows);
        if (s.num != NULL) {
            zmavec(target, 'c', c, 0, rows - 1, s.num, 'w');
        } else {
            for (k = 0; k < rows; k++)
                zmaeset(target, k, c, zmaelem(work, k, 1));
        }
    }
    zma_op_place(out, target);
    zma_op_result(out, "zmasort result");
    zma_op_end("zmasort: rc=%d.", 0);
    return 0;
}
