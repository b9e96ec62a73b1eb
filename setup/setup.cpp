/*
** Setup of one run: the variable records, the buffers and the read list.
**
** dmapset runs once, after option processing. Its three variable steps
** share the count of records made and the running unit position, so each
** record's index is where its value lands. The observation buffer holds
** every record's value in record order; in TABLES mode the raw values
** (section A) only serve to find missing values, and everything from
** section B on is the row that dmapre stores in RAWDAT. Blocks come from
** the second host allocator and are returned by dmapfr.
*/
#include <stdint.h>
#include <string.h>

#include "module/com.h"
#include "module/host_abi.h"
#include "setup/setup.h"

#define DMAP_ALLOC_RECORDS 0x3006
#define DMAP_ALLOC_BUFFER  0x3004
#define DMAP_INT_LIMIT     2147483647LL
#define DMAP_LABEL_LIMIT   32767
#define DMAP_BINARY_TEXT   12     /* observation number as text in section B */

/* Data set types that are statistical matrices, not observations. */
static const char *const dmap_matrix_types[] = {
    "CORR    ", "COV     ", "FACTOR  ", "ACE     ", "LINEAR  ",
    "QUAD    ", "MIXED   ", "EST     ", "DISTANCE", "SSCP    ",
};

static int dmap_tables_mode(const COM *c)
{
    return c->nexpr1 > 0 || c->nexpr2 > 0;
}

static int dmap_imax(int a, int b)
{
    return a > b ? a : b;
}

int dmap_missing_number(double value)
{
    uint64_t bits;

    memcpy(&bits, &value, sizeof bits);
    return (bits & 0x7FF0000000000000ULL) == 0x7FF0000000000000ULL;
}

int dmap_blank_text(const char *text, int len)
{
    int i;

    for (i = 0; i < len; i++)
        if (text[i] != ' ')
            return 0;
    return 1;
}

int dmap_section_b(void)
{
    COM *c = dmap_com();
    DMAPVAR *v = dmap_vars();

    if (!v || !dmap_tables_mode(c) || c->nvars < 1)
        return 0;
    return v[c->nvars - 1].index + DMAP_UNITS(v[c->nvars - 1].length);
}

/* Appends a record and advances the running position by its units. */
static DMAPVAR *dmap_add_record(int *nrec, int *pos, int32_t varnum, int32_t length,
                                unsigned char flags)
{
    DMAPVAR *r = &dmap_vars()[*nrec];

    r->varnum = varnum;
    r->index = *pos;
    r->length = length;
    r->ncategories = 0;
    r->flags = flags;
    (*nrec)++;
    *pos += DMAP_UNITS(length);
    return r;
}

/* The length of a formatted value: the format width, or the length of a
** character variable without a format. */
static int32_t dmap_formatted_length(const host_vardesc *d)
{
    if (d->format_width == 0 && d->type == HOST_VAR_CHARACTER)
        return d->length;
    return d->format_width;
}

/* The input's data set type as a blank-padded text of 8 characters and a
** trimmed, NUL-terminated copy for messages. A type the host leaves empty
** (NUL bytes) reads as blank. */
static void dmap_dataset_type(void *datafile, char type[8], char shown[9])
{
    int i, n = 8;

    memset(type, ' ', 8);
    if (host_data_attribute(datafile, HOST_ATTR_TYPE, type) != 0)
        memset(type, ' ', 8);
    for (i = 0; i < 8; i++)
        if (type[i] == '\0')
            type[i] = ' ';
    while (n > 0 && type[n - 1] == ' ')
        n--;
    memcpy(shown, type, (size_t)n);
    shown[n] = '\0';
}

