/*
** Matrix listings for debugging: zmapmat prints a numeric matrix of the
** store with its row and column labels through the layout engine, and
** zmaplab prints a label matrix (text, 8 characters to a double).
**
** Elements are read one at a time through zmaelem, so a matrix that lives
** on the utility data set prints without being brought into memory. A
** diagonal matrix is shown as one row: it is reshaped for the listing and
** turned back afterwards.
*/
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "module/host_abi.h"
#include "syntax/options.h"
#include "zma/zma.h"
#include "zma/zma_ops.h"
#include "zma/zma_print.h"

static const char *name_of(int m)
{
    return zmavalid(m) ? zmaent(m)->name : "(?)";
}

/* The printing element reader: magnitudes below 1e-12 print as 0. */
static double print_elem(void *ctx, int i, int j)
{
    double v = zmaelem(*(const int *)ctx, i, j);
    return isfinite(v) && fabs(v) < 1e-12 ? 0.0 : v;
}

/* Row (rc 'r') or column ('c') labels of m: its name matrix when it has
** enough rows, else generated "Row%d"/"Col%d" in work matrix w. OUT base,
** stride. Returns 0, 1 when the name matrix cannot be locked, 4 when the
** work matrix cannot be had. */
static int labels(int m, char rc, int count, int w, const char **base, int *stride)
{
    ZMACB *zc = zmacb();
    int names = rc == 'r' ? zmaent(m)->rownames : zmaent(m)->colnames;
    if (names != 0 && zmavalid(names)) {
        int nr, nc;
        zmagord(names, &nr, &nc);
        if (nr < count || nc < 1) {
            if (zc->proc.checking) {
                host_trace("%1zzmapmat: (nonfatal) matrix %d, %s %d.", m,
                           rc == 'r' ? "too few row labels in" : "too few column labels in", names);
            }
        } else {
            if (zmakey(names, 'l') != 0)
                return 1;
            *base = (const char *)zmaread(names);
            *stride = 8 * nc;
            return 0;
        }
    }
    if (w == ZMA_NOARG || zmaallo(w, 1, count, 'r') != 0)
        return 4;
    char *text = (char *)zmawrit(w);
    for (int k = 0; k < count; k++)
        host_numbered_name(rc == 'r' ? "Row" : "Col", 3, (int64_t)k + zc->proc.base, text + 8L * k);
    *base = text;
    *stride = 8;
    return 0;
}

/* Every element as 16 hexadecimal digits, one line per row. */
static void hex_dump(int m, int rows, int cols)
{
    char hex[17];
    for (int i = 0; i < rows; i++) {
        for (int j = 0; j < cols; j++) {
            double v = zmaelem(m, i, j);
            host_hex_text(&v, 8, hex);
            host_put_format("%16s ", hex);
        }
        host_end_line();
    }
}

/* The listing of a valid matrix number. */
static int print_matrix(int m, const char *title)
{
    int rows, cols, rc = 0;
    char type = zmagord(m, &rows, &cols);
    char head[96], name[9];

    if (type == 'd') {
        host_trace("%3zzmapmat: Diagonal matrix will print as a row %s", "vector for debugging.");
        zmashap(m, 1, cols, 'r');   /* the n stored values as one row */
        rows = 1;
    }
    int n = snprintf(head, sizeof head, "Matrix number %d(%c)", m, type);
    if (title && title[0])
        snprintf(head + n, sizeof head - (size_t)n, ": %.40s", title);
    if (rows <= 0 || cols <= 0) {
        host_trace("%a%s -- zero rows or columns", head);
    } else {
        int wr = zmanum(WORKSTRUCT), wc = zmanum(WORKSTRUCT);
        const char *rowlab = NULL, *collab = NULL;
        int rstride = 8, cstride = 8;
        rc = labels(m, 'r', rows, wr, &rowlab, &rstride);
        if (rc == 0)
            rc = labels(m, 'c', cols, wc, &collab, &cstride);
        if (rc == 0) {
            ZPMREQ q;
            memset(&q, 0, sizeof q);
            zmakey(m, 'f');
            memcpy(name, zmaent(m)->name, sizeof name);
            q.rows = rows;
            q.cols = cols;
            q.shape = zmaent(m)->type;
            q.elem = print_elem;
            q.ctx = &m;
            q.rowlab = rowlab;
            q.rowstride = rstride;
            q.rowwidth = rstride;
            q.collab = collab;
            q.colstride = cstride;
            q.colwidth = cstride;
            q.name = name;
            q.title = head;
            q.format = 'b';
            q.small = 1;
            zpmprint(&q);
            if (dmap_debug_level("zmahex"))
                hex_dump(m, rows, cols);
        }
    }
    if (type == 'd')
        zmatype(m, 'd');
    zmaclea(0);
    return rc;
}

int zmapmat(int m, const char *title)
{
    ZMACB *zc = zmacb();
    int rc = 0;
    const char *t = title ? title : "";
    zma_op_begin("zmapmat: %d %s, %s.", m, name_of(m), t);
    if (m == ZMA_NOARG) {
        host_trace("%a(noarg) -- %s", t);
    } else if (!zmavalid(m)) {
        if (zc->proc.checking) {
            host_trace("%1zzmapmat: matrix number %i out of range.", m);
            zmaerr(ZMAERR_INVALID);
        }
    } else {
        rc = print_matrix(m, title);
    }
    zma_op_end("zmapmat: rc=%d.", rc);
    return rc;
}

/* Whether all 8 bytes of a cell are printable characters. */
static int printable(const unsigned char *b)
{
    for (int k = 0; k < 8; k++)
        if (!(dmap_host->ctype[b[k]] & 0x37))
            return 0;
    return 1;
}

int zmaplab(int m, const char *title)
{
    ZMACB *zc = zmacb();
    int rc = 0;
    const char *t = title ? title : "";
    zma_op_begin("zmaplab: %d %s, %s.", m, name_of(m), t);
    if (!zmavalid(m)) {
        if (zc->proc.checking) {
            host_trace("%1zzmaplab: matrix number %i out of range.", m);
            zmaerr(ZMAERR_INVALID);
        }
    } else if (zmaent(m)->type == '.') {
        host_put_format("Label matrix %d is unallocated - %s.", m, t);
        host_end_line();
    } else if (zmakey(m, 'l') != 0) {
        rc = 1;
    } else {
        int rows, cols;
        char type = zmagord(m, &rows, &cols);
        const double *p = zmaread(m);
        host_put_format("Label matrix %d - %s:", m, t);
        host_end_line();
        host_listing_control(NULL, -2);
        for (int i = 0; i < rows; i++) {
            for (int j = 0; j < cols; j++) {
                int pos = ZMAIND(type, rows, cols, i, j);
                double v = pos >= 0 ? p[pos] : 0.0;
                unsigned char b[9];
                memcpy(b, &v, 8);
                b[8] = '\0';
                if (printable(b)) {
                    host_put_text((const char *)b);
                } else {
                    host_put_text("(");
                    host_put_number(v, 6);
                    host_put_text(")");
                }
            }
            host_end_line();
        }
        host_listing_control(NULL, 0);
    }
    zmaclea(0);
    zma_op_end("zmaplab: rc=%d.", rc);
    return rc;
}
