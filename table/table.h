/*
** Table construction: from the raw data of one BY group (RAWDAT, left by
** the per-group reset) to the table the analysis decomposes.
**
** dmapcon runs the steps dmapc1 .. dmapc14 in an order fixed by the input
** form (VAR mode frequency table, Burt table input, TABLES mode with its
** MCA, BINARY and FREQOUT variants) and stops at the first nonzero code.
** Whatever the form, a successful construction leaves CONTINGE (active
** rows x active columns, at least 2 x 2, no empty row or column), its
** labels ROWLAB and COLLAB, the supplementary rows SROWS/SROWLAB and
** columns SCOLS/SCOLLAB when there are any, SUPCOSNS for a Burt table with
** supplementary categories, and with SOURCE the variable-name matrices
** NROWLAB, NCOLLAB, NSROWLAB and NSCOLLAB; COM.nrows, COM.ncols,
** COM.nsuprows and COM.nsupcols describe them.
**
** Every step takes no arguments, works on COM and the catalogue's
** matrices, and returns 0 (done), 108 (the BY group cannot be analysed, a
** message has been issued) or 1008 (the run stops: message 70).
*/
#ifndef DUALMAP_TABLE_H
#define DUALMAP_TABLE_H

#include "module/com.h"
#include "setup/setup.h"
#include "zma/zma_ops.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Work matrix numbers of the construction (unnamed, beyond the catalogue). */
#define DMAP_WORK1 45
#define DMAP_WORK2 46

/* ---- driver (construct.cpp) -------------------------------------------- */
/* dmapcon is declared in module/module.h: builds the table of the current
** BY group; returns 0 or the code of the first step that failed. */

/* ---- raw data collection (screen.cpp) ----------------------------------- */

/* VAR mode: column labels COLLAB (label, else name, cut to the column label
** width) and variable names NCOLLAB (16 words). Returns 0. */
int dmapc1(void);
/* Weight screening: drops rows with a missing, zero (not with FREQOUT) or,
** in TABLES mode, negative weight (messages 8, 9, 3, then 33 when more than
** one kind occurred); 108 after message 1 when fewer than 2 rows remain.
** In VAR mode leaves the kept rows' positions in ROWLAB (no ID, no MCA) and
** clears the supplementary columns of negative-weight rows. */
int dmapc2(void);
/* VAR mode value screening (negative or missing counts clear their row, or
** a supplementary column) and the checks of a Burt table input (messages
** 42, 31, 44, 57; 45 for fuzzy coding with OUTC=, SUMMARY or PATTERN).
** Sets COM.burtn, COM.fuzzy, COM.nsupcatvars. Returns 0 or 108. */
int dmapc3(void);

/* ---- weights, labels, supplementary points (varmode.cpp) --------------- */

/* WEIGHT and the ID labels ROWLAB out of RAWDAT; VAR mode keeps only the VAR
** columns in RAWDAT. Returns 0. */
int dmapc4(void);
/* VAR mode rows: numbered row labels without ID, weighting of the rows by
** |weight|, the negative-weight rows (ROW, COM.nsuprows). Returns 0 or 108
** (message 1). */
int dmapc5(void);
/* VAR mode: CONTINGE with supplementary rows (SROWS, SROWLAB) and columns
** (SCOLS, SCOLLAB, NSCOLLAB) moved out. Returns 0 or 108 (messages 1, 2). */
int dmapc6a(void);
/* Burt table input: CONTINGE, ROWLAB = COLLAB, the supplementary categories
** into SCOLS/SCOLLAB and their own totals into SUPCOSNS. Returns 0 or 108
** (message 2). */
int dmapc6b(void);

/* ---- table assembly (levels.cpp, assemble.cpp) -------------------------- */

/* Levels and table of TABLES mode without FREQOUT: counted while the
** levels are coded, in one pass over the raw data, when both sides are
** uncrossed and hold no supplementary variable and the table is not too
** large (already while dmapre stored the raw data, COM.storedtally or
** COM.storedburt); else dmapc7a then dmapc7b (dmapc7c with MCA). Returns
** 0 or 1008. */
int dmapc7(void);
/* The count dmapre feeds the rows it stores (COM.storedtally for an
** unweighted pair table, COM.storedburt for an MCA), when the table can be
** counted as they pass (see dmapc7); neither is opened when it cannot. */
void dmap_stored_count_open(void);
/* Gives back what the count holds, and leaves neither open. */
void dmap_stored_count_close(void);
/* Levels of both sides (the column side only with MCA). Returns 0. */
int dmapc7a(void);
/* Levels of one side. cross: the side is crossed; first, n: its variable
** records; flagm, indm, labm, codem: its flag, indicator, label and code
** matrices; last: no side is coded after this one, so an uncrossed side
** may code RAWDAT in place and leave it unallocated; OUT *nsup: its number
** of supplementary levels (uncrossed side only). Returns 0. */
int dmapc7i(int cross, DMAPVAR *first, int n, int flagm, int indm, int labm, int codem, int last,
            int32_t *nsup);
