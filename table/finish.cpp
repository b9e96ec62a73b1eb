/*
** Table finishing: the table from frequency records, the variable names of
** TABLES mode, the removal of empty rows and columns, and the separation of
** supplementary levels from the active table.
**
** Frequency records (FREQOUT) must form a complete rectangle in row-major
** order: the count of cells per row level is read off the first row level
** and every later row level must repeat the same column levels in the same
** order. Their levels keep the data's order.
*/
#include <string.h>

#include "module/com.h"
#include "module/host_abi.h"
#include "table/table.h"

#define DMAP_NAME_WORDS 16

/* Whether rows a and b of the label matrix m (width words) are equal. */
static int dmap_same_row(int m, int a, int b, int width, char *x, char *y)
{
    dmap_row_get(m, a, width, x);
    dmap_row_get(m, b, width, y);
    return memcmp(x, y, (size_t)width * 8) == 0;
}

int dmapc8(void)
{
    COM *c = dmap_com();
    DMAPVAR *v = (DMAPVAR *)c->varstr;
    int rw = DMAP_UNITS(v[0].length), cw = DMAP_UNITS(v[1].length);
    char *x, *y;
    int r, ok = 1;
    DMAPACC idx;

    DMAP_ENTER();
    if (c->weight)
        zmacopy(CONTINGE, 'r', WEIGHT);
    else
        zmareps(CONTINGE, 1.0, 0, c->nrawrows, 0, 1, 'r');
    zmaextr(TEMP1, 'r', RAWDAT, 0, -1, v[0].index, v[0].index + rw - 1);
    zmaextr(TEMP2, 'r', RAWDAT, 0, -1, v[1].index, v[1].index + cw - 1);
    x = (char *)dmap_alloc(8L * (rw > cw ? rw : cw));
    y = (char *)dmap_alloc(8L * (rw > cw ? rw : cw));

    c->ncols = 1;
    while (c->ncols < c->nrawrows && dmap_same_row(TEMP1, 0, c->ncols, rw, x, y))
        c->ncols++;
    c->nrows = c->nrawrows / c->ncols;
    v[0].ncategories = c->nrows;
    v[1].ncategories = c->ncols;
    if (c->debug > 1) {
        host_trace("nrows  = %d.", (int)c->nrows);
        host_trace("ncols  = %d.", (int)c->ncols);
    }
    if (c->nrows * c->ncols != c->nrawrows)
        ok = 0;
    for (r = 0; ok && r < c->nrawrows; r++) {
        int block = r - r % c->ncols;
        if (!dmap_same_row(TEMP1, block, r, rw, x, y) ||
            !dmap_same_row(TEMP2, r % c->ncols, r, cw, x, y))
            ok = 0;
    }
    dmap_free(x);
    dmap_free(y);
    zmaclea(0);
    if (!ok) {
        host_message(MSG_OWN, 10);
        return DMAP_LEAVE(DMAP_GROUP_FAILS);
    }
    zmashap(CONTINGE, c->nrows, c->ncols, 'r');

    zmareps(DMAP_WORK1, 0.0, 0, 1, 0, c->nrows, 'r');
    dmap_acc_open(&idx, DMAP_WORK1);
    for (r = 0; r < c->nrows; r++)
        dmap_put(&idx, 0, r, (double)r * c->ncols);
    zmaclea(0);
    dmap_keep_rows(ROWLAB, TEMP1, DMAP_WORK1);
    zmaextr(COLLAB, 'r', TEMP2, 0, c->ncols - 1, 0, -1);
    dmap_release(DMAP_WORK1);
    dmap_release(TEMP1);
    dmap_release(TEMP2);
    dmap_show(CONTINGE, "CONTINGE in dmapc8", 0);
    return DMAP_LEAVE(0);
}

/* The variable-name matrix of one uncrossed side: for each of the n records
** from first on (skipping BINARY's observation number), its name text once
** per level. rows: the side's label count. */
static void dmap_side_names(int namem, const DMAPVAR *first, int n, int rows)
{
    char text[8 * DMAP_NAME_WORDS];
    int k, i, at = 0;

    zmareps(namem, dmap_blank_word(), 0, rows, 0, DMAP_NAME_WORDS, 'r');
    for (k = 0; k < n; k++) {
        if (first[k].varnum <= 0) {
            at += first[k].ncategories;
            continue;
        }
        dmap_var_text(first[k].varnum, text, (int)sizeof text, 1);
        for (i = 0; i < first[k].ncategories && at < rows; i++, at++)
            dmap_row_put(namem, at, DMAP_NAME_WORDS, text);
    }
    zmaclea(0);
}

