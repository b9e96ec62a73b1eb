/*
** The construction driver: the steps that turn one BY group's raw data into
** the table analysed, in the order the input form needs.
**
** The copy result type is set to row-major first, so that every general
** copy the steps make walks by rows and the label matrices, which hold text
** eight bytes per element, keep their words in reading order.
*/
#include "module/com.h"
#include "module/host_abi.h"
#include "table/table.h"

int dmapcon(void)
{
    COM *c = dmap_com();
    int tables = c->nexpr1 > 0 || c->nexpr2 > 0;
    int rc = 0;

    DMAP_ENTER();
    c->zma.proc.copytype = 'r';

    if (!tables)
        rc = dmapc1();
    if (rc == 0 && c->weight)
        rc = dmapc2();
    if (rc == 0 && !tables)
        rc = dmapc3();
    if (rc == 0 && (c->weight || c->idvar))
        rc = dmapc4();
    if (rc == 0 && !tables && !c->mca) {
        rc = dmapc5();
        if (rc == 0)
            rc = dmapc6a();
    }
    if (rc == 0 && !tables && c->mca)
        rc = dmapc6b();
    if (rc == 0 && tables && !c->freqout)
        rc = dmapc7();
    if (rc == 0 && tables && c->freqout)
        rc = dmapc8();
    if (rc == 0)
        rc = dmapc9a();
    if (rc == 0 && tables && c->mca && c->nsupcols > 0)
        rc = dmapc9b();
    if (rc == 0 && tables && !c->freqout && !c->mca)
        rc = dmapc10();
    if (rc == 0)
        rc = dmapc11();
    if (rc == 0)
        rc = dmapc12();
    if (rc == 0)
        rc = dmapc13();
    if (rc == 0)
        rc = dmapc14();
    return DMAP_LEAVE(rc);
}
