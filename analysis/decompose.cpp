/*
** The decomposition: standardized residuals of the table and their
** singular value decomposition, and the count of dimensions kept.
**
** Only the cross-product of the smaller side (S'S or SS', or S itself for
** a Burt table, which is symmetric) goes to the eigen solver; the other
** side's singular vectors come from one product with S and a column
** scaling by 1/sigma. The cross-product is formed by the BLAS's threaded
** product (zmaxpxb): only its value matters here, not the kernel's bits.
** The eigen solver's 'r' option fixes every vector's sign (positive
** component sum), so coordinates have reproducible signs.
** The solver is asked for the vectors of the dimensions shown only (its
** 't' option completes a tie group, so they are the vectors a request of
** all would give); every eigenvalue still comes from its QL step, and the
** point distances that the statistics sum over all dimensions are read
** off S directly.
*/
#include "analysis/analysis.h"

#include <math.h>

#include "module/com.h"
#include "setup/setup.h"
#include "zma/zma.h"
#include "zma/zma_ops.h"

int dmap_trivial_dims(void)
{
    COM *c = dmap_com();
    int t = 1;

    if (c->mca && c->nexpr1 > 0 && c->nexpr2 == 0)
        t = c->nexpr1 - c->nsupvars;
    return t < 1 ? 1 : t;
}

/* Whether the active Burt table in CONTINGE is square and symmetric. */
static int burt_is_symmetric(void)
{
    COM *c = dmap_com();
    int ok = c->nrows == c->ncols;

    zmakey(CONTINGE, 'f');
    for (int i = 0; ok && i < c->nrows; ++i)
        for (int j = 0; ok && j < i; ++j)
            ok = zmaelem(CONTINGE, i, j) == zmaelem(CONTINGE, j, i);
    zmaclea(0);
    return ok;
}

void dmap_inverse_sigma(int out, int in, double power)
{
    /* 'z' keeps E >= x: the next double above SINGULAR= keeps E > SINGULAR= */
    zmascop(out, nextafter(dmap_com()->fuzz, HUGE_VAL), 'z', in);
    if (power == -1.0)
        zmascop(out, 1.0, '/', out);
    else
        zmascop(out, power, 'p', out);
}

/* Scales each column j of m by 1/sigma_j (0 for a sigma within
** SINGULAR=), sigma from the first columns(m) values of VALUES. */
static void scale_by_inverse_sigma(int m)
{
    int rows = 0, cols = 0;

    zmagord(m, &rows, &cols);
    zmaextr(TEMP2, ' ', VALUES, 0, cols - 1, 0, 0);
    zmashap(TEMP2, 1, cols, 'r');
    dmap_inverse_sigma(TEMP2, TEMP2, -1.0);
    zmaelop(m, ' ', m, '*', TEMP2);
}

/* Mass times the squared distance to the centroid of every active point
** into DMAP_DIST2 (rows, then columns): with S the standardized residuals
** in PROPOR, row i gets r_i times the sum over j of S[i,j]^2 and column j
** c_j times the sum over i. That is the sum over all dimensions of
** (A[i,k] sigma_k)^2, so the statistics need no vector beyond the
** dimensions they show. ROW and COL hold the masses as columns. */
static void distances_from_residuals(void)
{
    COM *c = dmap_com();

    zmaredu(TEMP1, PROPOR, 's', 'c');
    zmaelop(TEMP1, ' ', TEMP1, '*', ROW);
    zmaredu(TEMP2, PROPOR, 's', 'r');
    zmashap(TEMP2, c->ncols, 1, 'r');
    zmaelop(TEMP2, ' ', TEMP2, '*', COL);
    zmaconc(DMAP_DIST2, TEMP1, TEMP2, 'v');
}

/* The same for the symmetric S of a Burt table, whose eigenvalues are the
** squared singular values: r_i S[i,i] for the categories, the same as
** rows and as columns. Returns the trace of S. */
static double distances_from_burt(void)
{
    COM *c = dmap_com();
    int n = c->nrows;
    double trace = 0.0;

    zmaallo(DMAP_DIST2, 2 * n, 1, 'r');
    zmakeyl('f', 3, DMAP_DIST2, PROPOR, ROW);
    for (int i = 0; i < n; ++i) {
        double s = zmaelem(PROPOR, i, i);
        double v = zmaelemk(ROW, i) * s;
        trace += s;
        zmaesetk(DMAP_DIST2, i, v);
        zmaesetk(DMAP_DIST2, n + i, v);
    }
    zmaclea(0);
    return trace;
}

/* Burt-table distances from the first nvec vectors in VECLEFT and the
** eigenvalues in VALUES, for a table whose eigenvalues do not add up to
** its trace (some were negative and became 0). */
static void distances_from_vectors(int nvec)
{
    zmaextr(TEMP1, ' ', VALUES, 0, nvec - 1, 0, 0);
    zmaelop(TEMP2, ' ', VECLEFT, '*', VECLEFT);
    zmamult(TEMP2, ' ', TEMP2, TEMP1);
    zmaelop(TEMP2, ' ', TEMP2, '*', ROW);
    zmaconc(DMAP_DIST2, TEMP2, TEMP2, 'v');
}

/* Sum of the first n elements of the vector m. */
static double vector_sum(int m, int n)
{
    double sum = 0.0;

    zmakey(m, 'f');
    for (int i = 0; i < n; ++i)
        sum += zmaelemk(m, i);
    zmaclea(0);
    return sum;
}

