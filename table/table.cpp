/*
** Table construction.
**
** Not yet built: dmapcon only traces for now.
*/
#include "module/com.h"
#include "module/module.h"

int dmapcon(void)
{
    COM *c = dmap_com();

    if (c->debug)
        host_trace("dmapcon");
    if (c->debug > 1)
        host_trace("dmapcon return");
    return 0;
}
