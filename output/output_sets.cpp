/*
** The observations of the output data sets: OUTC= (coordinates and point
** statistics) and OUTF= (the cells of the frequency tables).
**
** Setup tied every variable of both data sets to a fixed place: _TYPE_ to
** COM.type, the names and labels to the text buffers of COM, the numbers to
** words of COM.buffer. A writer here fills those places from the matrices
** of the current BY group and hands the observation to the host; nothing
** else is passed. Numbers a record does not carry hold the host's missing
** value and texts it does not carry are blank, so a reader of the data set
** can tell "not applicable" from zero.
*/
#include <string.h>

#include "module/com.h"
#include "module/host_abi.h"
#include "output/output.h"
#include "output/output_int.h"
#include "setup/setup.h"
#include "zma/zma.h"
#include "zma/zma_ops.h"

/* Bytes the _VAR_, _ROWVAR_ and _COLVAR_ variables take (see dmapd4). */
#define DMAP_SOURCE_TEXT 128

/* Bytes of each of the three label slots bufname, bufrow and bufcol. */
static int label_slot(const COM *c)
{
    return (c->lengthmax + 7) / 8 * 8;
}

/* Blanks every text buffer the write lists read. */
static void blank_texts(COM *c)
{
    memset(c->bufname, ' ', (size_t)(3 * label_slot(c)));
    memset(c->bufvar, ' ', sizeof c->bufvar);
    memset(c->bufrowvar, ' ', sizeof c->bufrowvar);
    memset(c->bufcolvar, ' ', sizeof c->bufcolvar);
}

/* Sets the first count words of the observation buffer to missing. */
static void clear_words(COM *c, int count)
{
    double missing = dmap_host->missing;
    int k;

    for (k = 0; k < count && k < c->bufflen; k++)
        c->buffer[k] = missing;
}

/* Whether m holds a matrix (the -3 marker and unallocated numbers do not). */
static int present(int m)
{
    return m != ZMA_NOARG && zmavalid(m) && zmatabl(m, 't') != '.';
}

/* Brings m where the element routines can read it, when it is present. */
static void fetch(int m)
{
    if (present(m))
        zmakey(m, 'f');
}

/* Row i of label matrix lab into dest: cap bytes, blank-padded, cut at cap.
** A matrix that is absent or has fewer rows leaves dest blank. */
static void label_row(int lab, int i, char *dest, int cap)
{
    int rows, words, j;

    memset(dest, ' ', (size_t)cap);
    if (!present(lab))
        return;
    zmagord(lab, &rows, &words);
    if (i >= rows)
        return;
    for (j = 0; j < words && 8 * j < cap; j++) {
        double w = zmaelem(lab, i, j);
        int n = cap - 8 * j < 8 ? cap - 8 * j : 8;
        memcpy(dest + 8 * j, &w, (size_t)n);
    }
}

/* Copies count elements of row i of m into to; nothing when m is absent,
** and only the columns m has. */
static void row_words(int m, int i, double *to, int count)
{
    int rows, cols, j;

    if (!present(m))
        return;
    zmagord(m, &rows, &cols);
    for (j = 0; j < count && j < cols; j++)
        to[j] = zmaelem(m, i, j);
}

/* Writes the observation now in the buffers through list to dataset. A
** failure goes to the host, which ends the step. */
static void write_obs(void *list, void *dataset)
{
    int status = host_writelist_put(list, 0);

    if (status == 0)
        status = host_data_output(dataset);
    if (status != 0)
        host_read_status(status, 4);
}

/* SSUMMARYS (quality only) widened by two missing columns, so the mass and
** inertia of a supplementary point read as not applicable. */
static void widen_sup_summary(void)
{
    int rows, cols;

    if (!present(SSUMMARYS))
        return;
    zmagord(SSUMMARYS, &rows, &cols);
    if (cols != 1)
        return;
    zmareps(TEMP2, dmap_host->missing, 0, rows, 0, 2, 'r');
    zmaconc(SSUMMARYS, SSUMMARYS, TEMP2, 'h');
    zmakey(TEMP2, 'r');
}