int dmapd1(int *nrec, int *pos)
{
    COM *c = dmap_com();
    char type[8], shown[9];
    int rc = 0;
    int tables = dmap_tables_mode(c);
    long long count, dims;
    size_t i;
    int k;

    DMAP_ENTER();

    dmap_dataset_type(c->datafile, type, shown);
    if (shown[0] != '\0' && memcmp(type, "DATA    ", 8) != 0) {
        int matrix = 0;
        for (i = 0; i < sizeof dmap_matrix_types / sizeof dmap_matrix_types[0]; i++)
            if (memcmp(type, dmap_matrix_types[i], 8) == 0)
                matrix = 1;
        host_message(MSG_OWN, matrix ? 47 : 48, shown);
        rc = matrix ? 2000 : 4;
    }

    if (tables)
        c->nvars = c->nexpr1 + c->nexpr2 + (c->binary ? 1 : 0);
    c->nvarstrs = (tables ? 2 * c->nvars : c->nvars) + (c->weight ? 1 : 0) + (c->idvar ? 1 : 0);

    count = (long long)c->nvars + (c->weight ? 1 : 0) + (c->idvar ? 1 : 0);
    dims = 4LL * c->ndimens + 6;
    if ((count > dims ? count : dims) >= DMAP_INT_LIMIT) {
        host_message(MSG_OWN, 34);
        rc = DMAP_STATEMENT_ERROR;
        DMAP_RETURN();
        return rc;
    }

    c->varstrun = host_alloc2((size_t)c->nvarstrs * sizeof(DMAPVAR), DMAP_ALLOC_RECORDS);
    if (!c->varstrun) {
        DMAP_RETURN();
        return (int)dmap_rc_merge(rc, DMAP_NO_MEMORY);
    }
    memset(c->varstrun, 0, (size_t)c->nvarstrs * sizeof(DMAPVAR));
    c->varstr = dmap_vars() + (tables ? c->nvars : 0);
    if (c->debug > 1) {
        host_trace("nvars    = %d.", (int)c->nvars);
        host_trace("nvarstrs = %d.", (int)c->nvarstrs);
        host_trace("varstrun = %p.", c->varstrun);
        host_trace("varstr   = %p.", c->varstr);
    }

    if (!tables)
        for (k = 0; k < c->nvars; k++)
            dmap_add_record(nrec, pos, c->vnumptr[k], 8, 0);

    DMAP_RETURN();
    return rc;
}

int dmapd2(int *nrec, int *pos)
{
    COM *c = dmap_com();
    /* The lists as option processing left them; BINARY's pseudo-variable
    ** then takes the row side. */
    const int32_t *sides[2] = {c->expr1ptr, c->expr2ptr};
    int counts[2] = {c->nexpr1, c->nexpr2};
    host_vardesc d;
    int s, k;

    DMAP_ENTER();

    if (c->binary) {
        dmap_add_record(nrec, pos, -1, 8, DMAP_VAR_TABLES);
        c->nexpr1 = 1;
    }
    for (s = 0; s < 2; s++) {
        for (k = 0; k < counts[s]; k++) {
            memset(&d, 0, sizeof d);
            host_varinfo(c->datafile, sides[s][k], &d);
            dmap_add_record(nrec, pos, sides[s][k], d.length,
                            (unsigned char)(DMAP_VAR_TABLES |
                                            (d.type == HOST_VAR_CHARACTER ? DMAP_VAR_CHARACTER : 0)));
        }
        if (counts[s] > 0)
            host_data_request(c->datafile, HOST_REQUEST_FORMATTED, sides[s], counts[s]);
    }

    *pos = 0;
    if (c->binary)
        dmap_add_record(nrec, pos, -1, DMAP_BINARY_TEXT, DMAP_VAR_FORMATTED | DMAP_VAR_TABLES);
    for (s = 0; s < 2; s++) {
        for (k = 0; k < counts[s]; k++) {
            memset(&d, 0, sizeof d);
            host_varinfo(c->datafile, sides[s][k], &d);
            dmap_add_record(nrec, pos, sides[s][k], dmap_formatted_length(&d),
                            DMAP_VAR_FORMATTED | DMAP_VAR_TABLES);
        }
    }

    DMAP_RETURN();
    return 0;
}

