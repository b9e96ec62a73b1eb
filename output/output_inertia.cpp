/*
** The inertia tables through the output manager: "Inertias",
** "AdjInGreenacre", "AdjInBenzecri" and "DF".
**
** The analysis hands each table over as plain cells (dmap_intab_hook);
** this receiver describes it to the host column by column and then row by
** row, like the point tables: every column points at one cell of a work
** row that is refreshed before each row request. The bar chart column
** carries text objects of asterisks, and a one-character control column
** marks the total row so the host can set it apart.
*/
#include <string.h>

#include "analysis/analysis.h"
#include "module/com.h"
#include "output/output.h"
#include "output/output_int.h"

/* Longest bar drawn; a share of 1 at scale 1 needs 500 asterisks. */
#define BAR_MAX 512

/* Column kinds of the inertia tables (attribute 103). */
#define COL_CONTROL 1
#define COL_BAR 66

/* One column of an inertia table: its name, type and the cell it reads. */
struct intab_column {
    const char *name;
    int type;
    int cell; /* dmap_intab_col, or -1 for the bar, -2 for the control, -3 for DF */
};

static const struct intab_column inertias[] = {
    {"Value", HOST_COLUMN_NUMBER, DMAP_IC_VALUE},
    {"Inertia", HOST_COLUMN_NUMBER, DMAP_IC_INERTIA},
    {"ChiSq", HOST_COLUMN_NUMBER, DMAP_IC_CHISQ},
    {"Percent", HOST_COLUMN_NUMBER, DMAP_IC_PERCENT},
    {"CumPercent", HOST_COLUMN_NUMBER, DMAP_IC_CUMPERCENT},
    {"Bar", COL_BAR, -1},
    {"Control", COL_CONTROL, -2},
};

static const struct intab_column adjusted[] = {
    {"Inertia", HOST_COLUMN_NUMBER, DMAP_IC_INERTIA},
    {"AdjInertia", HOST_COLUMN_NUMBER, DMAP_IC_ADJINERTIA},
    {"Percent", HOST_COLUMN_NUMBER, DMAP_IC_PERCENT},
    {"CumPercent", HOST_COLUMN_NUMBER, DMAP_IC_CUMPERCENT},
    {"Bar", COL_BAR, -1},
    {"Control", COL_CONTROL, -2},
};

static const struct intab_column dftable[] = {
    {"Inertia", HOST_COLUMN_NUMBER, DMAP_IC_INERTIA},
    {"ChiSq", HOST_COLUMN_NUMBER, DMAP_IC_CHISQ},
    {"DF", HOST_COLUMN_COUNT, -3},
};

/* The work row the columns point at. */
struct intab_row {
    double cells[DMAP_INCOLS];
    double df;
    void *bar;
    char control;
};

/* Sends request id to the output manager with attribute list p. */
static int64_t manager(int64_t id, const host_param *p)
{
    return host_object_request(dmap_com()->outmgr, id, 0, p);
}

/* Creates the data object of table name (title number title, rows rows). */
static void create_data(const char *name, int title, int rows)
{
    COM *c = dmap_com();
    host_param p[7];
    int k = 0;

    dmap_set_text(&p[k++], HOST_TAG_CLASS_LIBRARY, "kel");
    dmap_set_text(&p[k++], HOST_TAG_CLASS_NAME, "data");
    dmap_set_pointer(&p[k++], HOST_TAG_RESULT_OBJECT, HOST_PTYPE_OBJECT, &c->outitf);
    dmap_set_pointer(&p[k++], HOST_TAG_NAME, HOST_PTYPE_TEXTOBJ, host_text_object(name, (int)strlen(name)));
    dmap_set_pointer(&p[k++], HOST_TAG_TITLE, HOST_PTYPE_TEXTOBJ, host_catalog_title(MSG_TITLES, title));
    dmap_set_param(&p[k++], HOST_TAG_ROWS, HOST_PTYPE_INT, rows);
    dmap_set_param(&p[k], HOST_TAG_END, 0, 0);
    manager(HOST_REQ_CREATE, p);
}

/* Defines the columns of list on the data object; the bar column's
** heading shows the percents that 5, 10, ... 25 asterisks stand for. */
static void define_columns(const struct intab_column *list, int count, struct intab_row *row,
                           int scale)
{
    COM *c = dmap_com();
    host_param p[6];

    for (int j = 0; j < count; j++) {
        const void *cell;
        int k = 0;
        if (list[j].cell >= 0)
            cell = &row->cells[list[j].cell];
        else if (list[j].cell == -1)
            cell = &row->bar;
        else if (list[j].cell == -2)
            cell = &row->control;
        else
            cell = &row->df;
        dmap_set_param(&p[k++], HOST_TAG_COLUMN_TYPE, HOST_PTYPE_INT, list[j].type);
        dmap_set_pointer(&p[k++], HOST_TAG_NAME, HOST_PTYPE_TEXTOBJ,
                         host_text_object(list[j].name, (int)strlen(list[j].name)));
        dmap_set_pointer(&p[k++], HOST_TAG_VALUE_CELL, HOST_PTYPE_CELL, cell);
        if (list[j].cell == -1)
            k = dmap_name_text(p, k, host_text_object("BarHead", 7),
                               host_catalog_text(104, scale, 2 * scale, 3 * scale, 4 * scale,
                                                 5 * scale));
        dmap_set_param(&p[k], HOST_TAG_END, 0, 0);
        host_object_request(c->outitf, HOST_REQ_DEFINE_COLUMN, 0, p);
    }
    dmap_set_param(&p[0], HOST_TAG_END, 0, 0);
    host_object_request(c->outitf, HOST_REQ_COLUMNS_END, 0, p);
}

