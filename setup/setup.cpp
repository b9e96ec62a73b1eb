/*
** Setup and the per-BY-group reset.
**
** Not yet built: the variable records, buffers, read list and store start
** of dmapset, and the data read of dmapre. Both only trace for now; the
** host answers no BY group, so dmapre is never reached in practice.
*/
#include "module/com.h"
#include "setup/setup.h"

int dmapset(void)
{
    COM *c = dmap_com();

    if (c->debug)
        host_trace("dmapset");
    if (c->debug > 1)
        host_trace("dmapset return");
    return 0;
}

int dmapre(void)
{
    COM *c = dmap_com();

    if (c->debug)
        host_trace("dmapre");
    if (c->debug > 1)
        host_trace("dmapre return");
    return 0;
}
