/*
** Point tables built row by row through a table data object.
**
** The coordinate and statistics tables carry per-column attributes (the
** dimension headers, the plot's class columns) that a whole-matrix table
** cannot state, so they are described column by column and then filled one
** row at a time: every column points at a cell in a one-row work matrix
** (or at the moving label text), and the builder refreshes the cells
** before each row request.
*/
#include <stdio.h>
#include <string.h>

#include "module/com.h"
#include "output/output.h"
#include "output/output_int.h"
#include "setup/setup.h"
#include "zma/zma.h"
#include "zma/zma_ops.h"

/* The table kinds of the builders. */
#define KIND_QMI  'q'   /* Quality, Mass, Inertia */
// Of the four kinds, only KIND_QMI writes three fixed value columns, and only KIND_QUAL writes a
// single one; both use the first cells of the work row.
#define KIND_QUAL 's'   /* Quality */
// KIND_DIMS is the only kind that gives the data object its row count and full dimension-column
// attributes, and the only one that can become a plot table (when values is DMAP_PLOT_VALUES).
#define KIND_DIMS 'd'   /* one column per dimension */
// KIND_BEST treats the last column of the values matrix as Best and the columns before it as
// dimensions.
#define KIND_BEST 'b'   /* dimensions and Best */

/* The class number of a plot point from its 8-character class text. */
static int class_index(const char *t)
{
    // The two-letter test must come before the plain 'S' test. A text with 'S' at byte 0 and 'C'
    // at byte 4 gives 4, not 3. Any first letter not tested here falls back to 1, the same as 'R'.
    if (t[0] == 'S' && t[4] == 'C')
        return 4;
    if (t[0] == 'R')
        return 1;
    if (t[0] == 'C')
        return 2;
    if (t[0] == 'S')
        return 3;
    return 1;
}

/* Defines one value column of type 5 whose cell is *cell. */
static void value_column(void *itf, const char *name, const double *cell)
{
    // The host reads *cell on each row request, so the cell must stay valid and hold the current
    // row's value until the rows end.
    host_param p[4];

    dmap_set_param(&p[0], HOST_TAG_COLUMN_TYPE, HOST_PTYPE_INT, HOST_COLUMN_NUMBER);
    dmap_set_pointer(&p[1], HOST_TAG_NAME, HOST_PTYPE_TEXTOBJ, host_text_object(name, (int)strlen(name)));
    dmap_set_pointer(&p[2], HOST_TAG_VALUE_CELL, HOST_PTYPE_CELL, cell);
    dmap_set_param(&p[3], HOST_TAG_END, 0, 0);
    host_object_request(itf, HOST_REQ_DEFINE_COLUMN, 0, p);
}

/* Defines dimension column d (1-based) of a dmappmd or dmappmb table. */
static void dim_column(void *itf, int d, const double *cell, void *name, int full, void *header)
{
    // The most entries used is 13 (four always, four more when full, two name pairs and the end
    // marker), which fits the 16 slots.
    host_param p[16];
    char col[16];
    int k = 0;

    snprintf(col, sizeof col, "Dim%d", d);
    dmap_set_param(&p[k++], HOST_TAG_COLUMN_TYPE, HOST_PTYPE_INT, HOST_COLUMN_NUMBER);
    dmap_set_pointer(&p[k++], HOST_TAG_NAME, HOST_PTYPE_TEXTOBJ, host_format_text("Dim%d", d));
    // Only full columns (dmappmd) carry the header title, the fixed width 7 with 4 decimals, and
    // the second name pair. dmappmb columns get the name, cell, template and header-text pair
    // only.
    if (full)
        dmap_set_pointer(&p[k++], HOST_TAG_TITLE, HOST_PTYPE_TEXTOBJ, header);
    dmap_set_pointer(&p[k++], HOST_TAG_VALUE_CELL, HOST_PTYPE_CELL, cell);
    if (full) {
        dmap_set_param(&p[k++], HOST_TAG_WIDTH, HOST_PTYPE_INT, 7);
        dmap_set_param(&p[k++], HOST_TAG_DECIMALS, HOST_PTYPE_INT, 4);
        dmap_set_param(&p[k++], HOST_TAG_SHOWN_DECIMALS, HOST_PTYPE_INT, 4);
    }
    dmap_set_pointer(&p[k++], HOST_TAG_TEMPLATE, HOST_PTYPE_TEXTOBJ, host_text_object("Dim", 3));
    k = dmap_name_text(p, k, host_text_object("HeaderText", 10), host_catalog_text(141, d));
    if (full)
        k = dmap_name_text(p, k, host_format_text("Dim%d%k", d, name), host_format_text("Dim%d", d));
    dmap_set_param(&p[k], HOST_TAG_END, 0, 0);
    host_object_request(itf, HOST_REQ_DEFINE_COLUMN, 0, p);
}

