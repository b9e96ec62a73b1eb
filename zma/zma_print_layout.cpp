/*
** The layout engine of the matrix printer.
**
** Geometry first: the row-label field takes the longest row label (or the
** name), the columns share the rest of the line at a pitch of gap plus
** width, and when not all columns fit they are spread evenly over the
** fewest panels, so panels differ by at most one column. Then number
** formats (one code per column, with an alternate scientific form for
** values too small for the fixed decimals), and finally the panels with
** their page control: a panel that does not fit on the page starts a new
** one, and the title and column heading are repeated on every new page.
*/
#include "zma/zma_print.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "module/host_abi.h"

static long packed(int i, int j)
{
    int lo = i < j ? i : j, hi = i < j ? j : i;
    return lo + (long)hi * (hi + 1) / 2;
}

double zpmval(const ZPMREQ *q, int i, int j)
{
    const double *a = q->array;
    switch (q->shape) {
    case 0: case 'r': return a[(long)i * q->ld + j];
    case 'c': return a[(long)j * q->ld + i];
    case 'd': return i == j ? a[i] : 0.0;
    case 'l': case 't': return j > i ? 0.0 : a[packed(i, j)];
    case 's': return a[packed(i, j)];
    case 'u': return i > j ? 0.0 : a[packed(i, j)];
    default: {
        char line[40];
        snprintf(line, sizeof line, "zpmval: invalid shape=%c", q->shape);
        host_error_line(line);
        return 0.0;
    }
    }
}

/* Length of a fixed-width label without its trailing blanks (and NULs). */
static int label_length(const char *base, int stride, int width, int k)
{
    if (!base)
        return 0;
    const char *p = base + (long)k * stride;
    int n = width;
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
        n--;
    return n;
}

/* The settled geometry and formats of one request. */
typedef struct LAYOUT {
    const ZPMREQ *q;
    int L;          /* line width */
    int Wl;         /* row-label field */
    int W;          /* value width */
    int P;          /* column pitch */
    int f;          /* columns per panel */
    int *code;      /* format code per column */
    double *small;  /* below this magnitude the alternate code applies (0: never) */
    int alt;        /* alternate code for small values */
    int ntitle;     /* title lines */
    int tstart[HOST_SPLIT_MAX], tlen[HOST_SPLIT_MAX];
    int indent;     /* indentation of the panel being printed */
    char line_char; /* underline character */
} LAYOUT;

static double value_of(const ZPMREQ *q, int i, int j)
{
    return q->elem ? q->elem(q->ctx, i, j) : zpmval(q, i, j);
}

static void geometry(LAYOUT *g)
{
    const ZPMREQ *q = g->q;
    int Wc = 0;
    g->L = host_line_size();
    g->Wl = q->name ? (int)strlen(q->name) : 0;
    for (int i = 0; i < q->rows; i++) {
        int n = label_length(q->rowlab, q->rowstride, q->rowwidth, i);
        if (n > g->Wl)
            g->Wl = n;
    }
    for (int j = 0; j < q->cols; j++) {
        int n = label_length(q->collab, q->colstride, q->colwidth, j);
        if (n > Wc)
            Wc = n;
    }
    int A = g->L - g->Wl;
    if (A < 1)
        A = 1;
    int G = q->gap == 0 ? 2 : q->gap < 0 ? 0 : q->gap;
    int S = q->spacing == 0 ? 4 : q->spacing < 0 ? 0 : q->spacing;
    int W;
    if (q->width) {
        W = abs(q->width) > 32 ? 32 : abs(q->width);
    } else {
        W = A / q->cols - G;
        W = W < 8 ? 8 : W > 12 ? 12 : W;
    }
    int P = G + (W > Wc ? W : Wc);
    int f = A / P < q->cols ? A / P : q->cols;
    if (f < 1)
        f = 1;
    if (f < q->cols) {
        int panels = (q->cols + f - 1) / f;
        f = (q->cols + panels - 1) / panels;
    }
    if (!q->width) {
        int wider = (A - P * f) / f + W;
        W = wider < 12 ? wider : 12;
        if (W < 1)
            W = 1;
        P = G + (W > Wc ? W : Wc);
    }
    int X = (A - f * P) / f;
    X = X > S ? S : X;
    P += X > 0 ? X : 0;
    g->W = W;
    g->P = P;
    g->f = f;
}

