/*
** The procedure driver: one procedure run from the parse to the release.
**
** The driver keeps the running maximum of every step's code in
** COM.xexitrc. Above 4 after option processing or setup no BY group runs;
** 1008 or more ends the BY-group loop at once and skips the output
** manager's end request. Whatever the outcome, dmapfr releases what the run
** holds and host_end_procedure hands the final code to the host.
*/
#include <string.h>

#include "module/com.h"
#include "module/host_abi.h"
#include "module/module.h"
#include "syntax/options.h"
#include "zma/zma.h"

#define DMAP_DEBUG_TEXT_LOCAL 200
#define DMAP_ALLOC_ENV 0x3006
#define DMAP_ATTR_READY 23
#define DMAP_MANAGER_END_METHOD 5
#define DMAP_MANAGER_END_REQUEST 4

void dmap_env_setup(void)
{
    unsigned char *env = (unsigned char *)host_alloc(DMAP_ENV_SIZE, DMAP_ALLOC_ENV);
    int64_t value;
    int length = 0;
    const char *text;
    char local[DMAP_DEBUG_TEXT_LOCAL];
    char *work;
    int i;

    host_set_proc_slot(HOST_SLOT_ENV, env);
    host_parser_setup(HOST_PARSER_SETUP_132, dmap_host->task, NULL);
    host_parser_setup(HOST_PARSER_SETUP_118, dmap_host->task, env + DMAP_ENV_SETUP_256);
    value = host_parser_setup(HOST_PARSER_SETUP_119, NULL, NULL);
    memcpy(env + DMAP_ENV_SETUP_248, &value, sizeof value);
    value = host_parser_setup(HOST_PARSER_SETUP_116, NULL, NULL);
    memcpy(env + DMAP_ENV_SETUP_240, &value, sizeof value);
    value = host_parser_setup(HOST_PARSER_SETUP_117, NULL, NULL);
    memcpy(env + DMAP_ENV_SETUP_264, &value, sizeof value);
    host_listing_control(NULL, -2);

    text = host_option_text("DEBUG", &length);
    if (!text || length <= 0)
        return;
    for (i = 0; i < length && text[i] == ' '; i++)
        ;
    if (i == length)
        return;

    work = length <= DMAP_DEBUG_TEXT_LOCAL ? local : (char *)host_alloc((size_t)length, DMAP_ALLOC_ENV);
    memcpy(work, text, (size_t)length);
    if (host_has_uppercase()) {
        host_uppercase(work, length);
    } else {
        for (i = 0; i < length; i++)
            work[i] = (char)dmap_host->upper[(unsigned char)work[i]];
    }
    for (i = 0; i + 3 <= length; i++) {
        if (memcmp(work + i, "SYN", 3) == 0)
            env[DMAP_ENV_SYN] = 1;
        if (memcmp(work + i, "SEM", 3) == 0)
            env[DMAP_ENV_SEM] = 1;
    }
    if (work != local)
        host_free(work);
}

static long dmap_max(long a, long b)
{
    return a > b ? a : b;
}

void dmap_driver(void)
{
    COM com;
    COM *c = &com;
    long rc;
    int answer = 0;

    dmap_env_setup();
    memset(&com, 0, sizeof com);
    host_set_proc_slot(HOST_SLOT_COM, c);
    c->xexitrc = 0;

    rc = dmappar();
    if (rc != 0 && c->xexitrc > 4)
        goto release;
    if (rc != 0)
        c->xexitrc = dmap_max(c->xexitrc, rc);

    rc = dmapset();
    if (rc != 0)
        c->xexitrc = dmap_max(c->xexitrc, rc);

    host_data_attribute(c->datafile, DMAP_ATTR_READY, &answer);
    rc = answer;
    if (c->xexitrc > 4 || rc != 1)
        goto release;

    while (host_next_by_group(c->datafile) > 0) {
        rc = dmapre();
        if (rc == 0)
            rc = dmapcon();
        if (rc == 0)
            rc = dmapout();
        c->xexitrc = dmap_max(c->xexitrc, rc);
        if (c->xexitrc >= 1008)
            goto release;
    }

    if (c->outmgr)
        host_call_method(c->outmgr, DMAP_MANAGER_END_METHOD, DMAP_MANAGER_END_REQUEST, 0, NULL);

release:
    dmapfr();
    host_end_procedure((int)dmap_max(c->xexitrc, rc), 0);
}

int dmapfr(void)
{
    COM *c = dmap_com();

    if (c->debug)
        host_trace("dmapfr");
    if (c->buffer)
        host_free2(c->buffer);
    if (c->bufname)
        host_free2(c->bufname);
    if (c->varstrun)
        host_free2(c->varstrun);
    if (c->zmaflag)
        zmaend();
    if (c->debug > 1)
        host_trace("dmapfr return");
    return 0;
}
