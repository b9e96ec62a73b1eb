/*
** The per-BY-group reset: a fresh store and the group's raw data.
**
** dmapre reads the group twice: once to count its observations, so that
** RAWDAT can be allocated at its final size (in memory when it fits, else
** on the utility data set, so a group of any size can be read), and once
** to store them (a pair or Burt table counted as they pass needs no RAWDAT
** when nothing else reads it; dmapc7). In TABLES mode an observation with
** a missing value of an active TABLES variable is dropped unless MISSING
** is given (a missing supplementary value only leaves the observation out
** of that variable's levels); the values that are used as numbers (VAR
** variables and the weight) must lie within the range the analysis can
** square and sum without overflow.
*/
#include <stdint.h>
#include <string.h>

#include "module/com.h"
#include "module/host_abi.h"
#include "setup/setup.h"
#include "table/table.h"
#include "zma/zma.h"
#include "zma/zma_ops.h"

#define DMAP_BINARY_TEXT 12
/* Records whose values are not used as numbers. */
#define DMAP_VAR_TEXT (DMAP_VAR_CHARACTER | DMAP_VAR_FORMATTED | DMAP_VAR_TABLES)
/* The largest magnitude an input number may have: 2.6196213420787266e101. */
#define DMAP_RANGE_BITS 0x54FDF12316578808ULL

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

