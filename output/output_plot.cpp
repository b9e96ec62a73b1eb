/*
** The configuration plot: one scatter plot of the row and column points
** for every pair of the first COM.ndimens dimensions (one map of the points
** on a line when there is one dimension).
**
** The module does not draw; it states the points once, as the table
** "Plot" (coordinates, label, class and class number of every point), and
** then asks the output manager for one graph per pair of dimensions,
** naming the dimensions on the axes and the texts around the plot. The
** host draws each graph from the most recent "Plot" table.
*/
#include <stdio.h>
#include <string.h>

#include "module/com.h"
#include "output/output.h"
#include "output/output_int.h"
#include "setup/setup.h"
#include "zma/zma.h"
#include "zma/zma_ops.h"

/* The four point sets in plot order. */
enum { SET_ROWS, SET_SUPROWS, SET_COLS, SET_SUPCOLS, NSETS };

struct point_set {
    int coords;        /* coordinate matrix */
    int labels;        /* label matrix */
    int rows;          /* points (0: the set is absent) */
    int width;         /* label bytes */
    const char *klass; /* 8-character class text */
};

/* Longest row-label prefix the table construction uses. */
#define ROW_PREFIX_MAX 7

/* Length of the prefix the table construction puts before the number of
** a generated VAR-mode row label: message 144 cut to 7 characters, else
** "Row". OUT prefix (NUL-terminated). */
static int row_prefix(char *prefix)
{
    const char *t = 0;
    int len = 0;

    if (host_message_text(MSG_OWN, 144, &t, &len) != 0 || !t || len <= 0) {
        strcpy(prefix, "Row");
        return 3;
    }
    if (len > ROW_PREFIX_MAX)
        len = ROW_PREFIX_MAX;
    memcpy(prefix, t, (size_t)len);
    prefix[len] = '\0';
    return len;
}

/* The point sets of the BY group; returns the number of points. */
static int point_sets(struct point_set *s)
{
    COM *c = dmap_com();
    static const int coords[NSETS] = {NROWCOOR, NSROWCOOR, NCOLCOOR, NSCOLCOOR};
    static const int labels[NSETS] = {ROWLAB, SROWLAB, COLLAB, SCOLLAB};
    const int present[NSETS] = {!c->mca, !c->mca && c->nsuprows > 0, 1, c->nsupcols > 0};
    int n = 0;

    for (int k = 0; k < NSETS; k++) {
        s[k].coords = coords[k];
        s[k].labels = labels[k];
        s[k].rows = present[k] && zmavalid(coords[k]) ? zmatabl(coords[k], 'r') : 0;
        if (s[k].rows < 0)
            s[k].rows = 0;
        s[k].width = s[k].rows ? dmap_label_bytes(labels[k]) : 0;
        n += s[k].rows;
    }
    s[SET_ROWS].klass = "Row     ";
    s[SET_SUPROWS].klass = "Sup Row ";
    s[SET_COLS].klass = c->mca ? "Active  " : "Column  ";
    s[SET_SUPCOLS].klass = c->mca ? "Sup     " : "Sup Col ";
    return n;
}

/* Copies the labels of set into dst (rows of width bytes). shift: the
** length of a generated row label's prefix to drop, 0 for none. */
static int copy_labels(const struct point_set *set, char *dst, int width, const char *prefix,
                       int shift)
{
    const char *src;
    int lw = set->width < width ? set->width : width;

    if (lw <= 0)
        return 0;
    if (zmakey(set->labels, 'l'))
        return 1;
    src = (const char *)zmaread(set->labels);
    for (int i = 0; i < set->rows && i < zmatabl(set->labels, 'r'); i++) {
        const char *from = src + (long)i * set->width;
        char *to = dst + (long)i * width;
        /* a label that does not start with the prefix was not generated */
        if (shift > 0 && lw > shift && memcmp(from, prefix, (size_t)shift) == 0)
            memcpy(to, from + shift, (size_t)(lw - shift));
        else
            memcpy(to, from, (size_t)lw);
    }
    zmakey(set->labels, 'u');
    return 0;
}

