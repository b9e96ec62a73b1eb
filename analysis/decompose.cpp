/*
** The decomposition: standardized residuals of the table and their
** singular value decomposition, and the count of dimensions kept.
**
** Only the cross-product of the smaller side (S'S or SS', or S itself for
** a Burt table, which is symmetric) goes to the eigen solver; the other
** side's singular vectors come from one product with S and a column
** scaling by 1/sigma. The eigen solver's 'r' option fixes every vector's
** sign (positive component sum), so coordinates have reproducible signs.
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

/* Scales each column j of m by 1/sigma_j (0 for a sigma within the
** tolerance), sigma from the first columns(m) values of VALUES. */
static void scale_by_inverse_sigma(int m)
{
    int rows = 0, cols = 0;

    zmagord(m, &rows, &cols);
    zmaextr(TEMP2, ' ', VALUES, 0, cols - 1, 0, 0);
    zmashap(TEMP2, 1, cols, 'r');
    zmascop(TEMP2, 1.0, '/', TEMP2);
    zmaelop(m, ' ', m, '*', TEMP2);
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

        int small = c->nrows < c->ncols ? c->nrows : c->ncols;
        int k = small - dmap_trivial_dims();
        if (k < c->ndimens)
            k = c->ndimens;
        if (k > small)
            k = small;
        if (c->mca) {
            zmacopy(TEMP1, 's', PROPOR);
            rc = zmaeig(VALUES, VECLEFT, TEMP1, k, "rz");
            zmascop(VALUES, 0.5, 'p', VALUES);
            zmacopy(VECRIGHT, ' ', VECLEFT);
        } else if (c->nrows >= c->ncols) {
            zmaxpx(TEMP1, PROPOR, 0);
            rc = zmaeig(VALUES, VECRIGHT, TEMP1, k, "rz");
            zmascop(VALUES, 0.5, 'p', VALUES);
            zmamult(VECLEFT, ' ', PROPOR, VECRIGHT);
            scale_by_inverse_sigma(VECLEFT);
        } else {
            zmatype(PROPOR, 't');
            zmaxpx(TEMP1, PROPOR, 0);
            rc = zmaeig(VALUES, VECLEFT, TEMP1, k, "rz");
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
