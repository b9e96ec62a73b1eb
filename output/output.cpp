/*
** Computation and printed output of one BY group: the results driver.
**
** dmapout runs the analysis steps in their fixed order and, between them,
** prints the observed table, the chi-square tables, the profiles and the
** point tables of the rows and of the columns. The grand total n, the
** chi-square statistic and the total inertia pass from step to step; each
** holds the host's missing value until the step that computes it has run.
*/
#include <string.h>

#include "analysis/analysis.h"
#include "module/com.h"
#include "module/host_abi.h"
#include "module/module.h"
#include "output/output.h"
#include "output/output_int.h"
#include "setup/setup.h"
#include "zma/zma_ops.h"

/* Whether an OUTF= data set was asked for. */
static int outf_set(void)
{
    return dmap_com()->outffile != 0;
}

/* Whether an OUTC= data set was asked for. */
static int outc_set(void)
{
    return dmap_com()->outcfile != 0;
}

/* Grand total of the active table into *n; prints the observed tables and
** writes their cells to OUTF=. */
static void dmapo1(double *n)
{
    COM *c = dmap_com();
    int show = c->print && c->observed;
    double f;

    DMAP_ENTER();
    zmaredu(TEMP1, CONTINGE, '+', 's');
    *n = zmaelem(TEMP1, 0, 0);
    zmakey(TEMP1, 'r');
    if (!show && !outf_set()) {
        DMAP_RETURN();
        return;
    }
    f = *n != 0 ? 100.0 / *n : 0;
    if (outf_set()) {
        /* words the frequency records do not carry must not keep old values */
        for (long k = 0; k < c->bufflen; k++)
            c->buffer[k] = dmap_host->missing;
        dmapot(CONTINGE, ROWLAB, COLLAB, NROWLAB, NCOLLAB, f, "OBSERVED ");
    }
    if (show) {
        if (c->binary)
            dmappm(CONTINGE, ROWLAB, COLLAB, f, 208, 'f', 'q', "Binary");
        else if (c->mca)
            dmappm(CONTINGE, ROWLAB, COLLAB, f, 209, 'f', 'q', "Burt");
        else
            dmappm(CONTINGE, ROWLAB, COLLAB, f, 210, 'm', 'q', "Observed");
    }
    if (c->nsuprows > 0) {
        if (show)
            dmappm(SROWS, SROWLAB, COLLAB, f, 211, 'f', 'q', "SupRows");
        dmapot(SROWS, SROWLAB, COLLAB, NSROWLAB, NCOLLAB, f, "SUPOBS   ");
    }
    if (c->nsupcols > 0) {
        if (show)
            dmappm(SCOLS, ROWLAB, SCOLLAB, f, 212, 'f', 'q', "SupCols");
        dmapot(SCOLS, ROWLAB, SCOLLAB, NROWLAB, NSCOLLAB, f, "SUPVAR   ");
    }
    DMAP_RETURN();
}

/* X^2 of CONTINGE against the expected counts in CHITAB1 (rows x cols)
** into *x2, a row at a time: a cell of expected count 0 adds nothing.
** With keep, CHITAB2 holds the deviations and gets each cell's share
** d^2 / e in their place. Returns 0, or 1 when the store had no room for
** the two rows of work. */
static int cell_chi_squares(int rows, int cols, int keep, double *x2)
{
    int deviations = keep ? CHITAB2 : CONTINGE;
    double sum = 0;

    *x2 = 0;
    if (rows < 1 || cols < 1)
        return 0;
    if (zmaallo(TEMP2, 2, cols, 'r'))
        return 1;
    zmakeyl('f', 2, CHITAB1, deviations);
    double *expected_row = zmawrit(TEMP2), *cell = expected_row + cols;
    for (int i = 0; i < rows; i++) {
        const double *e = zmavec(CHITAB1, 'r', i, 0, cols - 1, expected_row, 'r');
        zmavec(deviations, 'r', i, 0, cols - 1, cell, 'c');
        for (int j = 0; j < cols; j++) {
            double d = keep ? cell[j] : cell[j] - e[j];
            cell[j] = e[j] != 0 ? d * d / e[j] : 0;
            sum += cell[j];
        }
        if (keep)
            zmavec(CHITAB2, 'r', i, 0, cols - 1, cell, 'w');
    }
    zmaclea(0);
    zmakey(TEMP2, 'r');
    *x2 = sum;
    return 0;
}

