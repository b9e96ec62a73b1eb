/*
** Computation and printed output of one BY group.
**
** Not yet built: dmapout only traces for now.
*/
#include "module/com.h"
#include "module/module.h"

int dmapout(void)
{
    COM *c = dmap_com();

    if (c->debug)
        host_trace("dmapout");
    if (c->debug > 1)
        host_trace("dmapout return");
    return 0;
}