/* DMAP_PLOT_NAMES: the variable name of every point whose side is named
** (blank for the others), or no matrix when no side is named, so a stale
** one from an earlier BY group never labels this group's points. */
static int plot_names(const struct point_set *s, int n)
{
    int names[NSETS], width = 0;
    char *dst;

    if (dmap_label_bytes(DMAP_PLOT_NAMES) > 0)
        zmakey(DMAP_PLOT_NAMES, 'r');
    for (int k = 0; k < NSETS; k++) {
        names[k] = s[k].rows > 0 ? dmap_label_names(s[k].labels) : 0;
        if (names[k] && dmap_label_bytes(names[k]) > width)
            width = dmap_label_bytes(names[k]);
    }
    if (width == 0)
        return 0;
    if (zmaallo(DMAP_PLOT_NAMES, n, width / 8, 'r'))
        return 1;
    dst = (char *)zmawrit(DMAP_PLOT_NAMES);
    memset(dst, ' ', (size_t)n * (size_t)width);
    for (int k = 0, at = 0; k < NSETS; at += s[k].rows, k++) {
        int w = names[k] ? dmap_label_bytes(names[k]) : 0;
        const char *src;

        if (!names[k])
            continue;
        if (zmakey(names[k], 'l')) {
            zmakey(DMAP_PLOT_NAMES, 'u');
            return 1;
        }
        src = (const char *)zmaread(names[k]);
        for (int i = 0; i < s[k].rows && i < zmatabl(names[k], 'r'); i++)
            memcpy(dst + (long)(at + i) * width, src + (long)i * w, (size_t)(w < width ? w : width));
        zmakey(names[k], 'u');
    }
    zmakey(DMAP_PLOT_NAMES, 'u');
    return 0;
}

/* Matrices DMAP_PLOT_VALUES, DMAP_PLOT_LABELS and DMAP_PLOT_CLASSES for
** the n points of the sets. Returns the largest store code. */
static int plot_matrices(const struct point_set *s, int n)
{
    COM *c = dmap_com();
    char prefix[ROW_PREFIX_MAX + 1];
    int width = 8, rc = 0;
    int generated = c->nexpr1 == 0 && c->nexpr2 == 0 && !c->idvar && !c->mca;
    int shift = generated ? row_prefix(prefix) : 0;
    char *classes, *labels;

    for (int k = 0; k < NSETS; k++)
        if (s[k].width > width)
            width = s[k].width;
    if (zmaallo(DMAP_PLOT_CLASSES, n, 1, 'r'))
        return 1;
    classes = (char *)zmawrit(DMAP_PLOT_CLASSES);
    if (zmaallo(DMAP_PLOT_LABELS, n, width / 8, 'r')) {
        zmakey(DMAP_PLOT_CLASSES, 'u');
        return 1;
    }
    labels = (char *)zmawrit(DMAP_PLOT_LABELS);
    memset(labels, ' ', (size_t)n * (size_t)width);
    for (int k = 0, at = 0; k < NSETS; at += s[k].rows, k++) {
        for (int i = 0; i < s[k].rows; i++)
            memcpy(classes + 8L * (at + i), s[k].klass, 8);
        rc = (int)dmap_rc_merge(rc, copy_labels(&s[k], labels + (long)at * width, width, prefix,
                                      k <= SET_SUPROWS ? shift : 0));
    }
    zmakey(DMAP_PLOT_LABELS, 'u');
    zmakey(DMAP_PLOT_CLASSES, 'u');

    zmakey(DMAP_PLOT_VALUES, 'r');
    for (int k = 0; k < NSETS; k++) {
        if (s[k].rows > 0)
            rc = (int)dmap_rc_merge(rc, zmaconc(DMAP_PLOT_VALUES, DMAP_PLOT_VALUES, s[k].coords, 'v'));
    }
    return (int)dmap_rc_merge(rc, plot_names(s, n));
}

