/*
** Coordinates of the active and supplementary points in the six scalings
** of the ROW= and COLUMN= options.
**
** With r, c the masses, U, V the singular vectors and sigma the singular
** values: A = D_r^(1/2) U and B = D_c^(1/2) V, Phi = D_r^-1 A and
** Gamma = D_c^-1 B the standard coordinates. A code is read at three
** places: character 1 D (profiles: Phi, or Q_s Gamma for supplementary
** rows) or blank (A, or the supplementary counts over n); character 3 D
** (times sigma) or I (times (1 + sigma)^(1/2)); character 4 1 (times
** sigma^(1/2) instead). Supplementary points are projected with the
** transition formula and then rescaled so that an active point entered a
** second time as supplementary lands on itself.
*/
#include "analysis/analysis.h"

#include "module/com.h"
#include "setup/setup.h"
#include "zma/zma.h"
#include "zma/zma_ops.h"

/* Character k (0-based) of an 8-character code; NUL reads as blank. */
static char code_at(const char *code, int k)
{
    return code[k] ? code[k] : ' ';
}

void dmapo7(void)
{
    COM *c = dmap_com();
    int d = 0, one = 0, m = c->ndimens;

    DMAP_ENTER();
    zmascop(TEMP1, 0.5, 'p', ROW);
    zmaelop(VECLEFT, ' ', TEMP1, '*', VECLEFT);
    zmascop(TEMP1, 0.5, 'p', COL);
    zmaelop(VECRIGHT, ' ', TEMP1, '*', VECRIGHT);
    zmakey(TEMP1, 'r');

    zmagord(VALUES, &d, &one);
    zmashap(VALUES, 1, d * one, 'r');
    zmacopy(HOLDVAL, ' ', VALUES);
    zmaextr(NROWCOOR, ' ', VECLEFT, 0, -1, 0, m - 1);
    zmaextr(NCOLCOOR, ' ', VECRIGHT, 0, -1, 0, m - 1);
    zmaextr(VALUES, ' ', VALUES, 0, 0, 0, m - 1);
    dmap_show(NROWCOOR, "NROWCOOR in dmapo7", 0);
    dmap_show(NCOLCOOR, "NCOLCOOR in dmapo7", 0);
    DMAP_RETURN();
}

/* Profiles of the supplementary points in sup (one point per row): the
** coordinates to project go to coor (the profiles when profiles is set,
** else sup / n), and sup is replaced by its profiles. */
static void sup_profiles(int sup, int coor, int profiles, double n)
{
    zmaredu(TEMP1, sup, '+', 'c');
    zmascop(TEMP1, 1.0, '/', TEMP1);
    zmaelop(TEMP2, ' ', TEMP1, '*', sup);
    if (profiles)
        zmacopy(coor, ' ', TEMP2);
    else
        zmascop(coor, n != 0.0 ? 1.0 / n : 0.0, '*', sup);
    zmacopy(sup, ' ', TEMP2);
}

/* Multiplies the columns of the active coordinates coor by the factors
** that characters 3 and 4 of code ask for. */
static void scale_active(int coor, const char *code)
{
    char c3 = code_at(code, 2), c4 = code_at(code, 3);

    if (c3 == 'D' && c4 == ' ')
        zmaelop(coor, ' ', coor, '*', VALUES);
    if (c4 == '1') {
        zmascop(TEMP1, 0.5, 'p', VALUES);
        zmaelop(coor, ' ', coor, '*', TEMP1);
    }
    if (c3 == 'I') {
        zmascop(TEMP1, 1.0, '+', VALUES);
        zmascop(TEMP1, 0.5, 'p', TEMP1);
        zmaelop(coor, ' ', coor, '*', TEMP1);
    }
}

