/*
** Matrix operations on the store: what the procedure, the printers and the
** other operation files may call. Every routine takes matrix numbers (see
** zma.h); none keeps state of its own. Row and column indexes are 0-based
** inside the library; routines that say "relative to the base" take them
** relative to ZMAPROC.base (0 in this system).
**
** Sections are kept by topic; each file of the operations adds to its own
** section only.
*/
#ifndef DUALMAP_ZMA_OPS_H
#define DUALMAP_ZMA_OPS_H

#include "zma/zma.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ======================================================================== */
/* ---- element access and lookup ----------------------------------------- */
/* ======================================================================== */

/* Result of ZMAIND for an element the storage type does not hold (it reads
** as 0.0) and for a type letter outside "bcdlrsu". */
#define ZMAIND_OUTSIDE  (-1)
#define ZMAIND_BADTYPE  (-2)

/* Position of element (i, j) (0-based) in the element array of a matrix of
** the given type and shape; ZMAIND_OUTSIDE when the type does not store it,
** ZMAIND_BADTYPE for an invalid type. Pure: no trace, no diagnostics, no
** range check of i and j. 32-bit arithmetic throughout. */
static inline int ZMAIND(char type, int nrows, int ncols, int i, int j)
{
    switch (type) {
    case 'b': return i > j ? i - j : j - i;
    case 'c': return i + j * nrows;
    case 'd': return i == j ? i : ZMAIND_OUTSIDE;
    case 'l': return j <= i ? i * (i + 1) / 2 + j : ZMAIND_OUTSIDE;
    case 'r': return i * ncols + j;
    case 's': return j <= i ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i;
    case 'u': return i <= j ? j * (j + 1) / 2 + i : ZMAIND_OUTSIDE;
    default: return ZMAIND_BADTYPE;
    }
}

/* Single-element routines. They keep no trace or depth of their own and
** work on a matrix in memory or only on the utility data set (the caller
** has fetched it, e.g. zmakey key 'f'). An invalid type letter writes the
** "ZMAIND" diagnostic and raises zma error 105; a utility data set failure
** raises error 100 (the value read is then 0.0). */

/* Element (i, j) of m; 0.0 for an element outside the stored pattern
** (without touching storage). */
double zmaelem(int m, int i, int j);
/* Stores v as element (i, j) of m and clears m's Current flag. An element
** outside the pattern is not stored: storage stays untouched. */
void zmaeset(int m, int i, int j, double v);
/* Value at position p of m's element array (memory or disk). */
double zmaelemk(int m, int p);
/* Stores v at position p of m's element array; clears the Current flag. */
void zmaesetk(int m, int p, double v);
/* Address of element (i, j) in m's in-memory array (m must be in memory);
** clears the Current flag. Outside the pattern: the address of the store's
** static zero (a stray write there is caught by zmachek). Null for an
** invalid type letter. */
double *zmaeadr(int m, int i, int j);

/* A run of row (rc 'r') or column (rc 'c') k of m, positions first..last
** (0-based, inclusive). Actions:
**   'r' read: contiguous and in memory, a pointer into m's own array (read
**       only, valid until the next store call that may move matrices);
**       otherwise the run is copied into work and work is returned;
**   'c' copy the run into work; returns work;
**   'w' write the run from work into m (elements outside the stored pattern
**       are skipped); clears Current; returns work.
** Elements outside the pattern read as 0.0. Returns null when last < first
** (error 105 with checking on). work may be null only for an 'r' of a
** contiguous in-memory run. m must be fetched (key 'f' or a lock). No
** depth or trace frame (detail lines under zmadetail only). */
double *zmavec(int m, char rc, int k, int first, int last, double *work, char action);

/* Whole rows first .. first+n-1 of the row-major (type r) m as one block
** of n x ncols doubles, for loops over many rows that would otherwise
** make a store call per row. Actions as zmavec's: 'r' a pointer into m's
** own array when it is in memory (valid until the next store call that
** may move matrices), else the rows read into work; 'c' copied into work;
** 'w' written from work (clears Current). m must be fetched. Returns the
** rows, or null when n < 1, the rows lie outside m or m is not of type r
** (error 105 with checking on). No depth or trace frame. */
double *zmarows(int m, int first, int n, double *work, char action);