/* Expected counts, deviations and cell chi-squares of CONTINGE with grand
** total n; X^2 into *chisq. Returns 0, or 108 (message 15) when the
** square root of the total inertia is within SINGULAR=. */
static int dmapo2(double n, double *chisq)
{
    COM *c = dmap_com();
    int rows, cols, keep = c->expected || c->deviatio || c->cellchi2 || outf_set();
    double f = n != 0 ? 100.0 / n : 0, x2 = 0, df;

    DMAP_ENTER();
    zmaredu(ROW, CONTINGE, '+', 'c');
    zmaredu(COL, CONTINGE, '+', 'r');
    zmascop(CHITAB1, n != 0 ? 1.0 / n : 0, '*', ROW);
    zmamult(CHITAB1, 'r', CHITAB1, COL);
    zmagord(CONTINGE, &rows, &cols);
    if (keep) {
        if (c->expected)
            dmappm(CHITAB1, ROWLAB, COLLAB, f, 213, 'f', 'f', "Expected");
        dmapot(CHITAB1, ROWLAB, COLLAB, NROWLAB, NCOLLAB, f, "EXPECTED ");
        zmaelop(CHITAB2, 'r', CONTINGE, '-', CHITAB1);
        if (c->deviatio)
            dmappm(CHITAB2, ROWLAB, COLLAB, f, 214, 'f', 'f', "Deviations");
        dmapot(CHITAB2, ROWLAB, COLLAB, NROWLAB, NCOLLAB, f, "DEVIATION");
    }
    if (cell_chi_squares(rows, cols, keep, &x2))
        return DMAP_LEAVE(DMAP_GROUP_FAILS);
    *chisq = x2;
    df = (double)(c->nrows - 1) * (double)(c->ncols - 1);
    /* A table without degrees of freedom has no association to analyse, nor
    ** one whose total inertia X^2 / n (the sum of the squared singular
    ** values, free of the table's scale) leaves no singular value above
    ** SINGULAR=. */
    if (df <= 0 || !(n > 0) || x2 / n <= c->fuzz * c->fuzz) {
        host_message(MSG_OWN, 15);
        return DMAP_LEAVE(DMAP_GROUP_FAILS);
    }
    if (keep) {
        double g = x2 != 0 ? 100.0 / x2 : 0;
        if (c->cellchi2)
            dmappm(CHITAB2, ROWLAB, COLLAB, g, 215, 'm', 'f', "CellChiSq");
        dmapot(CHITAB2, ROWLAB, COLLAB, NROWLAB, NCOLLAB, g, "CELLCHI2 ");
    }
    dmap_show(CHITAB1, "CHITAB1 in dmapo2", 0);
    if (keep)
        dmap_show(CHITAB2, "CHITAB2 in dmapo2", 0);
    return DMAP_LEAVE(DMAP_OK);
}

/* PROFILE = each row ('c' totals) or column ('r' totals) of m divided by
** its total. */
static void profile(int m, char along)
{
    int totals = along == 'c' ? ROW : COL;

    zmaredu(totals, m, '+', along);
    zmaelop(PROFILE, 'r', m, '/', totals);
}

