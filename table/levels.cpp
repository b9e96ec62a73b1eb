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

    DMAP_ENTER();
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
    return DMAP_LEAVE(0);
}

/* m = m with add appended (kind 'h' right, 'v' below); m may be empty. */
static void dmap_append(int m, int add, char kind)
{
    if (dmap_exists(m))
        zmaconc(m, m, add, kind);
    else
        zmacopy(m, 'r', add);
}

/* Longest variable name a note quotes. */
#define DMAP_SUP_NAME_BYTES 128

/* Whether row `row` of label matrix m starts with `units` words of the
** all-zero text that marks the observations missing a supplementary value
** (dmapre). */
static int dmap_marked_level(int m, int row, int units)
{
    int w = dmap_cols(m), k;
    char *text;
    int marked = 1;

    if (row >= dmap_rows(m) || units <= 0 || units > w)
        return 0;
    text = (char *)dmap_alloc(8L * w);
    dmap_row_get(m, row, w, text);
    for (k = 0; k < 8 * units && marked; k++)
        marked = text[k] == 0;
    dmap_free(text);
    zmaclea(0);
    return marked;
}

/* Takes row `row` out of matrix m (it may leave m empty, then released). */
static void dmap_drop_row(int m, int row)
{
    int rows = dmap_rows(m);

    if (rows == 1) {
        dmap_release(m);
    } else if (row == 0) {
        zmaextr(m, 'r', m, 1, rows - 1, 0, -1);
    } else if (row == rows - 1) {
        zmaextr(m, 'r', m, 0, rows - 2, 0, -1);
    } else {
        zmaextr(DMAP_WORK1, 'r', m, 0, row - 1, 0, -1);
        zmaextr(DMAP_WORK2, 'r', m, row + 1, rows - 1, 0, -1);
        zmaconc(m, DMAP_WORK1, DMAP_WORK2, 'v');
        dmap_release(DMAP_WORK1);
        dmap_release(DMAP_WORK2);
    }
}

/* Takes the marked level of supplementary variable v (row `row` of the
** stacked labels labm, its first level when present) out of its levels and
** codes (column col of codem): its observations get code -1, which table
** assembly skips, so they are left out of this variable's profile only.
** A note says how many. */
static void dmap_unmark_missing(DMAPVAR *v, int labm, int row, int codem, int col)
{
    char name[DMAP_SUP_NAME_BYTES + 1];
    DMAPACC codes;
    int i, n, len = DMAP_SUP_NAME_BYTES, left_out = 0;

    if (v->ncategories == 0 || !dmap_marked_level(labm, row, DMAP_UNITS(v->length)))
        return;
    n = dmap_rows(codem);
    dmap_acc_open(&codes, codem);
    for (i = 0; i < n; i++) {
        double code = dmap_get(&codes, i, col);
        if (code == 0.0)
            left_out++;
        dmap_put(&codes, i, col, code - 1.0);
    }
    zmaclea(0);
    v->ncategories--;
    dmap_drop_row(labm, row);
    dmap_var_text(v->varnum, name, DMAP_SUP_NAME_BYTES, 0);
    while (len > 0 && name[len - 1] == ' ')
        len--;
    name[len] = '\0';
    host_message(MSG_OWN, 90, name, left_out);
}

/* The levels of an uncrossed side's n variables once coded (counts[k]
** each, stacked in labm, codes in codem): a missing supplementary value's
** level taken out, the supplementary indicator indm (flagm as work), OUT
** *nsup its number of supplementary levels. */
static void dmap_side_levels(DMAPVAR *first, const int *counts, int n, int flagm, int indm, int labm, int codem,
                             int32_t *nsup)
{
    int k, at;

    for (k = 0, at = 0; k < n; k++) {
        DMAPVAR *v = &first[k];
        v->ncategories = counts[k];
        if (v->flags & DMAP_VAR_SUPVAR)
            dmap_unmark_missing(v, labm, at, codem, k);
        if (v->ncategories > 0) {
            zmareps(flagm, (v->flags & DMAP_VAR_SUPVAR) ? 1.0 : 0.0, 0, v->ncategories, 0, 1, 'r');
            dmap_append(indm, flagm, 'v');
        }
        at += v->ncategories;
    }
    zmaloc(TEMP1, indm);
    *nsup = dmap_veclen(TEMP1);
    dmap_release(TEMP1);
    dmap_release(TEMP2);
}

/* Levels and supplementary indicator of a side, above debug level 2. */
static void dmap_show_levels(int labm, int indm)
{
    if (dmap_com()->debug > 2) {
        zmaplab(labm, "Levels in dmapc7i");
        zmapmat(indm, "Supplementary levels in dmapc7i");
    }
}

