/*
** Parts of a matrix: zmaextr takes a rectangular block, zmaindx any rows
** and columns named by index vectors (repeats and any order allowed).
**
** Both have a fast path for r and c matrices in memory (block copies where
** whole rows or columns line up, direct indexing otherwise) and a general
** path that reaches every storage type and residence through zmavec or
** the element routines, touching only what the output's type stores.
*/
#include <string.h>

#include "module/com.h"
#include "zma/zma_ops.h"
#include "zma/zma_opsint.h"

/* The result type of a blank-type extract. */
static char extract_type(char it, int rows, int fc, int lc)
{
    // For an r or c input, a one-row block gives 'r' and a one-column block gives 'c', with the
    // row test first, so a 1x1 block is 'r'; a wider block keeps the input's type.
    ZMACB *zc = zmacb();

    if (it == 'r' || it == 'c')
        return rows == 1 ? 'r' : fc == lc ? 'c' : it;
    // Any other input type follows the copytype setting when that is 'r' or 'c'; otherwise a 'u'
    // input gives 'c' and every other type gives 'r'.
    if (zc->proc.copytype == 'r' || zc->proc.copytype == 'c')
        return (char)zc->proc.copytype;
    return it == 'u' ? 'c' : 'r';
}

/* The fast extract; 0 done, 1 when the general path must do it. */
static int extract_fast(int target, char ot, int in, char it, int fr, int lr, int fc, int lc)
{
    ZMAMAT *ei = zmaent(in), *eo = zmaent(target);
    const double *a = ei->ptr;
    double *b = eo->ptr;
    int rows = lr - fr + 1, cols = lc - fc + 1, i, j;

    // The general path takes over when the zmageneral switch is on or when either matrix has no
    // memory pointer, which is the case when it does not reside in memory.
    if (zmacb()->proc.zmageneral || a == NULL || b == NULL)
        return 1;
    if ((ot == 'r' || ot == 'c') && (it == 'r' || it == 'c')) {
        // Row-major storage with the block spanning every column keeps the block's rows next to
        // each other, so one memcpy from row fr is enough; for example rows 2-3 of a 5x4 matrix
        // are 8 doubles from offset 8, and 8 is the byte size of a double.
        if (ot == 'r' && it == 'r' && cols == ei->ncols) {
            memcpy(b, a + (long)fr * ei->ncols, (size_t)rows * cols * 8);
        } else if (ot == 'c' && it == 'c' && rows == ei->nrows) {
            memcpy(b, a + (long)fc * ei->nrows, (size_t)rows * cols * 8);
        } else {
            // Any other r/c pairing maps each element through ZMAIND with each matrix's own order
            // and dimensions.
            for (i = 0; i < rows; i++)
                for (j = 0; j < cols; j++)
                    b[ZMAIND(ot, rows, cols, i, j)] =
                        a[ZMAIND(it, ei->nrows, ei->ncols, fr + i, fc + j)];
        }
        return 0;
    }
    // A packed 's' input is indexed by position alone, so ZMAIND gets no dimensions; the output is
    // filled row-major.
    if (ot == 'r' && it == 's') {
        for (i = 0; i < rows; i++)
            for (j = 0; j < cols; j++)
                b[i * cols + j] = a[ZMAIND('s', 0, 0, fr + i, fc + j)];
        return 0;
    }
    if (ot == 's' && it == 's' && fr == 0 && fc == 0) {
        // The element count depends on lc alone: (lc+1)(lc+2)/2, so lc = 2 copies 6 doubles.
        memcpy(b, a, (size_t)(lc + 1) * (lc + 2) / 2 * 8);
        return 0;
    }
    return 1;
}

/* The general extract. 0 done, 1 no work row. */
static int extract_walk(int target, char ot, int in, int fr, int lr, int fc, int lc)
{
    // The walk runs along rows or along columns, as zma_walk_dir chooses from copytype and the
    // output type; count is the number of lines walked.
    char d = zma_walk_dir(ot);
    int rows = lr - fr + 1, cols = lc - fc + 1, count = d == 'r' ? rows : cols;
    int i, first, last, w;
    double *row, *run;

    zmakeyl('p', 2, target, in);
    zmakeyl('m', 2, target, in);
    // The work row holds one whole line of the block: cols doubles when walking rows, rows doubles
    // when walking columns.
    row = zma_work_row(&w, d == 'r' ? cols : rows);
    if (row == NULL)
        return 1;
    // The work row is obtained between the 'm' and 'f' calls on the two matrices.
    zmakeyl('f', 2, target, in);
    for (i = 0; i < count; i++) {
        // zmanonz gives the span first..last that the target's type stores in line i; a line with
        // no stored elements is skipped, so only stored positions are read and written.
        zmanonz(target, d, i, &first, &last, 'w');
        if (last < first)
            continue;
        // The input line is read clipped to the block, so index 0 of run is block column 0 (or
        // block row 0); run + first therefore lines up with target positions first..last.
        if (d == 'r')
            run = zmavec(in, 'r', fr + i, fc, lc, row, 'r');
        else
            run = zmavec(in, 'c', fc + i, fr, lr, row, 'r');
        if (run != NULL)
            zmavec(target, d, i, first, last, run + first, 'w');
    }
    // A line whose read returns NULL is left unwritten, and the result is still 0.
    return 0;
}