/* Query letters: 'r' rows, 'c' columns, 't' type ('.' unallocated), 'l'
** lock, 'm' residence ('.' unallocated, 'm' in memory, 'd' only on the
** utility data set), 'i' rows contiguous (0/1), 'j' columns contiguous
** (0/1), 'v' vector length for a one-row or one-column 'r'/'c' matrix,
** else 0. Letters are returned as their character codes. Any other letter:
** -1 (error 105 with checking on). */
int zmatabl(int m, char which);

/* Changes m's storage type in place without moving data. t = 't'
** transposes (names and label matrices swapped; r<->c, l<->u, symmetric
** types unchanged). b/d -> r gives 1 x n, b/d -> other gives n x 1; r/c ->
** b/d gives max(rows, cols) square; r <-> c swaps the dimensions (the
** transpose of the same data); l/s/u keep their shape. Refused (error 105)
** across the families "bcdr" and "lsu". b <-> d keeps the square shape. */
void zmatype(int m, char t);

/* type ' ': fills rows fr..lr x columns fc..lc (relative to the base) of
** the existing m with v; lr (lc) below the base means through the last row
** (column); fr (fc) below the base is the base. Out-of-range block: error
** 105 and nothing stored.
** type in "bcdlrsu": (re)allocates m as lr x lc of that type (in memory,
** else on the utility data set) and sets every element to v.
** Returns 0. */
int zmareps(int m, double v, int fr, int lr, int fc, int lc, char type);

/* ---- operation frame ----------------------------------------------------
** Every operation of the library (all but the single-element routines,
** zmaeadr and zmavec) runs as:
**     zma_op_begin("zmaxxxx: %i %s ...", ...);     entry trace, depth + 1
**     zma_op_input(in, "zmaxxxx input");           printed when zmaprint > 1
**     target = zma_op_target(out, 2, in1, in2);     0 when out is an input
**     ... fetch inputs (zmakey 'f'), zma_op_alloc(target, ...), work ...
**     zma_op_place(out, target);                    zmaclea(out) or zmaclea(0)
**     zma_op_result(out, "zmaxxxx result");        printed when zmaprint != 0
**     zma_op_end("zmaxxxx: rc=%d.", rc);             depth - 1, exit trace
*/

/* Writes the entry line (printf-style, through host_trace) when it is due,
** then raises the depth (host_poll for an outermost call). */
void zma_op_begin(const char *fmt, ...);
/* Lowers the depth, then writes the exit line when it is due. */
void zma_op_end(const char *fmt, ...);
/* Prints input matrix m under title when zmaprint > 1 (skips -3). */
void zma_op_input(int m, const char *title);
/* Prints result matrix m under title when zmaprint is nonzero. */
void zma_op_result(int m, const char *title);
/* The matrix to build the result in: 0 when out equals one of the n input
** numbers that follow (ints), else out. */
int zma_op_target(int out, int n, ...);
/* Allocates the result m as rows x cols of type: in memory with ignoremem
** raised (the shortage is not an error), else on the utility data set.
** Returns 'm' when the result is in memory, 'd' when on disk. */
int zma_op_alloc(int m, int rows, int cols, char type);
/* Ends the work of an operation whose result was built in target:
** zmaclea(out) when target is 0 and out is not, else zmaclea(0). */
void zma_op_place(int out, int target);

/* ======================================================================== */
/* ---- copy and reshape -------------------------------------------------- */
/* ======================================================================== */

/* out = in converted to type (' ' = in's type; the store's copy result
** type, when set, is not applied here). zmacopy(m, ' ', m) does nothing.
** Converting to s keeps the input's lower triangle. Returns 0; 1 when the
** general path cannot get its one-row work matrix (nothing copied). */
int zmacopy(int out, char type, int in);

/* out takes over in's elements, shape and storage (its array in memory or
** its area on the utility data set) without copying them, and in is left
** unallocated: for a large intermediate whose input is no longer needed.
** A bolted or suballocated matrix, or one with suballocated children, is
** copied instead (then released). out == in or in unallocated does
** nothing. Returns 0. */
int zmamove(int out, int in);

/* out = rows fr..lr x columns fc..lc of in (relative to the base; a last
** below the base means through the last; a first below the base is the
** base). type ' ': r for one row, c for one column (of an r/c input), else
** the input's type for r/c; for other inputs the copy result type when set,
** else c for u and r otherwise. Bad block: error 105 with the 0-based
** numbers. Returns 0; 1 when the work row cannot be had. */
int zmaextr(int out, char type, int in, int fr, int lr, int fc, int lc);