/* Prints every record as nine lines (debug level above 1). */
static void dmap_dump_records(int nrec)
{
    DMAPVAR *v = dmap_vars();
    int i;

    for (i = 0; i < nrec; i++) {
        host_trace("---istr---  =  %d.", i);
        host_trace("varnum      =  %d.", (int)v[i].varnum);
        host_trace("index       =  %d.", (int)v[i].index);
        host_trace("length      =  %d.", (int)v[i].length);
        host_trace("ncategories =  %d.", (int)v[i].ncategories);
        host_trace("character?  =  %d.", v[i].flags & DMAP_VAR_CHARACTER);
        host_trace("formatted?  =  %d.", v[i].flags & DMAP_VAR_FORMATTED);
        host_trace("tables?     =  %d.", v[i].flags & DMAP_VAR_TABLES);
        host_trace("SUPVAR?     =  %d.", v[i].flags & DMAP_VAR_SUPVAR);
    }
}

/* The label length of one TABLES side from its section B records: the
** crossed width (lengths joined by 3-character separators) or the widest. */
static long long dmap_side_length(const DMAPVAR *first, int n, int crossed)
{
    long long len = 0;
    int k;

    for (k = 0; k < n; k++) {
        if (crossed)
            len += first[k].length;
        else if (first[k].length > len)
            len = first[k].length;
    }
    if (crossed && n > 1)
        len += 3LL * (n - 1);
    return len;
}

/* The row and column label lengths before the cap. VAR mode: columns are
** labelled by the VAR variables' labels (or names), rows by the ID text (8
** characters without ID). TABLES mode: each side from its section B
** records; MCA labels columns like rows. */
static void dmap_label_lengths(long long *row, long long *col)
{
    COM *c = dmap_com();
    DMAPVAR *v = dmap_vars();
    host_vardesc d;
    int k;

    if (!dmap_tables_mode(c)) {
        *col = 1;
        for (k = 0; k < c->nvars; k++) {
            memset(&d, 0, sizeof d);
            host_varinfo(c->datafile, v[k].varnum, &d);
            *col = dmap_imax((int)*col, d.label_length > 0 ? d.label_length : d.name_length);
        }
        *row = c->idvar ? dmap_imax(v[c->idvar].length, 1) : v[0].length;
        return;
    }
    *row = dmap_side_length((DMAPVAR *)c->varstr, c->nexpr1, c->rowcross);
    *col = dmap_side_length((DMAPVAR *)c->varstr + c->nexpr1, c->nexpr2, c->colcross);
    if (c->mca)
        *col = *row;
}

/* Tells the host where each record's value goes at every observation. */
static void dmap_make_readlist(int nrec)
{
    COM *c = dmap_com();
    DMAPVAR *v = dmap_vars();
    int i, at = 0;

    host_readlist_create(c->datafile, c->nvarstrs, &c->xvgiptr);
    for (i = 0; i < nrec; i++) {
        if (v[i].varnum > 0)
            host_readlist_add(c->xvgiptr, v[i].varnum, 0, c->buffer + at, v[i].length,
                              (v[i].flags & DMAP_VAR_FORMATTED) ? HOST_READ_FORMATTED : HOST_READ_RAW,
                              0, 0);
        at += DMAP_UNITS(v[i].length);
    }
    host_readlist_ready(c->datafile);
    host_readlist_close(c->xvgiptr);
}