/* The name of TABLES variable number (1-based in the input); its length
** into *len. */
static const char *variable_name(int32_t number, int *len)
{
    host_vardesc d;

    memset(&d, 0, sizeof d);
    if (host_varinfo(dmap_com()->datafile, number, &d) != 0 || !d.name) {
        *len = 0;
        return "";
    }
    *len = d.name_length > 0 ? d.name_length : (int)strlen(d.name);
    return d.name;
}

/* Whether variable number is among the SUPPLEMENTARY variables. */
static int supplementary(int32_t number)
{
    COM *c = dmap_com();

    for (int k = 0; k < c->nsupvars && c->svarptr; k++)
        if (c->svarptr[k] == number)
            return 1;
    return 0;
}

/* The names of the count variables numbers[0..n-1] that are (want 1) or
** are not (want 0) supplementary, as one text object, tab-separated; null
** when there is none. */
static void *class_variables(const int32_t *numbers, int n, int want)
{
    void *text = 0;

    for (int k = 0; k < n && numbers; k++) {
        int len;
        const char *name;
        if (supplementary(numbers[k]) != want)
            continue;
        name = variable_name(numbers[k], &len);
        if (len <= 0)
            continue;
        text = text ? host_format_text("%k\t%*s", text, len, name) : host_format_text("%*s", len, name);
    }
    return text;
}

/* The pairs "Vars<class>" (the tab-separated names of the variables whose
** levels are the points of that class number) and "Crossed<class>" (1 when
** those variables are crossed into combinations) at p[k..], for the map's
** legend; returns the new k. At most 8 pairs. */
static int legend_variables(host_param *p, int k)
{
    COM *c = dmap_com();
    /* class numbers: 1 rows (or active categories), 2 columns, 3
    ** supplementary rows (or categories), 4 supplementary columns */
    const int32_t *side[5] = {0, c->expr1ptr, c->expr2ptr, c->expr1ptr, c->expr2ptr};
    int count[5] = {0, c->nexpr1, c->nexpr2, c->nexpr1, c->nexpr2};
    int crossed[5] = {0, c->rowcross, c->colcross, c->rowcross, c->colcross};

    if (c->nexpr1 <= 0 && c->nexpr2 <= 0) {
        /* VAR mode: the columns are the VAR variables; a Burt table's
        ** columns are categories, not variables */
        if (c->mca)
            return k;
        side[2] = side[4] = c->vnumptr;
        count[2] = count[4] = c->nvars;
        count[1] = count[3] = 0;
    } else if (c->mca) {
        /* a multiple analysis has its categories as classes 1 and 3 */
        count[2] = count[4] = 0;
    }
    for (int klass = 1; klass <= 4; klass++) {
        void *names = class_variables(side[klass], count[klass], klass >= 3);
        if (!names)
            continue;
        k = dmap_name_text(p, k, host_format_text("Vars%d", klass), names);
        if (crossed[klass]) {
            char crossed_name[16];
            snprintf(crossed_name, sizeof crossed_name, "Crossed%d", klass);
            k = dmap_name_value(p, k, crossed_name, 1);
        }
    }
    return k;
}

