/*
** The per-BY-group reset: a fresh store and the group's raw data.
**
** dmapre reads the group twice: once to count its observations, so that
** RAWDAT can be allocated at its final size (in memory when it fits, else
** on the utility data set, so a group of any size can be read), and once
** to store them. In TABLES mode an observation with a missing value of an
** active TABLES variable is dropped unless MISSING is given (a missing
** supplementary value only leaves the observation out of that variable's
** levels); the values that are used as numbers
** (VAR variables and the weight) must lie within the range the analysis can
** square and sum without overflow.
*/
#include <stdint.h>
#include <string.h>

#include "module/com.h"
#include "module/host_abi.h"
#include "setup/setup.h"
#include "zma/zma.h"
#include "zma/zma_ops.h"

#define DMAP_BINARY_TEXT 12
/* Records whose values are not used as numbers. */
#define DMAP_VAR_TEXT (DMAP_VAR_CHARACTER | DMAP_VAR_FORMATTED | DMAP_VAR_TABLES)
/* The largest magnitude an input number may have: 2.6196213420787266e101. */
#define DMAP_RANGE_BITS 0x54FDF12316578808ULL

/* The next observation of the current group; null at its end. */
static const void *dmap_read_one(void *datafile)
{
    const void *record = 0;
    int status = host_read_next(datafile, &record);

    if (status != 0) {
        host_read_status(status, 0);
        return 0;
    }
    return record;
}

/* The number of observations of the current group, read without being
** delivered (the host then need not decode them). */
static int dmap_count_group(void *datafile)
{
    int64_t count = 0;
    int status = host_read_count(datafile, &count);

    if (status != 0) {
        host_read_status(status, 0);
        return 0;
    }
    return (int)count;
}

/* Whether the section A record v (as the read list has just left it in the
** buffer) holds a missing value. */
static int dmap_value_missing(const COM *c, const DMAPVAR *v)
{
    const char *value = (const char *)(c->buffer + v->index);
    double x;

    /* a value that starts with a character is the common case: no call */
    if (v->flags & DMAP_VAR_CHARACTER)
        return (v->length < 1 || value[0] == ' ') && dmap_blank_text(value, v->length);
    memcpy(&x, value, sizeof x);
    return dmap_missing_number(x);
}

/* Whether missing supplementary values are marked rather than dropping the
** observation: supplementary levels are built from the codes (not from
** FREQOUT records, whose cells must form a complete rectangle). */
static int dmap_marks_supplementary(const COM *c)
{
    return c->nsupvars > 0 && !c->freqout;
}

/* Whether an observation has a missing value among the active section A
** records (the first nvars). A supplementary variable does not decide
** which observations the active table holds: its missing values are
** marked instead (dmap_mark_supplementary). */
static int dmap_incomplete(const COM *c)
{
    const DMAPVAR *v = (const DMAPVAR *)c->varstrun;
    int k;

    for (k = 0; k < c->nvars; k++)
        if (!(dmap_marks_supplementary(c) && (v[k].flags & DMAP_VAR_SUPVAR)) &&
            dmap_value_missing(c, &v[k]))
            return 1;
    return 0;
}

/* Marks (mark set) or unmarks the missing supplementary values of the
** observation in the work row: the section B text of such a variable
** becomes all zero bytes, a text no formatted value has and the lowest in
** byte order, so level building finds it as the variable's first level
** and leaves it out of the table. Unmarking restores the blanks the
** buffer starts with. */
static void dmap_mark_supplementary(const COM *c, double *work, int mark)
{
    const DMAPVAR *v = (const DMAPVAR *)c->varstrun;
    int k;

    for (k = 0; k < c->nvars; k++) {
        const DMAPVAR *b = &v[c->nvars + k];
        if ((v[k].flags & DMAP_VAR_SUPVAR) && (!mark || dmap_value_missing(c, &v[k])))
            memset(work + b->index, mark ? 0 : ' ', (size_t)DMAP_UNITS(b->length) * 8);
    }
}

/* Doubles of RAWDAT rows gathered before one transfer to the store. */
#define DMAP_STORE_BLOCK_DOUBLES 65536

