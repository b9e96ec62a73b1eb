/*
** Raw data collection: the column labels of VAR mode, the screening of
** weights, and the screening of VAR-mode counts with the checks that make
** a Burt table input trustworthy (square, symmetric, one diagonal block per
** categorical variable summing to the number of cases).
**
** Rows dropped here are gone for the group; the counts of bad values go to
** the log by message, and the run's return code is raised to a warning.
*/
#include <string.h>

#include "module/com.h"
#include "module/host_abi.h"
#include "table/table.h"

#define DMAP_NAME_WORDS 16   /* NCOLLAB: 128 characters per name */

int dmapc1(void)
{
    COM *c = dmap_com();
    DMAPVAR *v = (DMAPVAR *)c->varstr;
    int w = DMAP_UNITS(c->lengthcol);
    char *buf;
    int j;

    DMAP_ENTER();
    zmareps(COLLAB, dmap_blank_word(), 0, c->nvars, 0, w, 'r');
    zmareps(NCOLLAB, dmap_blank_word(), 0, c->nvars, 0, DMAP_NAME_WORDS, 'r');
    buf = (char *)dmap_alloc(8L * (w > DMAP_NAME_WORDS ? w : DMAP_NAME_WORDS));
    for (j = 0; j < c->nvars; j++) {
        dmap_var_text(v[j].varnum, buf, 8 * DMAP_NAME_WORDS, 0);
        dmap_row_put(NCOLLAB, j, DMAP_NAME_WORDS, buf);
        dmap_var_text(v[j].varnum, buf, 8 * w, 1);
        dmap_row_put(COLLAB, j, w, buf);
    }
    dmap_free(buf);
    zmaclea(0);
    dmap_show(COLLAB, "COLLAB in dmapc1", 1);
    dmap_show(NCOLLAB, "NCOLLAB in dmapc1", 1);
    return DMAP_LEAVE(0);
}

int dmapc2(void)
{
    COM *c = dmap_com();
    DMAPVAR *all = (DMAPVAR *)c->varstrun;
    int tables = c->nexpr1 > 0 || c->nexpr2 > 0;
    int wcol = all[c->weight].index;
    int nmiss = 0, nzero = 0, nneg = 0, kinds, t, k, j;
    DMAPACC keep, raw;

    DMAP_ENTER();
    zmareps(TEMP1, 1.0, 0, c->nrawrows, 0, 1, 'r');
    dmap_acc_open(&keep, TEMP1);
    dmap_acc_open(&raw, RAWDAT);
    for (k = 0; k < c->nrawrows; k++) {
        double x = dmap_get(&raw, k, wcol);
        int drop = 0;
        if (dmap_missing_number(x)) {
            nmiss++;
            drop = 1;
        } else if (x == 0.0) {
            if (!c->freqout) {
                nzero++;
                drop = 1;
            }
        } else if (x < 0.0 && tables) {
            nneg++;
            drop = 1;
        }
        if (drop)
            dmap_put(&keep, k, 0, 0.0);
    }
    zmaclea(0);
    c->casesmissingweight = nmiss;
    c->caseszeroweight = nzero;
    c->casesnegativeweight = nneg;
    if (nmiss > 0)
        host_message(MSG_OWN, 8, nmiss);
    if (nzero > 0)
        host_message(MSG_OWN, 9, nzero);
    if (nneg > 0)
        host_message(MSG_OWN, 3, nneg);
    if (nmiss + nzero + nneg > 0)
        dmap_warn();
    zmaloc(TEMP1, TEMP1);

    t = nmiss + nzero + nneg;
    if (t > 0) {
        kinds = (nmiss > 0) + (nzero > 0) + (nneg > 0);
        if (kinds > 1)
            host_message(MSG_OWN, 33, t);
        dmap_warn();
        c->nrawrows -= t;
        if (c->debug > 1)
            host_trace("nrawrows = %d.", (int)c->nrawrows);
        if (c->nrawrows < 2) {
            host_message(MSG_OWN, 1);
            return DMAP_LEAVE(DMAP_GROUP_FAILS);
        }
        zmaindx(RAWDAT, 'r', RAWDAT, TEMP1, ZMA_NOARG);
    }

    if (!tables) {
        if (!c->idvar && !c->mca)
            zmacopy(ROWLAB, 'r', TEMP1);
        if (c->nsupvars > 0) {
            dmap_acc_open(&raw, RAWDAT);
            for (j = 0; j < c->nvars; j++) {
                if (!(all[j].flags & DMAP_VAR_SUPVAR))
                    continue;
                for (k = 0; k < c->nrawrows; k++)
                    if (!(dmap_get(&raw, k, wcol) >= 0.0))
                        dmap_put(&raw, k, j, 0.0);
            }
            zmaclea(0);
        }
    }
    dmap_show(RAWDAT, "RAWDAT in dmapc2", 0);
    return DMAP_LEAVE(0);
}

