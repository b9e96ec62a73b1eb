/*
** The variables of the output data sets, declared once during setup.
**
** Each variable is tied to the place its value is read from at every
** observation: the text buffers of COM and the words of the observation
** buffer. The results steps fill those places and write the observation,
** so the layout here is the contract between setup and the writers of
** OUTC= (coordinates and statistics) and OUTF= (frequency tables).
*/
#include <string.h>

#include "module/com.h"
#include "module/host_abi.h"
#include "setup/setup.h"

#define DMAP_WRITE_UNIT  32
#define DMAP_SOURCE_TEXT 128

/* Adds one variable to list; returns 0, or 1 when the host refused it.
** number is that of the input variable whose name it takes, 0 for a name
** of the procedure's own (the host renames an input's name that clashes
** with one of those). */
static int dmap_add_input_var(void *list, int type, int length, const char *name, const char *label,
                              int32_t number, const void *value)
{
    host_vardesc d;

    host_var_descriptor_clear(&d);
    d.number = number;
    d.type = type;
    d.length = length;
    d.name = name;
    d.name_length = (int32_t)strlen(name);
    d.label = label ? label : "";
    d.label_length = (int32_t)strlen(d.label);
    return host_writelist_add(list, &d, 0, value, 0, 0, 0) != 0;
}

static int dmap_add_var(void *list, int type, int length, const char *name, const char *label,
                        const void *value)
{
    return dmap_add_input_var(list, type, length, name, label, 0, value);
}

/* Adds the numeric variables prefix1 .. prefixk reading words at, at + 1 ... */
static int dmap_add_numbered(void *list, const char *prefix, int k, double *at)
{
    char name[9];
    int i, n, rc = 0;

    for (i = 1; i <= k; i++) {
        n = host_numbered_name(prefix, -1, i, name);
        name[n] = '\0';
        rc |= dmap_add_var(list, HOST_VAR_NUMERIC, 8, name, 0, at + (i - 1));
    }
    return rc;
}

/* Adds a character variable named after input variable number, or named
** fallback when number is 0. */
static int dmap_add_named(void *list, int32_t number, const char *fallback, int length, void *value)
{
    COM *c = dmap_com();
    host_vardesc d;

    if (number > 0) {
        memset(&d, 0, sizeof d);
        if (host_varinfo(c->datafile, number, &d) == 0 && d.name)
            return dmap_add_input_var(list, HOST_VAR_CHARACTER, length, d.name, d.label, number, value);
    }
    return dmap_add_var(list, HOST_VAR_CHARACTER, length, fallback, 0, value);
}

int dmapd4(void)
{
    COM *c = dmap_com();
    int k = c->ndimens;
    int count = 4 * k + c->nby + 7 - (c->source ? 0 : 1);
    int32_t idnum = c->idvar ? dmap_vars()[c->idvar].varnum : 0;
    double *w = c->buffer;
    void *list = 0;
    int rc;

    DMAP_ENTER();
    rc = host_writelist_create(c->outcfile, count, DMAP_WRITE_UNIT, &list) != 0;
    c->xvpcptr = list;
    if (rc == 0) {
        rc |= host_writelist_by(list, c->datafile, c->bylist, c->nby, 0) != 0;
        rc |= dmap_add_var(list, HOST_VAR_CHARACTER, 8, "_TYPE_", 0, c->type);
        if (c->source)
            rc |= dmap_add_var(list, HOST_VAR_CHARACTER, DMAP_SOURCE_TEXT, "_VAR_", 0, c->bufvar);
        rc |= dmap_add_named(list, idnum, "_NAME_", c->lengthmax, c->bufname);
        rc |= dmap_add_var(list, HOST_VAR_NUMERIC, 8, "Quality", 0, w + 0);
        rc |= dmap_add_var(list, HOST_VAR_NUMERIC, 8, "Mass", 0, w + 1);
        rc |= dmap_add_var(list, HOST_VAR_NUMERIC, 8, "Inertia", 0, w + 2);
        rc |= dmap_add_numbered(list, "Dim", k, w + 3);
        rc |= dmap_add_numbered(list, "Contr", k, w + 3 + k);
        rc |= dmap_add_numbered(list, "SqCos", k, w + 3 + 2 * k);
        rc |= dmap_add_numbered(list, "Best", k, w + 3 + 3 * k);
        rc |= dmap_add_var(list, HOST_VAR_NUMERIC, 8, "Best", 0, w + 3 + 4 * k);
        rc |= host_writelist_ready(list) != 0;
    }
    return DMAP_LEAVE(rc);
}

int dmapd5(void)
{
    COM *c = dmap_com();
    int count = c->nby + 5 + (c->source ? 2 : 0);
    int single = c->nexpr1 == 1 && c->nexpr2 == 1 && c->expr1ptr && c->expr2ptr;
    void *list = 0;
    int rc;

    DMAP_ENTER();
    rc = host_writelist_create(c->outffile, count, DMAP_WRITE_UNIT, &list) != 0;
    c->xvpfptr = list;
    if (rc == 0) {
        rc |= host_writelist_by(list, c->datafile, c->bylist, c->nby, 0) != 0;
        rc |= dmap_add_var(list, HOST_VAR_CHARACTER, 9, "_TYPE_", 0, c->type);
        if (c->source) {
            rc |= dmap_add_var(list, HOST_VAR_CHARACTER, DMAP_SOURCE_TEXT, "_ROWVAR_", 0, c->bufrowvar);
            rc |= dmap_add_var(list, HOST_VAR_CHARACTER, DMAP_SOURCE_TEXT, "_COLVAR_", 0, c->bufcolvar);
        }
        rc |= dmap_add_named(list, single ? c->expr1ptr[0] : 0, "Row", c->lengthrow, c->bufrow);
        rc |= dmap_add_named(list, single ? c->expr2ptr[0] : 0, "Column", c->lengthcol, c->bufcol);
        rc |= dmap_add_var(list, HOST_VAR_NUMERIC, 8, "Count", 0, c->buffer + 0);
        rc |= dmap_add_var(list, HOST_VAR_NUMERIC, 8, "Percent", 0, c->buffer + 1);
        rc |= host_writelist_ready(list) != 0;
    }
    return DMAP_LEAVE(rc);
}
