/*
** Elementwise operations: two matrices combined element by element
** (zmaelop), with a row or column vector broadcast across the other
** operand, and the inner product.
**
** The result is defined on logical elements: element (i, j) of the result
** is left(i, j) op right(i, j), where an operand with a single row (column)
** holds its row (column) index at 0, and only the elements that the result
** type stores are computed. Three paths give that result:
** - whole arrays in memory for "+-*\/ir" when the operands share shape and
**   type (or are vectors of one shape): one kernel over the stored
**   elements, the in-place sum through BLAS daxpy;
** - a vector against an r or c matrix in memory: the same kernels once per
**   contiguous row or column run, the vector broadcast along it;
** - element by element through zmaelem and zmaeset for everything else
**   (other letters, other storage combinations, the utility data set, the
**   zmageneral word).
**
** Letters (a left, b right): + - * / arithmetic (no guard on /), p power
** (0 for small a), < > = l g n comparisons (a NaN operand makes < = l true
** and > g n false), b s larger and smaller (b when either is NaN), r b when
** b is missing else a, u a when a is missing else b, x a when a is
** missing, else b when b is missing, else a*b, z 0 when either is missing
** else a*b, i the 1 x 1 sum of all broadcast products.
*/
#include <math.h>
#include <string.h>

#include "module/com.h"
#include "zma/zma.h"
#include "zma/zma_blas.h"
#include "zma/zma_ops.h"

static const char ELOP_LETTERS[] = "+-*/p<>=bislgnruxz";

/* One operand or the result: its number, shape and type. */
typedef struct ELOPND {
    int m;
    int rows;
    int cols;
    char type;
} ELOPND;

/* F for one pair of elements; 'i' gives the product. */
static double pair_value(char op, double a, double b, double tol)
{
    switch (op) {
    case '+': return a + b;
    case '-': return a - b;
    case '*': case 'i': return a * b;
    case '/': return a / b;
    case 'p': return fabs(a) <= tol ? 0.0 : pow(a, b);
    case '<': return !(a >= b) ? 1.0 : 0.0;
    case '>': return a > b ? 1.0 : 0.0;
    case '=': return !(a < b || a > b) ? 1.0 : 0.0;
    case 'l': return !(a > b) ? 1.0 : 0.0;
    case 'g': return a >= b ? 1.0 : 0.0;
    case 'n': return a < b || a > b ? 1.0 : 0.0;
    case 'b': return isnan(a) || isnan(b) ? b : (a > b ? a : b);
    case 's': return isnan(a) || isnan(b) ? b : (a < b ? a : b);
    case 'r': return zma_missing(b) ? b : a;
    case 'u': return zma_missing(a) ? a : b;
    case 'x': return zma_missing(a) ? a : (zma_missing(b) ? b : a * b);
    case 'z': return zma_missing(a) || zma_missing(b) ? 0.0 : a * b;
    default: return dmap_host->missing;
    }
}

/* Whether m is an r or c matrix with one row or one column. */
static int is_vector(const ELOPND *x)
{
    return (x->type == 'r' || x->type == 'c') && (x->rows == 1 || x->cols == 1);
}

/* Ends the step after a floating-point condition in a BLAS call. */
static void fp_failure(unsigned fp)
{
    const char *name = zma_fp_name(fp);

    if (name == NULL)
        return;
    host_trace("%1zzmaelop: floating-point %s in the BLAS sum (daxpy).", name);
    zmaerr(ZMAERR_ABEND);
}

/* out[k] = a[k] op b[k], k < n, for op in "+-*\/r"; out may be a or b.
** The in-place sum out = a += b goes through daxpy. */
static void kernel_vv(char op, double *out, const double *a, const double *b, int n)
{
    int k;

    switch (op) {
    case '+':
        if (out == a && n > 2) {
            fp_failure(zma_daxpy(n, 1.0, b, out));
            return;
        }
        for (k = 0; k < n; k++)
            out[k] = a[k] + b[k];
        return;
    case '-':
        for (k = 0; k < n; k++)
            out[k] = a[k] - b[k];
        return;
    case '*':
        for (k = 0; k < n; k++)
            out[k] = a[k] * b[k];
        return;
    case '/':
        for (k = 0; k < n; k++)
            out[k] = a[k] / b[k];
        return;
    default:   /* 'r' */
        for (k = 0; k < n; k++)
            out[k] = isfinite(b[k]) ? a[k] : b[k];
        return;
    }
}

/* out[k] = a[k] op s (scalar on the right; s_left: s op a[k]). */
static void kernel_vs(char op, double *out, const double *a, double s, int s_left, int n)
{
    int k;

    switch (op) {
    case '+':
        for (k = 0; k < n; k++)
            out[k] = a[k] + s;
        return;
    case '-':
        if (s_left) {
            for (k = 0; k < n; k++)
                out[k] = s - a[k];
        } else {
            for (k = 0; k < n; k++)
                out[k] = a[k] - s;
        }
        return;
    case '*':
        for (k = 0; k < n; k++)
            out[k] = a[k] * s;
        return;
    case '/':
        if (s_left) {
            for (k = 0; k < n; k++)
                out[k] = s / a[k];
        } else {
            for (k = 0; k < n; k++)
                out[k] = a[k] / s;
        }
        return;
    default:   /* 'r': the right operand decides */
        if (s_left) {
            for (k = 0; k < n; k++)
                out[k] = isfinite(a[k]) ? s : a[k];
        } else if (isfinite(s)) {
            if (out != a)
                memcpy(out, a, (size_t)n * sizeof(double));
        } else {
            for (k = 0; k < n; k++)
                out[k] = s;
        }
        return;
    }
}