/* Row and column profiles of the active and supplementary points, printed
** and written to OUTF= (row profiles of a Burt table are its column
** profiles, so they are not written twice). */
static void dmapo3(void)
{
    COM *c = dmap_com();
    int outrp = outf_set() && !c->mca;

    DMAP_ENTER();
    if (c->rp || outf_set()) {
        profile(CONTINGE, 'c');
        if (c->rp)
            dmappm(PROFILE, ROWLAB, COLLAB, 100.0, 216, 'f', 'f', "RowProfiles");
        if (outrp)
            dmapot(PROFILE, ROWLAB, COLLAB, NROWLAB, NCOLLAB, 100.0, "RP       ");
        if (c->nsuprows > 0) {
            profile(SROWS, 'c');
            if (c->rp)
                dmappm(PROFILE, SROWLAB, COLLAB, 100.0, 217, 'f', 'f', "SupRowProfiles");
            if (outrp)
                dmapot(PROFILE, SROWLAB, COLLAB, NSROWLAB, NCOLLAB, 100.0, "SUPRP    ");
        }
    }
    if (c->cp || outf_set()) {
        profile(CONTINGE, 'r');
        if (c->cp)
            dmappm(PROFILE, ROWLAB, COLLAB, 100.0, 218, 'f', 'f', "ColProfiles");
        dmapot(PROFILE, ROWLAB, COLLAB, NROWLAB, NCOLLAB, 100.0, "CP       ");
        if (c->nsupcols > 0) {
            profile(SCOLS, 'r');
            if (c->cp)
                dmappm(PROFILE, ROWLAB, SCOLLAB, 100.0, 219, 'f', 'f', "SupColProfiles");
            dmapot(PROFILE, ROWLAB, SCOLLAB, NROWLAB, NSCOLLAB, 100.0, "SUPCP    ");
        }
    }
    dmap_show(PROFILE, "PROFILE in dmapo3", 0);
    zmakey(PROFILE, 'r');
    DMAP_RETURN();
}

/* Opens the output group name (title number title); the group object, or
** null when the manager gave none. */
static void *open_group(const char *name, int title)
{
    host_param p[5];
    void *group = 0;

    dmap_set_pointer(&p[0], HOST_TAG_RESULT_OBJECT, HOST_PTYPE_OBJECT, &group);
    dmap_set_param(&p[1], HOST_TAG_GROUP_SWITCH, HOST_PTYPE_BYTE, 0);
    dmap_set_pointer(&p[2], HOST_TAG_NAME, HOST_PTYPE_TEXTOBJ, host_text_object(name, (int)strlen(name)));
    dmap_set_pointer(&p[3], HOST_TAG_TITLE, HOST_PTYPE_TEXTOBJ, host_catalog_title(MSG_TITLES, title));
    dmap_set_param(&p[4], HOST_TAG_END, 0, 0);
    host_object_request(dmap_com()->outmgr, HOST_REQ_OPEN_GROUP, 0, p);
    return group;
}

static void close_group(void *group)
{
    if (group)
        host_call_method(group, HOST_METHOD_RELEASE, HOST_RELEASE_GROUP, 0, 0);
}

/* One point table of the rows or columns. */
typedef int (*point_builder)(int values, int labels, int title, void *name, void *path);

struct point_table {
    const char *name;
    int values, labels, title;
    point_builder build;
};

/* Prints the tables of list whose flag is set; returns the largest code. */
static int print_points(const struct point_table *list, const int *wanted, int count)
{
    char path[64];
    int k, rc = 0;

    for (k = 0; k < count; k++) {
        const char *name = list[k].name;
        if (!wanted[k])
            continue;
        strcpy(path, "Numa.Dualmap.");
        strcat(path, name);
        rc = (int)dmap_rc_merge(rc, list[k].build(list[k].values, list[k].labels, list[k].title,
                                        host_text_object(name, (int)strlen(name)),
                                        host_text_object(path, (int)strlen(path))));
    }
    return rc;
}

/* The point tables of the rows, in the group "Rows". */
static void dmapo10(void)
{
    COM *c = dmap_com();
    static const struct point_table rows[] = {
        {"RowCoors", NROWCOOR, ROWLAB, 403, dmappmd},
        {"SupRowCoors", NSROWCOOR, SROWLAB, 404, dmappmd},
        {"RowQualMassIn", SUMMARYS, ROWLAB, 401, dmappmq},
        {"SupRowQuality", SSUMMARYS, SROWLAB, 415, dmappms},
        {"RowContr", PARTIAL, ROWLAB, 405, dmappmd},
        {"RowBest", BEST, ROWLAB, 413, dmappmb},
        {"RowSqCos", PATTERN, ROWLAB, 406, dmappmd},
        {"SupRowSqCos", SRPATTERN, SROWLAB, 407, dmappmd},
    };
    int sup = c->nsuprows > 0;
    const int wanted[] = {1, sup, c->summary, c->summary && sup, c->partial, c->best,
                          c->pattern, c->pattern && sup};
    void *group;

    DMAP_ENTER();
    if (c->outmgr) {
        group = open_group("Rows", 147);
        print_points(rows, wanted, 8);
        close_group(group);
    }
    DMAP_RETURN();
}

