/*
** Labelled matrix tables through the output manager.
**
** A whole matrix with row and column labels goes to the host in one
** request (388) that points at the matrix's elements, so large tables are
** not copied; margins and percents are made in work matrices first. The
** host chooses the layout; this file only states the names, titles,
** formats and label widths the host needs to lay the table out.
*/
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "module/com.h"
#include "output/output.h"
#include "output/output_int.h"
#include "setup/setup.h"
#include "zma/zma.h"
#include "zma/zma_ops.h"

/* Tables of this many cells or more always use the general format. */
#define DMAP_SMALL_TABLE 5000

// The result is a third of the width, rounded up and clamped to 8..24. Width 40 gives 14, width 16
// gives 8, width 100 gives 24.
int dmap_min_label_width(int width)
{
    int w = (width + 2) / 3;

    if (w < 8)
        w = 8;
    return w > 24 ? 24 : w;
}

// The maximum is the width itself, but never below the minimum. Width 16 gives 16, width 4 gives
// 8.
int dmap_max_label_width(int width)
{
    int lo = dmap_min_label_width(width);

    return width > lo ? width : lo;
}

// Each label column is one 8-byte element of text. A missing argument, an invalid number or a '.'
// in zmatabl(lab, 'm') gives 0.
int dmap_label_bytes(int lab)
{
    if (lab == ZMA_NOARG || !zmavalid(lab) || zmatabl(lab, 'm') == '.')
        return 0;
    return 8 * zmatabl(lab, 'c');
}

// For a non-binary MCA table, ROWLAB is paired with NCOLLAB. The match holds only when the side is
// named, the names have text, and both matrices have the same row count; otherwise 0 is returned.
int dmap_label_names(int lab)
{
    COM *c = dmap_com();
    int names = 0, named = 0;

    if (lab == ROWLAB && c->mca && !c->binary) {
        /* the rows of a Burt table are its columns' categories */
        names = NCOLLAB;
        named = dmap_side_named(c, 'c');
    } else if (lab == ROWLAB || lab == SROWLAB) {
        names = lab == ROWLAB ? NROWLAB : NSROWLAB;
        named = dmap_side_named(c, 'r');
    } else if (lab == COLLAB || lab == SCOLLAB) {
        names = lab == COLLAB ? NCOLLAB : NSCOLLAB;
        named = dmap_side_named(c, 'c');
    } else if (lab == DMAP_PLOT_LABELS) {
        names = DMAP_PLOT_NAMES;
        named = 1;
    }
    if (!named || dmap_label_bytes(names) <= 0 || zmatabl(names, 'r') != zmatabl(lab, 'r'))
        return 0;
    return names;
}

void dmap_set_param(host_param *p, int tag, int type, int64_t i)
{
    // Zeroing the entry first leaves length and any unused union bytes at 0 for the host.
    memset(p, 0, sizeof *p);
    p->tag = tag;
    p->type = type;
    p->v.i = i;
}

void dmap_set_pointer(host_param *p, int tag, int type, const void *ptr)
{
    memset(p, 0, sizeof *p);
    p->tag = tag;
    p->type = type;
    p->v.p = ptr;
}

void dmap_set_text(host_param *p, int tag, const char *text)
{
    dmap_set_pointer(p, tag, HOST_PTYPE_TEXT, text);
    p->length = (int64_t)strlen(text);
}

// The offset aligns a len-byte text so that it ends at the last non-blank byte over all labels,
// but it never starts right of the smallest leading-blank count. Labels "  ABC" (lead 2, last 4)
// with len 3 give offset 2.
int dmappml(int lab, int len)
{
    int rows = zmatabl(lab, 'r');
    int width = dmap_label_bytes(lab);
    int last = -1, lead = width, i, k, off;
    const char *text;

    DMAP_ENTER();
    // An empty matrix, a matrix without width, or a failed lock gives offset 0.
    if (rows <= 0 || width <= 0 || zmakey(lab, 'l')) {
        DMAP_RETURN();
        return 0;
    }
    text = (const char *)zmaread(lab);
    for (i = 0; i < rows; i++) {
        const char *t = text + (long)i * width;
        // An all-blank row leaves k at -1 here and at width in the forward scan, so it changes
        // neither last nor lead.
        for (k = width - 1; k >= 0 && t[k] == ' '; k--)
            ;
        if (k > last)
            last = k;
        for (k = 0; k < width && t[k] == ' '; k++)
            ;
        if (k < lead)
            lead = k;
    }
    // When every label is blank, last is -1 and the offset clamps to 0.
    off = last - len + 1;
    if (off < 0)
        off = 0;
    if (lead < off)
        off = lead;
    DMAP_RETURN();
    return off;
}