/* Format codes per column and the small-value thresholds. */
static void formats(LAYOUT *g)
{
    const ZPMREQ *q = g->q;
    int one = 0;
    if (q->format != 'b' && q->format != 'e' && q->format != 'q' && q->format != 'p' &&
        q->format != 'c') {
        double big = 0.0;
        for (int i = 0; i < q->rows; i++)
            for (int j = 0; j < q->cols; j++) {
                double v = fabs(value_of(q, i, j));
                if (isfinite(v) && v > big)
                    big = v;
            }
        one = host_choose_format(big, g->W);
    }
    int room = g->W - 7 < 8 ? g->W - 7 : 8;
    g->alt = -room;
    for (int j = 0; j < q->cols; j++) {
        int k;
        switch (q->format) {
        case 'b': k = HOST_FMT_BEST; break;
        case 'e': k = HOST_FMT_SCI; break;
        case 'q': k = HOST_FMT_INTEGER; break;
        case 'p': k = 4; break;
        case 'c': {
            double big = 0.0;
            for (int i = 0; i < q->rows; i++) {
                double v = fabs(value_of(q, i, j));
                if (isfinite(v) && v > big)
                    big = v;
            }
            k = host_choose_format(big, g->W);
            break;
        }
        default: k = one; break;
        }
        g->code[j] = k;
        g->small[j] = q->small && q->format != 'p' && room >= 1 && k >= 0 && k <= 32
                          ? pow(10.0, room - k) : 0.0;
    }
}

/* Value v of column j in the last W positions of its pitch. */
static void put_value(const LAYOUT *g, int j, double v)
{
    char buf[40];
    int W = g->W;
    host_put_repeat(' ', g->P - W);
    if (g->q->format == 'p') {
        if (W < 3) {
            host_put_repeat('*', W);
            return;
        }
        if (v < 0.0001) {
            int n = (int)strlen("<.0001");
            if (W < n) {
                host_put_repeat('*', W);
            } else {
                host_put_repeat(' ', W - n);
                host_put_text("<.0001");
            }
            return;
        }
        int w = W < 6 ? W : 6;
        host_put_repeat(' ', W - w);
        host_format_number(v, 4, w, buf);
        buf[w] = '\0';
        host_put_text(buf);
        return;
    }
    int code = g->code[j];
    if (g->small[j] > 0.0 && v != 0.0 && fabs(v) < g->small[j])
        code = g->alt;
    host_format_number(v, code, W, buf);
    buf[W] = '\0';
    host_put_text(buf);
}

/* The label text of row or column k into out (NUL-ended). */
static void label_text(const char *base, int stride, int width, int k, char *out)
{
    int n = label_length(base, stride, width, k);
    if (n > 0)
        memcpy(out, base + (long)k * stride, (size_t)n);
    out[n] = '\0';
}

static void title(LAYOUT *g)
{
    if (g->ntitle == 0)
        return;
    host_listing_indent(1);
    for (int t = 0; t < g->ntitle; t++) {
        char buf[512];
        int n = g->tlen[t] < (int)sizeof buf - 1 ? g->tlen[t] : (int)sizeof buf - 1;
        memcpy(buf, g->q->title + g->tstart[t], (size_t)n);
        buf[n] = '\0';
        int at = n < g->L ? (g->L - n) / 2 + 1 : 1;
        host_put_repeat(' ', at - 1);
        host_put_text(buf);
        host_end_line();
    }
    host_print_line("");
    host_listing_indent(g->indent);
}