int dmapc7i(int cross, DMAPVAR *first, int n, int flagm, int indm, int labm, int codem, int last,
            int32_t *nsup)
{
    int k;

    DMAP_ENTER();
    if (n <= 0)
        return DMAP_LEAVE(0);
    if (cross) {
        DMAPVAR *last = &first[n - 1];
        int width = last->index + DMAP_UNITS(last->length) - first->index;
        dmapla(DMAP_WORK1, first, n, width);
        zmacats(labm, codem, DMAP_WORK1, -1);
        dmap_release(DMAP_WORK1);
        zmareps(indm, 0.0, 0, dmap_rows(labm), 0, 1, 'r');
    } else {
        /* one pass over the observations codes every variable: reading
        ** the raw data once per variable cost a pass each (from the
        ** scratch file when the data do not fit in memory) */
        int *first_unit = (int *)dmap_alloc(4L * n);
        int *units = (int *)dmap_alloc(4L * n);
        int *counts = (int *)dmap_alloc(4L * n);
        for (k = 0; k < n; k++) {
            first_unit[k] = first[k].index;
            units[k] = DMAP_UNITS(first[k].length);
        }
        if (last) {
            /* the raw data are not read again: the codes take their place
            ** (no second array of the size of the cases) and their name */
            zmacatm(labm, RAWDAT, RAWDAT, n, first_unit, units, dmap_blank_word(), counts);
            zmamove(codem, RAWDAT);
        } else {
            zmacatm(labm, codem, RAWDAT, n, first_unit, units, dmap_blank_word(), counts);
        }
        dmap_side_levels(first, counts, n, flagm, indm, labm, codem, nsup);
        dmap_free(first_unit);
        dmap_free(units);
        dmap_free(counts);
    }
    dmap_show_levels(labm, indm);
    return DMAP_LEAVE(0);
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
        host_message(MSG_OWN, 96, name, (int)v[k].ncategories, nobs);
    }
}

/* Lets go of the level matrices of an earlier group. */
static void dmap_levels_begin(void)
{
    dmap_release(ROW);
    dmap_release(COL);
    dmap_release(ROWLAB);
    dmap_release(COLLAB);
    dmap_release(SROWIND);
    dmap_release(SROWFLAG);
    dmap_release(SCOLIND);
    dmap_release(SCOLFLAG);
}

/* The warnings and trace once both sides have their levels. */
static void dmap_levels_end(const COM *c, const DMAPVAR *v)
{
    if (!c->mca && !c->rowcross)
        warn_identifier_like(v, c->nexpr1, c->nrawrows);
    if (!c->colcross)
        warn_identifier_like(v + c->nexpr1 * !c->mca, c->mca ? c->nexpr1 : c->nexpr2, c->nrawrows);
    if (c->debug > 1)
        host_trace("nsuprows = %d, nsupcols = %d.", (int)c->nsuprows, (int)c->nsupcols);
}

int dmapc7a(void)
{
    COM *c = dmap_com();
    DMAPVAR *v = (DMAPVAR *)c->varstr;

    DMAP_ENTER();
    dmap_levels_begin();
    /* RAWDAT is last read here, by the last side coded */
    if (c->mca) {
        dmapc7i(c->colcross, v, c->nexpr1, SCOLFLAG, SCOLIND, COLLAB, COL, 1, &c->nsupcols);
    } else {
        dmapc7i(c->rowcross, v, c->nexpr1, SROWFLAG, SROWIND, ROWLAB, ROW, c->nexpr2 <= 0,
                &c->nsuprows);
        dmapc7i(c->colcross, v + c->nexpr1, c->nexpr2, SCOLFLAG, SCOLIND, COLLAB, COL, 1,
                &c->nsupcols);
    }
    dmap_levels_end(c, v);
    return DMAP_LEAVE(0);
}

/* Whether the table can be counted while the levels are coded: uncrossed
** sides of the data's own variables, none supplementary (a missing
** supplementary value takes a level out after coding); a Burt table
** unweighted (its pairs are counted). */
static int dmap_table_while_coding(const COM *c, const DMAPVAR *v)
{
    int k;

    if (c->freqout || c->binary || c->rowcross || c->colcross || c->nexpr1 < 1 || c->nrawrows < 1)
        return 0;
    if (c->mca ? c->weight != 0 : c->nexpr2 < 1)
        return 0;
    for (k = 0; k < c->nexpr1 + (c->mca ? 0 : c->nexpr2); k++)
        if (v[k].flags & DMAP_VAR_SUPVAR)
            return 0;
    return 1;
}

/* The variables the table crosses: both sides, or the one side of an MCA. */
static int dmap_table_group_count(const COM *c)
{
    return c->mca ? c->nexpr1 : c->nexpr1 + c->nexpr2;
}

/* The group and column records of the table's variables: OUT first_unit
** and units (4n bytes each, dmap_alloc'ed); returns n. */
static int dmap_table_groups(const COM *c, const DMAPVAR *v, int **first_unit, int **units)
{
    int n = dmap_table_group_count(c), k;

    *first_unit = (int *)dmap_alloc(4L * n);
    *units = (int *)dmap_alloc(4L * n);
    for (k = 0; k < n; k++) {
        (*first_unit)[k] = v[k].index;
        (*units)[k] = DMAP_UNITS(v[k].length);
    }
    return n;
}