/* out(i, j) = in(rowvec[i], colvec[j]); the vectors hold numbers relative
** to the base (truncated toward zero); -3 means all rows (columns) in
** order. Repeats and any order allowed. type ' ' = ZMAPROC.type. Invalid
** index: error 105. Returns 0; 2 when the index work matrix cannot be
** allocated (nothing done). */
int zmaindx(int out, char type, int in, int rowvec, int colvec);

/* out = 1 x k (ZMAPROC.type) row of the positions (plus the base) of the
** elements of vector in that are not within the tolerance of zero (NaN
** counts as nonzero). k = 0: out is released (unallocated). Returns 0. */
int zmaloc(int out, int in);

/* Pastes in into the existing out with in's (0, 0) at (row, col) (relative
** to the base). in must fit and differ from out (error 105). Triangular
** and symmetric outputs keep only their stored part. Returns 0; 1 when the
** work row cannot be had. */
int zmarep(int out, int in, int row, int col);

/* out = left and right side by side (kind 'h') or one above the other
** ('v') as ZMAPROC.type; an input without rows gives a copy of the other.
** Non-conforming inputs or another kind: error 105. Returns the largest
** code of the zmacopy/zmarep calls made. */
int zmaconc(int out, int left, int right, char kind);

/* The distinct rows of in (compared over their first coln doubles, all
** when coln < 0, as unsigned byte strings of the little-endian doubles) in
** ascending byte order into distinct (rows x in's columns, type r), and
** for every row of in its category number (0-based position of its row
** among the distinct rows, plus the base) into numbers (rows x 1, type
** r). Either output may be -3 (not wanted); they must differ. coln beyond
** the columns: error 105. Deterministic. Returns 0. */
int zmacats(int distinct, int numbers, int in, int coln);

/* zmacats for n column groups of in at once, in one pass over its rows:
** group k is the first[k] .. first[k]+width[k]-1 columns (0-based). The
** distinct values of each group, in ascending byte order, are stacked in
** group order into labels (type r, as wide as the widest group; narrower
** rows padded with pad), counts[k] (OUT) says how many group k has, and
** codes (rows x n, type r) holds for every row and group its position
** among the group's distinct values, plus the base. Outputs must differ;
** codes may be in (then replaced by them; in place, without a second
** array, when in is of type r with at least n columns).
** A group outside the columns or n < 1: error 105. Returns 0. */
int zmacatm(int labels, int codes, int in, int n, const int *first, const int *width, double pad,
            int *counts);

/* zmacatm's levels of n column groups of in, the first nrg of them on the
** rows and the others on the columns, without the codes: rlabels and
** clabels stack the levels of each side as zmacatm's labels do (as wide as
** the side's widest group, narrower rows padded with pad), counts[k] (OUT)
** says how many group k has, and table (type r, a row per level of the row
** side, a column per level of the column side) holds for every row level
** and column level the sum over the rows of in having both of weight's
** element (weight: a vector of one element per row of in, or -3 to count
** the rows), added in row order, in one pass over in. Outputs and in must
** differ; a side without a group, a group outside the columns or a weight
** that does not fit: error 105. Returns 0; 1 with nothing written (counts
** 0) after an error, for in without rows, or when the levels are so many
** that the table is left to be counted from the codes. */
int zmacatt(int rlabels, int clabels, int table, int in, int n, int nrg, const int *first, const int *width,
            double pad, int weight, int *counts);

/* zmacatt's count fed block by block, for rows that pass by on their way
** somewhere else (the raw data as they are stored): the groups and their
** layout are zmacatt's, the weights (when weighted) one per row. Blocks
** come from the host and are the step's.
** zmatally_open: a count of no rows yet.
** zmatally_add: adds len rows at p (cols doubles each, weights w or null);
**   0, or 1 once the levels are too many to tally (the count then takes
**   no more rows).
** zmatally_rows: the rows added, or -1 after a 1 from zmatally_add.
** zmatally_write: the levels and the table as zmacatt leaves them; 0, or 1
**   with nothing written (counts 0) when the count gave up.
** zmatally_close: gives back what the count holds (s may be null). */
typedef struct ZMATALLY ZMATALLY;
ZMATALLY *zmatally_open(int n, int nrg, const int *first, const int *width, int weighted);
int zmatally_add(ZMATALLY *s, const double *p, int len, int cols, const double *w);
long zmatally_rows(const ZMATALLY *s);
int zmatally_write(ZMATALLY *s, int rlabels, int clabels, int table, double pad, int *counts);
void zmatally_close(ZMATALLY *s);