/* Second pass: stores the kept observations into RAWDAT from the work row,
** a block of rows per store transfer (a store call per row cost more than
** copying the row). Returns the number kept. */
static int dmap_store_group(COM *c, double *work)
{
    const void *record;
    int keep_all = !(c->nexpr1 > 0 || c->nexpr2 > 0) || c->missing || c->nvars < 1;
    int marks = !keep_all && dmap_marks_supplementary(c);
    long cols = c->nrawcols;
    int block = (int)(DMAP_STORE_BLOCK_DOUBLES / (cols > 0 ? cols : 1));
    double *rows;
    int kept = 0, held = 0;

    if (block < 1)
        block = 1;
    /* without a block the rows go one at a time, straight from the work row */
    rows = (double *)host_alloc2((size_t)block * (size_t)(cols > 0 ? cols : 1) * 8, HOST_ALLOC_NOSIGNAL);
    if (rows == NULL)
        block = 1;
    memset(c->buffer, ' ', (size_t)c->bufflen * 8);
    if (c->binary) {
        double one = 1.0;
        memcpy(c->buffer, &one, sizeof one);
    }
    while ((record = dmap_read_one(c->datafile)) != 0) {
        host_readlist_fetch(c->xvgiptr, record);
        if (!keep_all && dmap_incomplete(c))
            continue;
        /* A group that grew between the passes keeps the rows it has room for. */
        if (kept + held >= c->nrawrows)
            continue;
        if (c->binary)
            host_int_to_text(kept + held + 1, DMAP_BINARY_TEXT, (char *)work);
        if (marks)
            dmap_mark_supplementary(c, work, 1);
        if (rows != NULL)
            memcpy(rows + held * cols, work, (size_t)cols * 8);
        else
            zmarows(RAWDAT, kept, 1, work, 'w');
        if (marks)
            dmap_mark_supplementary(c, work, 0);
        if (rows == NULL) {
            kept++;
        } else if (++held == block) {
            zmarows(RAWDAT, kept, held, rows, 'w');
            kept += held;
            held = 0;
        }
    }
    if (held > 0)
        zmarows(RAWDAT, kept, held, rows, 'w');
    kept += held;
    if (rows != NULL)
        host_free2(rows);
    return kept;
}

/* Checks the values used as numbers (records neither character, formatted
** nor TABLES) in every row of RAWDAT. Returns 0, or 108 after message 27. */
static int dmap_range_check(COM *c, double *work)
{
    const DMAPVAR *v = (const DMAPVAR *)c->varstrun;
    uint64_t bits = DMAP_RANGE_BITS;
    double limit;
    int i, k;

    memcpy(&limit, &bits, sizeof limit);
    for (k = 0; k < c->nvarstrs && (v[k].flags & DMAP_VAR_TEXT); k++)
        ;
    if (k == c->nvarstrs)
        return 0;  /* nothing is used as a number: no row needs reading */
    for (i = 0; i < c->nrawrows; i++) {
        const double *row = zmavec(RAWDAT, 'r', i, 0, c->nrawcols - 1, work, 'r');
        for (k = 0; k < c->nvarstrs; k++) {
            double x;
            if (v[k].flags & DMAP_VAR_TEXT)
                continue;
            x = row[v[k].index];
            if (!dmap_missing_number(x) && (x < -limit || x > limit)) {
                host_message(MSG_OWN, 27, x);
                return DMAP_GROUP_FAILS;
            }
        }
    }
    return 0;
}

int dmapre(void)
{
    COM *c = dmap_com();
    double *work;
    int counted = 0, kept, rc = 0;

    DMAP_ENTER();
    zmarset(1);

    c->nsupcols = 0;
    c->nsuprows = 0;
    c->burtn = 0.0;
    c->ncols = 0;
    c->nrows = 0;
    c->nclearedrows = 0;
    c->casesread = 0;
    c->casesmissing = 0;
    c->casesmissingweight = 0;
    c->caseszeroweight = 0;
    c->casesnegativeweight = 0;
    c->fuzzy = 0;
    if (c->debug > 1)
        host_trace("nrows, ncols, nsuprows, nsupcols, burtn, fuzzy = 0.");

    counted = dmap_count_group(c->datafile);
    c->nrawrows = counted;
    c->casesread = counted;
    if (c->debug > 1)
        host_trace("nrawrows = %d.", (int)c->nrawrows);
    host_data_position(c->datafile, HOST_POSITION_GROUP);

    c->zma.proc.ignoremem = 1;
    if (zmaallo(RAWDAT, c->nrawrows, c->nrawcols, 'r') != 0)
        zmaalld(RAWDAT, c->nrawrows, c->nrawcols, 'r');
    c->zma.proc.ignoremem = 0;

    work = c->buffer + dmap_section_b();
    kept = dmap_store_group(c, work);

    if (kept < counted) {
        c->nrawrows = kept;
        c->casesmissing = counted - kept;
        host_message(MSG_OWN, 36, counted - kept);
        dmap_warn();
    }
    /* A group of fewer than two observations cannot be analysed, whether
    ** observations were dropped or the group was that small to begin with. */
    if (kept < 2) {
        host_message(MSG_OWN, 1);
        rc = DMAP_GROUP_FAILS;
    } else if (kept < counted) {
        zmashap(RAWDAT, kept, c->nrawcols, 'r');
        if (c->debug > 1)
            host_trace("nrawrows = %d.", (int)c->nrawrows);
    }
    if (rc == 0)
        rc = dmap_range_check(c, work);

    zmaclea(0);
    if (c->debug > 2)
        zmaplab(RAWDAT, "RAWDAT in dmapre");
    return DMAP_LEAVE(rc);
}