int zmaextr(int out, char type, int in, int fr, int lr, int fc, int lc)
{
    ZMACB *zc = zmacb();
    // base is the numbering origin of the caller's row and column numbers.
    int rows = 0, cols = 0, base = zc->proc.base, target, rc = 0;
    char it, ot;

    zma_op_begin("zmaextr: %i %s (%c) = %i %s (%i - %i , %i - %i).", out,
                 zmavalid(out) ? zmaent(out)->name : "", type, in,
                 zmavalid(in) ? zmaent(in)->name : "", fr, lr, fc, lc);
    zma_op_input(in, "zmaextr input");
    if (!zmavalid(out) || !zmavalid(in)) {
        if (zc->proc.checking) {
            host_trace("%1zzmaextr: matrix number %i or %i out of range.", out, in);
            zmaerr(ZMAERR_INVALID);
        }
        zma_op_end("zmaextr: rc=%d.", 1);
        return 1;
    }
    it = zmagord(in, &rows, &cols);
    // A bound below base means the whole extent: lr and lc become the last index and fr and fc
    // become 0; any other bound is shifted to 0-based, so with base 1, fr = 3 becomes 2.
    lr = lr < base ? rows - 1 : lr - base;
    lc = lc < base ? cols - 1 : lc - base;
    fr = fr < base ? 0 : fr - base;
    fc = fc < base ? 0 : fc - base;
    if (fr >= rows || lr >= rows || fc >= cols || lc >= cols || lr < fr || lc < fc) {
        /* A block outside the input is never read, checked or not. */
        if (zc->proc.checking) {
            host_trace("%1zzmaextr: the following %s %d %d %d %d.",
                       "row and columns numbers do not make sense:", fr, lr, fc, lc);
            host_trace("zmaextr: these are the zero based versions of %s", "what you specified.");
            zmadump(in);
            zmaerr(ZMAERR_INVALID);
        }
        // Matrix 0 is cleared on this failure, whether or not checking traced it.
        zmaclea(0);
        zma_op_end("zmaextr: rc=%d.", 1);
        return 1;
    }
    ot = type == ' ' ? extract_type(it, lr - fr + 1, fc, lc) : type;
    zmakey(in, 'm');
    // When out is also the input, the result is built in matrix 0 and moved to out by
    // zma_op_place.
    target = zma_op_target(out, 1, in);
    // zma_op_alloc tries memory first and falls back to the utility data set.
    zma_op_alloc(target, lr - fr + 1, lc - fc + 1, ot);
    if (zma_in_memory(target))
        zmawrit(target);
    zmakey(in, 'f');
    // Copying happens only when the allocated type is the one asked for; the fast path runs first,
    // and the general walk runs only when the fast path returns 1.
    if (zmaent(target)->type == ot && extract_fast(target, ot, in, it, fr, lr, fc, lc) != 0) {
        if (zma_general_due())
            host_trace("zmaextr: general (%c, %dx%d) = (%c, %dx%d) (%i-%i, %i-%i).", ot,
                       lr - fr + 1, lc - fc + 1, it, rows, cols, fr, lr, fc, lc);
        if (zc->proc.zmacomflow > 3) {
            zmadump(target);
            zmadump(in);
        }
        rc = extract_walk(target, ot, in, fr, lr, fc, lc);
        // When the walk could not get a work row and matrix 0 was the target, matrix 0 gets the
        // same 'r' key call that zmarset gives every matrix on reset.
        if (rc != 0 && target == 0)
            zmakey(0, 'r');
    }
    zma_op_place(out, target);
    zma_op_result(out, "zmaextr result");
    zma_op_end("zmaextr: rc=%d.", rc);
    return rc;
}

/* Reads index vector v (or the identity for -3) into list as 0-based
** numbers below limit. OUT *len. Returns 0, or 1 after an invalid entry. */
static int read_index(int v, int limit, int *list, int len, int in, int out)
{
    ZMACB *zc = zmacb();
    int k, bad = 0;

    // No index vector means every index in order: 0 .. len-1.
    if (v == ZMA_NOARG) {
        for (k = 0; k < len; k++)
            list[k] = k;
        return 0;
    }
    zmakey(v, 'f');
    for (k = 0; k < len && !bad; k++) {
        double x = zmaelemk(v, k);
        // The range test comes before the cast so a huge value cannot overflow the int conversion;
        // such values become -1 and so fail. The cast truncates, so with base 1 both 3.0 and 3.7
        // give index 2.
        int idx = x > -2147483648.0 && x < 2147483648.0 ? (int)x - zc->proc.base : -1;
        // Reading stops after the first invalid entry, which is still stored in list; the caller
        // must not use the list when 1 is returned.
        if (idx < 0 || idx >= limit) {
            /* Never index outside the input, checked or not. */
            bad = 1;
            if (zc->proc.checking) {
                host_trace("%1zzmaindx: %d in matrix %d is an invalid row index.", (int)x, v);
                zma_print_matrix(v, "row index vector");
                zmadump(in);
                zmadump(out);
                zmaerr(ZMAERR_INVALID);
            }
        }
        list[k] = idx;
    }
    // The 'p' call closes the 'f' call made before the reads.
    zmakey(v, 'p');
    return bad;
}

