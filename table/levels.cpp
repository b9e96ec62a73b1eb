/*
** Levels of the TABLES variables: every distinct formatted value of a
** variable is a level, in ascending unsigned byte order of its blank-padded
** text (so " 2" comes before "10", and two raw values with one formatted
** text are one level). An uncrossed side stacks its variables' levels in
** list order; a crossed side has one level per combination that occurs,
** labelled with the variables' texts joined by " * ".
**
** Each side ends with a label matrix (one level per row), a code matrix
** (one row per observation: its level code within each variable, or its
** combination code) and an indicator of supplementary levels.
*/
#include <string.h>

#include "module/com.h"
#include "module/host_abi.h"
#include "table/table.h"

int dmapla(int labm, DMAPVAR *first, int n, int width)
{
    COM *c = dmap_com();
    int words = n + width - 1;
    int base = first->index;
    char *in, *out;
    int i, k;

    dmap_enter("dmapla");
    c->zma.proc.ignoremem++;
    if (zmaallo(labm, c->nrawrows, words, 'r') != 0)
        zmaalld(labm, c->nrawrows, words, 'r');
    c->zma.proc.ignoremem--;
    zmaclea(0);
    in = (char *)dmap_alloc(8L * width);
    out = (char *)dmap_alloc(8L * words);
    for (i = 0; i < c->nrawrows; i++) {
        int at = 0;
        zmakey(RAWDAT, 'f');
        zmavec(RAWDAT, 'r', i, base, base + width - 1, (double *)in, 'c');
        for (k = 0; k < n; k++) {
            int units = DMAP_UNITS(first[k].length);
            if (k > 0) {
                memcpy(out + at, " *      ", 8);
                at += 8;
            }
            memcpy(out + at, in + 8 * (first[k].index - base), (size_t)units * 8);
            at += units * 8;
        }
        memset(out + at, ' ', (size_t)(8 * words - at));
        dmap_row_put(labm, i, words, out);
    }
    dmap_free(in);
    dmap_free(out);
    zmaclea(0);
    return dmap_leave("dmapla", 0);
}

/* labm = labm with add stacked below, both padded with blanks to the wider
** width. */
static void dmap_stack_labels(int labm, int add)
{
    int r0 = dmap_rows(labm), w0 = dmap_cols(labm);
    int r1 = dmap_rows(add), w1 = dmap_cols(add);
    int w = w0 > w1 ? w0 : w1;

    zmareps(DMAP_WORK1, dmap_blank_word(), 0, r0 + r1, 0, w, 'r');
    if (r0 > 0)
        zmarep(DMAP_WORK1, labm, 0, 0);
    zmarep(DMAP_WORK1, add, r0, 0);
    zmacopy(labm, 'r', DMAP_WORK1);
    dmap_release(DMAP_WORK1);
}

/* m = m with add appended (kind 'h' right, 'v' below); m may be empty. */
static void dmap_append(int m, int add, char kind)
{
    if (dmap_exists(m))
        zmaconc(m, m, add, kind);
    else
        zmacopy(m, 'r', add);
}

int dmapc7i(int cross, DMAPVAR *first, int n, int flagm, int indm, int labm, int codem,
            int32_t *nsup)
{
    COM *c = dmap_com();
    int k;

    dmap_enter("dmapc7i");
    if (n <= 0)
        return dmap_leave("dmapc7i", 0);
    if (cross) {
        DMAPVAR *last = &first[n - 1];
        int width = last->index + DMAP_UNITS(last->length) - first->index;
        dmapla(DMAP_WORK1, first, n, width);
        zmacats(labm, codem, DMAP_WORK1, -1);
        dmap_release(DMAP_WORK1);
        zmareps(indm, 0.0, 0, dmap_rows(labm), 0, 1, 'r');
    } else {
        /* The code columns are pasted into place: appending them one by
        ** one copied the whole code matrix once per variable. */
        zmareps(codem, 0.0, 0, dmap_rows(RAWDAT), 0, n, 'r');
        for (k = 0; k < n; k++) {
            DMAPVAR *v = &first[k];
            zmaextr(DMAP_WORK2, 'r', RAWDAT, 0, -1, v->index, v->index + DMAP_UNITS(v->length) - 1);
            zmacats(TEMP2, TEMP1, DMAP_WORK2, -1);
            dmap_release(DMAP_WORK2);
            v->ncategories = dmap_rows(TEMP2);
            zmareps(flagm, (v->flags & DMAP_VAR_SUPVAR) ? 1.0 : 0.0, 0, v->ncategories, 0, 1, 'r');
            dmap_append(indm, flagm, 'v');
            dmap_stack_labels(labm, TEMP2);
            zmarep(codem, TEMP1, 0, k);
        }
        zmaloc(TEMP1, indm);
        *nsup = dmap_veclen(TEMP1);
        dmap_release(TEMP1);
        dmap_release(TEMP2);
    }
    if (c->debug > 2) {
        zmaplab(labm, "Levels in dmapc7i");
        zmapmat(indm, "Supplementary levels in dmapc7i");
    }
    return dmap_leave("dmapc7i", 0);
}

/* A variable with a level for nearly every observation (nine in ten, and
** at least 20 levels so that small tables stay quiet) is most likely an
** identifier used as a category: warned once per variable. */
static void warn_identifier_like(const DMAPVAR *v, int n, int nobs)
{
    char name[129];  /* names have at most 128 bytes */
    int k, end;

    for (k = 0; k < n; k++) {
        if (v[k].ncategories < 20 || 10L * v[k].ncategories < 9L * nobs)
            continue;
        dmap_var_text(v[k].varnum, name, 128, 0);
        for (end = 128; end > 0 && name[end - 1] == ' '; end--)
            ;
        name[end] = '\0';
        host_message(344, 95, name, (int)v[k].ncategories, nobs);
    }
}

int dmapc7a(void)
{
    COM *c = dmap_com();
    DMAPVAR *v = (DMAPVAR *)c->varstr;

    dmap_enter("dmapc7a");
    dmap_release(ROW);
    dmap_release(COL);
    dmap_release(ROWLAB);
    dmap_release(COLLAB);
    dmap_release(SROWIND);
    dmap_release(SROWFLAG);
    dmap_release(SCOLIND);
    dmap_release(SCOLFLAG);
    if (c->mca) {
        dmapc7i(c->colcross, v, c->nexpr1, SCOLFLAG, SCOLIND, COLLAB, COL, &c->nsupcols);
    } else {
        dmapc7i(c->rowcross, v, c->nexpr1, SROWFLAG, SROWIND, ROWLAB, ROW, &c->nsuprows);
        dmapc7i(c->colcross, v + c->nexpr1, c->nexpr2, SCOLFLAG, SCOLIND, COLLAB, COL,
                &c->nsupcols);
    }
    if (!c->mca && !c->rowcross)
        warn_identifier_like(v, c->nexpr1, c->nrawrows);
    if (!c->colcross)
        warn_identifier_like(v + c->nexpr1 * !c->mca, c->mca ? c->nexpr1 : c->nexpr2, c->nrawrows);
    if (c->debug > 1)
        host_trace("nsuprows = %d, nsupcols = %d.", (int)c->nsuprows, (int)c->nsupcols);
    return dmap_leave("dmapc7a", 0);
}