void dmapoc(const char *type, int lab, int names, int stats, int coor, int contr, int sqcos,
            int best)
{
    COM *c = dmap_com();
    int k = c->ndimens, rows, cols, i;
    double *w = c->buffer;

    DMAP_ENTER();
    if (!c->xvpcptr || !present(coor))
        return;
    clear_words(c, 4 * k + 4);
    memcpy(c->type, type, 8);
    blank_texts(c);
    zmagord(coor, &rows, &cols);
    fetch(lab);
    fetch(names);
    fetch(stats);
    fetch(coor);
    fetch(contr);
    fetch(sqcos);
    fetch(best);
    for (i = 0; i < rows; i++) {
        label_row(lab, i, (char *)c->bufname, c->lengthmax);
        if (c->source)
            label_row(names, i, c->bufvar, DMAP_SOURCE_TEXT);
        row_words(stats, i, w, 3);
        row_words(coor, i, w + 3, k);
        row_words(contr, i, w + 3 + k, k);
        row_words(sqcos, i, w + 3 + 2 * k, k);
        row_words(best, i, w + 3 + 3 * k, k + 1);
        write_obs(c->xvpcptr, c->outcfile);
    }
    zmaclea(0);
    DMAP_RETURN();
}

void dmapot(int value, int rowlab, int collab, int rownames, int colnames, double factor,
            const char *type)
{
    COM *c = dmap_com();
    int rows, cols, i, j;

    DMAP_ENTER();
    if (!c->xvpfptr || !present(value))
        return;
    memcpy(c->type, type, 9);
    blank_texts(c);
    zmagord(value, &rows, &cols);
    fetch(value);
    fetch(rowlab);
    fetch(collab);
    fetch(rownames);
    fetch(colnames);
    for (i = 0; i < rows; i++) {
        label_row(rowlab, i, (char *)c->bufrow, c->lengthrow);
        if (c->source)
            label_row(rownames, i, c->bufrowvar, DMAP_SOURCE_TEXT);
        for (j = 0; j < cols; j++) {
            double v = zmaelem(value, i, j);
            label_row(collab, j, (char *)c->bufcol, c->lengthcol);
            if (c->source)
                label_row(colnames, j, c->bufcolvar, DMAP_SOURCE_TEXT);
            c->buffer[0] = v;
            c->buffer[1] = v * factor;
            write_obs(c->xvpfptr, c->outffile);
        }
    }
    zmaclea(0);
    DMAP_RETURN();
}

void dmapo11(double inertia)
{
    COM *c = dmap_com();
    int k = c->ndimens, d, nvalues;

    DMAP_ENTER();
    if (!c->xvpcptr)
        return;
    clear_words(c, 4 * k + 4);
    blank_texts(c);
    memcpy(c->type, "INERTIA ", 8);
    c->buffer[2] = inertia;
    if (present(VALUES)) {
        fetch(VALUES);
        nvalues = zmatabl(VALUES, 'r') * zmatabl(VALUES, 'c');
        for (d = 0; d < k && d < nvalues; d++) {
            double s = zmaelemk(VALUES, d);
            c->buffer[3 + k + d] = s * s;
        }
        zmaclea(0);
    }
    write_obs(c->xvpcptr, c->outcfile);
    if (c->outputrows) {
        dmapoc("OBS     ", ROWLAB, NROWLAB, SUMMARYS, NROWCOOR, PARTIAL, PATTERN, BEST);
        if (c->nsuprows > 0) {
            widen_sup_summary();
            dmapoc("SUPOBS  ", SROWLAB, NSROWLAB, SSUMMARYS, NSROWCOOR, ZMA_NOARG, SRPATTERN,
                   ZMA_NOARG);
        }
    }
    DMAP_RETURN();
}

void dmapo14(void)
{
    COM *c = dmap_com();

    DMAP_ENTER();
    if (!c->xvpcptr)
        return;
    dmapoc("VAR     ", COLLAB, NCOLLAB, SUMMARYS, NCOLCOOR, PARTIAL, PATTERN, BEST);
    if (c->nsupcols > 0) {
        widen_sup_summary();
        dmapoc("SUPVAR  ", SCOLLAB, NSCOLLAB, SSUMMARYS, NSCOLCOOR, ZMA_NOARG, SCPATTERN,
               ZMA_NOARG);
    }
    DMAP_RETURN();
}