/* Rows named one by one when their counts clear them; past this many the
** rest are counted in one note. */
#define DMAP_NAMED_ROWS_MAX 10

/* The label raw row i will have in the table: its ID text, else the
** numbered label (the prefix and its position before weight screening).
** OUT label, NUL-terminated, at most max - 1 bytes. */
static void dmap_raw_row_label(COM *c, const DMAPACC *raw, int i, char *label, int max)
{
    const DMAPVAR *all = (const DMAPVAR *)c->varstrun;
    int n = 0;

    if (c->idvar) {
        const DMAPVAR *id = &all[c->idvar];
        int u, units = DMAP_UNITS(id->length);
        for (u = 0; u < units && n + 8 < max; u++) {
            double word = dmap_get(raw, i, id->index + u);
            memcpy(label + n, &word, 8);
            n += 8;
        }
        if (n > id->length)
            n = id->length;
        while (n > 0 && label[n - 1] == ' ')
            n--;
    } else {
        const char *t = 0;
        int len = 0;
        char name[8];
        long number = i + 1;
        if (c->weight && dmap_exists(ROWLAB)) {
            DMAPACC pos;
            dmap_acc_open(&pos, ROWLAB);
            number = (long)(dmap_vget(&pos, i) + 1.5);
        }
        if (host_message_text(344, 144, &t, &len) != 0 || !t || len <= 0) {
            t = "Row";
            len = 3;
        }
        n = host_numbered_name(t, len, number, name);
        memcpy(label, name, (size_t)n);
    }
    label[n] = '\0';
}

/* Says why VAR-mode row i leaves the table: VAR variable j holds x. */
static void dmap_name_cleared_row(COM *c, const DMAPVAR *v, const DMAPACC *raw, int i, int j, double x)
{
    char label[136], name[129];
    int n = 128;

    dmap_raw_row_label(c, raw, i, label, (int)sizeof label);
    dmap_var_text(v[j].varnum, name, 128, 0);
    while (n > 0 && name[n - 1] == ' ')
        n--;
    name[n] = '\0';
    if (dmap_missing_number(x))
        host_message(MSG_OWN, 93, label, name);
    else
        host_message(MSG_OWN, 94, label, name, x);
}

/* Step 1 of dmapc3: negative or missing counts clear their row, or their
** whole column when it is supplementary. Returns whether one was seen.
** Outside a Burt table each cleared row is named, with the variable and
** value that cleared it, since otherwise it would only be counted later
** among the rows whose counts are all zero. */
static int dmap_screen_counts(COM *c, const DMAPVAR *v)
{
    DMAPACC raw;
    int bad = 0, cleared = 0, i, j, k;

    dmap_acc_open(&raw, RAWDAT);
    for (i = 0; i < c->nrawrows; i++) {
        int mark = 0;
        for (j = 0; j < c->nvars; j++) {
            double x = dmap_get(&raw, i, j);
            if (!dmap_missing_number(x) && x >= 0.0)
                continue;
            bad = 1;
            if (v[j].flags & DMAP_VAR_SUPVAR) {
                for (k = 0; k < c->nrawrows; k++)
                    dmap_put(&raw, k, j, 0.0);
            } else {
                if (!mark && !c->mca && ++cleared <= DMAP_NAMED_ROWS_MAX)
                    dmap_name_cleared_row(c, v, &raw, i, j, x);
                mark = 1;
            }
        }
        if (mark)
            for (j = 0; j < c->nvars; j++)
                dmap_put(&raw, i, j, 0.0);
    }
    if (cleared > DMAP_NAMED_ROWS_MAX)
        host_message(MSG_OWN, 95, cleared - DMAP_NAMED_ROWS_MAX);
    c->nclearedrows = cleared;
    zmaclea(0);
    return bad;
}

