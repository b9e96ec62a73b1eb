/*
** The matrix catalogue: the store's start and the names of the procedure's
** fixed matrix numbers.
**
** Every step refers to its tables, vectors and label sets by these numbers;
** the names are what the store's traces and dumps show. The store starts
** once per run, from setup, and takes the zero tolerance and the output
** manager of the run with it.
*/
#include "module/com.h"
#include "module/host_abi.h"
#include "setup/setup.h"
#include "zma/zma.h"

/* zmainit's arguments: table room for the catalogue and spare numbers, the
** main pool's sizes in doubles, its overflow code and the share of real
** memory the store may use. */
#define DMAP_ZMA_MATMAX  48
#define DMAP_ZMA_MINSIZE 512
#define DMAP_ZMA_MAXSIZE 4096
#define DMAP_ZMA_OVER    2
#define DMAP_ZMA_PERCENT 90

static const char *const dmap_names[DMAP_LAST_MATRIX + 1] = {
    0,          "ROW",      "COL",       "TEMP1",    "TEMP2",     0,
    "VECLEFT",  "VECRIGHT", "ROWLAB",    "COLLAB",   "CONTINGE",  "MASSES",
    "WEIGHT",   "VALUES",   "CHITAB2",   "RAWDAT",   "PROPOR",    "CHITAB1",
    "PROFILE",  "SUMMLAB",  "HOLDVAL",   "SROWS",    "SROWIND",   "SCOLS",
    "SCOLIND",  "SROWLAB",  "SROWFLAG",  "SCOLLAB",  "SCOLFLAG",  "PARTIAL",
    "PATTERN",  "SUMMARYS", "SRPATTERN", "SUPCOSNS", "SCPATTERN", "SSUMMARYS",
    "BEST",     "NROWCOOR", "NCOLCOOR",  "NSROWCOOR", "NSCOLCOOR", "NROWLAB",
    "NCOLLAB",  "NSROWLAB", "NSCOLLAB",
};

const char *dmap_matrix_name(int m)
{
    if (m < 1 || m > DMAP_LAST_MATRIX)
        return 0;
    return dmap_names[m];
}

int dmapin(void)
{
    COM *c = dmap_com();
    int rc = 0;
    int m;

    DMAP_ENTER();
    if (zmainit(DMAP_ZMA_MATMAX, DMAP_ZMA_MINSIZE, DMAP_ZMA_MAXSIZE, DMAP_ZMA_OVER,
                DMAP_ZMA_PERCENT) != 0) {
        host_message(MSG_OWN, 16);
        rc = DMAP_NO_MEMORY;
    } else {
        c->zmaflag = 1;
        /* A count, weight or mass is zero only when it is exactly zero:
        ** SINGULAR= judges singular values alone, and the analysis applies
        ** it where it divides by them (dmap_inverse_sigma). */
        c->zma.proc.tolerance = 0.0;
        c->zma.proc.outmgr = c->outmgr;
        for (m = 1; m <= DMAP_LAST_MATRIX; m++)
            if (dmap_names[m])
                zmaname(m, dmap_names[m], 0, 0, 0, 0);
    }
    if (c->debug)
        host_trace("zmaflag = %d.", c->zmaflag);
    DMAP_RETURN();
    return rc;
}