/* Keeps the rows (kind 'r') or columns ('c') of m listed in idx, when m
** holds a matrix. */
static void dmap_cut(int m, int idx, char kind)
{
    if (!dmap_exists(m))
        return;
    if (kind == 'r')
        dmap_keep_rows(m, m, idx);
    else
        dmap_keep_cols(m, m, idx);
}

int dmapc9a(void)
{
    COM *c = dmap_com();
    DMAPVAR *v = (DMAPVAR *)c->varstr;
    int tables = c->nexpr1 > 0 || c->nexpr2 > 0;
    int kept;

    DMAP_ENTER();
    if (tables && (c->source || dmap_side_named(c, 'r') || dmap_side_named(c, 'c'))) {
        int rowcross = c->mca ? c->colcross : c->rowcross;
        if (!rowcross && dmap_rows(ROWLAB) > 0)
            dmap_side_names(NROWLAB, v, c->nexpr1, dmap_rows(ROWLAB));
        if (c->mca) {
            if (dmap_exists(NROWLAB))
                zmacopy(NCOLLAB, 'r', NROWLAB);
        } else if (!c->colcross && dmap_rows(COLLAB) > 0) {
            dmap_side_names(NCOLLAB, v + c->nexpr1, c->nexpr2, dmap_rows(COLLAB));
        }
    }
    c->nrows = dmap_rows(CONTINGE);
    c->ncols = dmap_cols(CONTINGE);
    if (c->debug > 1)
        host_trace("nrows = %d, ncols = %d.", (int)c->nrows, (int)c->ncols);

    zmaredu(TEMP1, CONTINGE, ')', 'c');
    zmaloc(TEMP1, TEMP1);
    kept = dmap_veclen(TEMP1);
    if (kept < 2) {
        host_message(MSG_OWN, 1);
        return DMAP_LEAVE(DMAP_GROUP_FAILS);
    }
    if (kept < c->nrows) {
        dmap_cut(CONTINGE, TEMP1, 'r');
        dmap_cut(ROWLAB, TEMP1, 'r');
        dmap_cut(NROWLAB, TEMP1, 'r');
        dmap_cut(SROWIND, TEMP1, 'r');
        dmap_cut(SCOLS, TEMP1, 'r');
        /* rows cleared for a bad count were named when they were cleared;
        ** only rows whose counts really are all zero are counted here */
        if (c->nrows - kept > c->nclearedrows)
            host_message(MSG_OWN, 12, c->nrows - kept - c->nclearedrows);
        c->nrows = kept;
        if (c->debug > 1)
            host_trace("nrows = %d.", (int)c->nrows);
        dmap_warn();
    }

    zmaredu(TEMP1, CONTINGE, ')', 'r');
    zmaloc(TEMP1, TEMP1);
    kept = dmap_veclen(TEMP1);
    if (kept < 2) {
        host_message(MSG_OWN, 2);
        return DMAP_LEAVE(DMAP_GROUP_FAILS);
    }
    if (kept < c->ncols) {
        dmap_cut(CONTINGE, TEMP1, 'c');
        dmap_cut(COLLAB, TEMP1, 'r');
        dmap_cut(NCOLLAB, TEMP1, 'r');
        dmap_cut(SCOLIND, TEMP1, 'r');
        dmap_cut(SROWS, TEMP1, 'c');
        host_message(MSG_OWN, 14, c->ncols - kept);
        c->ncols = kept;
        if (c->debug > 1)
            host_trace("ncols = %d.", (int)c->ncols);
        dmap_warn();
    }
    return DMAP_LEAVE(0);
}