/* lab with one more label holding text, as matrix out (type r). Returns
** the store's code. */
static int add_margin_label(int out, int lab, const char *text, int len)
{
    int rows = zmatabl(lab, 'r');
    int cols = zmatabl(lab, 'c');
    int width = 8 * cols;
    int off = dmappml(lab, len);
    char *dst;
    const char *src;

    // Both values are clamped so the text fits the width. Width 8, len 3 and off 6 becomes off 5.
    if (len > width)
        len = width;
    if (off + len > width)
        off = width - len;
    if (zmaallo(out, rows + 1, cols, 'r'))
        return 1;
    // If lab cannot be locked, out is unlocked again and 1 is returned.
    if (zmakey(lab, 'l')) {
        zmakey(out, 'u');
        return 1;
    }
    src = (const char *)zmaread(lab);
    dst = (char *)zmawrit(out);
    // The old labels are copied, the new last row is blanked, and the text is placed at off.
    memcpy(dst, src, (size_t)rows * width);
    memset(dst + (size_t)rows * width, ' ', (size_t)width);
    memcpy(dst + (size_t)rows * width + off, text, (size_t)len);
    zmakey(out, 'u');
    zmakey(lab, 'u');
    return 0;
}

/* TEMP2 = m with its row totals on the right and the column totals of the
** widened matrix below. */
static int add_margins(int m)
{
    // A 2x3 m becomes 2x4 with row totals, then 3x4 with column totals. The bottom-right cell is
    // the grand total.
    int rc = zmaredu(TEMP1, m, '+', 'c');

    rc = (int)dmap_rc_merge(rc, zmaconc(TEMP2, m, TEMP1, 'h'));
    rc = (int)dmap_rc_merge(rc, zmaredu(TEMP1, TEMP2, '+', 'r'));
    rc = (int)dmap_rc_merge(rc, zmaconc(TEMP2, TEMP2, TEMP1, 'v'));
    zmakey(TEMP1, 'r');
    return rc;
}

static void release_group(void *group)
{
    // The group is released only when the open request returned one.
    if (group)
        host_call_method(group, HOST_METHOD_RELEASE, HOST_RELEASE_GROUP, 0, 0);
}