int dmapo4(double n)
{
    COM *c = dmap_com();
    int rc = 0;

    DMAP_ENTER();
    if (c->mca && c->nexpr1 == 0 && c->nexpr2 == 0 && !burt_is_symmetric()) {
        host_message(MSG_OWN, 31);
        rc = DMAP_GROUP_FAILS;
    } else {
        zmascop(PROPOR, n != 0.0 ? 1.0 / n : 0.0, '*', CONTINGE);
        zmakey(CONTINGE, 'r');
        zmaredu(ROW, PROPOR, '+', 'c');
        zmaredu(COL, PROPOR, '+', 'r');
        /* remove the independence model r c' */
        zmamult(TEMP1, ' ', ROW, COL);
        zmaelop(PROPOR, ' ', PROPOR, '-', TEMP1);
        zmascop(TEMP1, -0.5, 'p', ROW);
        zmaelop(PROPOR, ' ', TEMP1, '*', PROPOR);
        zmascop(TEMP2, -0.5, 'p', COL);
        zmaelop(PROPOR, ' ', PROPOR, '*', TEMP2);
        zmashap(COL, c->ncols, 1, 'r');

        /* only the vectors of the coordinates shown: the distances and the
           inertia come from S and the eigenvalues */
        int small = c->nrows < c->ncols ? c->nrows : c->ncols;
        int k = c->ndimens < small ? c->ndimens : small;
        if (c->mca) {
            double trace = distances_from_burt();
            zmacopy(TEMP1, 's', PROPOR);
            rc = zmaeig(VALUES, VECLEFT, TEMP1, k, "rzt");
            /* eigenvalues short of the trace were negative (a symmetric
               input that is no Burt table) and are 0 now: the diagonal
               would count them, the vectors do not */
            double sum = vector_sum(VALUES, small);
            if (rc == 0 && fabs(trace - sum) > 1e-8 * fabs(trace)) {
                zmacopy(TEMP1, 's', PROPOR);
                rc = zmaeig(VALUES, VECLEFT, TEMP1, small, "rz");
                if (rc == 0)
                    distances_from_vectors(small);
            }
            zmascop(VALUES, 0.5, 'p', VALUES);
            zmacopy(VECRIGHT, ' ', VECLEFT);
        } else if (c->nrows >= c->ncols) {
            distances_from_residuals();
            zmaxpxb(TEMP1, PROPOR);
            rc = zmaeig(VALUES, VECRIGHT, TEMP1, k, "rzt");
            zmascop(VALUES, 0.5, 'p', VALUES);
            zmamult(VECLEFT, ' ', PROPOR, VECRIGHT);
            scale_by_inverse_sigma(VECLEFT);
        } else {
            distances_from_residuals();
            zmatype(PROPOR, 't');
            zmaxpxb(TEMP1, PROPOR);
            rc = zmaeig(VALUES, VECLEFT, TEMP1, k, "rzt");
            zmascop(VALUES, 0.5, 'p', VALUES);
            zmamult(VECRIGHT, ' ', PROPOR, VECLEFT);
            scale_by_inverse_sigma(VECRIGHT);
        }
        rc = rc ? DMAP_GROUP_FAILS : DMAP_OK;
        zmakey(PROPOR, 'r');
        zmakey(TEMP1, 'r');
        zmakey(TEMP2, 'r');
        dmap_show(VALUES, "VALUES in dmapo4", 0);
        dmap_show(VECLEFT, "VECLEFT in dmapo4", 0);
        dmap_show(VECRIGHT, "VECRIGHT in dmapo4", 0);
    }
    return DMAP_LEAVE(rc);
}

int dmapo5(void)
{
    COM *c = dmap_com();
    int nvals = 0, one = 0, a = 0;

    DMAP_ENTER();
    zmagord(VALUES, &nvals, &one);
    double tol = c->fuzz;
    zmakey(VALUES, 'f');
    for (int i = 0; i < nvals; ++i)
        if (fabs(zmaelemk(VALUES, i)) > tol)
            ++a;
    if (a == 0) {
        zmaclea(0);
        host_message(MSG_OWN, 28);
        return DMAP_LEAVE(DMAP_GROUP_FAILS);
    }
    int last = nvals < c->ndimens + 1 ? nvals : c->ndimens + 1;
    for (int i = 0; i + 1 < last; ++i) {
        double s1 = zmaelemk(VALUES, i), s2 = zmaelemk(VALUES, i + 1);
        if (s1 > tol && s2 > tol && s1 - s2 <= tol) {
            host_message(MSG_OWN, 64);
            dmap_warn();
            break;
        }
    }
    zmaclea(0);

    int small = c->nrows < c->ncols ? c->nrows : c->ncols;
    int e = small - dmap_trivial_dims();
    if (e > a)
        e = a;
    int d = e > c->ndimens ? e : c->ndimens;
    if (d > nvals)
        d = nvals;
    zmaextr(VALUES, ' ', VALUES, 0, d - 1, 0, 0);
    zmashap(VALUES, d, 1, 'r');
    int vr = 0, vc = 0;
    zmagord(VECLEFT, &vr, &vc);
    if (vc > d) {
        zmaextr(VECLEFT, ' ', VECLEFT, 0, -1, 0, d - 1);
        zmaextr(VECRIGHT, ' ', VECRIGHT, 0, -1, 0, d - 1);
    }
    if (a < c->ndimens) {
        host_message(MSG_OWN, 11, a, c->ndimens, a + 1, c->ndimens);
        dmap_warn();
    }
    dmap_show(VALUES, "VALUES in dmapo5", 0);
    DMAP_RETURN();
    return 0;
}