/* Splits the supplementary categories (COL, flagged in TEMP1) off a Burt
** table: SCOLS and its labels take them, CONTINGE keeps the active block,
** SUPCOSNS the supplementary diagonal. Returns DMAP_GROUP_FAILS after
** message 2 when fewer than two active categories remain, else 0. */
int dmap_split_burt_supcols(void)
{
    zmascop(TEMP2, -1.0, '+', TEMP1);
    zmaloc(ROW, TEMP2);
    if (dmap_veclen(ROW) < 2) {
        host_message(MSG_OWN, 2);
        return DMAP_GROUP_FAILS;
    }
    dmap_keep_cols(SCOLS, CONTINGE, COL);
    dmap_keep_rows(SCOLLAB, COLLAB, COL);
    if (dmap_exists(NCOLLAB))
        dmap_keep_rows(NSCOLLAB, NCOLLAB, COL);
    zmaindx(CONTINGE, 'r', CONTINGE, ROW, ROW);
    dmap_keep_rows(COLLAB, COLLAB, ROW);
    if (dmap_exists(NCOLLAB))
        dmap_keep_rows(NCOLLAB, NCOLLAB, ROW);
    dmap_keep_rows(TEMP2, SCOLS, COL);
    dmap_keep_rows(SCOLS, SCOLS, ROW);
    zmacopy(SUPCOSNS, 'd', TEMP2);
    zmatype(SUPCOSNS, 'c');
    return 0;
}

int dmapc9b(void)
{
    DMAP_ENTER();
    zmacopy(TEMP1, 'r', SCOLIND);
    zmaloc(COL, TEMP1);
    if (dmap_split_burt_supcols() != 0)
        return DMAP_LEAVE(DMAP_GROUP_FAILS);
    dmap_show(SCOLS, "SCOLS in dmapc9b", 0);
    dmap_show(SUPCOSNS, "SUPCOSNS in dmapc9b", 0);
    return DMAP_LEAVE(0);
}

/* Moves the supplementary levels of one side out of CONTINGE. rows: the
** row side (else the column side). Returns 0 or 108. */
static int dmap_split_side(COM *c, int rows)
{
    int ind = rows ? SROWIND : SCOLIND, lab = rows ? ROWLAB : COLLAB;
    int names = rows ? NROWLAB : NCOLLAB, sup = rows ? SROWS : SCOLS;
    int slab = rows ? SROWLAB : SCOLLAB, snames = rows ? NSROWLAB : NSCOLLAB;
    char kind = rows ? 'r' : 'c';

    zmacopy(TEMP2, 'r', ind);
    zmaloc(TEMP1, TEMP2);
    if (rows)
        dmap_keep_rows(sup, CONTINGE, TEMP1);
    else
        dmap_keep_cols(sup, CONTINGE, TEMP1);
    dmap_keep_rows(slab, lab, TEMP1);
    if (dmap_exists(names))
        dmap_keep_rows(snames, names, TEMP1);
    zmascop(TEMP2, -1.0, '+', TEMP2);
    zmaloc(TEMP1, TEMP2);
    if (dmap_veclen(TEMP1) < 2) {
        host_message(MSG_OWN, rows ? 1 : 2);
        return DMAP_GROUP_FAILS;
    }
    dmap_cut(CONTINGE, TEMP1, kind);
    dmap_cut(lab, TEMP1, 'r');
    dmap_cut(names, TEMP1, 'r');
    if (!rows && c->nsuprows > 0)
        dmap_cut(SROWS, TEMP1, 'c');
    return 0;
}

int dmapc10(void)
{
    COM *c = dmap_com();
    int rc = 0;

    DMAP_ENTER();
    if (c->nsuprows > 0)
        rc = dmap_split_side(c, 1);
    if (rc == 0 && c->nsupcols > 0)
        rc = dmap_split_side(c, 0);
    dmap_release(TEMP1);
    dmap_release(TEMP2);
    dmap_show(SROWS, "SROWS in dmapc10", 0);
    dmap_show(SCOLS, "SCOLS in dmapc10", 0);
    return DMAP_LEAVE(rc);
}

int dmapc11(void)
{
    int rc = 0;

    DMAP_ENTER();
    if (dmap_rows(CONTINGE) < 2) {
        host_message(MSG_OWN, 1);
        rc = DMAP_GROUP_FAILS;
    } else if (dmap_cols(CONTINGE) < 2) {
        host_message(MSG_OWN, 2);
        rc = DMAP_GROUP_FAILS;
    }
    return DMAP_LEAVE(rc);
}