/* zmacatm's levels of n column groups of in, stacked into labels, without
** the codes: counts[k] (OUT) says how many group k has, and table (type r,
** symmetric, a row and a column per level) holds for every two levels (of
** any groups, a group with itself included) the number of rows of in
** having both, counted in one pass over in. Outputs and in must differ; a
** group outside the columns or n < 1: error 105. Returns 0; 1 with nothing
** written (counts 0) after an error, for in without rows, or when the
** levels are so many that the table is left to be counted from the codes. */
int zmacatb(int labels, int table, int in, int n, const int *first, const int *width, double pad, int *counts);

/* zmacatb's count fed block by block, as zmatally_* feeds zmacatt's.
** zmaburt_open: a count of no rows yet.
** zmaburt_add: adds len rows at p (cols doubles each); 0, or 1 once the
**   levels are too many to count this way (the count then takes no more
**   rows).
** zmaburt_rows: the rows added, or -1 after a 1 from zmaburt_add.
** zmaburt_write: the levels and the table as zmacatb leaves them; 0, or 1
**   with nothing written (counts 0) when the count gave up.
** zmaburt_close: gives back what the count holds (s may be null). */
typedef struct ZMABURT ZMABURT;
ZMABURT *zmaburt_open(int n, const int *first, const int *width);
int zmaburt_add(ZMABURT *s, const double *p, int len, int cols);
long zmaburt_rows(const ZMABURT *s);
int zmaburt_write(ZMABURT *s, int labels, int table, double pad, int *counts);
void zmaburt_close(ZMABURT *s);

/* ======================================================================== */
/* ---- printing ----------------------------------------------------------- */
/* ======================================================================== */

/* Prints matrix m under title through the host listing services. */
int zmapmat(int m, const char *title);

/* ======================================================================== */
/* ---- scalar and elementwise --------------------------------------------- */
/* ======================================================================== */

/* Whether v is missing: all exponent bits set (an infinity or a NaN; the
** host's missing values are NaNs). */
int zma_missing(double v);

/* out = in combined element by element with the scalar x under op (one of
** ".+-*\/2<>abcefilmnprstxyz"; see the letter table in zma_scalar.cpp).
** Visits only the stored elements of in, in storage order; the result has
** in's shape and type. out = in works in place. For 'c' (fill with x) and
** 'i' (fill with position + x) in gives only shape and type. Small means
** an absolute value within ZMAPROC.tolerance; divisions and negative
** powers of small elements give 0. An invalid letter: error 105 and the
** host missing value in every element. Returns 0. */
int zmascop(int out, double x, char op, int in);

/* out = left op right element by element, a row (1 x n) or column (n x 1)
** vector operand broadcast across the other; op is one of
** "+-*\/p<>=bislgnruxz" ('i': the 1 x 1 inner product, the sum of all
** broadcast products, whatever the storage types). type ' ' chooses the
** result type: the common type of equal-typed operands, else the other
** operand's type when one is a vector (r or c kept, anything else becomes
** ZMAPROC.type), else ZMAPROC.type. out may be either operand. Operands
** that do not conform, or an invalid letter: error 105 and the result
** holds the host missing value. A floating-point overflow, division by
** zero or invalid operation met in the BLAS sum ends the step (error line
** and zma error 'a'). */
void zmaelop(int out, char type, int left, char op, int right);

/* ======================================================================== */
/* ---- reductions and sorting --------------------------------------------- */
/* ======================================================================== */

/* The order of the value ordering used by zmasort: -1 a before b, 0 equal,
** 1 both are the standard missing value, 2 a after b. Missing values come
** before all numbers, ordered by their missing code ("-" first, then ".",
** then "A" to "Z" and "_"). */
int zma_compare(double a, double b);

/* The missing code character of a missing value v ('.' for the standard
** one, 'A'..'Z', '_' or '-' for special ones); 0 when v is not missing. */
int zma_missing_code(double v);

/* out = the statistic stat of in per column (rtype 'r': 1 x columns), per
** row ('c': rows x 1) or over the whole matrix ('s': 1 x 1), type r.
** stat: '+' sum, '.' mean, '*' product, 's' sum of squares, 'x' sum of
** squares that turns missing at the first missing element, 'n' sum of
** natural logarithms, 'm' 1 when nothing is missing else 0, '<' '>'
** minimum and maximum, '(' ')' minimum and maximum absolute value, 'b'
** 'l' the 0-based position of the first largest and smallest element
** along the reduced dimension (not with 's'). Elements a storage type does
** not hold count as zeros. An invalid statistic (or 'b'/'l' with 's'):
** error 105 and 0 stored; an invalid rtype: error 105 and out untouched.
** Returns 0. */
int zmaredu(int out, int in, char stat, char rtype);

