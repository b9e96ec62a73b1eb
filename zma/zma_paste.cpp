/*
** Locating and pasting: zmaloc lists the positions of the nonzero elements
** of a vector, zmarep pastes a matrix into a larger one in place, and
** zmaconc puts two matrices side by side or one above the other by pasting
** both into a new result.
*/
#include <string.h>

#include "module/com.h"
#include "zma/zma_ops.h"
#include "zma/zma_opsint.h"

/* Whether x counts as nonzero: beyond the tolerance either way, or NaN. */
static int nonzero(double x, double tol)
{
    // A comparison with NaN is always false, so the negated test is true both for x below -tol and
    // for NaN; for example, with tol 1e-9, -1e-6 and NaN count as nonzero, while 5e-10 does not.
    return x > tol || !(x >= -tol);
}

// Two passes over the vector: the first counts the nonzero elements to size a one-row result, and
// the second writes their positions shifted by proc.base. For example, with base 1, the vector (0,
// 3, 0, 5) gives (2, 4).
int zmaloc(int out, int in)
{
    ZMACB *zc = zmacb();
    int n = 0, count = 0, p, k, target;
    double tol = zc->proc.tolerance;

    zma_op_begin("zmaloc : %i %s = %i %s.", out, zmavalid(out) ? zmaent(out)->name : "", in,
                 zmavalid(in) ? zmaent(in)->name : "");
    zma_op_input(in, "zmaloc input");
    if (!zmavalid(out) || !zmavalid(in)) {
        if (zc->proc.checking) {
            host_trace("%1zzmaloc: matrix number %i or %i out of range.", out, in);
            zmaerr(ZMAERR_INVALID);
        }
        zma_op_end("zmaloc : %src=%d.", "", 0);
        return 0;
    }
    zmakey(in, 'f');
    // A zero length from zmatabl is taken as "not a vector", and no result is produced.
    n = zmatabl(in, 'v');
    if (n == 0) {
        if (zc->proc.checking) {
            host_trace("%1zzmaloc: %d must be a vector.", in);
            zmadump(in);
            zmaerr(ZMAERR_INVALID);
        }
        zmaclea(0);
        zma_op_end("zmaloc : %src=%d.", "", 0);
        return 0;
    }
    for (p = 0; p < n; p++)
        if (nonzero(zmaelemk(in, p), tol))
            count++;
    // With no nonzero element, out is keyed and reported as a null result rather than allocated
    // with zero columns.
    if (count == 0) {
        zmaclea(0);
        zmakey(out, 'r');
        if (zc->proc.zmaprint) {
            host_print_line("%azmaloc result null");
            zma_print_matrix(out, "zmaloc result");
        }
        zma_op_end("zmaloc : %src=%d.", "produced a null matrix, ", 0);
        return 0;
    }
    // Positions are written into target, and zma_op_place then puts target at out.
    target = zma_op_target(out, 1, in);
    zma_op_alloc(target, 1, count, zc->proc.type);
    // The elements are filled only when the allocation produced the requested type; otherwise
    // target is placed as allocated.
    if (zmaent(target)->type == zc->proc.type) {
        for (p = 0, k = 0; p < n; p++)
            if (nonzero(zmaelemk(in, p), tol))
                zmaesetk(target, k++, (double)(p + zc->proc.base));
    }
    zma_op_place(out, target);
    zma_op_result(out, "zmaloc result");
    zma_op_end("zmaloc : %src=%d.", "", 0);
    return 0;
}