int dmappm(int m, int rowlab, int collab, double factor, int title, char margin, char format,
           const char *name)
{
    COM *c = dmap_com();
    host_param p[5];
    void *group = 0;
    int rc = 0, rows, cols, small, rownames, colnames;
    char pct[64];

    DMAP_ENTER();
    if (!c->outmgr)
        return DMAP_LEAVE(DMAP_OK);
    /* found before the margin labels replace the label matrices */
    rownames = rowlab != ZMA_NOARG ? dmap_label_names(rowlab) : 0;
    colnames = collab != ZMA_NOARG ? dmap_label_names(collab) : 0;
    // The margin text is message 140 when it can be read and is non-empty, else "Sum".
    if (margin == 'm') {
        const char *text = "Sum";
        int len = 3;
        if (host_message_text(MSG_OWN, 140, &text, &len) || !text || len <= 0) {
            text = "Sum";
            len = 3;
        }
        // Margins always go to TEMP2, and m then points there. The labels are widened only when
        // present. Errors are merged and checked once all steps have run.
        rc = add_margins(m);
        if (rowlab != ZMA_NOARG && dmap_label_bytes(rowlab) > 0) {
            rc = (int)dmap_rc_merge(rc, add_margin_label(ROW, rowlab, text, len));
            rowlab = ROW;
        }
        if (collab != ZMA_NOARG && dmap_label_bytes(collab) > 0) {
            rc = (int)dmap_rc_merge(rc, add_margin_label(COL, collab, text, len));
            collab = COL;
        }
        m = TEMP2;
        if (rc)
            return DMAP_LEAVE(rc);
    }
    dmap_set_pointer(&p[0], HOST_TAG_RESULT_OBJECT, HOST_PTYPE_OBJECT, &group);
    dmap_set_param(&p[1], HOST_TAG_GROUP_SWITCH, HOST_PTYPE_BYTE, 0);
    dmap_set_pointer(&p[2], HOST_TAG_NAME, HOST_PTYPE_TEXTOBJ, host_text_object(name, (int)strlen(name)));
    dmap_set_pointer(&p[3], HOST_TAG_TITLE, HOST_PTYPE_TEXTOBJ, host_catalog_title(MSG_TITLES, title));
    dmap_set_param(&p[4], HOST_TAG_END, 0, 0);
    host_object_request(c->outmgr, HOST_REQ_OPEN_GROUP, 0, p);

    zmagord(m, &rows, &cols);
    // The table is small below 5000 cells. For example, 100 by 50 is not small, so frequencies use
    // 'b'.
    small = (long)rows * cols < DMAP_SMALL_TABLE;
    // perfreq 'F' prints frequencies, 'P' percents, and 'B' both.
    if (c->perfreq == 'F' || c->perfreq == 'B')
        rc = (int)dmap_rc_merge(rc, dmappm2(m, rowlab, collab, rownames, colnames, small ? format : 'b', name, title));
    if (c->perfreq == 'P' || c->perfreq == 'B') {
        // A small table keeps its format unless it is 'q'. A large one uses 'b', and 'b' on a
        // small table becomes 'f'. For example, small with 'q' ends as 'f'.
        char f = small && format != 'q' ? format : 'b';
        if (f == 'b' && small)
            f = 'f';
        rc = (int)dmap_rc_merge(rc, zmascop(TEMP1, factor, '*', m));
        // The name is cut at 60 bytes so that "Pct" fits in pct. Percent tables use title + 100.
        snprintf(pct, sizeof pct, "%.60sPct", name);
        rc = (int)dmap_rc_merge(rc, dmappm2(TEMP1, rowlab, collab, rownames, colnames, f, pct, title + 100));
        zmakey(TEMP1, 'r');
    }
    release_group(group);
    return DMAP_LEAVE(rc);
}

/* Letter, width and decimals of a count table: integers at the width of the
** largest count when every value is integral, the general format otherwise. */
static void count_format(int m, char *letter, int *width, int *integral)
{
    int rows, cols, i, j;
    double largest = 0;

    zmagord(m, &rows, &cols);
    *integral = 1;
    for (i = 0; i < rows && *integral; i++) {
        for (j = 0; j < cols; j++) {
            double v = zmaelem(m, i, j);
            // A fraction or a missing value switches the whole table to 'b' with width 8.
            if (v != floor(v) || zma_missing(v)) {
                *integral = 0;
                break;
            }
            if (v > largest)
                largest = v;
        }
    }
    if (!*integral) {
        *letter = 'b';
        *width = 8;
        return;
    }
    *letter = 'f';
    *width = largest > 0 ? (int)ceil(log10(largest)) : 1;
    if (*width < 1)
        *width = 1;
    if (*width > 7)
        *width = 8;
}

/* The element routine for matrices kept on the utility data set. */
static double element_of(int m, int i, int j)
{
    // The host is handed this routine when the matrix elements are not in memory.
    return zmaelem(m, i, j);
}

