/*
** Helpers shared by the construction steps: element access during loops,
** matrix facts, traces, label rows and work blocks.
**
** Loops over table elements go straight to a matrix's array when the store
** can lock it in memory and through the store's element accessors when it
** cannot (short of memory, or the matrix lives on the utility data set), so
** every step gives the same table with and without spill.
*/
#include <string.h>

#include "module/com.h"
#include "module/host_abi.h"
#include "table/table.h"

/* Work blocks of the construction: none of their users can go on without
** one, so a refusal ends the step with DMAP_NO_MEMORY through the host
** rather than handing them a null. */
#define DMAP_ALLOC_WORK (HOST_ALLOC_LONG | HOST_ALLOC_STEP)

void dmap_acc_open(DMAPACC *a, int m)
{
    COM *c = dmap_com();

    a->m = m;
    a->p = 0;
    a->type = zmagord(m, &a->nrows, &a->ncols);
    if (a->type == 'r' || a->type == 'c') {
        c->zma.proc.ignoremem++;
        if (zmakey(m, 'l') == 0)
            a->p = zmawrit(m);
        c->zma.proc.ignoremem--;
    }
    if (!a->p)
        zmakey(m, 'f');
}

int dmap_exists(int m)
{
    return zmatabl(m, 't') != '.';
}

int dmap_rows(int m)
{
    int r = 0, k = 0;

    if (!dmap_exists(m))
        return 0;
    zmagord(m, &r, &k);
    return r;
}

int dmap_cols(int m)
{
    int r = 0, k = 0;

    if (!dmap_exists(m))
        return 0;
    zmagord(m, &r, &k);
    return k;
}

int dmap_veclen(int m)
{
    int r, k;

    if (!dmap_exists(m))
        return 0;
    zmagord(m, &r, &k);
    return r == 1 ? k : (k == 1 ? r : 0);
}

void dmap_release(int m)
{
    if (dmap_exists(m))
        zmakey(m, 'r');
}

double dmap_blank_word(void)
{
    double b;

    memset(&b, ' ', sizeof b);
    return b;
}

void *dmap_alloc(long bytes)
{
    return host_alloc2((size_t)(bytes > 8 ? bytes : 8), DMAP_ALLOC_WORK);
}

void dmap_free(void *p)
{
    if (p)
        host_free2(p);
}

void dmap_row_get(int m, int i, int width, char *buf)
{
    zmakey(m, 'f');
    zmavec(m, 'r', i, 0, width - 1, (double *)buf, 'c');
}

void dmap_row_put(int m, int i, int width, const char *buf)
{
    zmakey(m, 'f');
    zmavec(m, 'r', i, 0, width - 1, (double *)buf, 'w');
}

void dmap_keep_rows(int out, int m, int idx)
{
    zmaindx(out, 'r', m, idx, ZMA_NOARG);
}

void dmap_keep_cols(int out, int m, int idx)
{
    zmaindx(out, 'r', m, ZMA_NOARG, idx);
}

void dmap_var_text(int varnum, char *buf, int max, int use_label)
{
    host_vardesc d;
    const char *t = "";
    int n;

    memset(buf, ' ', (size_t)max);
    memset(&d, 0, sizeof d);
    if (host_varinfo(dmap_com()->datafile, varnum, &d) != 0)
        return;
    if (use_label && d.label_length > 0 && d.label)
        t = d.label;
    else if (d.name)
        t = d.name;
    n = (int)strlen(t);
    memcpy(buf, t, (size_t)(n < max ? n : max));
}