/* The fast paste of r/c into r/c in memory. */
static void paste_fast(int out, int in, int row, int col)
{
    ZMAMAT *eo = zmaent(out), *ei = zmaent(in);
    int i, j;

    // Both row-major: each input row is one contiguous run. For example, an input of 2x3 pasted at
    // (1,2) into a 4x5 output copies input row 0 to offset 1*5+2 = 7, as 3 doubles of 8 bytes
    // each.
    if (eo->type == 'r' && ei->type == 'r') {
        for (i = 0; i < ei->nrows; i++)
            memcpy(eo->ptr + (long)(row + i) * eo->ncols + col, ei->ptr + (long)i * ei->ncols,
                   (size_t)ei->ncols * 8);
    } else if (eo->type == 'c' && ei->type == 'c') {
        // Both column-major: the same run copy, with each input column going to output column
        // col+j, starting at row row.
        for (j = 0; j < ei->ncols; j++)
            memcpy(eo->ptr + (long)(col + j) * eo->nrows + row, ei->ptr + (long)j * ei->nrows,
                   (size_t)ei->nrows * 8);
    } else {
        // For mixed layouts, each element is mapped separately through ZMAIND on both sides.
        for (i = 0; i < ei->nrows; i++)
            for (j = 0; j < ei->ncols; j++)
                eo->ptr[ZMAIND(eo->type, eo->nrows, eo->ncols, row + i, col + j)] =
                    ei->ptr[ZMAIND(ei->type, ei->nrows, ei->ncols, i, j)];
    }
    eo->current = 0;
}

/* The general paste. Every element of the block that the output's type
** can hold receives the input's value. 0 done, 1 no work row. */
static int paste_walk(int out, int in, int row, int col)
{
    // len is the length of one run along the walk direction, and count is the number of runs. For
    // example, with d 'r' and a 3x4 input, there are 3 runs of 4 elements.
    char d = zma_walk_dir(zmaent(out)->type);
    int rows = zmaent(in)->nrows, cols = zmaent(in)->ncols, len = d == 'r' ? cols : rows;
    int count = d == 'r' ? rows : cols, k, w;
    double *buf, *run;

    zmakeyl('p', 2, out, in);
    zmakeyl('m', 2, out, in);
    buf = zma_work_row(&w, len);
    // Without a work row, the function returns 1 before anything is written, so the output is
    // unchanged.
    if (buf == NULL)
        return 1;
    zmakeyl('f', 2, out, in);
    for (k = 0; k < count; k++) {
        run = zmavec(in, d, k, 0, len - 1, buf, 'r');
        // A run that cannot be read is skipped, and that strip of the output keeps its old values.
        if (run == NULL)
            continue;
        if (d == 'r')
            zmavec(out, 'r', row + k, col, col + len - 1, run, 'w');
        else
            zmavec(out, 'c', col + k, row, row + len - 1, run, 'w');
    }
    return 0;
}

int zmarep(int out, int in, int row, int col)
{
    ZMACB *zc = zmacb();
    int orows = 0, ocols = 0, irows = 0, icols = 0, rc = 0;
    char ot, it;

    zma_op_begin("zmarep : %i %s (%i,%i) = %i %s.", out, zmavalid(out) ? zmaent(out)->name : "",
                 row, col, in, zmavalid(in) ? zmaent(in)->name : "");
    zma_op_input(in, "zmarep input");
    zma_op_input(out, "zmarep output matrix at input");
    if (!zmavalid(out) || !zmavalid(in)) {
        if (zc->proc.checking) {
            host_trace("%1zzmarep: matrix number %i or %i out of range.", out, in);
            zmaerr(ZMAERR_INVALID);
        }
        zma_op_end("zmarep : rc=%d.", 1);
        return 1;
    }
    zmakeyl('f', 2, out, in);
    ot = zmagord(out, &orows, &ocols);
    it = zmagord(in, &irows, &icols);
    // row and col arrive in the user's base and are made zero-based here. For example, with base
    // 1, (1,1) becomes (0,0).
    row -= zc->proc.base;
    col -= zc->proc.base;
    // The block must lie inside the output. For example, a 2x3 input at zero-based row 3 of a
    // 4-row output fails because 3+2 > 4. A matrix cannot be pasted into itself, and neither
    // matrix may have type '.'.
    if (row < 0 || col < 0 || row + irows > orows || col + icols > ocols || out == in ||
        ot == '.' || it == '.') {
        /* A paste that does not fit is never made, checked or not. */
        if (zc->proc.checking) {
            host_trace("%1zzmarep: matrices: %d and %d %s row=%d col=%d.", out, in,
                       "do not conform to the operation.", row, col);
            zmadump(out);
            zmadump(in);
            zmaerr(ZMAERR_INVALID);
        }
        rc = 1;
    } else if (irows > 0 && icols > 0) {
        // The fast path needs r or c layouts on both sides, both in memory, and zmageneral unset.
        // Any other case walks runs through zmavec.
        if (!zc->proc.zmageneral && (ot == 'r' || ot == 'c') && (it == 'r' || it == 'c') &&
            zma_in_memory(out) && zma_in_memory(in)) {
            paste_fast(out, in, row, col);
        } else {
            if (zma_general_due())
                host_trace("zmarep : general %c in %c.", it, ot);
            if (zc->proc.zmacomflow > 3) {
                zmadump(out);
                zmadump(in);
            }
            rc = paste_walk(out, in, row, col);
        }
    }
    // Runs on every path past the number check, including a paste that was refused.
    zmaclea(0);
    zma_op_result(out, "zmarep result");
    zma_op_end("zmarep : rc=%d.", rc);
    return rc;
}