int dmapd3(int *nrec, int *pos)
{
    COM *c = dmap_com();
    host_vardesc d;
    long long row, col, units = 0;
    int32_t number;
    int i, k, rc = 0;
    long blen;

    DMAP_ENTER();

    if (c->weight) {
        number = c->weight;
        c->weight = *nrec;
        dmap_add_record(nrec, pos, number, 8, 0);
        if (c->debug > 1)
            host_trace("weight = %d.", (int)c->weight);
    }
    if (c->idvar) {
        number = c->idvar;
        host_data_request(c->datafile, HOST_REQUEST_FORMATTED, &number, 1);
        memset(&d, 0, sizeof d);
        host_varinfo(c->datafile, number, &d);
        c->idvar = *nrec;
        dmap_add_record(nrec, pos, number, dmap_formatted_length(&d), DMAP_VAR_FORMATTED);
        if (c->debug > 1)
            host_trace("idvar = %d.", (int)c->idvar);
    }

    for (i = 0; i < *nrec; i++)
        for (k = 0; k < c->nsupvars; k++)
            if (dmap_vars()[i].varnum == c->svarptr[k])
                dmap_vars()[i].flags |= DMAP_VAR_SUPVAR;
    if (c->debug > 1)
        dmap_dump_records(*nrec);

    c->nrawcols = *pos;
    if (c->nrawcols == DMAP_INT_LIMIT) {
        host_message(MSG_OWN, 34);
        rc = DMAP_STATEMENT_ERROR;
    } else if (c->debug > 1) {
        host_trace("nrawcols = %d.", (int)c->nrawcols);
    }

    for (i = 0; i < *nrec; i++)
        units += DMAP_UNITS(dmap_vars()[i].length);
    c->bufflen = (long)units;

    dmap_label_lengths(&row, &col);
    if (row > DMAP_LABEL_LIMIT)
        row = DMAP_LABEL_LIMIT;
    if (col > DMAP_LABEL_LIMIT)
        col = DMAP_LABEL_LIMIT;
    c->lengthmax = (int32_t)(row > col ? row : col);
    c->lengthrow = c->lengthmax;
    c->lengthcol = c->lengthmax;

    if (c->bufflen < 4L * c->ndimens + 4)
        c->bufflen = 4L * c->ndimens + 4;
    c->buffer = (double *)host_alloc2((size_t)c->bufflen * 8, DMAP_ALLOC_BUFFER);
    blen = DMAP_UNITS(c->lengthmax) * 8L;
    c->bufname = host_alloc2((size_t)(3 * blen), DMAP_ALLOC_BUFFER);
    if (!c->buffer || !c->bufname) {
        return DMAP_LEAVE(DMAP_NO_MEMORY);
    }
    c->bufrow = (char *)c->bufname + blen;
    c->bufcol = (char *)c->bufname + 2 * blen;
    if (c->debug > 1) {
        host_trace("bufflen   = %ld.", c->bufflen);
        host_trace("buffer    = %p.", (void *)c->buffer);
        host_trace("bufname   = %p.", c->bufname);
        host_trace("bufrow    = %p.", c->bufrow);
        host_trace("bufcol    = %p.", c->bufcol);
        host_trace("lengthmax = %d.", (int)c->lengthmax);
        host_trace("lengthrow = %d.", (int)c->lengthrow);
        host_trace("lengthcol = %d.", (int)c->lengthcol);
    }

    dmap_make_readlist(*nrec);

    return DMAP_LEAVE(rc);
}

int dmap_side_named(const COM *c, char side)
{
    if (c->nexpr1 <= 0 && c->nexpr2 <= 0)
        return 0;
    if (c->mca || side == 'r')
        return !(c->mca ? c->colcross : c->rowcross) && c->nexpr1 > 1;
    return !c->colcross && c->nexpr2 > 1;
}

int dmapset(void)
{
    COM *c = dmap_com();
    int nrec = 0, pos = 0;
    int rc, code;

    DMAP_ENTER();
    rc = dmapd1(&nrec, &pos);
    code = (int)dmap_rc_merge(DMAP_OK, rc);
    if (rc != 3000 && c->varstrun) {
        if (dmap_tables_mode(c))
            code = (int)dmap_rc_merge(code, dmapd2(&nrec, &pos));
        code = (int)dmap_rc_merge(code, dmapd3(&nrec, &pos));
        if (c->buffer && c->bufname) {
            /* a data set whose variables the host refused cannot be written */
            if (c->outcfile && dmapd4() != 0)
                code = (int)dmap_rc_merge(code, DMAP_HOST_FAILED);
            if (c->outffile && dmapd5() != 0)
                code = (int)dmap_rc_merge(code, DMAP_HOST_FAILED);
            code = (int)dmap_rc_merge(code, dmapin());
        }
    }
    DMAP_RETURN();
    return code;
}