static void heading(const LAYOUT *g, int c0, int nc)
{
    const ZPMREQ *q = g->q;
    char lab[64];
    const char *name = q->name ? q->name : "";
    int len = (int)strlen(name);
    host_put_text(name);
    host_put_repeat(' ', g->Wl - len);
    for (int j = c0; j < c0 + nc; j++) {
        int w = q->collab ? label_length(q->collab, q->colstride, q->colwidth, j) : 0;
        if (w > (int)sizeof lab - 1)
            w = (int)sizeof lab - 1;
        label_text(q->collab, q->colstride, w, j, lab);
        host_put_repeat(' ', g->P - w);
        host_put_text(lab);
    }
    host_end_line();
    if (q->underline) {
        host_put_repeat(g->line_char, g->Wl + nc * g->P);
        host_end_line();
    }
}

static void row(const LAYOUT *g, int i, int c0, int nc)
{
    const ZPMREQ *q = g->q;
    char lab[256];
    int w = q->rowlab ? label_length(q->rowlab, q->rowstride, q->rowwidth, i) : 0;
    if (w > (int)sizeof lab - 1)
        w = (int)sizeof lab - 1;
    label_text(q->rowlab, q->rowstride, w, i, lab);
    host_put_text(lab);
    host_put_repeat(' ', g->Wl - w);
    for (int j = c0; j < c0 + nc; j++)
        put_value(g, j, value_of(q, i, j));
    host_end_line();
}

void zpmprint(const ZPMREQ *q)
{
    LAYOUT g;
    int fclen = 0;
    if (q->rows <= 0 || q->cols <= 0)
        return;
    memset(&g, 0, sizeof g);
    g.q = q;
    int before = host_listing_indent(0);
    geometry(&g);
    g.code = (int *)host_alloc(sizeof(int) * (size_t)q->cols, HOST_ALLOC_NOSIGNAL);
    g.small = (double *)host_alloc(sizeof(double) * (size_t)q->cols, HOST_ALLOC_NOSIGNAL);
    if (!g.code || !g.small) {
        if (g.code)
            host_free(g.code);
        if (g.small)
            host_free(g.small);
        return;
    }
    formats(&g);
    const char *fc = host_option_text("FORMCHAR", &fclen);
    g.line_char = fc && fclen >= 2 ? fc[1] : '-';
    if (q->title && q->title[0])
        g.ntitle = host_split_text(q->title, g.L, HOST_SPLIT_MAX, g.tstart, g.tlen);
    int blank_lines = q->group > 0 ? (q->rows - 1) / q->group : 0;

    for (int c0 = 0; c0 < q->cols; c0 += g.f) {
        int nc = q->cols - c0 < g.f ? q->cols - c0 : g.f;
        int width = nc * g.P + g.Wl;
        g.indent = g.L > width ? (g.L - width) / 2 + 1 : 1;
        int need = q->rows + blank_lines + 2;
        int show_title = 0;
        if (c0 == 0) {
            if (g.ntitle > 0)
                need += g.ntitle + 4;
            if (host_lines_left() <= need)
                host_new_page();
            show_title = 1;
        } else if (host_lines_left() > q->rows + 4) {
            host_skip_lines(2);
        } else {
            host_new_page();
            show_title = 1;
        }
        host_listing_indent(g.indent);
        if (show_title)
            title(&g);
        heading(&g, c0, nc);
        for (int i = 0; i < q->rows; i++) {
            if (host_lines_left() <= 0) {
                host_new_page();
                title(&g);
                heading(&g, c0, nc);
            }
            row(&g, i, c0, nc);
            if (q->group > 0 && (i + 1) % q->group == 0 && i + 1 < q->rows)
                host_print_line("");
        }
    }
    host_listing_indent(before);
    host_free(g.code);
    host_free(g.small);
}
