/*
** Weights, ID labels and the supplementary points of VAR mode and of a
** Burt table input.
**
** In VAR mode the data set is the table: each observation a row, each VAR
** variable a column. A negative weight makes its row supplementary (placed
** on the axes but not analysed) and the row's counts are weighted by the
** weight's absolute value; SUPPLEMENTARY variables become supplementary
** columns. A Burt table input is square: its supplementary categories move
** out as columns, and their own diagonal totals go to SUPCOSNS.
*/
#include <string.h>

#include "module/com.h"
#include "module/host_abi.h"
#include "table/table.h"

#define DMAP_ROW_PREFIX_MAX 7

int dmapc4(void)
{
    COM *c = dmap_com();
    DMAPVAR *all = (DMAPVAR *)c->varstrun;
    int tables = c->nexpr1 > 0 || c->nexpr2 > 0;

    DMAP_ENTER();
    if (c->weight) {
        int w = all[c->weight].index;
        zmaextr(WEIGHT, 'r', RAWDAT, 0, -1, w, w);
    }
    if (c->idvar) {
        DMAPVAR *id = &all[c->idvar];
        zmaextr(ROWLAB, 'r', RAWDAT, 0, -1, id->index, id->index + DMAP_UNITS(id->length) - 1);
    }
    if (!tables)
        zmaextr(RAWDAT, 'r', RAWDAT, 0, -1, 0, c->nvars - 1);
    dmap_show(WEIGHT, "WEIGHT in dmapc4", 0);
    dmap_show(ROWLAB, "ROWLAB in dmapc4", 1);
    return DMAP_LEAVE(0);
}

/* The row-label prefix: message 144's text, at most 7 characters, else
** "Row". OUT prefix (NUL-terminated). */
static void dmap_row_prefix(char *prefix)
{
    const char *t = 0;
    int len = 0;

    if (host_message_text(MSG_OWN, 144, &t, &len) != 0 || !t || len <= 0) {
        strcpy(prefix, "Row");
        return;
    }
    if (len > DMAP_ROW_PREFIX_MAX)
        len = DMAP_ROW_PREFIX_MAX;
    memcpy(prefix, t, (size_t)len);
    prefix[len] = '\0';
}

int dmapc5(void)
{
    COM *c = dmap_com();
    char prefix[DMAP_ROW_PREFIX_MAX + 1];
    int i;

    DMAP_ENTER();
    dmap_row_prefix(prefix);
    if (!c->idvar) {
        DMAPACC pos, lab;
        if (c->weight)
            zmacopy(TEMP1, 'r', ROWLAB);
        zmareps(ROWLAB, dmap_blank_word(), 0, c->nrawrows, 0, 1, 'r');
        if (c->weight)
            dmap_acc_open(&pos, TEMP1);
        dmap_acc_open(&lab, ROWLAB);
        for (i = 0; i < c->nrawrows; i++) {
            char name[8];
            double word;
            long n = c->weight ? (long)(dmap_vget(&pos, i) + 1.5) : i + 1;
            memset(name, ' ', sizeof name);
            host_numbered_name(prefix, -1, n, name);
            memcpy(&word, name, sizeof word);
            dmap_put(&lab, i, 0, word);
        }
        zmaclea(0);
    }
    if (c->weight) {
        zmascop(TEMP1, 0.0, 'a', WEIGHT);
        zmaelop(RAWDAT, 'r', RAWDAT, '*', TEMP1);
        zmascop(ROW, 0.0, '<', WEIGHT);
        zmaloc(ROW, ROW);
        c->nsuprows = dmap_veclen(ROW);
        if (c->debug > 1)
            host_trace("nsuprows = %d.", (int)c->nsuprows);
        if (c->nrawrows - c->nsuprows < 2) {
            host_message(MSG_OWN, 1);
            return DMAP_LEAVE(DMAP_GROUP_FAILS);
        }
    }
    dmap_show(ROWLAB, "ROWLAB in dmapc5", 1);
    return DMAP_LEAVE(0);
}

