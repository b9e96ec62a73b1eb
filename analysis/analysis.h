/*
** Analysis computation: the decomposition of the table's inertia, the
** inertia tables with the adjusted inertias of the multiple analysis, and
** the coordinates and statistics of every point.
**
** The steps run in the results driver's order (dmapo4, dmapo5, dmapo6,
** dmapo7, dmapo8a, dmapo8b, dmapo9, dmapo12) on the matrices the table
** construction left (CONTINGE, SROWS, SCOLS, SUPCOSNS) and leave their
** results in the catalogue's matrices (ROW, COL, VALUES, VECLEFT, VECRIGHT,
** HOLDVAL, MASSES, N*COOR, PARTIAL, PATTERN, SUMMARYS, SSUMMARYS, SRPATTERN,
** SCPATTERN, BEST) and in matrix DMAP_PCTINERT. Nothing here prints a
** table: the inertia tables are handed, as plain values, to a hook the
** output side installs, so the numbers can be checked without an output
** manager.
*/
#ifndef DUALMAP_ANALYSIS_H
#define DUALMAP_ANALYSIS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Work matrix (outside the named catalogue) that holds, per dimension, the
** percent of inertia for the axis titles of the configuration plot. */
#define DMAP_PCTINERT 48

/* Work matrix (the catalogue's unnamed number 5) that holds, from dmapo4
** to dmapo12, each active point's mass times its squared distance to the
** centroid: the rows, then the columns, as in MASSES. */
#define DMAP_DIST2 5

/* ---- decomposition ------------------------------------------------------ */

/* Number of trivial dimensions of the table analysed: the active TABLES
** variables of a multiple analysis on one TABLES list, 1 otherwise (and
** never below 1). */
int dmap_trivial_dims(void);

/* out = in^power elementwise (power -1 or -0.5) for a vector of singular
** values in, with 0 for every value within SINGULAR=: a singular value that
** counts as zero has no reciprocal. out may be in. */
void dmap_inverse_sigma(int out, int in, double power);

/* Standardized residuals of CONTINGE (grand total n) and their singular
** value decomposition through the cross-product of the smaller side.
** Leaves ROW (row masses, nrows x 1), COL (column masses, ncols x 1),
** VALUES (all singular values, descending), VECLEFT and VECRIGHT (the
** singular vectors of the first min(DIMENS, rows, columns) dimensions as
** columns), DMAP_DIST2; releases CONTINGE and PROPOR.
** Returns 0; 108 (message 31) when a Burt-table input is not square and
** symmetric, or when the eigen solver could not get its work space. */
int dmapo4(double n);

/* Counts the nonzero singular values, warns of ties among the leading ones
** (message 64) and of too few nonzero dimensions (message 11), and keeps
** d = max(min(nonzero, nontrivial), ndimens) dimensions in VALUES,
** VECLEFT and VECRIGHT. Returns 0, or 108 (message 28) when every
** singular value is within the tolerance. */
int dmapo5(void);

/* ---- inertia tables ----------------------------------------------------- */

/* Kinds of table handed to the inertia hook. */
enum dmap_intab_kind {
    DMAP_INTAB_INERTIAS = 1,   /* "Inertias", title 101 */
    DMAP_INTAB_GREENACRE = 2,  /* "AdjInGreenacre", title 107 */
    DMAP_INTAB_BENZECRI = 3,   /* "AdjInBenzecri", title 108 */
    DMAP_INTAB_DF = 4          /* "DF", title 102 */
};

/* Cell columns of an inertia table row (cells[row * DMAP_INCOLS + col]).
** A cell a kind has no column for is missing. */
enum dmap_intab_col {
    DMAP_IC_VALUE,       /* singular value */
    DMAP_IC_INERTIA,     /* principal inertia; DF table: total inertia */
    DMAP_IC_ADJINERTIA,  /* adjusted inertia */
    DMAP_IC_CHISQ,       /* chi-square share; DF table: chi-square */
    DMAP_IC_PERCENT,
    DMAP_IC_CUMPERCENT,
    DMAP_IC_BAR,         /* number of asterisks; -1 on the total row (a blank) */
    DMAP_INCOLS
};

/* One inertia table as values. rows dimension rows come first, then (for
** all kinds but DF) the total row; missing cells hold DMAP_INTAB_MISSING.
** cells is valid only during the hook call. */
typedef struct DMAPINTAB {
    int kind;        /* dmap_intab_kind */
    int ndims;       /* d: the table is declared with d + 1 rows */
    int rows;        /* dimension rows filled (the total row follows) */
    int required;    /* the "Required" pair: d + 2, or K + 2 for the adjusted kinds */
    int scale;       /* bar scale: every 5 asterisks stand for scale percent */
    int df;          /* (nrows - 1) x (ncols - 1) */
    const double *cells;
} DMAPINTAB;

/* The missing cell of the inertia tables (bit pattern 0xFFFFD20000000000). */
double dmap_intab_missing(void);

/* The output side's receiver of inertia tables; null: nothing is printed.
** dmapo6 calls it, while printing is on, with the Inertias table (always:
** the receiver sends request 435 first and prints the table only when
** COM.printinert is set), then each adjusted table that has adjusted
** dimensions and is asked for, then the DF table. Returns a code that is
** merged into COM.xexitrc by maximum. */
typedef int (*dmap_intab_hook_fn)(const DMAPINTAB *table);
extern dmap_intab_hook_fn dmap_intab_hook;

/* Bar scale from the first row's share of the total (0..1): the rounded
** 20 x share, raised until share <= 0.056 x scale; at least 1. */
int dmap_bar_scale(double share1);

/* Asterisks for a row with share h (0..1) under scale s. */
int dmap_bar_length(double h, int s);

/* Total inertia I (sum of squared singular values) into *inertia; while
** printing is on also matrix DMAP_PCTINERT and the inertia tables through
** dmap_intab_hook. chisq is the chi-square statistic or the host's
** missing value. */
void dmapo6(double chisq, double *inertia);

/* ---- coordinates -------------------------------------------------------- */

/* Generalized singular vectors A, B (in VECLEFT, VECRIGHT), HOLDVAL (all
** d singular values as a row), the first m columns of A and B in NROWCOOR
** and NCOLCOOR, and the first m singular values in VALUES. */
void dmapo7(void);

/* Supplementary profiles and coordinates before scaling, MASSES, the
** reciprocal masses in ROW and COL, and the active coordinates in the
** scalings of COM.rowcoor and COM.colcoor. n is the grand total. */
void dmapo8a(double n);

/* Scales the supplementary coordinates to match the active ones; VALUES
** holds all d singular values again. */
void dmapo8b(void);

/* ---- point statistics --------------------------------------------------- */

/* Row statistics with total inertia I: PARTIAL (contributions), PATTERN
** (squared cosines), SUMMARYS (quality, mass, inertia), SRPATTERN and
** SSUMMARYS for supplementary rows, BEST when an OUTC= data set is
** requested or COM.best is set (ties: message 62). Uses VECLEFT as work. */
void dmapo9(double inertia);

/* The same for the columns (VECRIGHT, message 63), replacing the row
** results in the shared matrices. */
void dmapo12(double inertia);

#ifdef __cplusplus
}
#endif

#endif