/* The point tables of the columns, in the group "Columns", and the
** configuration plot. */
static void dmapo13(void)
{
    COM *c = dmap_com();
    static const struct point_table cols[] = {
        {"ColCoors", NCOLCOOR, COLLAB, 408, dmappmd},
        {"SupColCoors", NSCOLCOOR, SCOLLAB, 409, dmappmd},
        {"ColQualMassIn", SUMMARYS, COLLAB, 402, dmappmq},
        {"SupColQuality", SSUMMARYS, SCOLLAB, 416, dmappms},
        {"ColContr", PARTIAL, COLLAB, 410, dmappmd},
        {"ColBest", BEST, COLLAB, 414, dmappmb},
        {"ColSqCos", PATTERN, COLLAB, 411, dmappmd},
        {"SupColSqCos", SCPATTERN, SCOLLAB, 412, dmappmd},
    };
    int sup = c->nsupcols > 0, plain = sup && !c->fuzzy;
    const int wanted[] = {1, sup, c->summary, c->summary && plain, c->partial, c->best,
                          c->pattern, c->pattern && plain};
    void *group;

    DMAP_ENTER();
    if (c->outmgr && c->printcols && c->print) {
        group = open_group("Columns", 148);
        print_points(cols, wanted, 8);
        close_group(group);
    }
    if (c->outmgr && c->kelgraph)
        dmap_plot();
    DMAP_RETURN();
}

int dmapout(void)
{
    COM *c = dmap_com();
    double missing = dmap_host->missing;
    double n = missing, chisq = missing, inertia = missing;
    int rc = 0, stats;

    DMAP_ENTER();
    /* the analysis hands its inertia tables to the output side this way */
    dmap_intab_hook = dmap_inertia_table;
    dmapo1(&n);
    if (c->print || outf_set())
        rc = dmapo2(n, &chisq);
    if (rc == 0 && (c->rp || c->cp || outf_set()))
        dmapo3();
    if (rc == 0)
        rc = dmapo4(n);
    if (rc == 0)
        rc = dmapo5();
    if (rc == 0) {
        dmapo6(chisq, &inertia);
        dmapo7();
        dmapo8a(n);
        dmapo8b();
        stats = outc_set() || c->summary || c->pattern || c->partial || c->best || c->kelgraph;
        if ((c->printrows || c->outputrows || c->kelgraph) && stats)
            dmapo9(inertia);
        if (c->printrows && c->print)
            dmapo10();
        if (outc_set())
            dmapo11(inertia);
        if ((c->printcols || c->outputcols || c->kelgraph) && stats)
            dmapo12(inertia);
        if ((c->printcols && c->print) || c->kelgraph)
            dmapo13();
        if (c->outputcols && outc_set())
            dmapo14();
    }
    DMAP_RETURN();
    return rc;
}

void dmap_report_cases(void)
{
    COM *c = dmap_com();
    host_param p[7];

    if (!c->outmgr)
        return;
    dmap_set_param(&p[0], HOST_TAG_CASES_READ, HOST_PTYPE_INT, c->casesread);
    dmap_set_param(&p[1], HOST_TAG_CASES_MISSING_VALUE, HOST_PTYPE_INT, c->casesmissing);
    dmap_set_param(&p[2], HOST_TAG_CASES_MISSING_WEIGHT, HOST_PTYPE_INT, c->casesmissingweight);
    dmap_set_param(&p[3], HOST_TAG_CASES_ZERO_WEIGHT, HOST_PTYPE_INT, c->caseszeroweight);
    dmap_set_param(&p[4], HOST_TAG_CASES_NEGATIVE_WEIGHT, HOST_PTYPE_INT, c->casesnegativeweight);
    dmap_set_param(&p[5], HOST_TAG_CASES_CLEARED_COUNTS, HOST_PTYPE_INT, c->nclearedrows);
    dmap_set_param(&p[6], HOST_TAG_END, 0, 0);
    /* a manager that keeps no such counts answers that it does not know the request */
    host_object_request(c->outmgr, HOST_REQ_CASE_COUNTS, 0, p);
}
