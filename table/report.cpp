/*
** The last construction steps: crossed labels squeezed, empty
** supplementary points dropped, magnitude and dimension checks, labels
** tidied to their narrowest width, and the construction report.
**
** Labels are text eight bytes per element. Tidying removes the blanks every
** label of a matrix has in front (so right-aligned numbers keep their
** alignment when some are wider) and cuts the matrix to the words its
** longest label needs.
*/
#include <stdint.h>
#include <string.h>

#include "module/com.h"
#include "module/host_abi.h"
#include "table/table.h"

/* The dimensions kept when DIMENS= is not given. */
#define DMAP_DEFAULT_DIMENS 2

/* The largest magnitude a table value may have: 2.6196213420787266e101. */
#define DMAP_RANGE_BITS 0x54FDF12316578808ULL

/* Length of text without trailing blanks. */
static int dmap_trimmed(const char *text, int len)
{
    while (len > 0 && text[len - 1] == ' ')
        len--;
    return len;
}

/* Cuts the label matrix m to max(ceil(longest / 8), 1) words when that is
** fewer than it has. */
static void dmap_narrow(int m, int longest)
{
    int words = DMAP_UNITS(longest);

    if (words < 1)
        words = 1;
    if (words < dmap_cols(m))
        zmaextr(m, 'r', m, 0, -1, 0, words - 1);
}

/* Crossed labels: runs of blanks become one blank, the text moves to the
** left edge. */
static void dmap_squeeze(int m)
{
    int rows = dmap_rows(m), w = dmap_cols(m), i, k, longest = 0;
    char *in, *out;

    if (rows == 0)
        return;
    in = (char *)dmap_alloc(8L * w);
    out = (char *)dmap_alloc(8L * w);
    for (i = 0; i < rows; i++) {
        int n = 0, blank = 1;
        dmap_row_get(m, i, w, in);
        for (k = 0; k < 8 * w; k++) {
            if (in[k] == ' ') {
                if (!blank)
                    out[n++] = ' ';
                blank = 1;
            } else {
                out[n++] = in[k];
                blank = 0;
            }
        }
        for (k = n; k < 8 * w; k++)
            out[k] = ' ';
        n = dmap_trimmed(out, n);
        if (n > longest)
            longest = n;
        dmap_row_put(m, i, w, out);
    }
    dmap_free(in);
    dmap_free(out);
    zmaclea(0);
    dmap_narrow(m, longest);
}

/* Removes the leading blanks common to every label of m and cuts m to its
** longest label. */
static void dmap_tidy(int m)
{
    int rows = dmap_rows(m), w = dmap_cols(m), i, lead = -1, longest = 0;
    char *buf;

    if (rows == 0 || w == 0)
        return;
    buf = (char *)dmap_alloc(8L * w);
    for (i = 0; i < rows; i++) {
        int n, b = 0;
        dmap_row_get(m, i, w, buf);
        n = dmap_trimmed(buf, 8 * w);
        while (b < n && buf[b] == ' ')
            b++;
        if (n > 0 && (lead < 0 || b < lead))
            lead = b;
        if (n > longest)
            longest = n;
    }
    if (lead > 0) {
        for (i = 0; i < rows; i++) {
            dmap_row_get(m, i, w, buf);
            memmove(buf, buf + lead, (size_t)(8 * w - lead));
            memset(buf + 8 * w - lead, ' ', (size_t)lead);
            dmap_row_put(m, i, w, buf);
        }
        longest -= lead;
    }
    dmap_free(buf);
    zmaclea(0);
    dmap_narrow(m, longest);
}

int dmapc12(void)
{
    COM *c = dmap_com();

    DMAP_ENTER();
    if (c->colcross)
        dmap_squeeze(COLLAB);
    if (c->mca)
        zmacopy(ROWLAB, 'r', COLLAB);
    else if (c->rowcross)
        dmap_squeeze(ROWLAB);
    c->nrows = dmap_rows(CONTINGE);
    c->ncols = dmap_cols(CONTINGE);
    if (c->debug > 1)
        host_trace("nrows = %d, ncols = %d.", (int)c->nrows, (int)c->ncols);
    dmap_release(TEMP1);
    dmap_release(TEMP2);
    return DMAP_LEAVE(0);
}

/* Drops the empty supplementary rows (rows 1) or columns of sup with their
** labels and names; message msg with the number dropped. Returns the
** number kept. */
static int dmap_drop_empty(int sup, int lab, int names, int have, int rows, int msg)
{
    int kept;

    zmaredu(TEMP1, sup, '>', rows ? 'c' : 'r');
    zmaloc(TEMP1, TEMP1);
    kept = dmap_veclen(TEMP1);
    if (kept == 0) {
        dmap_release(sup);
        dmap_release(lab);
        dmap_release(names);
    } else if (kept < have) {
        if (rows)
            dmap_keep_rows(sup, sup, TEMP1);
        else
            dmap_keep_cols(sup, sup, TEMP1);
        dmap_keep_rows(lab, lab, TEMP1);
        if (dmap_exists(names))
            dmap_keep_rows(names, names, TEMP1);
    }
    if (kept != have) {
        host_message(MSG_OWN, msg, have - kept);
        dmap_warn();
    }
    return kept;
}

