/*
** Scalar operations: every stored element of a matrix combined with one
** number under a one-letter operation (zmascop).
**
** The operation works on the element array, never on the logical matrix:
** it visits the zmanele stored elements in storage order, so a triangular
** matrix keeps its unstored zeros and a symmetric or banded one has each
** stored value changed once. Matrices in memory take whole-array kernels
** for the common letters; everything else (other letters, matrices on the
** utility data set, the zmageneral word) goes element by element through
** zmaelemk and zmaesetk, and both paths give the same numbers.
**
** Letters:
**   *  E*x            +  E+x             -  x-E          /  x/E, 0 for small E
**   2  E*E            <  min(E, x)       >  max(E, x)    (x when E is NaN)
**   .  1 when E is present and E >= x, else missing      a  |E|
**   b  Box-Cox (E^x - 1)/x, log E for x = 0               c  x
**   e  x^E, e^E for x = 0                f  E rounded to an integer when within |x|
**   i  position + x   l  log E (x = 0), log E / log x    m  1 present, 0 missing
**   n  x for missing E                   p  power (0.5 root, -0.5 and x < 0 guarded)
**   r  E rounded to a multiple of x, halves away from zero
**   s  sign within the tolerance (0 for missing)         t  floor E
**   x  E+x, missing kept                 y  E*x, missing kept
**   z  E when E >= x, else 0
** "Small" is an absolute value within the store's tolerance; a NaN is
** never small.
*/
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "module/com.h"
#include "zma/zma.h"
#include "zma/zma_ops.h"

static const char SCOP_LETTERS[] = ".+-*/2<>abcefilmnprstxyz";

int zma_missing(double v)
{
    return !isfinite(v);
}

/* Whether |v| is within the tolerance (never for a NaN). */
static int small(double v, double tol)
{
    return fabs(v) <= tol;
}

/* Half-away-from-zero rounding to an integer. */
static double round_half_away(double v)
{
    return v > 0.0 ? floor(v + 0.5) : ceil(v - 0.5);
}

/* F for one element E at storage position j. p_kind is the variant of 'p'
** chosen once from x: 'h' square root, 'i' inverse square root, 'n'
** negative power, 'o' other power. */
static double scalar_value(char op, double E, double x, int j, char p_kind, double tol)
{
    switch (op) {
    case '*': return E * x;
    case '+': return E + x;
    case '-': return x - E;
    case '/': return small(E, tol) ? 0.0 : x / E;
    case '2': return E * E;
    case '<': return isnan(E) ? x : (E < x ? E : x);
    case '>': return isnan(E) ? x : (E > x ? E : x);
    case '.': return !zma_missing(E) && E >= x ? 1.0 : dmap_host->missing;
    case 'a': return fabs(E);
    case 'b': return x == 0.0 ? log(E) : (pow(E, x) - 1.0) / x;
    case 'c': return x;
    case 'e': return x == 0.0 ? exp(E) : pow(x, E);
    case 'f': {
        double R = round_half_away(E);
        return fabs(E - R) <= x ? R : E;
    }
    case 'i': return (double)j + x;
    case 'l': return x == 0.0 ? log(E) : log(E) / log(x);
    case 'm': return zma_missing(E) ? 0.0 : 1.0;
    case 'n': return zma_missing(E) ? x : E;
    case 'p':
        switch (p_kind) {
        case 'h': return sqrt(E);
        case 'i': return small(E, tol) ? 0.0 : 1.0 / sqrt(E);
        case 'n': return small(E, tol) ? 0.0 : pow(E, x);
        default: return pow(E, x);
        }
    case 'r': {
        double q = E / x;
        return q >= 0.0 ? x * floor(q + 0.5) : x * ceil(q - 0.5);
    }
    case 's': return zma_missing(E) ? 0.0 : (E > tol ? 1.0 : (E < -tol ? -1.0 : 0.0));
    case 't': return floor(E);
    case 'x': return zma_missing(E) ? E : E + x;
    case 'y': return zma_missing(E) ? E : E * x;
    case 'z': return E >= x ? E : 0.0;
    default: return dmap_host->missing;
    }
}

