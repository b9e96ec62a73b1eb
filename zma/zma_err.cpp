/*
** The store's errors.
**
** Every error of the store and of the matrix operations comes here with an
** operation letter. Invalid arguments and memory shortage count one each;
** an abend request, a matrix too big and a utility data set failure count
** as many as are tolerated plus one. When the count passes the tolerated
** number the store writes the operation's message, ends itself and ends the
** procedure with the operation's return code: the only way it stops a run.
*/
#include "module/com.h"
#include "syntax/options.h"
#include "zma/zma.h"

/* Writes the operation's output and returns the step's end code. */
static int abend_output(int op)
{
    switch (op) {
    case ZMAERR_BIG:
        host_message(MSG_COMMON, 62);
        return DMAP_RUN_STOPS;
    case ZMAERR_DISK:
        host_message(MSG_COMMON, 52);
        host_message(MSG_COMMON, 53);
        return DMAP_UTILITY_FAILED;
    case ZMAERR_MEMORY:
        host_trace("%1zMore memory is needed to %s", "complete the task.");
        return DMAP_NO_MEMORY;
    default:
        host_message(MSG_COMMON, 54);
        return DMAP_HOST_FAILED;
    }
}

int zmaerr(int op)
{
    ZMACB *zc = zmacb();
    int traced = zc->proc.zmamemflow || zc->proc.zmacomflow;

    if (traced)
        host_trace("zmaerr : %c.", op);
    zma_push();
    switch (op) {
    case ZMAERR_ABEND: case ZMAERR_BIG: case ZMAERR_DISK:
        zc->proc.error = zc->proc.zmaabort + 1;
        break;
    case ZMAERR_MEMORY:
        if (zc->proc.ignoremem) {
            if (traced)
                host_trace("zmaerr : ignored.");
            break;
        }
        zc->proc.error++;
        if (traced)
            host_trace("%2zError count in zma system is %d.", zc->proc.error);
        break;
    default:
        zc->proc.error++;
        if (traced)
            host_trace("%2zError count in zma system is %d.", zc->proc.error);
        break;
    }
    if (zc->proc.error > zc->proc.zmaabort) {
        int code = abend_output(op);
        if (dmap_debug_level("zmaerr"))
            host_trace("zmaerr : deliberate abend.%n");
        zmaend();
        host_end_procedure(code, 0);
    }
    zma_pop();
    if (traced)
        host_trace("zmaerr : return, error=%d.", zc->proc.error);
    return zc->proc.error;
}
