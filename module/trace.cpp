/*
** The return-code merge into COM and the trace helpers of module/module.h.
**
** Every routine of the procedure traces through these, so the debug levels
** mean the same everywhere: entry above 0, exit above 1, matrices above 2.
*/
#include <stdio.h>
#include <stdlib.h>

#include "module/com.h"
#include "module/host_abi.h"
#include "module/module.h"
#include "zma/zma_ops.h"

void dmap_rc_raise(long code)
{
    COM *c = dmap_com();

    c->xexitrc = dmap_rc_merge(c->xexitrc, code);
}

void dmap_warn(void)
{
    dmap_rc_raise(DMAP_WARNING);
}

void dmap_trace_enter(const char *name)
{
    if (dmap_com()->debug)
        host_trace("%s", name);
}

void dmap_trace_return(const char *name)
{
    if (dmap_com()->debug > 1)
        host_trace("%s return", name);
}

int dmap_trace_leave(const char *name, int rc)
{
    if (dmap_com()->debug > 1)
        host_trace("%s rc=%d.", name, rc);
    return rc;
}

void dmap_show(int m, const char *title, int label)
{
    if (dmap_com()->debug > 2 && zmatabl(m, 't') != '.') {
        if (label)
            zmaplab(m, title);
        else
            zmapmat(m, title);
    }
}

#ifdef DUALMAP_ASSERTS
void dmap_assert_failed(const char *file, int line, const char *condition)
{
    fprintf(stderr, "%s:%d: dualmap invariant failed: %s\n", file, line, condition);
    abort();
}
#endif
