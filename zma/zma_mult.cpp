/*
** zmamult: the product of two matrices of the store into a result of a
** chosen storage type.
**
** When both operands and the result are in memory and the triple of types
** has a kernel (zma_kernels.cpp), the kernel walks the arrays directly.
** Everything else (matrices on the utility data set, other type triples,
** the zmageneral switch) takes the general path: one dot product per
** stored result element through the element routines, over the overlap
** of the left row's and the right column's nonzero stretches only, so
** triangular and diagonal operands cost proportionally less.
*/
#include "module/host_abi.h"
#include "zma/zma.h"
#include "zma/zma_kernels.h"
#include "zma/zma_ops.h"

/* The name of m for trace lines, safe for numbers outside the table. */
static const char *name_of(int m)
{
    return zmavalid(m) ? zmaent(m)->name : "(?)";
}

/* The general path: result element (i, j) for every stored (i, j). */
static void general_mult(int res, int left, int right)
{
    ZMACB *zc = zmacb();
    int rows, cols, lr, lc, rr, rc;
    char t = zmagord(res, &rows, &cols);
    char lt = zmagord(left, &lr, &lc);
    char rtp = zmagord(right, &rr, &rc);

    if (zc->proc.zmamemflow || zc->proc.zmacomflow)
        host_trace("zmamult: general %c = %c * %c.", t, lt, rtp);
    if (zc->proc.zmacomflow > 3) {
        zmadump(res);
        zmadump(left);
        zmadump(right);
    }
    for (int i = 0; i < rows; i++) {
        int f, l, lf, ll;
        zmanonz(res, 'r', i, &f, &l, 'w');
        zmanonz(left, 'r', i, &lf, &ll, 'r');
        for (int j = f; j <= l && j < cols; j++) {
            int rf, rl;
            zmanonz(right, 'c', j, &rf, &rl, 'r');
            int lo = lf > rf ? lf : rf, hi = ll < rl ? ll : rl;
            double sum = 0.0;
            for (int k = lo; k <= hi; k++)
                sum += zmaelem(left, i, k) * zmaelem(right, k, j);
            zmaeset(res, i, j, sum);
        }
    }
}

/* The operand view of an in-memory matrix for the kernels. */
static ZMAOPND operand(int m)
{
    ZMAOPND o;
    o.type = zmagord(m, &o.nr, &o.nc);
    o.p = zmaread(m);
    o.trans = 0;
    return o;
}

int zmamult(int out, char type, int left, int right)
{
    ZMACB *zc = zmacb();
    if (type == ' ')
        type = zc->proc.type;
    zma_op_begin("zmamult: %i %s (%c) = %i %s * %i %s.", out, name_of(out), type, left,
                 name_of(left), right, name_of(right));
    zma_op_input(left, "zmamult left input");
    zma_op_input(right, "zmamult right input");

    zmakeyl('m', 3, left, right, out);
    int target = zma_op_target(out, 2, left, right);
    int lr, lc, rr, rc;
    char lt = zmagord(left, &lr, &lc);
    char rtp = zmagord(right, &rr, &rc);
    zma_op_alloc(target, lr, rc, type);

    if (lc != rr) {
        /* a tolerated error must not read past either operand */
        if (zc->proc.checking) {
            host_trace("%1zzmamult: matrices %d and %d do not conform.", left, right);
            zmadump(left);
            zmadump(right);
            zmaerr(ZMAERR_INVALID);
        }
    } else {
        zmakeyl('f', 3, left, right, target);
        int done = 0;
        if (!zc->proc.zmageneral && zma_kernel_known(type, lt, rtp) &&
            zmatabl(left, 'm') == 'm' && zmatabl(right, 'm') == 'm' &&
            zmatabl(target, 'm') == 'm') {
            ZMAOPND L = operand(left), R = operand(right);
            done = zma_kernel_mult(type, zmawrit(target), lr, rc, lc, &L, &R) == 0;
        }
        if (!done)
            general_mult(target, left, right);
    }
    zma_op_place(out, target);
    zma_op_result(out, "zmamult result");
    zma_op_end("zmamult: rc=%d.", 0);
    return 0;
}