/* One graph request: dimension y against dimension x. */
static void graph(int x, int y, void *head, int single, int legend)
{
    COM *c = dmap_com();
    host_param p[32];
    void *text;
    int k = 0;

    /* x == y: the map of a one-dimensional result, titled by its one dimension */
    if (single) {
        int l1, l2;
        const char *n1 = variable_name(c->expr1ptr[0], &l1);
        const char *n2 = variable_name(c->expr2ptr[0], &l2);
        text = x == y ? host_catalog_text(431, l1, n1, l2, n2, x)
                      : host_catalog_text(427, l1, n1, l2, n2, y, x);
    } else if (x == y) {
        text = host_catalog_text(c->mca ? 430 : 429, x);
    } else {
        text = host_catalog_text(c->mca ? 423 : 422, y, x);
    }
    dmap_set_pointer(&p[k++], HOST_TAG_NAME, HOST_PTYPE_TEXTOBJ, host_text_object("ConfigPlot", 10));
    dmap_set_pointer(&p[k++], HOST_TAG_SUBTITLE, HOST_PTYPE_TEXTOBJ,
                     x == y ? host_catalog_text(428, x) : host_catalog_text(420, y, x));
    dmap_set_pointer(&p[k++], HOST_TAG_TITLE, HOST_PTYPE_TEXTOBJ, text);
    dmap_set_pointer(&p[k++], HOST_TAG_TEMPLATE, HOST_PTYPE_TEXTOBJ,
                     host_text_object("Numa.Dualmap.Graphics.Configuration", 35));
    dmap_set_pointer(&p[k], HOST_TAG_PATH_LIST, HOST_PTYPE_ADDRLIST, &c->path);
    p[k++].length = 1;
    k = dmap_name_text(p, k, host_text_object("xVar", 4), host_format_text("Dim%d", x));
    k = dmap_name_text(p, k, host_text_object("yVar", 4), host_format_text("Dim%d", y));
    k = dmap_name_text(p, k, host_text_object("head", 4), head);
    k = dmap_name_value(p, k, "legend", legend);
    k = legend_variables(p, k);
    dmap_set_param(&p[k], HOST_TAG_END, 0, 0);
    host_object_request(c->outmgr, HOST_REQ_GRAPH, 0, p);
}

int dmap_plot(void)
{
    COM *c = dmap_com();
    struct point_set sets[NSETS];
    host_param p[4];
    void *group = 0, *head;
    int n, rc, single, legend;

    DMAP_ENTER();
    if (!c->outmgr)
        return DMAP_LEAVE(DMAP_OK);
    n = point_sets(sets);
    if (n <= 0)
        return DMAP_LEAVE(DMAP_OK);
    rc = plot_matrices(sets, n);
    if (rc)
        return DMAP_LEAVE(rc);
    dmap_show(DMAP_PLOT_VALUES, "PLOTVALUES in dmap_plot", 0);
    dmap_show(DMAP_PLOT_LABELS, "PLOTLABELS in dmap_plot", 1);
    dmappmd(DMAP_PLOT_VALUES, DMAP_PLOT_LABELS, 220, host_text_object("Plot", 4),
            host_text_object("Numa.Dualmap.Plot", 17));

    dmap_set_pointer(&p[0], HOST_TAG_RESULT_OBJECT, HOST_PTYPE_OBJECT, &group);
    dmap_set_pointer(&p[1], HOST_TAG_NAME, HOST_PTYPE_TEXTOBJ, host_text_object("Configuration", 13));
    dmap_set_pointer(&p[2], HOST_TAG_TITLE, HOST_PTYPE_TEXTOBJ, host_catalog_title(MSG_TITLES, 421));
    dmap_set_param(&p[3], HOST_TAG_END, 0, 0);
    host_object_request(c->outmgr, HOST_REQ_OPEN_GROUP, 0, p);

    single = !c->mca && c->nexpr1 == 1 && c->nexpr2 == 1 && c->expr1ptr && c->expr2ptr;
    if (c->mca) {
        head = host_catalog_title(MSG_TITLES, 425);
    } else if (single) {
        int l1, l2;
        const char *n1 = variable_name(c->expr1ptr[0], &l1);
        const char *n2 = variable_name(c->expr2ptr[0], &l2);
        head = host_catalog_text(426, l1, n1, l2, n2);
    } else {
        head = host_catalog_title(MSG_TITLES, 424);
    }
    legend = sets[SET_SUPROWS].rows > 0 || sets[SET_SUPCOLS].rows > 0;
    if (c->ndimens == 1)
        graph(1, 1, head, single, legend);
    for (int k = 2; k <= c->ndimens; k++) {
        for (int l = 1; l < k; l++) {
            if (c->plotflip)
                graph(k, l, head, single, legend);
            else
                graph(l, k, head, single, legend);
        }
    }
    if (group)
        host_call_method(group, HOST_METHOD_RELEASE, HOST_RELEASE_GROUP, 0, 0);
    return DMAP_LEAVE(DMAP_OK);
}