/* The attributes of label variables names at p[k..k+2]: the texts of the
** first rows of names (those that exist), their width and count; *text
** receives the locked texts to unlock after the request (null: none).
** Returns k + 3. */
static int label_variables(host_param *p, int k, int names, int rows, const void **text, int texts_tag,
                           int bytes_tag, int count_tag)
{
    // The count is capped at rows. Without locked text, the bytes and count are passed as 0.
    int bytes = names ? dmap_label_bytes(names) : 0;
    int count = bytes > 0 ? zmatabl(names, 'r') : 0;

    *text = 0;
    if (count > rows)
        count = rows;
    if (bytes > 0 && count > 0 && zmakey(names, 'l') == 0)
        *text = zmaread(names);
    dmap_set_pointer(&p[k++], texts_tag, HOST_PTYPE_LABELS, *text);
    dmap_set_param(&p[k++], bytes_tag, HOST_PTYPE_INT, *text ? bytes : 0);
    dmap_set_param(&p[k++], count_tag, HOST_PTYPE_INT, *text ? count : 0);
    return k;
}

int dmappm2(int m, int rowlab, int collab, int rownames, int colnames, char format, const char *name,
            int title)
{
    COM *c = dmap_com();
    host_param p[33];
    int rows, cols, width = 8, integral = 0, rowbytes, colbytes, number = m, k = 0;
    int decimals = 0, locked = 0;
    char kind[2];
    const void *elements = 0, *rowtext = 0, *coltext = 0, *rowvars = 0, *colvars = 0;
    int64_t status;

    DMAP_ENTER();
    if (!c->outmgr)
        return DMAP_LEAVE(DMAP_OK);
    // kind[1] is the format letter. 'q' becomes the count format in frequency modes and 'b'
    // otherwise.
    kind[1] = format;
    if (format == 'q' && (c->perfreq == 'F' || c->perfreq == 'B'))
        count_format(m, &kind[1], &width, &integral);
    else if (format == 'q')
        kind[1] = 'b';
    zmagord(m, &rows, &cols);
    // An in-memory matrix is locked and passed directly with its own type letter. Any other matrix
    // gets 'f', null elements and the element routine.
    if (zmatabl(m, 'm') == 'm' && zmakey(m, 'l') == 0) {
        locked = 1;
        elements = zmaread(m);
        kind[0] = (char)zmatabl(m, 't');
    } else {
        kind[0] = 'f';
    }
    rowbytes = dmap_label_bytes(rowlab);
    colbytes = dmap_label_bytes(collab);
    if (rowbytes && zmakey(rowlab, 'l') == 0)
        rowtext = zmaread(rowlab);
    if (colbytes && zmakey(collab, 'l') == 0)
        coltext = zmaread(collab);

    dmap_set_pointer(&p[k++], HOST_TAG_TEMPLATE, HOST_PTYPE_TEXTOBJ,
                     host_format_text("Numa.Dualmap.%*s", (int)strlen(name), name));
    dmap_set_pointer(&p[k++], HOST_TAG_NAME, HOST_PTYPE_TEXTOBJ, host_text_object(name, (int)strlen(name)));
    dmap_set_pointer(&p[k++], HOST_TAG_ELEMENTS, HOST_PTYPE_ELEMENTS, elements);
    dmap_set_param(&p[k++], HOST_TAG_MATRIX_ROWS, HOST_PTYPE_INT, rows);
    dmap_set_param(&p[k++], HOST_TAG_MATRIX_COLS, HOST_PTYPE_INT, cols);
    dmap_set_pointer(&p[k], HOST_TAG_STORAGE_FORMAT, HOST_PTYPE_TEXT, kind);
    p[k++].length = 2;
    dmap_set_param(&p[k++], HOST_TAG_MATRIX_WIDTH, HOST_PTYPE_INT, width);
    // The decimals pointer, aimed at a 0, is passed only for integral counts.
    dmap_set_pointer(&p[k++], HOST_TAG_MATRIX_DECIMALS, HOST_PTYPE_INTPTR0, integral ? &decimals : 0);
    dmap_set_pointer(&p[k++], HOST_TAG_ROW_LABELS, HOST_PTYPE_LABELS, rowtext);
    dmap_set_param(&p[k++], HOST_TAG_ROW_LABEL_BYTES, HOST_PTYPE_INT, rowbytes);
    dmap_set_pointer(&p[k++], HOST_TAG_COL_LABELS, HOST_PTYPE_LABELS, coltext);
    dmap_set_param(&p[k++], HOST_TAG_COL_LABEL_BYTES, HOST_PTYPE_INT, colbytes);
    // Label variables are sent only for a side whose labels were locked.
    k = label_variables(p, k, rowtext ? rownames : 0, rows, &rowvars, HOST_TAG_ROW_LABEL_VARIABLES,
                        HOST_TAG_ROW_LABEL_VARIABLE_BYTES, HOST_TAG_ROW_LABEL_VARIABLE_COUNT);
    k = label_variables(p, k, coltext ? colnames : 0, cols, &colvars, HOST_TAG_COL_LABEL_VARIABLES,
                        HOST_TAG_COL_LABEL_VARIABLE_BYTES, HOST_TAG_COL_LABEL_VARIABLE_COUNT);
    dmap_set_pointer(&p[k++], HOST_TAG_TITLE, HOST_PTYPE_TEXTOBJ, host_catalog_title(MSG_TITLES, title));
    dmap_set_param(&p[k++], HOST_TAG_MATRIX_SWITCH_A, HOST_PTYPE_INT, 1);
    dmap_set_param(&p[k++], HOST_TAG_MATRIX_SWITCH_C, HOST_PTYPE_INT, 1);
    dmap_set_param(&p[k++], HOST_TAG_SWITCH_B, HOST_PTYPE_INT, 1);
    dmap_set_param(&p[k++], HOST_TAG_MATRIX_SWITCH_D, HOST_PTYPE_INT, 1);
    // The routine starts null and becomes element_of only when there is no element pointer.
    dmap_set_pointer(&p[k++], HOST_TAG_ELEMENT_ROUTINE, HOST_PTYPE_ROUTINE, 0);
    if (!elements)
        p[k - 1].v.p = (const void *)&element_of;
    dmap_set_pointer(&p[k++], HOST_TAG_MATRIX_NUMBER, HOST_PTYPE_INTPTR, &number);
    k = dmap_name_value(p, k, "Required", rows - 1);
    k = dmap_name_value(p, k, "MinLabWidth", dmap_min_label_width(rowbytes));
    k = dmap_name_value(p, k, "MaxLabWidth", dmap_max_label_width(rowbytes));
    dmap_set_param(&p[k++], HOST_TAG_MATRIX_COMPLETE, HOST_PTYPE_BYTE, 1);
    dmap_set_param(&p[k], HOST_TAG_END, 0, 0);
    status = host_object_request(c->outmgr, HOST_REQ_MATRIX_TABLE, 0, p);
    if (status)
        host_report_status(status);
    // Everything locked above is unlocked whatever the request status.
    if (rowtext)
        zmakey(rowlab, 'u');
    if (coltext)
        zmakey(collab, 'u');
    if (rowvars)
        zmakey(rownames, 'u');
    if (colvars)
        zmakey(colnames, 'u');
    if (locked)
        zmakey(m, 'u');
    zmaname(m, 0, 0, 0, 0, 0);
    return DMAP_LEAVE(DMAP_OK);
}

// Two entries are written (a name, then an integer value), so the caller needs room for k + 2.
int dmap_name_value(host_param *p, int k, const char *name, int value)
{
    dmap_set_pointer(&p[k], HOST_TAG_PAIR_NAME, HOST_PTYPE_TEXTOBJ, host_text_object(name, (int)strlen(name)));
    dmap_set_param(&p[k + 1], HOST_TAG_PAIR_VALUE, HOST_PTYPE_INT, value);
    return k + 2;
}

// This works like dmap_name_value, with a text object as the value.
int dmap_name_text(host_param *p, int k, void *name, void *value)
{
    dmap_set_pointer(&p[k], HOST_TAG_PAIR_NAME, HOST_PTYPE_TEXTOBJ, name);
    dmap_set_pointer(&p[k + 1], HOST_TAG_PAIR_VALUE, HOST_PTYPE_TEXTOBJ, value);
    return k + 2;
}