/* Whether the section A record v of an observation (row, laid out as the
** buffer the read list fills) holds a missing value. */
static int dmap_value_missing(const double *row, const DMAPVAR *v)
{
    const char *value = (const char *)(row + v->index);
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
static int dmap_incomplete(const COM *c, const double *row)
{
    const DMAPVAR *v = (const DMAPVAR *)c->varstrun;
    int k;

    for (k = 0; k < c->nvars; k++)
        if (!(dmap_marks_supplementary(c) && (v[k].flags & DMAP_VAR_SUPVAR)) &&
            dmap_value_missing(row, &v[k]))
            return 1;
    return 0;
}

/* Marks (mark set) or unmarks the missing supplementary values of the
** observation row, whose section B starts at work: the section B text of
** such a variable becomes all zero bytes, a text no formatted value has
** and the lowest in byte order, so level building finds it as the
** variable's first level and leaves it out of the table. Unmarking
** restores the blanks the row starts with. */
static void dmap_mark_supplementary(const COM *c, const double *row, double *work, int mark)
{
    const DMAPVAR *v = (const DMAPVAR *)c->varstrun;
    int k;

    for (k = 0; k < c->nvars; k++) {
        const DMAPVAR *b = &v[c->nvars + k];
        if ((v[k].flags & DMAP_VAR_SUPVAR) && (!mark || dmap_value_missing(row, &v[k])))
            memset(work + b->index, mark ? 0 : ' ', (size_t)DMAP_UNITS(b->length) * 8);
    }
}

/* Doubles of RAWDAT rows gathered before one transfer to the store. */
#define DMAP_STORE_BLOCK_DOUBLES 65536
/* Observations the host reads per call. */
#define DMAP_READ_BLOCK_ROWS 512

/* Observations read in blocks: rows laid out as the buffer the read list
** fills, each starting blank (the host writes only the values). */
typedef struct {
    double *rows;
    int nrows;
    long units;   /* doubles per row */
} DMAPREAD;

static void dmap_read_open(COM *c, DMAPREAD *in)
{
    int i;

    in->units = c->bufflen;
    in->nrows = DMAP_READ_BLOCK_ROWS;
    in->rows = (double *)host_alloc2((size_t)in->nrows * (size_t)in->units * 8, HOST_ALLOC_NOSIGNAL);
    if (in->rows == NULL) {
        /* the buffer itself is a block of one */
        in->rows = c->buffer;
        in->nrows = 1;
    }
    for (i = 0; i < in->nrows; i++) {
        double *row = in->rows + (long)i * in->units;
        memset(row, ' ', (size_t)in->units * 8);
        if (c->binary) {
            double one = 1.0;
            memcpy(row, &one, sizeof one);
        }
    }
}

static void dmap_read_close(COM *c, DMAPREAD *in)
{
    if (in->rows != c->buffer)
        host_free2(in->rows);
}

/* The next observations of the group into in's rows: how many, 0 at its end. */
static int dmap_read_rows(COM *c, DMAPREAD *in)
{
    int count = 0;
    int status = host_read_block(c->datafile, c->xvgiptr, c->buffer, in->rows, in->units * 8, in->nrows, &count);

    if (status != 0) {
        host_read_status(status, 0);
        return 0;
    }
    return count;
}

/* Rows first .. first+count-1 of the group from rows: into RAWDAT when
** raw, and into the count while storing when there is one. Returns 0, or
** 1 when the count gave up (too many levels). */
static int dmap_store_rows(COM *c, double *rows, int first, int count, int raw)
{
    if (raw)
        zmarows(RAWDAT, first, count, rows, 'w');
    if (c->storedtally)
        return zmatally_add(c->storedtally, rows, count, (int)c->nrawcols, 0);
    if (c->storedburt)
        return zmaburt_add(c->storedburt, rows, count, (int)c->nrawcols);
    return 0;
}

/* Second pass: stores the kept observations from their section B, a block
** of rows per store transfer (a store call per row cost more than copying
** the row), into RAWDAT when raw. An unweighted pair or Burt table is
** counted from the blocks as they pass (COM.storedtally, COM.storedburt):
** the thread that stores them mostly waits for the host's reading thread,
** so the count costs no time there, where a pass of its own over RAWDAT
** would. When nothing else reads the raw data, they are not stored at all
** (raw 0): a million cases then touch no memory of their size. Returns the
** number kept, or -1 (without raw) when the count gave up and the group
** must be stored again with its raw data. */
static int dmap_store_group(COM *c, int raw)
{
    DMAPREAD in;
    int keep_all = !(c->nexpr1 > 0 || c->nexpr2 > 0) || c->missing || c->nvars < 1;
    int marks = !keep_all && dmap_marks_supplementary(c);
    long cols = c->nrawcols, b = dmap_section_b();
    int block = (int)(DMAP_STORE_BLOCK_DOUBLES / (cols > 0 ? cols : 1));
    double *rows;
    int kept = 0, held = 0, gave_up = 0, got, i;

    if (block < 1)
        block = 1;
    /* without a block the rows go one at a time, straight from the row read */
    rows = (double *)host_alloc2((size_t)block * (size_t)(cols > 0 ? cols : 1) * 8, HOST_ALLOC_NOSIGNAL);
    if (rows == NULL) {
        if (!raw)
            return -1;
        block = 1;
        dmap_stored_count_close();
    }
    dmap_read_open(c, &in);
    while (!gave_up && (got = dmap_read_rows(c, &in)) > 0) {
        for (i = 0; i < got && !gave_up; i++) {
            double *row = in.rows + (long)i * in.units;
            double *work = row + b;
            if (!keep_all && dmap_incomplete(c, row))
                continue;
            /* A group that grew between the passes keeps the rows it has room for. */
            if (kept + held >= c->nrawrows)
                continue;
            if (c->binary)
                host_int_to_text(kept + held + 1, DMAP_BINARY_TEXT, (char *)work);
            if (marks)
                dmap_mark_supplementary(c, row, work, 1);
            if (rows != NULL)
                memcpy(rows + held * cols, work, (size_t)cols * 8);
            else
                zmarows(RAWDAT, kept, 1, work, 'w');
            if (marks)
                dmap_mark_supplementary(c, row, work, 0);
            if (rows == NULL) {
                kept++;
            } else if (++held == block) {
                gave_up = dmap_store_rows(c, rows, kept, held, raw) != 0 && !raw;
                kept += held;
                held = 0;
            }
        }
    }
    if (held > 0 && !gave_up)
        gave_up = dmap_store_rows(c, rows, kept, held, raw) != 0 && !raw;
    kept += held;
    dmap_read_close(c, &in);
    if (rows != NULL)
        host_free2(rows);
    return gave_up ? -1 : kept;
}

/* The first record whose values are used as numbers (neither character,
** formatted nor TABLES), or nvarstrs when there is none. */
static int dmap_first_number(const COM *c)
{
    const DMAPVAR *v = (const DMAPVAR *)c->varstrun;
    int k;

    for (k = 0; k < c->nvarstrs && (v[k].flags & DMAP_VAR_TEXT); k++)
        ;
    return k;
}

/* Checks the values used as numbers in every row of RAWDAT. Returns 0, or
** 108 after message 27. */
static int dmap_range_check(COM *c, double *work)
{
    const DMAPVAR *v = (const DMAPVAR *)c->varstrun;
    uint64_t bits = DMAP_RANGE_BITS;
    double limit;
    int i, k;

    memcpy(&limit, &bits, sizeof limit);
    if (dmap_first_number(c) == c->nvarstrs)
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

/* Whether the group's raw data must be stored in RAWDAT: something reads
** them after the store pass (the range check, an ID variable, the table
** when it is not counted while storing, the trace that prints them). */
static int dmap_raw_needed(const COM *c)
{
    return !(c->storedtally || c->storedburt) || c->idvar || dmap_first_number(c) < c->nvarstrs || c->debug > 2;
}

/* RAWDAT at the group's size: in memory when it fits, else on the utility
** data set. */
static void dmap_raw_alloc(COM *c)
{
    c->zma.proc.ignoremem = 1;
    if (zmaallo(RAWDAT, c->nrawrows, c->nrawcols, 'r') != 0)
        zmaalld(RAWDAT, c->nrawrows, c->nrawcols, 'r');
    c->zma.proc.ignoremem = 0;
}

int dmapre(void)
{
    COM *c = dmap_com();
    double *work;
    int counted = 0, kept, raw, rc = 0;

    DMAP_ENTER();
    dmap_stored_count_close();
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

    dmap_stored_count_open();
    raw = dmap_raw_needed(c);
    if (raw)
        dmap_raw_alloc(c);
    kept = dmap_store_group(c, raw);
    if (kept < 0) {
        /* too many levels to count while storing: the table is made from the raw data */
        dmap_stored_count_close();
        raw = 1;
        host_data_position(c->datafile, HOST_POSITION_GROUP);
        dmap_raw_alloc(c);
        kept = dmap_store_group(c, raw);
    }
    work = c->buffer + dmap_section_b();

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
        if (raw)
            zmashap(RAWDAT, kept, c->nrawcols, 'r');
        if (c->debug > 1)
            host_trace("nrawrows = %d.", (int)c->nrawrows);
    }
    if (rc == 0 && raw)
        rc = dmap_range_check(c, work);

    zmaclea(0);
    if (c->debug > 2 && raw)
        zmaplab(RAWDAT, "RAWDAT in dmapre");
    return DMAP_LEAVE(rc);
}
