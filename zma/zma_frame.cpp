/*
** The frame every matrix operation runs in: entry and exit traces around
** the store depth, printing of inputs and results, allocation of results
** (memory first, the utility data set when memory is short) and the
** placement of a result that had to be built in matrix 0 because the
** output was also an input.
*/
#include <stdarg.h>

#include "module/com.h"
#include "zma/zma_ops.h"
#include "zma/zma_opsint.h"

/* Writes a trace line from a format and its argument list. */
static void trace_va(const char *fmt, va_list args)
{
    ((host_trace_fn)host_entry(HOST_TRACE))(fmt, args);
}

void zma_op_begin(const char *fmt, ...)
{
    if (zma_entry_due()) {
        va_list args;
        va_start(args, fmt);
        trace_va(fmt, args);
        va_end(args);
    }
    zma_push();
}

void zma_op_end(const char *fmt, ...)
{
    zma_pop();
    if (zma_exit_due()) {
        va_list args;
        va_start(args, fmt);
        trace_va(fmt, args);
        va_end(args);
    }
}

void zma_print_matrix(int m, const char *title)
{
    zmapmat(m, title);
}

void zma_op_input(int m, const char *title)
{
    if (m != ZMA_NOARG && zmacb()->proc.zmaprint > 1)
        zma_print_matrix(m, title);
}

void zma_op_result(int m, const char *title)
{
    if (m != ZMA_NOARG && zmacb()->proc.zmaprint != 0)
        zma_print_matrix(m, title);
}

int zma_op_target(int out, int n, ...)
{
    va_list args;
    int i, target = out;

    va_start(args, n);
    for (i = 0; i < n; i++)
        if (va_arg(args, int) == out)
            target = 0;
    va_end(args);
    return target;
}

int zma_op_alloc(int m, int rows, int cols, char type)
{
    ZMACB *zc = zmacb();
    int rc;

    zc->proc.ignoremem++;
    rc = zmaallo(m, rows, cols, type);
    zc->proc.ignoremem--;
    if (rc == 0)
        return 'm';
    zmaalld(m, rows, cols, type);
    return 'd';
}

void zma_op_place(int out, int target)
{
    zmaclea(target == 0 ? out : 0);
}

int zma_general_due(void)
{
    ZMACB *zc = zmacb();
    return zc->proc.zmamemflow != 0 || zc->proc.zmacomflow != 0;
}

char zma_walk_dir(char out)
{
    ZMACB *zc = zmacb();

    if (zc->proc.copytype == 'r' || zc->proc.copytype == 'c')
        return (char)zc->proc.copytype;
    return (out == 'c' || out == 'u') ? 'c' : 'r';
}

double *zma_work_row(int *w, int len)
{
    *w = zmanum(WORKSTRUCT);
    if (*w == ZMA_NOARG)
        return NULL;
    if (zmaallo(*w, 1, len < 1 ? 1 : len, 'r') != 0)
        return NULL;
    return zmawrit(*w);
}