/* The crossed level text of every observation into labm: the words of each
** of the n records from first on, separated by the word " *"; width is the
** words those records span in RAWDAT. Returns 0. */
int dmapla(int labm, DMAPVAR *first, int n, int width);
/* Contingency table (and BINARY's indicator table) from the level codes.
** Returns 0 or 1008 (message 70). */
int dmapc7b(void);
/* Burt table of the column side's variables; sets COM.burtn. Returns 0 or
** 1008 (message 70). */
int dmapc7c(void);

/* ---- finishing (finish.cpp, report.cpp) --------------------------------- */

/* FREQOUT: the table from cell records in row-major order. Returns 0 or 108
** (message 10). */
int dmapc8(void);
/* Variable names (SOURCE) and removal of empty rows and columns (messages
** 12, 14; 1 and 2 when fewer than 2 remain). Returns 0 or 108. */
int dmapc9a(void);
/* MCA: supplementary levels out of the Burt table (SCOLS, SCOLLAB,
** SUPCOSNS). Returns 0 or 108 (message 2). */
int dmapc9b(void);
/* TABLES mode: supplementary levels out of the table (SROWS, SCOLS and
** their labels). Returns 0 or 108 (messages 1, 2). */
int dmapc10(void);
/* At least 2 x 2: returns 0 or 108 (messages 1, 2). */
int dmapc11(void);
/* Crossed labels squeezed and left-aligned; ROWLAB = COLLAB with MCA;
** COM.nrows, COM.ncols. Returns 0. */
int dmapc12(void);
/* Empty supplementary rows and columns dropped (messages 4, 5); values
** beyond the representable range fail (message 6). Returns 0 or 108. */
int dmapc13(void);
/* Dimensions check (message 7), blank variable-name matrices with SOURCE,
** label tidying, the construction report above debug level 5, release of
** the work matrices. Returns 0 or 108. */
int dmapc14(void);

/* ---- shared helpers (access.cpp) ---------------------------------------- */

/* Direct or accessor-based element access to one matrix during a loop. A
** locked matrix in memory is read through its pointer; otherwise (short of
** memory, or on the utility data set) through the store's element
** accessors. No store operation may run between dmap_acc_open and the
** zmaclea that ends the loop: an operation's end unlocks everything. */
typedef struct DMAPACC {
    int m;
    double *p;      /* element array when locked in memory, else null */
    int nrows, ncols;
    char type;      /* storage type */
} DMAPACC;

/* OUT a: m ready for element access (locked in memory when possible). */
void dmap_acc_open(DMAPACC *a, int m);
/* Element (i, j) of an open matrix. */
static inline double dmap_get(const DMAPACC *a, int i, int j)
{
    if (a->p)
        return a->p[a->type == 'c' ? i + j * a->nrows : i * a->ncols + j];
    return zmaelem(a->m, i, j);
}
/* Stores v as element (i, j) of an open matrix. */
static inline void dmap_put(const DMAPACC *a, int i, int j, double v)
{
    if (a->p)
        a->p[a->type == 'c' ? i + j * a->nrows : i * a->ncols + j] = v;
    else
        zmaeset(a->m, i, j, v);
}
/* Element k of a one-row or one-column open matrix. */
static inline double dmap_vget(const DMAPACC *a, int k)
{
    return a->nrows == 1 ? dmap_get(a, 0, k) : dmap_get(a, k, 0);
}

/* Whether matrix m holds a matrix (is allocated). */
int dmap_exists(int m);
/* Number of rows (columns) of m; 0 when unallocated. */
int dmap_rows(int m);
int dmap_cols(int m);
/* Length of the vector m: 0 when unallocated or empty. */
int dmap_veclen(int m);
/* Releases m when it holds a matrix. */
void dmap_release(int m);
/* A double made of 8 blanks (a blank label word). */
double dmap_blank_word(void);
/* A block of bytes from the second host allocator; dmap_free gives it
** back (null is ignored). */
void *dmap_alloc(long bytes);
void dmap_free(void *p);
/* Reads row i of the label matrix m (width words) into buf. */
void dmap_row_get(int m, int i, int width, char *buf);
/* Writes buf (width words) as row i of m. */
void dmap_row_put(int m, int i, int width, const char *buf);
/* Rows of m listed in the index vector idx (all columns) into out. */
void dmap_keep_rows(int out, int m, int idx);
/* Columns of m listed in idx (all rows) into out. */
void dmap_keep_cols(int out, int m, int idx);
/* The name text of a variable (its label when it has one, else its name),
** at most max bytes, into buf (blank-padded to max). */
void dmap_var_text(int varnum, char *buf, int max, int use_label);

/* Splits flagged supplementary categories off a Burt table (finish.cpp). */
int dmap_split_burt_supcols(void);

#ifdef __cplusplus
}
#endif

#endif