/* The largest absolute value of m (0 when m holds nothing). */
static double dmap_largest(int m)
{
    DMAPACC a;
    double x;

    if (!dmap_exists(m))
        return 0.0;
    zmaredu(TEMP2, m, ')', 's');
    dmap_acc_open(&a, TEMP2);
    x = dmap_get(&a, 0, 0);
    zmaclea(0);
    return x;
}

int dmapc13(void)
{
    COM *c = dmap_com();
    uint64_t bits = DMAP_RANGE_BITS;
    double limit;

    DMAP_ENTER();
    memcpy(&limit, &bits, sizeof limit);
    if (c->nsuprows > 0) {
        c->nsuprows = dmap_drop_empty(SROWS, SROWLAB, NSROWLAB, c->nsuprows, 1, 4);
        if (c->debug > 1)
            host_trace("nsuprows = %d.", (int)c->nsuprows);
    }
    if (c->nsupcols > 0) {
        c->nsupcols = dmap_drop_empty(SCOLS, SCOLLAB, NSCOLLAB, c->nsupcols, 0, 5);
        if (c->debug > 1)
            host_trace("nsupcols = %d.", (int)c->nsupcols);
    }
    if (dmap_largest(CONTINGE) > limit || dmap_largest(SROWS) > limit ||
        dmap_largest(SCOLS) > limit) {
        host_message(MSG_OWN, 6, limit);
        return DMAP_LEAVE(DMAP_GROUP_FAILS);
    }
    return DMAP_LEAVE(0);
}

/* A blank label matrix m of the shape of like, unless m exists. */
static void dmap_blank_like(int m, int like)
{
    if (!dmap_exists(m) && dmap_exists(like))
        zmareps(m, dmap_blank_word(), 0, dmap_rows(like), 0, dmap_cols(like), 'r');
}

/* The construction report: the table, the supplementary points, the weights
** and the label matrices. */
static void dmap_report(COM *c)
{
    static const struct { int m; const char *title; } labels[] = {
        {ROWLAB, "ROWLAB in dmapc14"}, {COLLAB, "COLLAB in dmapc14"},
        {SROWLAB, "SROWLAB in dmapc14"}, {SCOLLAB, "SCOLLAB in dmapc14"},
        {NROWLAB, "NROWLAB in dmapc14"}, {NCOLLAB, "NCOLLAB in dmapc14"},
        {NSROWLAB, "NSROWLAB in dmapc14"}, {NSCOLLAB, "NSCOLLAB in dmapc14"},
    };
    size_t k;

    host_print_line("* * Results of Constructing the Contingency Table * *");
    zmapmat(CONTINGE, "Contingency Table");
    if (c->nsuprows > 0 && dmap_exists(SROWS))
        zmapmat(SROWS, "Supplementary Rows");
    else
        host_print_line("No supplementary rows.");
    if (c->nsupcols > 0 && dmap_exists(SCOLS))
        zmapmat(SCOLS, "Supplementary Columns");
    else
        host_print_line("No supplementary columns.");
    if (dmap_exists(WEIGHT)) {
        int n = dmap_rows(WEIGHT) * dmap_cols(WEIGHT);
        zmacopy(WEIGHT, 'r', WEIGHT);
        zmashap(WEIGHT, 1, n, 'r');
        zmapmat(WEIGHT, "Weights");
    } else {
        host_print_line("No weights.");
    }
    for (k = 0; k < sizeof labels / sizeof labels[0]; k++)
        zmaplab(labels[k].m, labels[k].title);
}

int dmapc14(void)
{
    static const int tidy[] = {ROWLAB, COLLAB, SROWLAB, SCOLLAB,
                               NROWLAB, NCOLLAB, NSROWLAB, NSCOLLAB};
    COM *c = dmap_com();
    size_t k;

    DMAP_ENTER();
    if (c->dimensdefault) {
        /* an unasked-for dimension count never fails a table: take as many
        ** of the usual 2 as the table allows (at least 1, as a table has 2
        ** rows and 2 columns by now) */
        int most = (c->nrows < c->ncols ? c->nrows : c->ncols) - 1;
        c->ndimens = most < DMAP_DEFAULT_DIMENS ? most : DMAP_DEFAULT_DIMENS;
        if (c->ndimens < DMAP_DEFAULT_DIMENS)
            host_message(MSG_OWN, 91, (int)c->ndimens, (int)c->nrows, (int)c->ncols);
    }
    if (c->ndimens >= c->nrows || c->ndimens >= c->ncols) {
        host_message(MSG_OWN, 7, (int)c->ndimens, (int)c->nrows, (int)c->ncols);
        return DMAP_LEAVE(DMAP_GROUP_FAILS);
    }
    if (c->source) {
        dmap_blank_like(NROWLAB, ROWLAB);
        dmap_blank_like(NCOLLAB, COLLAB);
        if (c->nsuprows > 0)
            dmap_blank_like(NSROWLAB, SROWLAB);
        if (c->nsupcols > 0)
            dmap_blank_like(NSCOLLAB, SCOLLAB);
    }
    for (k = 0; k < sizeof tidy / sizeof tidy[0]; k++)
        dmap_tidy(tidy[k]);
    if (c->debug > 5)
        dmap_report(c);
    dmap_release(ROW);
    dmap_release(COL);
    dmap_release(TEMP1);
    dmap_release(TEMP2);
    dmap_release(WEIGHT);
    dmap_release(RAWDAT);
    return DMAP_LEAVE(0);
}