/* Sum of a[k]*b[k], k < n. */
static double dot(const double *a, const double *b, int n)
{
    double s = 0.0;
    int k;

    for (k = 0; k < n; k++)
        s += a[k] * b[k];
    return s;
}

/* The inner product over the stored elements of two operands of one type
** and shape: s as 2 * sum - diagonal sum (diagonal positions k(k+3)/2); b
** with each distance weighted by how often it occurs in the logical
** matrix (n times on the diagonal, 2(n - k) at distance k). */
static double stored_inner(char type, int order, const double *a, const double *b, int n)
{
    int k;

    if (type == 's') {
        double diag = 0.0;
        for (k = 0; k < order; k++) {
            int p = k * (k + 3) / 2;
            diag += a[p] * b[p];
        }
        return 2.0 * dot(a, b, n) - diag;
    }
    if (type == 'b') {
        double s = 0.0;
        for (k = 0; k < n; k++)
            s += (k == 0 ? (double)order : 2.0 * (double)(order - k)) * a[k] * b[k];
        return s;
    }
    return dot(a, b, n);
}

/* The vector fast path: M the matrix operand (r or c) at the result's
** shape, V the vector. Runs one kernel per contiguous run of M (a row of
** an r matrix, a column of a c matrix): a vector lying along the run is
** applied position by position, a vector across the runs gives one
** element per run, a 1 x 1 vector one element for all. m_left: M is the
** left operand. po null for 'i', whose sum goes to *sum. */
static void vector_path(char op, const ELOPND *M, const double *pm, const ELOPND *V,
                        const double *pv, int m_left, double *po, double *sum)
{
    int by_rows = M->type == 'r';
    int runs = by_rows ? M->rows : M->cols;
    int len = by_rows ? M->cols : M->rows;
    int vlen = V->rows * V->cols;
    int along = vlen > 1 && (by_rows ? V->rows == 1 : V->cols == 1);
    int r, k;

    *sum = 0.0;
    for (r = 0; r < runs; r++) {
        const double *a = pm + (long)r * len;
        double *o = po != NULL ? po + (long)r * len : NULL;
        if (along) {
            if (op == 'i')
                *sum += dot(a, pv, len);
            else if (m_left)
                kernel_vv(op, o, a, pv, len);
            else
                kernel_vv(op, o, pv, a, len);
        } else {
            double s = pv[vlen == 1 ? 0 : r];
            if (op == 'i') {
                for (k = 0; k < len; k++)
                    *sum += a[k] * s;
            } else {
                kernel_vs(op, o, a, s, !m_left, len);
            }
        }
    }
}

/* The element loop: every computed (i, j) of the result, or for 'i' the
** sum over all nr x nc broadcast products stored as the single element. */
static void general_path(char op, const ELOPND *L, const ELOPND *R, const ELOPND *O, int nr,
                         int nc, double tol)
{
    double sum = 0.0;
    int i, j;

    for (i = 0; i < nr; i++) {
        int first = 0, last = nc - 1;
        if (op != 'i') {
            switch (O->type) {
            case 'b': last = 0; break;
            case 'd': first = last = i; break;
            case 'l': case 's': last = i < nc - 1 ? i : nc - 1; break;
            case 'u': first = i; break;
            default: break;
            }
        }
        for (j = first; j <= last; j++) {
            double a = zmaelem(L->m, L->rows == 1 ? 0 : i, L->cols == 1 ? 0 : j);
            double b = zmaelem(R->m, R->rows == 1 ? 0 : i, R->cols == 1 ? 0 : j);
            if (op == 'i')
                sum += a * b;
            else
                zmaeset(O->m, i, j, pair_value(op, a, b, tol));
        }
    }
    if (op == 'i')
        zmaesetk(O->m, 0, sum);
}

/* The result type for a blank type letter. */
static char result_type(char op, const ELOPND *L, const ELOPND *R)
{
    char dflt = zmacb()->proc.type, t;

    if (op == 'i')
        return dflt;
    if (L->type == R->type)
        return L->type;
    if (is_vector(L))
        t = R->type;
    else if (is_vector(R))
        t = L->type;
    else
        return dflt;
    return t == 'r' || t == 'c' ? t : dflt;
}

/* Whether the operands conform (equal shapes, or a vector along a shared
** dimension). */
static int conform(const ELOPND *L, const ELOPND *R)
{
    if (L->rows == R->rows && L->cols == R->cols)
        return 1;
    if (L->rows == R->rows && (L->cols == 1 || R->cols == 1))
        return 1;
    return L->cols == R->cols && (L->rows == 1 || R->rows == 1);
}