/* Steps 3.2 to 3.5 of dmapc3 on the locked raw table. Returns 0 or 108. */
static int dmap_burt_checks(COM *c, const DMAPVAR *v, const DMAPACC *raw)
{
    double total = 0.0, n2 = (double)c->ncatvars * (double)c->ncatvars;
    int j, k, l, b, start;

    if (c->nvars != c->nrawrows) {
        host_message(MSG_OWN, 31);
        return DMAP_GROUP_FAILS;
    }
    for (j = 0; j < c->nvars; j++) {
        total += dmap_get(raw, j, j);
        for (k = 0; k < j; k++) {
            double x = dmap_get(raw, j, k);
            total += 2.0 * x;
            if (x != dmap_get(raw, k, j)) {
                host_message(MSG_OWN, 31);
                return DMAP_GROUP_FAILS;
            }
        }
    }
    c->burtn = total / n2;
    if (c->debug > 1)
        host_trace("burtn = %g.", c->burtn);

    c->nsupcatvars = 0;
    c->fuzzy = 0;
    start = 0;
    for (b = 0; b < c->ncatvars; b++) {
        double block = 0.0;
        int closed = 0;
        for (k = start; k < c->nvars && !closed; k++) {
            double f;
            block += dmap_get(raw, k, k);
            for (l = start; l < k; l++) {
                double x = dmap_get(raw, k, l);
                block += 2.0 * x;
                if (x != 0.0)
                    c->fuzzy = 1;
            }
            if ((v[k].flags & DMAP_VAR_SUPVAR) != (v[start].flags & DMAP_VAR_SUPVAR)) {
                host_message(MSG_OWN, 57);
                return DMAP_GROUP_FAILS;
            }
            /* A zero total cannot be split into blocks: it overshoots. */
            f = c->burtn > 0.0 ? (block - c->burtn) / c->burtn : 1.0 + c->fuzz;
            if (f >= -c->fuzz && f <= c->fuzz) {
                if (v[start].flags & DMAP_VAR_SUPVAR)
                    c->nsupcatvars++;
                start = k + 1;
                closed = 1;
            } else if (f > c->fuzz) {
                break;
            }
        }
        if (!closed) {
            host_message(MSG_OWN, 44, c->burtn, n2, (int)c->ncatvars);
            return DMAP_GROUP_FAILS;
        }
    }
    return 0;
}

int dmapc3(void)
{
    COM *c = dmap_com();
    const DMAPVAR *v = (const DMAPVAR *)c->varstr;
    DMAPACC raw;
    int bad, rc;

    DMAP_ENTER();
    bad = dmap_screen_counts(c, v);
    if (!c->mca)
        return DMAP_LEAVE(0);
    if (bad) {
        host_message(MSG_OWN, 42);
        return DMAP_LEAVE(DMAP_GROUP_FAILS);
    }
    dmap_acc_open(&raw, RAWDAT);
    rc = dmap_burt_checks(c, v, &raw);
    zmaclea(0);
    if (rc != 0)
        return DMAP_LEAVE(rc);
    if (c->fuzzy) {
        if (c->debug > 1)
            host_trace("fuzzy = 1.");
        if (c->outcfile || c->summary || c->pattern) {
            host_message(MSG_OWN, 45);
            dmap_warn();
        }
    }
    return DMAP_LEAVE(0);
}