/* The levels of both sides once they and the table are written (counts[k]
** levels in group k); the raw data are let go. */
static void dmap_levels_written(COM *c, DMAPVAR *v, const int *counts, int nrow, int n)
{
    dmap_release(RAWDAT);
    if (nrow > 0) {
        dmap_side_levels(v, counts, nrow, SROWFLAG, SROWIND, ROWLAB, ZMA_NOARG, &c->nsuprows);
        dmap_show_levels(ROWLAB, SROWIND);
    }
    dmap_side_levels(v + nrow, counts + nrow, n - nrow, SCOLFLAG, SCOLIND, COLLAB, ZMA_NOARG, &c->nsupcols);
    dmap_show_levels(COLLAB, SCOLIND);
}

/* The levels and the table in one pass over the raw data (zmacatb for
** the Burt table, else zmacatt), which are then let go. Returns 0, or 1
** when they were left to dmapc7a and dmapc7b or dmapc7c (nothing done). */
static int dmap_levels_and_table(COM *c, DMAPVAR *v)
{
    int *first_unit, *units, *counts;
    int n = dmap_table_groups(c, v, &first_unit, &units), nrow = c->mca ? 0 : c->nexpr1, rc;

    counts = (int *)dmap_alloc(4L * n);
    if (c->mca)
        rc = zmacatb(COLLAB, CONTINGE, RAWDAT, n, first_unit, units, dmap_blank_word(), counts);
    else
        rc = zmacatt(ROWLAB, COLLAB, CONTINGE, RAWDAT, n, nrow, first_unit, units, dmap_blank_word(),
                     c->weight ? WEIGHT : ZMA_NOARG, counts);
    if (rc == 0)
        dmap_levels_written(c, v, counts, nrow, n);
    dmap_free(first_unit);
    dmap_free(units);
    dmap_free(counts);
    return rc;
}

/* Whether the table can be counted from the raw data as they are stored:
** an unweighted table that could be counted while coding. */
static int dmap_table_while_storing(const COM *c, const DMAPVAR *v)
{
    return !c->weight && dmap_table_while_coding(c, v);
}

void dmap_stored_count_open(void)
{
    COM *c = dmap_com();
    DMAPVAR *v = (DMAPVAR *)c->varstr;
    int *first_unit, *units, n;

    c->storedtally = 0;
    c->storedburt = 0;
    if (!dmap_table_while_storing(c, v))
        return;
    n = dmap_table_groups(c, v, &first_unit, &units);
    if (c->mca)
        c->storedburt = zmaburt_open(n, first_unit, units);
    else
        c->storedtally = zmatally_open(n, c->nexpr1, first_unit, units, 0);
    dmap_free(first_unit);
    dmap_free(units);
}

void dmap_stored_count_close(void)
{
    COM *c = dmap_com();

    zmatally_close(c->storedtally);
    zmaburt_close(c->storedburt);
    c->storedtally = 0;
    c->storedburt = 0;
}

/* The levels and the table from the count dmapre made while storing the
** raw data, when it holds every row of them. Returns 0; 1 (nothing done)
** when the raw data must be read again; 2 (nothing done) when the levels
** were too many for a count while coding. */
static int dmap_levels_from_stored(COM *c, DMAPVAR *v)
{
    int n = dmap_table_group_count(c), rc = 1;
    long rows = c->mca ? zmaburt_rows(c->storedburt) : zmatally_rows(c->storedtally);
    int *counts;

    if (rows < 0) {
        rc = 2;
    } else if (rows == c->nrawrows && dmap_table_while_storing(c, v)) {
        counts = (int *)dmap_alloc(4L * n);
        rc = c->mca ? zmaburt_write(c->storedburt, COLLAB, CONTINGE, dmap_blank_word(), counts)
                    : zmatally_write(c->storedtally, ROWLAB, COLLAB, CONTINGE, dmap_blank_word(), counts);
        if (rc == 0)
            dmap_levels_written(c, v, counts, c->mca ? 0 : c->nexpr1, n);
        dmap_free(counts);
    }
    dmap_stored_count_close();
    return rc;
}

int dmapc7(void)
{
    COM *c = dmap_com();
    DMAPVAR *v = (DMAPVAR *)c->varstr;
    int counted_while_storing = c->storedtally || c->storedburt, rc;

    DMAP_ENTER();
    if (counted_while_storing || dmap_table_while_coding(c, v)) {
        int stored;
        dmap_levels_begin();
        stored = counted_while_storing ? dmap_levels_from_stored(c, v) : 1;
        if (stored == 0 || (stored == 1 && dmap_table_while_coding(c, v) && dmap_levels_and_table(c, v) == 0)) {
            dmap_levels_end(c, v);
            if (c->mca) {
                zmacopy(ROWLAB, 'r', COLLAB);
                c->burtn = c->nrawrows;
                if (c->debug)
                    host_trace("burtn = %g.", c->burtn);
            }
            dmap_show(CONTINGE, "CONTINGE in dmapc7", 0);
            return DMAP_LEAVE(0);
        }
    }
    rc = dmapc7a();
    if (rc == 0)
        rc = c->mca ? dmapc7c() : dmapc7b();
    return DMAP_LEAVE(rc);
}