void dmapo8a(double n)
{
    COM *c = dmap_com();
    int m = c->ndimens;
    int rowprof = code_at(c->rowcoor, 0) == 'D';
    int colprof = code_at(c->colcoor, 0) == 'D';

    DMAP_ENTER();
    if (c->nsuprows > 0)
        sup_profiles(SROWS, NSROWCOOR, rowprof, n);
    if (c->nsupcols > 0) {
        zmatype(SCOLS, 't');
        sup_profiles(SCOLS, NSCOLCOOR, colprof, n);
    }
    zmaconc(MASSES, ROW, COL, 'v');
    zmascop(ROW, 1.0, '/', ROW);
    zmascop(COL, 1.0, '/', COL);
    zmaelop(TEMP1, ' ', ROW, '*', VECLEFT);
    zmaextr(TEMP1, ' ', TEMP1, 0, -1, 0, m - 1);
    zmaelop(TEMP2, ' ', COL, '*', VECRIGHT);
    zmaextr(TEMP2, ' ', TEMP2, 0, -1, 0, m - 1);

    if (c->nsuprows > 0) {
        zmamult(NSROWCOOR, ' ', NSROWCOOR, TEMP2);
        if (rowprof)
            zmacopy(SRPATTERN, ' ', NSROWCOOR);
        else
            zmamult(SRPATTERN, ' ', SROWS, TEMP2);
    }
    if (c->nsupcols > 0) {
        zmamult(NSCOLCOOR, ' ', NSCOLCOOR, TEMP1);
        if (colprof)
            zmacopy(SCPATTERN, ' ', NSCOLCOOR);
        else
            zmamult(SCPATTERN, ' ', SCOLS, TEMP1);
    }
    if (rowprof)
        zmacopy(NROWCOOR, ' ', TEMP1);
    if (colprof)
        zmacopy(NCOLCOOR, ' ', TEMP2);
    scale_active(NROWCOOR, c->rowcoor);
    scale_active(NCOLCOOR, c->colcoor);
    zmakey(TEMP1, 'r');
    zmakey(TEMP2, 'r');
    dmap_show(MASSES, "MASSES in dmapo8a", 0);
    dmap_show(NROWCOOR, "NROWCOOR in dmapo8a", 0);
    dmap_show(NCOLCOOR, "NCOLCOOR in dmapo8a", 0);
    dmap_show(NSROWCOOR, "NSROWCOOR in dmapo8a", 0);
    dmap_show(NSCOLCOOR, "NSCOLCOOR in dmapo8a", 0);
    DMAP_RETURN();
}

/* Rescales projected supplementary coordinates coor to the scaling of
** code: nothing for DAD and AD, else 1/sigma (1/sigma^(1/2) for the 1/2
** codes), times (1 + sigma)^(1/2) for the I codes. */
static void scale_supplementary(int coor, const char *code)
{
    char c3 = code_at(code, 2), c4 = code_at(code, 3);

    if (c3 == 'D' && c4 == ' ')
        return;
    dmap_inverse_sigma(TEMP1, VALUES, c4 == '1' ? -0.5 : -1.0);
    if (c3 == 'I') {
        zmascop(TEMP2, 1.0, '+', VALUES);
        zmascop(TEMP2, 0.5, 'p', TEMP2);
        zmaelop(TEMP1, ' ', TEMP1, '*', TEMP2);
    }
    zmaelop(coor, ' ', coor, '*', TEMP1);
}

void dmapo8b(void)
{
    COM *c = dmap_com();

    DMAP_ENTER();
    if (c->nsuprows > 0)
        scale_supplementary(NSROWCOOR, c->rowcoor);
    if (c->nsupcols > 0) {
        if (c->mca) {
            /* the Burt table's singular values are the squares of sigma */
            dmap_inverse_sigma(TEMP1, VALUES, -1.0);
            zmaelop(NSCOLCOOR, ' ', NSCOLCOOR, '*', TEMP1);
            if (code_at(c->colcoor, 0) == 'D')
                zmacopy(SCPATTERN, ' ', NSCOLCOOR);
            else
                zmaelop(SCPATTERN, ' ', SCPATTERN, '*', TEMP1);
        }
        scale_supplementary(NSCOLCOOR, c->colcoor);
    }
    zmacopy(VALUES, ' ', HOLDVAL);
    zmakey(TEMP1, 'r');
    zmakey(TEMP2, 'r');
    dmap_show(NROWCOOR, "NROWCOOR in dmapo8b", 0);
    dmap_show(NCOLCOOR, "NCOLCOOR in dmapo8b", 0);
    dmap_show(NSROWCOOR, "NSROWCOOR in dmapo8b", 0);
    dmap_show(NSCOLCOOR, "NSCOLCOOR in dmapo8b", 0);
    DMAP_RETURN();
}