/* Creates the output object of the data object with template path
** "Numa.Dualmap.<name>" and pairs: 0 none, 1 "Required", 2 "DF" and
** "Required". */
static void create_output(const char *name, int required, int df, int pairs)
{
    COM *c = dmap_com();
    host_param p[8];
    char path[64];
    int k = 0;

    strcpy(path, "Numa.Dualmap.");
    strcat(path, name);
    dmap_set_pointer(&p[k++], HOST_TAG_RESULT_OBJECT, HOST_PTYPE_OBJECT, &c->outobj);
    dmap_set_pointer(&p[k++], HOST_TAG_SOURCE_OBJECT, HOST_PTYPE_OBJECT, c->outitf);
    dmap_set_pointer(&p[k++], HOST_TAG_TEMPLATE, HOST_PTYPE_TEXTOBJ, host_text_object(path, (int)strlen(path)));
    if (pairs > 1)
        k = dmap_name_value(p, k, "DF", df);
    if (pairs > 0)
        k = dmap_name_value(p, k, "Required", required);
    dmap_set_param(&p[k], HOST_TAG_END, 0, 0);
    manager(HOST_REQ_CREATE_OUTPUT, p);
}

/* Fills the work row from row i of t and adds it. */
static void add_row(const DMAPINTAB *t, int i, struct intab_row *row, const char *stars)
{
    COM *c = dmap_com();
    host_param end;
    const double *src = t->cells + (long)i * DMAP_INCOLS;
    int total = i == t->rows;

    memcpy(row->cells, src, sizeof row->cells);
    row->df = t->df;
    if (total || !(src[DMAP_IC_BAR] >= 0)) {   /* also a missing bar */
        row->bar = host_text_object(" ", 1);
    } else {
        int n = (int)src[DMAP_IC_BAR];
        row->bar = host_text_object(stars, n < BAR_MAX ? n : BAR_MAX);
    }
    row->control = total ? '1' : ' ';
    dmap_set_param(&end, HOST_TAG_END, 0, 0);
    host_object_request(c->outitf, HOST_REQ_ADD_ROW, 0, &end);
}

/* Ends the rows, emits the output object and forgets both objects. */
static int close_table(void)
{
    COM *c = dmap_com();
    host_param p[2];
    int64_t rc;

    dmap_set_param(&p[0], HOST_TAG_END, 0, 0);
    host_object_request(c->outitf, HOST_REQ_ROWS_END, 0, p);
    dmap_set_pointer(&p[0], HOST_TAG_SOURCE_OBJECT, HOST_PTYPE_OBJECT, c->outobj);
    dmap_set_param(&p[1], HOST_TAG_END, 0, 0);
    rc = manager(HOST_REQ_EMIT_OUTPUT, p);
    if (rc)
        host_report_status(rc);
    c->outobj = 0;
    c->outitf = 0;
    return 0;
}

/* The DF table between the two requests 451 that frame it. */
static int print_df(const DMAPINTAB *t, struct intab_row *row, const char *stars)
{
    host_param p[2];

    dmap_set_pointer(&p[0], HOST_TAG_END, HOST_PTYPE_TEXT, "DS");
    p[0].length = 2;
    dmap_set_param(&p[1], HOST_TAG_END, 0, 0);
    /* the attribute's number is 0, so the list's end is the second record */
    host_object_request(dmap_com()->outmgr, HOST_REQ_STATS_FRAME, 0, p);
    create_data("DF", 102, 1);
    define_columns(dftable, 3, row, 0);
    create_output("DF", 0, 0, 0);
    add_row(t, 0, row, stars);
    close_table();
    dmap_set_param(&p[0], HOST_TAG_END, 0, 0);
    host_object_request(dmap_com()->outmgr, HOST_REQ_STATS_FRAME, 0, p);
    return 0;
}

int dmap_inertia_table(const DMAPINTAB *t)
{
    COM *c = dmap_com();
    struct intab_row row;
    char stars[BAR_MAX];
    const struct intab_column *list = adjusted;
    const char *name;
    int title, count = 6;

    if (!c->outmgr || !t)
        return 0;
    memset(&row, 0, sizeof row);
    memset(stars, '*', sizeof stars);
    switch (t->kind) {
    case DMAP_INTAB_INERTIAS: {
        host_param none;
        dmap_set_param(&none, HOST_TAG_END, 0, 0);
        manager(HOST_REQ_STEP_OPEN, &none);
        if (!c->printinert)
            return 0;
        list = inertias;
        count = 7;
        name = "Inertias";
        title = 101;
        break;
    }
    case DMAP_INTAB_GREENACRE:
        name = "AdjInGreenacre";
        title = 107;
        break;
    case DMAP_INTAB_BENZECRI:
        name = "AdjInBenzecri";
        title = 108;
        break;
    case DMAP_INTAB_DF:
        return print_df(t, &row, stars);
    default:
        return 0;
    }
    create_data(name, title, t->ndims + 1);
    define_columns(list, count, &row, t->scale);
    create_output(name, t->required, t->df, t->kind == DMAP_INTAB_INERTIAS ? 2 : 1);
    for (int i = 0; i <= t->rows; i++)
        add_row(t, i, &row, stars);
    return close_table();
}