/* TEMP1 = 1 x nvars: 1 at each supplementary VAR variable. Returns how many. */
static int dmap_mark_supvars(COM *c)
{
    const DMAPVAR *v = (const DMAPVAR *)c->varstr;
    DMAPACC t;
    int j, n = 0;

    zmareps(TEMP1, 0.0, 0, 1, 0, c->nvars, 'r');
    dmap_acc_open(&t, TEMP1);
    for (j = 0; j < c->nvars; j++)
        if (v[j].flags & DMAP_VAR_SUPVAR) {
            dmap_put(&t, 0, j, 1.0);
            n++;
        }
    zmaclea(0);
    return n;
}

int dmapc6a(void)
{
    COM *c = dmap_com();

    DMAP_ENTER();
    zmaextr(CONTINGE, 'r', RAWDAT, 0, -1, 0, c->nvars - 1);
    dmap_release(RAWDAT);
    if (c->nsuprows > 0) {
        dmap_keep_rows(SROWS, CONTINGE, ROW);
        dmap_keep_rows(SROWLAB, ROWLAB, ROW);
        zmascop(ROW, 0.0, '>', WEIGHT);
        zmaloc(ROW, ROW);
        if (dmap_veclen(ROW) < 2) {
            host_message(MSG_OWN, 1);
            return DMAP_LEAVE(DMAP_GROUP_FAILS);
        }
        dmap_keep_rows(CONTINGE, CONTINGE, ROW);
        dmap_keep_rows(ROWLAB, ROWLAB, ROW);
    }
    /* Only SUPPLEMENTARY variables that are VAR variables make columns. */
    if (c->nsupvars > 0 && dmap_mark_supvars(c) > 0) {
        zmaloc(COL, TEMP1);
        c->nsupcols = dmap_veclen(COL);
        if (c->debug > 1)
            host_trace("nsupcols = %d.", (int)c->nsupcols);
        dmap_keep_cols(SCOLS, CONTINGE, COL);
        dmap_keep_rows(SCOLLAB, COLLAB, COL);
        if (dmap_exists(NCOLLAB))
            dmap_keep_rows(NSCOLLAB, NCOLLAB, COL);
        zmascop(TEMP1, -1.0, '+', TEMP1);
        zmaloc(COL, TEMP1);
        if (dmap_veclen(COL) < 2) {
            host_message(MSG_OWN, 2);
            return DMAP_LEAVE(DMAP_GROUP_FAILS);
        }
        dmap_keep_cols(CONTINGE, CONTINGE, COL);
        dmap_keep_rows(COLLAB, COLLAB, COL);
        if (dmap_exists(NCOLLAB))
            dmap_keep_rows(NCOLLAB, NCOLLAB, COL);
        if (c->nsuprows > 0)
            dmap_keep_cols(SROWS, SROWS, COL);
    }
    dmap_show(CONTINGE, "CONTINGE in dmapc6a", 0);
    dmap_show(SROWS, "SROWS in dmapc6a", 0);
    dmap_show(SCOLS, "SCOLS in dmapc6a", 0);
    return DMAP_LEAVE(0);
}

int dmapc6b(void)
{
    COM *c = dmap_com();

    DMAP_ENTER();
    zmaextr(CONTINGE, 'r', RAWDAT, 0, -1, 0, c->nvars - 1);
    dmap_release(RAWDAT);
    zmacopy(ROWLAB, 'r', COLLAB);
    if (c->nsupvars > 0 && dmap_mark_supvars(c) > 0) {
        zmaloc(COL, TEMP1);
        c->nsupcols = dmap_veclen(COL);
        if (c->debug > 1)
            host_trace("nsupcols = %d.", (int)c->nsupcols);
        if (dmap_split_burt_supcols() != 0)
            return DMAP_LEAVE(DMAP_GROUP_FAILS);
    }
    dmap_show(CONTINGE, "CONTINGE in dmapc6b", 0);
    dmap_show(SCOLS, "SCOLS in dmapc6b", 0);
    dmap_show(SUPCOSNS, "SUPCOSNS in dmapc6b", 0);
    return DMAP_LEAVE(0);
}