/* Restores the lock a matrix had before the builder locked or bolted it. */
static void restore_lock(int m, char before)
{
    // before is the zmatabl(m, 'l') result taken before locking. 'b' leaves the matrix untouched.
    // Anything else unlocks it, and 'l' then locks it again.
    if (before == 'b')
        return;
    zmakey(m, 'u');
    if (before == 'l')
        zmakey(m, 'l');
}

/* The common frame of the row-built tables. */
static int point_table(char kind, int values, int labels, int title, void *name, void *path)
{
    COM *c = dmap_com();
    host_param p[12];
    // plot is set only for a KIND_DIMS table built from DMAP_PLOT_VALUES. It adds the class
    // columns and the per-dimension percent headers.
    int rows, cols, width, ndim, i, d, k, plot = kind == KIND_DIMS && values == DMAP_PLOT_VALUES;
    // names is the label-variable matrix that matches labels row for row, or 0. Its width is 0
    // when there is none.
    int names = dmap_label_names(labels), namewidth = names ? dmap_label_bytes(names) : 0;
    char vlock, llock, clock = 0, nlock = 0;
    const char *labtext, *labcell = 0, *classtext = 0, *classcell = 0, *namecell = 0;
    double *work;
    int32_t index = 0;
    int64_t rc;

    // Without an output manager, nothing is built and 0 is returned.
    if (!c->outmgr)
        return 0;
    zmagord(values, &rows, &cols);
    width = dmap_label_bytes(labels);
    // The lock states are read before locking, so that restore_lock can return each matrix to them
    // at the end.
    vlock = (char)zmatabl(values, 'l');
    llock = (char)zmatabl(labels, 'l');
    if (zmakey(values, 'l') || zmakey(labels, 'b'))
        return 1;
    if (names) {
        nlock = (char)zmatabl(names, 'l');
        if (zmakey(names, 'b'))
            return 1;
        namecell = (const char *)zmaread(names);
    }
    if (plot) {
        clock = (char)zmatabl(DMAP_PLOT_CLASSES, 'l');
        if (zmakey(DMAP_PLOT_CLASSES, 'l'))
            return 1;
        classtext = (const char *)zmaread(DMAP_PLOT_CLASSES);
        classcell = classtext;
    }
    /* at least the three cells of the widest fixed layout */
    if (zmaallo(TEMP1, 1, cols > 3 ? cols : 3, 'r'))
        return 1;
    // The work row has max(cols, 3) zeroed cells. Every column defined below points into it, and
    // cells past cols read 0. For example, a one-column quality table still gets three cells.
    work = zmawrit(TEMP1);
    memset(work, 0, sizeof(double) * (size_t)(cols > 3 ? cols : 3));
    labtext = (const char *)zmaread(labels);
    // The label column is given &labcell, not the text itself. Advancing labcell after each row
    // therefore moves the host to the next label.
    labcell = labtext;

    /* the data object */
    k = 0;
    // The create request stores the new data object in c->outitf, which every column and row
    // request below uses.
    dmap_set_text(&p[k++], HOST_TAG_CLASS_LIBRARY, "kel");
    dmap_set_text(&p[k++], HOST_TAG_CLASS_NAME, "data");
    dmap_set_pointer(&p[k++], HOST_TAG_RESULT_OBJECT, HOST_PTYPE_OBJECT, &c->outitf);
    dmap_set_param(&p[k++], HOST_TAG_PLACE, HOST_PTYPE_INT, -1);
    dmap_set_pointer(&p[k++], HOST_TAG_NAME, HOST_PTYPE_TEXTOBJ, name);
    dmap_set_pointer(&p[k++], HOST_TAG_TITLE, HOST_PTYPE_TEXTOBJ, host_catalog_title(MSG_TITLES, title));
    if (kind == KIND_DIMS)
        dmap_set_param(&p[k++], HOST_TAG_ROWS, HOST_PTYPE_INT, rows);
    dmap_set_param(&p[k], HOST_TAG_END, 0, 0);
    host_object_request(c->outmgr, HOST_REQ_CREATE, 0, p);

    /* the label column */
    k = 0;
    dmap_set_param(&p[k++], HOST_TAG_COLUMN_TYPE, HOST_PTYPE_INT, HOST_COLUMN_TEXT);
    dmap_set_pointer(&p[k++], HOST_TAG_NAME, HOST_PTYPE_TEXTOBJ, host_text_object("Label", 5));
    dmap_set_pointer(&p[k++], HOST_TAG_LABEL_CELL, HOST_PTYPE_CELL, &labcell);
    dmap_set_param(&p[k++], HOST_TAG_TEXT_WIDTH, HOST_PTYPE_INT, width);
    // The label width bounds come from the label byte width. For example, 40 bytes gives a minimum
    // of 14 and a maximum of 40.
    k = dmap_name_value(p, k, "MinLabWidth", dmap_min_label_width(width));
    k = dmap_name_value(p, k, "MaxLabWidth", dmap_max_label_width(width));
    if (kind == KIND_DIMS)
        k = dmap_name_text(p, k, host_format_text("Label%k", name), host_text_object("Label", 5));
    dmap_set_param(&p[k], HOST_TAG_END, 0, 0);
    host_object_request(c->outitf, HOST_REQ_DEFINE_COLUMN, 0, p);
    // The label-variable column also follows a moving pointer (&namecell), advanced namewidth
    // bytes per row.
    if (names) {
        k = 0;
        dmap_set_param(&p[k++], HOST_TAG_COLUMN_TYPE, HOST_PTYPE_INT, HOST_COLUMN_TEXT);
        dmap_set_pointer(&p[k++], HOST_TAG_NAME, HOST_PTYPE_TEXTOBJ,
                         host_text_object(HOST_LABEL_VARIABLE_COLUMN, (int)strlen(HOST_LABEL_VARIABLE_COLUMN)));
        dmap_set_pointer(&p[k++], HOST_TAG_LABEL_CELL, HOST_PTYPE_CELL, &namecell);
        dmap_set_param(&p[k++], HOST_TAG_TEXT_WIDTH, HOST_PTYPE_INT, namewidth);
        dmap_set_param(&p[k], HOST_TAG_END, 0, 0);
        host_object_request(c->outitf, HOST_REQ_DEFINE_COLUMN, 0, p);
    }

    /* the value columns */
    switch (kind) {
    case KIND_QMI:
        value_column(c->outitf, "Quality", &work[0]);
        value_column(c->outitf, "Mass", &work[1]);
        value_column(c->outitf, "Inertia", &work[2]);
        break;
    case KIND_QUAL:
        value_column(c->outitf, "Quality", &work[0]);
        break;
    default:
        // For KIND_BEST with cols 4, Dim1..Dim3 read work[0..2] and Best reads work[3].
        ndim = kind == KIND_BEST ? cols - 1 : cols;
        for (d = 1; d <= ndim; d++) {
            // A plot header is catalog text 417, formatted with the dimension number and element
            // d-1 of DMAP_PLOT_PERCENT.
            void *header = plot ? host_catalog_text(417, d, zmaelemk(DMAP_PLOT_PERCENT, d - 1)) : 0;
            dim_column(c->outitf, d, &work[d - 1], name, kind == KIND_DIMS, header);
        }
        if (kind == KIND_BEST)
            value_column(c->outitf, "Best", &work[cols - 1]);
    }
    // Plot tables add an 8-byte Group text column over the moving class text, and an integer Index
    // column read from index.
    if (plot) {
        k = 0;
        dmap_set_param(&p[k++], HOST_TAG_COLUMN_TYPE, HOST_PTYPE_INT, HOST_COLUMN_TEXT);
        dmap_set_pointer(&p[k++], HOST_TAG_NAME, HOST_PTYPE_TEXTOBJ, host_text_object("Group", 5));
        dmap_set_pointer(&p[k++], HOST_TAG_LABEL_CELL, HOST_PTYPE_CELL, &classcell);
        dmap_set_param(&p[k++], HOST_TAG_TEXT_WIDTH, HOST_PTYPE_INT, 8);
        dmap_set_param(&p[k], HOST_TAG_END, 0, 0);
        host_object_request(c->outitf, HOST_REQ_DEFINE_COLUMN, 0, p);
        k = 0;
        dmap_set_param(&p[k++], HOST_TAG_COLUMN_TYPE, HOST_PTYPE_INT, HOST_COLUMN_INT);
        dmap_set_pointer(&p[k++], HOST_TAG_NAME, HOST_PTYPE_TEXTOBJ, host_text_object("Index", 5));
        dmap_set_pointer(&p[k++], HOST_TAG_VALUE_CELL, HOST_PTYPE_CELL, &index);
        dmap_set_param(&p[k], HOST_TAG_END, 0, 0);
        host_object_request(c->outitf, HOST_REQ_DEFINE_COLUMN, 0, p);
    }
    dmap_set_param(&p[0], HOST_TAG_END, 0, 0);
    // The column definitions are closed before the output object is created over the data object.
    host_object_request(c->outitf, HOST_REQ_COLUMNS_END, 0, p);

    /* the output object */
    k = 0;
    dmap_set_pointer(&p[k++], HOST_TAG_RESULT_OBJECT, HOST_PTYPE_OBJECT, &c->outobj);
    dmap_set_pointer(&p[k++], HOST_TAG_SOURCE_OBJECT, HOST_PTYPE_OBJECT, c->outitf);
    dmap_set_pointer(&p[k++], HOST_TAG_TEMPLATE, HOST_PTYPE_TEXTOBJ, path);
    // Required is passed as the last row number, rows - 1.
    k = dmap_name_value(p, k, "Required", rows - 1);
    if (kind == KIND_DIMS) {
        dmap_set_param(&p[k++], HOST_TAG_PLOT_DATA, HOST_PTYPE_BYTE, plot);
        // A graph path is passed only for a plot table when c->kelgraph is set; otherwise it is
        // null.
        dmap_set_pointer(&p[k++], HOST_TAG_GRAPH_PATH, HOST_PTYPE_POINTER, plot && c->kelgraph ? c->path : 0);
    }
    dmap_set_param(&p[k], HOST_TAG_END, 0, 0);
    host_object_request(c->outmgr, HOST_REQ_CREATE_OUTPUT, 0, p);

    /* the rows */
    for (i = 0; i < rows; i++) {
        // With no value columns, nothing is copied and the cells stay zero.
        if (cols > 0)
            zmavec(values, 'r', i, 0, cols - 1, work, 'c');
        // index must be derived from classcell before the row request and before classcell moves
        // on.
        if (plot)
            index = class_index(classcell);
        dmap_set_param(&p[0], HOST_TAG_END, 0, 0);
        host_object_request(c->outitf, HOST_REQ_ADD_ROW, 0, p);
        labcell += width;
        if (names)
            namecell += namewidth;
        if (plot)
            classcell += 8;
    }
    // The rows are closed before the output object is emitted.
    host_object_request(c->outitf, HOST_REQ_ROWS_END, 0, p);
    dmap_set_pointer(&p[0], HOST_TAG_SOURCE_OBJECT, HOST_PTYPE_OBJECT, c->outobj);
    dmap_set_param(&p[1], HOST_TAG_END, 0, 0);
    rc = host_object_request(c->outmgr, HOST_REQ_EMIT_OUTPUT, 0, p);
    // A nonzero emit status is reported to the host, but cleanup still runs and 0 is still
    // returned.
    if (rc)
        host_report_status(rc);
    c->outobj = 0;
    c->outitf = 0;
    // TEMP1 is released and the input matrices get back their earlier lock states.
    zmakey(TEMP1, 'r');
    restore_lock(values, vlock);
    restore_lock(labels, llock);
    if (names)
        restore_lock(names, nlock);
    if (plot)
        restore_lock(DMAP_PLOT_CLASSES, clock);
    return 0;
}

// Each public builder wraps point_table in DMAP_ENTER/DMAP_LEAVE and differs only in the table
// kind.
int dmappmq(int values, int labels, int title, void *name, void *path)
{
    DMAP_ENTER();
    return DMAP_LEAVE(point_table(KIND_QMI, values, labels, title, name, path));
}

int dmappms(int values, int labels, int title, void *name, void *path)
{
    DMAP_ENTER();
    return DMAP_LEAVE(point_table(KIND_QUAL, values, labels, title, name, path));
}

int dmappmd(int values, int labels, int title, void *name, void *path)
{
    DMAP_ENTER();
    return DMAP_LEAVE(point_table(KIND_DIMS, values, labels, title, name, path));
}

int dmappmb(int values, int labels, int title, void *name, void *path)
{
    DMAP_ENTER();
    return DMAP_LEAVE(point_table(KIND_BEST, values, labels, title, name, path));
}