/* Length of index vector v (its whole range for -3); -1 when not a vector. */
static int index_length(int v, int all)
{
    int n;

    if (v == ZMA_NOARG)
        return all;
    // zmatabl with 'v' returns 0 for a matrix that is not a vector, and its length otherwise.
    n = zmatabl(v, 'v');
    if (n == 0) {
        if (zmacb()->proc.checking) {
            host_trace("%1zzmaindx: %d must be a vector.", v);
            zmaerr(ZMAERR_INVALID);
        }
        return -1;
    }
    return n;
}

/* Fills the result of zmaindx from the two lists. */
static void gather_indexed(int target, char ot, int in, const int *rl, int nr, const int *cl,
                           int nc)
{
    ZMAMAT *ei = zmaent(in), *eo = zmaent(target);
    char it = ei->type;
    int i, j, first, last;

    // Direct indexing is used only when both matrices are in memory, both are r or c, and the
    // zmageneral switch is off.
    if (!zmacb()->proc.zmageneral && ei->ptr != NULL && eo->ptr != NULL &&
        (it == 'r' || it == 'c') && (ot == 'r' || ot == 'c')) {
        for (i = 0; i < nr; i++)
            for (j = 0; j < nc; j++)
                eo->ptr[ZMAIND(ot, nr, nc, i, j)] =
                    ei->ptr[ZMAIND(it, ei->nrows, ei->ncols, rl[i], cl[j])];
        return;
    }
    // Otherwise each row writes only the columns the target type stores, one element at a time
    // through zmaelem and zmaeset, which reach any storage type and residence.
    for (i = 0; i < nr; i++) {
        zmanonz(target, 'r', i, &first, &last, 'w');
        for (j = first; j <= last; j++)
            zmaeset(target, i, j, zmaelem(in, rl[i], cl[j]));
    }
}

int zmaindx(int out, char type, int in, int rowvec, int colvec)
{
    ZMACB *zc = zmacb();
    int rows = 0, cols = 0, nr, nc, target, w, width, rc = 0;
    int *lists;

    zma_op_begin("zmaindx: %i %s (%c) = %i %s (%i %s, %i %s).", out,
                 zmavalid(out) ? zmaent(out)->name : "", type, in,
                 zmavalid(in) ? zmaent(in)->name : "", rowvec,
                 zmavalid(rowvec) ? zmaent(rowvec)->name : "(NOARG)", colvec,
                 zmavalid(colvec) ? zmaent(colvec)->name : "(NOARG)");
    zma_op_input(in, "zmaindx input");
    zma_op_input(rowvec, "zmaindx row vector");
    zma_op_input(colvec, "zmaindx col vector");
    if (!zmavalid(out) || !zmavalid(in) || (rowvec != ZMA_NOARG && !zmavalid(rowvec)) ||
        (colvec != ZMA_NOARG && !zmavalid(colvec))) {
        if (zc->proc.checking) {
            host_trace("%1zzmaindx: matrix number out of range.");
            zmaerr(ZMAERR_INVALID);
        }
        zma_op_end("zmaindx: rc=%d.", 2);
        return 2;
    }
    zmakeyl('m', 4, out, in, rowvec, colvec);
    // Matrix 0 becomes the target when out equals the input or either index vector.
    target = zma_op_target(out, 3, in, rowvec, colvec);
    zmagord(in, &rows, &cols);
    nr = index_length(rowvec, rows);
    nc = index_length(colvec, cols);
    if (nr < 0 || nc < 0) {
        rc = 2;
        goto done;
    }
    // Each work row of doubles holds two 4-byte ints, so width doubles hold 2*width ints, at least
    // the longer list; for nr = 5 and nc = 3 width is 3, room for 6 ints.
    width = (nr > nc ? nr : nc) * 4 / 8 + 1;
    w = zmanum(WORKSTRUCT);
    if (w == ZMA_NOARG || zmaallo(w, 2, width, 'r') != 0) {
        rc = 2;
        goto done;
    }
    lists = (int *)zmawrit(w);   /* columns in row 0, rows in row 1 */
    if (read_index(colvec, cols, lists, nc, in, out) != 0 ||
        read_index(rowvec, rows, lists + 2 * width, nr, in, out) != 0) {
        rc = 2;
        goto done;
    }
    // A blank type takes the store's default type, which zmainit sets to 'r'.
    if (type == ' ')
        type = zc->proc.type;
    zma_op_alloc(target, nr, nc, type);
    zmakey(in, 'f');
    if (zmaent(target)->type == type)
        gather_indexed(target, type, in, lists + 2 * width, nr, lists, nc);
// Every failure after the argument check still comes here, so matrix 0 is placed or cleared and
// the result is printed.
done:
    zma_op_place(out, target);
    zma_op_result(out, "zmaindx result");
    zma_op_end("zmaindx: rc=%d.", rc);
    return rc;
}