/* The whole-array kernels of the fast path. Returns 1 when op (with x) has
** one and it ran over the n elements, 0 otherwise. out may equal in. */
static int scalar_kernel(char op, double *out, const double *in, int n, double x, double tol)
{
    int k;

    switch (op) {
    case '*':
        for (k = 0; k < n; k++)
            out[k] = in[k] * x;
        return 1;
    case '+':
        for (k = 0; k < n; k++)
            out[k] = in[k] + x;
        return 1;
    case '/':
        for (k = 0; k < n; k++)
            out[k] = fabs(in[k]) <= tol ? 0.0 : x / in[k];
        return 1;
    case '2':
        for (k = 0; k < n; k++)
            out[k] = in[k] * in[k];
        return 1;
    case 'b':
        if (x == 0.0) {
            for (k = 0; k < n; k++)
                out[k] = log(in[k]);
        } else {
            for (k = 0; k < n; k++)
                out[k] = (pow(in[k], x) - 1.0) / x;
        }
        return 1;
    case 'f':
        for (k = 0; k < n; k++) {
            double R = round_half_away(in[k]);
            out[k] = fabs(in[k] - R) <= x ? R : in[k];
        }
        return 1;
    case 'x':
        for (k = 0; k < n; k++)
            out[k] = isfinite(in[k]) ? in[k] + x : in[k];
        return 1;
    case 'z':
        for (k = 0; k < n; k++)
            out[k] = in[k] >= x ? in[k] : 0.0;
        return 1;
    case 'p':
        if (x == 0.5) {
            for (k = 0; k < n; k++)
                out[k] = sqrt(in[k]);
            return 1;
        }
        if (x == -0.5) {
            for (k = 0; k < n; k++)
                out[k] = fabs(in[k]) <= tol ? 0.0 : 1.0 / sqrt(in[k]);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

/* Fills the in-memory array of n elements for 'c' or 'i'. */
static void fill_array(char op, double *out, int n, double x)
{
    int k;

    if (op == 'c' && x == 0.0) {
        memset(out, 0, (size_t)n * sizeof(double));
        return;
    }
    for (k = 0; k < n; k++)
        out[k] = op == 'c' ? x : (double)k + x;
}

/* The variant of 'p' for x. */
static char power_kind(double x)
{
    if (x == 0.5)
        return 'h';
    if (x == -0.5)
        return 'i';
    return x < 0.0 ? 'n' : 'o';
}

int zmascop(int out, double x, char op, int in)
{
    ZMACB *zc = zmacb();
    double tol = zc->proc.tolerance;
    int rows = 0, cols = 0, n, j, fill = op == 'c' || op == 'i';
    char type, p_kind;

    zma_op_begin("zmascop: %i %s = %g %c %i %s.", out, zmavalid(out) ? zmaent(out)->name : "",
                 x, op, in, zmavalid(in) ? zmaent(in)->name : "");
    if (fill) {
        if (zc->proc.zmaprint > 1) {
            char line[64];
            snprintf(line, sizeof line, "zmascop input not shown, operate = %c.", op);
            host_print_line(line);
        }
    } else {
        zma_op_input(in, "zmascop input");
    }
    if (zc->proc.checking && (op == '\0' || !strchr(SCOP_LETTERS, op))) {
        host_trace("%1zzmascop: invalid operation %c.", op);
        zmaerr(ZMAERR_INVALID);
    }
    type = zmagord(in, &rows, &cols);
    n = zmanele(rows, cols, type);
    if (fill) {
        if (zma_op_alloc(out, rows, cols, type) == 'm') {
            fill_array(op, zmawrit(out), n, x);
            goto done;
        }
    } else if (out != in) {
        zmakey(in, 'm');
        zma_op_alloc(out, rows, cols, type);
    }
    zmakey(out, 'f');
    if (!fill)
        zmakey(in, 'f');
    if (op == 'f')
        x = fabs(x);
    if (!fill && !zc->proc.zmageneral && zmaent(out)->ptr != NULL && zmaent(in)->ptr != NULL) {
        const double *src = zmaread(in);
        if (scalar_kernel(op, zmawrit(out), src, n, x, tol))
            goto done;
    }
    if (zc->proc.zmamemflow || zc->proc.zmacomflow)
        host_trace("zmascop: general %c(%c).", type, op);
    if (zc->proc.zmacomflow > 3)
        zmadump(in);
    p_kind = power_kind(x);
    if (op == 'b' && x == 0.0)
        op = 'l';
    for (j = 0; j < n; j++) {
        double E = fill ? 0.0 : zmaelemk(in, j);
        zmaesetk(out, j, scalar_value(op, E, x, j, p_kind, tol));
    }
done:
    zmaclea(0);
    zma_op_result(out, "zmascop result");
    zma_op_end("zmascop: rc=%d.", 0);
    return 0;
}