/* out (rows x columns, type c) = for every column of in independently the
** 0-based row numbers that sort that column ascending under zma_compare
** (a diminishing-increment insertion sort with increments 1, 4, 13, ...;
** equal values are not kept in input order in general). in must be of
** type r or c (error 105 otherwise). Returns 0. */
int zmasort(int out, int in);

/* ======================================================================== */
/* ---- products ----------------------------------------------------------- */
/* ======================================================================== */

/* out = left x right as a (left rows) x (right columns) matrix of type
** (' ' = ZMAPROC.type). A result of type s keeps the lower triangle only
** (the product is taken to be symmetric). Left columns must equal right
** rows (error 105 otherwise, nothing computed). out may be an operand.
** Returns 0. */
int zmamult(int out, char type, int left, int right);

/* out = X'X (p x p, type s, for an m x p X), or, with accumulate nonzero,
** out += X'X into an existing p x p type-s out (error 105 otherwise,
** nothing computed). out may be X. A row-major X that is not in memory is
** read row by row. Returns 0; 1 when the copy of the old output (out = X,
** accumulating) failed. */
int zmaxpx(int out, int x, int accumulate);

/* out = X'X as zmaxpx(out, x, 0) gives it, but a large product of an r or
** c X in memory is formed by the BLAS (dgemm, threaded in the library) in
** column panels: the sums in another order, so equal to rounding, not to
** the bit, and not the same bits with another BLAS. For results that only
** need the value. out = x, a small product, X on the utility data set or
** the zmageneral switch go to zmaxpx. A condition met in the library ends
** the step as zmaeig does. Returns as zmaxpx. */
int zmaxpxb(int out, int x);

/* ======================================================================== */
/* ---- eigen -------------------------------------------------------------- */
/* ======================================================================== */

/* All eigenvalues of the symmetric input (type s, b or d; order n) into
** vals (n x 1, type r, descending) and the unit eigenvectors of the first
** m into vecs (n x m, type c; m < 0 means n; m = 0 computes none and vecs
** may be -3). Options (letters anywhere in opt, null = none): s work on a
** copy (without it an s input is overwritten); u extend the vectors over
** eigenvalues tied with the last requested one (dropped again at the
** end); t extend them over the rest of the last one's tie group (also
** dropped), so the m vectors are the first m of a request of all; z / .
** eigenvalues not above w[0]*macheps*1000 become 0 and their vectors 0 /
** the host missing value; f on failed inverse iteration retry
** as with z; r clear tiny components and normalise signs; n issue the
** set-271 messages without adding "EigenNote" objects to the output
** manager (the debug word zmaeignote overrides). Vectors of tied
** eigenvalues are a canonical basis of their eigenspace. A failure of
** inverse iteration that is not recovered ends the procedure with 9999.
** Returns 0; 1 when a work allocation, the copy or a lock failed. */
int zmaeig(int vals, int vecs, int in, int m, const char *opt);

/* The note step of zmaeig for a note code of the solver (eigen_core.h):
** request 435 on the output manager before message 100, the messages of
** set 271, and for each an "EigenNote" object (request 358) unless opt
** holds n (the debug word zmaeignote overrides); the message object of
** the last note made is kept in the store's note state when that is still
** empty. Returns 1 when the procedure
** must end with 9999 (the caller ends it), else 0. */
int zma_eig_note_step(int code, const char *opt);

/* ======================================================================== */
/* ---- matrix printing ---------------------------------------------------- */
/* ======================================================================== */

/* zmapmat (declared above): prints m (-3: a "(noarg)" line) with row and
** column labels in panels that fit the listing line, under a heading made
** of its number, type and title; a d matrix prints as one row. Returns 0;
** 1 when a label matrix cannot be locked; 4 when a work matrix for
** generated labels cannot be allocated. */

/* Prints the label matrix m row by row, 8 characters per cell; a cell that
** is not all printable characters prints as its value in parentheses.
** Returns 0; 1 when m cannot be locked. */
int zmaplab(int m, const char *title);

#ifdef __cplusplus
}
#endif

#endif