/* Tries the whole-array and vector fast paths. Returns 1 when one ran. */
static int fast_paths(char op, const ELOPND *L, const ELOPND *R, const ELOPND *O)
{
    ZMACB *zc = zmacb();
    int n;

    if (zc->proc.zmageneral || !strchr("+-*/ir", op))
        return 0;
    if (zmaent(L->m)->ptr == NULL || zmaent(R->m)->ptr == NULL || zmaent(O->m)->ptr == NULL)
        return 0;
    n = zmanele(L->rows, L->cols, L->type);
    if ((L->rows == R->rows && L->cols == R->cols) &&
        ((L->type == R->type && (O->type == L->type || op == 'i')) ||
         (is_vector(L) && is_vector(R) && (op == 'i' || is_vector(O))))) {
        const double *a = zmaread(L->m), *b = zmaread(R->m);
        double *o = zmawrit(O->m);
        if (op == 'i')
            o[0] = L->type == R->type ? stored_inner(L->type, L->cols, a, b, n) : dot(a, b, n);
        else
            kernel_vv(op, o, a, b, n);
        return 1;
    }
    {
        const ELOPND *M, *V;
        int m_left;
        double sum;
        if (is_vector(R) && (L->type == 'r' || L->type == 'c') && L->rows >= R->rows &&
            L->cols >= R->cols) {
            M = L, V = R, m_left = 1;
        } else if (is_vector(L) && (R->type == 'r' || R->type == 'c') && R->rows >= L->rows &&
                   R->cols >= L->cols) {
            M = R, V = L, m_left = 0;
        } else {
            return 0;
        }
        if (op != 'i' && O->type != M->type)
            return 0;
        vector_path(op, M, zmaread(M->m), V, zmaread(V->m), m_left,
                    op == 'i' ? NULL : zmawrit(O->m), &sum);
        if (op == 'i')
            zmawrit(O->m)[0] = sum;
        return 1;
    }
}

/* Fills every stored element of m with the host missing value. */
static void fill_missing(int m)
{
    int r = 0, c = 0, k, n;
    char t = zmagord(m, &r, &c);

    n = zmanele(r, c, t);
    for (k = 0; k < n; k++)
        zmaesetk(m, k, dmap_host->missing);
}

void zmaelop(int out, char type, int left, char op, int right)
{
    ZMACB *zc = zmacb();
    ELOPND L, R, O;
    int nr, nc, in_place, ok = 1;

    zma_op_begin("zmaelop: %i %s (%c) = %i %s %c %i %s.", out,
                 zmavalid(out) ? zmaent(out)->name : "", type, left,
                 zmavalid(left) ? zmaent(left)->name : "", op, right,
                 zmavalid(right) ? zmaent(right)->name : "");
    zma_op_input(left, "zmaelop left input");
    zma_op_input(right, "zmaelop right input");
    zmakey(left, 'm');
    zmakey(right, 'm');
    L.m = left;
    L.type = zmagord(left, &L.rows, &L.cols);
    R.m = right;
    R.type = zmagord(right, &R.rows, &R.cols);
    nr = L.rows > R.rows ? L.rows : R.rows;
    nc = L.cols > R.cols ? L.cols : R.cols;
    O.type = type == ' ' ? result_type(op, &L, &R) : type;
    O.rows = op == 'i' ? 1 : nr;
    O.cols = op == 'i' ? 1 : nc;
    in_place = op != 'i' &&
               ((out == left && L.rows == nr && L.cols == nc && L.type == O.type) ||
                (out == right && R.rows == nr && R.cols == nc && R.type == O.type));
    if (in_place) {
        O.m = out;
        zmakey(out, 'f');
    } else {
        O.m = zma_op_target(out, 2, left, right);
        zma_op_alloc(O.m, O.rows, O.cols, O.type);
    }
    if (zc->proc.checking && !conform(&L, &R)) {
        host_trace("%1zzmaelop: matrices %d and %d do not conform.", left, right);
        zmadump(left);
        zmadump(right);
        zmaerr(ZMAERR_INVALID);
        ok = 0;
    }
    if (zc->proc.checking && (op == '\0' || !strchr(ELOP_LETTERS, op))) {
        host_trace("%1zzmaelop: invalid operation: %c.", op);
        zmaerr(ZMAERR_INVALID);
        ok = 0;
    }
    zmakey(left, 'f');
    zmakey(right, 'f');
    if (!ok || !conform(&L, &R)) {
        fill_missing(O.m);
    } else if (!fast_paths(op, &L, &R, &O)) {
        if (zc->proc.zmamemflow || zc->proc.zmacomflow)
            host_trace("zmaelop: general %c = %c %c %c.", O.type, L.type, op, R.type);
        if (zc->proc.zmacomflow > 3) {
            zmadump(O.m);
            zmadump(left);
            zmadump(right);
        }
        general_path(op, &L, &R, &O, nr, nc, zc->proc.tolerance);
    }
    zma_op_place(out, O.m);
    zma_op_result(out, "zmaelop result");
    zma_op_end("zmaelop: rc=%d.", 0);
}