// With 'h', the inputs go side by side and must have equal row counts. With 'v', they are stacked
// and must have equal column counts. For example, 'h' with 2x3 and 2x4 gives 2x7, and right is
// pasted at column base+3.
int zmaconc(int out, int left, int right, char kind)
{
    ZMACB *zc = zmacb();
    int lr = 0, lc = 0, rr = 0, rcols = 0, target, rc = 0, base = zc->proc.base;

    zma_op_begin("zmaconc: %i %s = %i %s %c %i %s.", out, zmavalid(out) ? zmaent(out)->name : "",
                 left, zmavalid(left) ? zmaent(left)->name : "", kind, right,
                 zmavalid(right) ? zmaent(right)->name : "");
    zma_op_input(left, "zmaconc left input");
    zma_op_input(right, "zmaconc right input");
    if (!zmavalid(out) || !zmavalid(left) || !zmavalid(right) || (kind != 'h' && kind != 'v')) {
        if (zc->proc.checking) {
            if (kind != 'h' && kind != 'v')
                host_trace("%1zzmaconc: invalid concatenation type.");
            else
                host_trace("%1zzmaconc: matrix number out of range.");
            zmaerr(ZMAERR_INVALID);
        }
        zma_op_end("zmaconc: rc=%d.", 1);
        return 1;
    }
    target = zma_op_target(out, 2, left, right);
    zmagord(left, &lr, &lc);
    zmagord(right, &rr, &rcols);
    // An empty input makes the result a copy of the other input. The check is on rows only, so a
    // left with rows but no columns goes on to the conformity test.
    if (lr == 0) {
        rc = zmacopy(target, zc->proc.type, right);
    } else if (rr == 0) {
        rc = zmacopy(target, zc->proc.type, left);
    } else if ((kind == 'h' && lr != rr) || (kind == 'v' && lc != rcols)) {
        /* Non-conforming inputs are never pasted, checked or not. */
        if (zc->proc.checking) {
            host_trace("%1zzmaconc: matrices %d and %d do not conform.", left, right);
            zmadump(left);
            zmadump(right);
            zmaerr(ZMAERR_INVALID);
        }
        rc = 1;
    } else {
        zmakeyl('m', 2, left, right);
        // For example, 'v' with 2x3 over 4x3 allocates 6x3, and right then goes at row base+2.
        zma_op_alloc(target, kind == 'v' ? lr + rr : lr, kind == 'h' ? lc + rcols : lc,
                     zc->proc.type);
        rc = zmarep(target, left, base, base);
        // right is pasted only when the left paste succeeded, so the returned rc is that of the
        // first failing paste.
        if (rc == 0) {
            zmakey(left, 'p');
            rc = zmarep(target, right, base + (kind == 'v' ? lr : 0),
                        base + (kind == 'h' ? lc : 0));
        }
    }
    zma_op_place(out, target);
    zma_op_result(out, "zmaconc result");
    zma_op_end("zmaconc: rc=%d.", rc);
    return rc;
}
