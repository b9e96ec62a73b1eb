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
/* The environment block and the DEBUG text copy: cleared, kept for the
** whole step, and refused with a null rather than by ending the step, so
** that the driver can end it with its own code. */
#define DMAP_ALLOC_ENV (HOST_ALLOC_LONG | HOST_ALLOC_STEP | HOST_ALLOC_NOSIGNAL | HOST_ALLOC_ZERO)

int dmap_env_setup(void)
{
    unsigned char *env = (unsigned char *)host_alloc(DMAP_ENV_SIZE, DMAP_ALLOC_ENV);
    int64_t value;
    int length = 0;
    const char *text;
    char local[DMAP_DEBUG_TEXT_LOCAL];
    char *work;
    int i;

    if (!env)
        return DMAP_NO_MEMORY;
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
        return DMAP_OK;
    for (i = 0; i < length && text[i] == ' '; i++)
        ;
    if (i == length)
        return DMAP_OK;

    work = length <= DMAP_DEBUG_TEXT_LOCAL ? local : (char *)host_alloc((size_t)length, DMAP_ALLOC_ENV);
    if (!work)
        return DMAP_NO_MEMORY;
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
    return DMAP_OK;
}

void dmap_driver(void)
{
    COM com;
    COM *c = &com;
    long rc;
    int answer = 0;

    /* without its environment block the step cannot even parse */
    if (dmap_env_setup() != DMAP_OK)
        host_end_procedure(DMAP_NO_MEMORY, 0);
    memset(&com, 0, sizeof com);
    host_set_proc_slot(HOST_SLOT_COM, c);
    c->xexitrc = 0;

    rc = dmappar();
    if (rc != 0 && c->xexitrc > DMAP_WARNING)
        goto release;
    if (rc != 0)
        c->xexitrc = dmap_rc_merge(c->xexitrc, rc);

    rc = dmapset();
    if (rc != 0)
        c->xexitrc = dmap_rc_merge(c->xexitrc, rc);

    host_data_attribute(c->datafile, HOST_ATTR_READY, &answer);
    rc = answer;
    if (c->xexitrc > DMAP_WARNING || rc != 1)
        goto release;

    while (host_next_by_group(c->datafile) > 0) {
        rc = dmapre();
        if (rc == 0)
            rc = dmapcon();
        dmap_report_cases();
        if (rc == 0)
            rc = dmapout();
        c->xexitrc = dmap_rc_merge(c->xexitrc, rc);
        if (c->xexitrc >= DMAP_RUN_STOPS)
            goto release;
    }

    if (c->outmgr)
        host_call_method(c->outmgr, HOST_METHOD_END, HOST_END_OUTPUT, 0, NULL);

release:
    dmapfr();
    host_end_procedure((int)dmap_rc_merge(c->xexitrc, rc), 0);
}

int dmapfr(void)
{
    COM *c = dmap_com();

    DMAP_ENTER();
    if (c->buffer)
        host_free2(c->buffer);
    if (c->bufname)
        host_free2(c->bufname);
    if (c->varstrun)
        host_free2(c->varstrun);
    if (c->zmaflag)
        zmaend();
    DMAP_RETURN();
    return 0;
}
