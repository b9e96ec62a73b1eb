/*
** Option processing, first half: the step driver dmappar, the parse and
** output manager step dmapp1, and dmapp2, which turns the parse result's
** flags and value slots into COM fields with their defaults.
**
** The parse result belongs to the host; this file only reads it. The
** output manager must exist before the options are read, because whether
** plots can be drawn (COM.kelgraph) decides how PLOTS is treated.
*/
#include "syntax/options.h"

#include <stddef.h>
#include <string.h>

#include "module/com.h"
#include "module/host_abi.h"
#include "module/module.h"
#include "syntax/grammar.h"

/* Message set of the procedure and the host's common set. */
#define MSG_COMMON 210

/* Flags of the parse result. */
enum {
    F_NOPRINT = 5, F_SHORT = 6, F_OBSERVED = 7, F_RP = 8, F_CP = 9,
    F_CELLCHI2 = 10, F_EXPECTED = 11, F_DEVIATION = 12, F_ALL = 16,
    F_NOROW = 17, F_NOCOLUMN = 18, F_MISSING = 19, F_FREQOUT = 20,
    F_MCA = 21, F_NFORM = 22, F_BINARY = 23, F_NOROW_DATA = 24,
    F_NOROW_PRINT = 25, F_NOCOL_DATA = 26, F_NOCOL_PRINT = 27,
    F_SOURCE = 28, F_BENZECRI = 29, F_GREENACRE = 30, F_UNADJUSTED = 31,
    F_FLIP = 32, F_PLOTS = 33, F_PLOTS_ALL = 34, F_PLOTS_NONE = 35
};

/* Value slots of the parse result. */
enum {
    S_DATA = 7, S_SINGULAR = 8, S_OUTC = 9, S_OUTF = 10, S_PRINT = 11,
    S_DIMENS = 12, S_ROW = 13, S_COLUMN = 14, S_PROFILE = 15,
    S_MININERTIA = 17, S_NVARS = 18
};


static unsigned char *parse_result(void)
{
    unsigned char *result;
    memcpy(&result, dmap_env() + DMAP_ENV_PARSE, sizeof result);
    return result;
}

static int flag(const unsigned char *pr, int k) { return host_pr_flag(pr, k); }

static int given(const unsigned char *pr, int slot)
{ return host_pr_slot(pr, slot)[HOST_SLOT_GIVEN] != 0; }

static double slot_number(const unsigned char *pr, int slot, double absent)
{
    double x;
    if (!given(pr, slot))
        return absent;
    memcpy(&x, host_pr_slot(pr, slot) + HOST_SLOT_VALUE, sizeof x);
    return x;
}

/* The 8 blank-padded characters of a keyword slot, or `absent`. */
static const char *slot_keyword(const unsigned char *pr, int slot, const char *absent)
{
    if (!given(pr, slot))
        return absent;
    return (const char *)host_pr_slot(pr, slot) + HOST_SLOT_VALUE;
}

static void *slot_handle(const unsigned char *pr, int slot)
{
    void *h;
    memcpy(&h, host_pr_slot(pr, slot) + HOST_SLOT_VALUE, sizeof h);
    return h;
}

/* Truncates toward zero; the parser's range checks keep real values small,
** the clamp only keeps a damaged value from being undefined behaviour. */
static int truncate_int(double x)
{
    if (x != x)
        return 0;
    if (x <= -2147483648.0)
        return -2147483647 - 1;
    if (x >= 2147483647.0)
        return 2147483647;
    return (int)x;
}

int dmappar(void)
{
    COM *com = dmap_com();
    int result = 0;
    int last;

    com->debug = dmap_debug_level("dualmap");
    DMAP_ENTER();

    last = dmapp1();
    if (last == 0) {
        result = (int)dmap_rc_merge(0, dmapp2());
        last = dmapp3();
        if (last == 0) {
            result = (int)dmap_rc_merge(result, dmapp4());
            result = (int)dmap_rc_merge(result, dmapp5());
            result = (int)dmap_rc_merge(result, dmapp6());
            last = dmapp7();
        }
    }

    result = (int)dmap_rc_merge(result, last);
    com->xexitrc = dmap_rc_merge(com->xexitrc, result);
    DMAP_RETURN();
    return result;
}

/* Obtains the output manager and its graphics answer; COM.print is on. */
static int output_manager(COM *com)
{
    static const host_param end = {0, 0, 0, {0}};
    void *manager = NULL;
    unsigned char graphics = 0;
    host_param create[5];
    host_param open[2];
    host_param title[5];
    host_param query[2];
    int64_t answer;
    int rc;

    rc = host_object_root(&com->objroot, 0);
    if (rc < 0 || com->objroot == NULL) {
        com->xexitrc = dmap_rc_merge(com->xexitrc, rc);
        return DMAP_HOST_FAILED;
    }

    memset(create, 0, sizeof create);
    create[0].tag = HOST_TAG_CLASS_LIBRARY; create[0].type = HOST_PTYPE_TEXT; create[0].length = 3;
    create[0].v.p = "kel";
    create[1].tag = HOST_TAG_CLASS_NAME; create[1].type = HOST_PTYPE_TEXT; create[1].length = 7;
    create[1].v.p = "manager";
    create[2].tag = HOST_TAG_RESULT_OBJECT; create[2].type = HOST_PTYPE_OBJECT;
    create[2].v.out = &manager;
    create[3].tag = HOST_TAG_MESSAGE_SET; create[3].type = HOST_PTYPE_INT; create[3].v.i = MSG_OWN;
    create[4] = end;
    answer = host_object_request(com->objroot, HOST_REQ_CREATE, 4, create);
    if (answer < 0)
        host_end_procedure((int)answer, 0);
    /* A manager that is not there cannot be asked anything: treat it as
    ** the failed host service it is. */
    if (manager == NULL)
        return DMAP_HOST_FAILED;
    com->outmgr = manager;

    open[0] = end;
    host_object_request(manager, HOST_REQ_STEP_OPEN, 0, open);

    memset(title, 0, sizeof title);
    title[0].tag = HOST_TAG_TITLE_LEVEL; title[0].type = HOST_PTYPE_INT; title[0].v.i = 1;
    title[1].tag = HOST_TAG_TITLE_SWITCH; title[1].type = HOST_PTYPE_BYTE; title[1].v.i = 1;
    title[2].tag = HOST_TAG_PLACE; title[2].type = HOST_PTYPE_INT; title[2].v.i = -1;
    title[3].tag = HOST_TAG_TEXT; title[3].type = HOST_PTYPE_TEXTOBJ;
    title[3].v.p = host_catalog_title(MSG_TITLES, 100);
    title[4] = end;
    host_object_request(manager, HOST_REQ_STEP_TITLE, 5, title);

    memset(query, 0, sizeof query);
    query[0].tag = HOST_TAG_GRAPHICS_QUERY; query[0].type = HOST_PTYPE_BYTE; query[0].length = 1;
    query[0].v.out = &graphics;
    query[1] = end;
    host_call_method(manager, HOST_METHOD_QUERY, HOST_QUERY_MODE, HOST_QUERY_COUNT, query);
    com->kelgraph = graphics != 0;
    return 0;
}

int dmapp1(void)
{
    COM *com = dmap_com();
    const unsigned char *env;
    int16_t failed;
    void *descriptor;
    int rc = 0;

    DMAP_ENTER();

    descriptor = dmap_grammar_build();
    dmap_grammar_parse(descriptor, NULL);

    env = dmap_env();
    memcpy(&failed, env + DMAP_ENV_PARSE_ERROR, sizeof failed);
    if (failed != 0 || parse_result() == NULL) {
        rc = DMAP_STATEMENT_ERROR;
    } else {
        com->print = !flag(parse_result(), F_NOPRINT);
        if (com->print)
            rc = output_manager(com);
    }
    DMAP_RETURN();
    return rc;
}

/* NOROW/NOCOLUMN: `plain` alone removes both, `data` and `print` one. */
static void row_col_switches(const unsigned char *pr, int plain, int data, int print,
                             unsigned char *printed, unsigned char *output)
{
    *printed = !(flag(pr, print) || (flag(pr, plain) && !flag(pr, data)));
    *output = !(flag(pr, data) || (flag(pr, plain) && !flag(pr, print)));
}

static void plots(COM *com, const unsigned char *pr, int *rc)
{
    int requested = flag(pr, F_PLOTS);

    if (!com->print && requested) {
        host_message(MSG_COMMON, 1102);
        requested = 0;
    }
    if (flag(pr, F_PLOTS_NONE)) {
        com->kelgraph = 0;
        if (flag(pr, F_FLIP) || flag(pr, F_PLOTS_ALL))
            host_message(MSG_COMMON, 1100);
    } else if (requested && !com->kelgraph) {
        host_message(MSG_COMMON, 1104);
        *rc = DMAP_WARNING;
    } else if (com->kelgraph) {
        com->plotflip = (unsigned char)flag(pr, F_FLIP);
    }
}

/* ROW=/COLUMN= value into a coordinate code: the scale letter alone gets a
** leading blank, and the "/2" the parser consumed is put back. */
static void coordinate_code(char code[8], const char *value, char shift_letter)
{
    memset(code, ' ', 8);
    if (value[0] == shift_letter)
        memcpy(code + 1, value, 7);
    else
        memcpy(code, value, 8);
    if (code[3] == '1') {
        code[4] = '/';
        code[5] = '2';
    } else if (code[4] == '1') {
        code[5] = '/';
        code[6] = '2';
    }
}

static void coordinates(COM *com, const unsigned char *pr)
{
    coordinate_code(com->rowcoor, slot_keyword(pr, S_ROW, "DAD     "), 'A');
    coordinate_code(com->colcoor, slot_keyword(pr, S_COLUMN, "DBD     "), 'B');
    if (!given(pr, S_PROFILE))
        return;
    switch (slot_keyword(pr, S_PROFILE, "BOTH    ")[0]) {
    case 'R':
        com->colcoor[2] = ' ';
        break;
    case 'C':
        com->rowcoor[2] = ' ';
        break;
    case 'N':
        memcpy(com->rowcoor, " A ", 3);
        memcpy(com->colcoor, " B ", 3);
        break;
    default:
        break;
    }
}

int dmapp2(void)
{
    COM *com = dmap_com();
    const unsigned char *pr = parse_result();
    int rc = 0;
    unsigned char stats;
    int all;

    DMAP_ENTER();

    com->datafile = slot_handle(pr, S_DATA);
    com->outcfile = slot_handle(pr, S_OUTC);
    com->outffile = slot_handle(pr, S_OUTF);

    com->fuzz = slot_number(pr, S_SINGULAR, 1e-8);
    com->mininert = slot_number(pr, S_MININERTIA, 0.8);
    com->ncatvars = truncate_int(slot_number(pr, S_NVARS, 0.0));

    stats = com->print && !flag(pr, F_SHORT);
    com->best = com->summary = com->pattern = com->partial = stats;

    all = flag(pr, F_ALL);
    com->observed = flag(pr, F_OBSERVED) || all;
    com->rp = flag(pr, F_RP) || all;
    com->cp = flag(pr, F_CP) || all;
    com->cellchi2 = flag(pr, F_CELLCHI2) || all;
    com->expected = flag(pr, F_EXPECTED) || all;
    com->deviatio = flag(pr, F_DEVIATION) || all;

    com->missing = (unsigned char)flag(pr, F_MISSING);
    com->freqout = (unsigned char)flag(pr, F_FREQOUT);
    com->mca = (unsigned char)flag(pr, F_MCA);
    com->binary = (unsigned char)flag(pr, F_BINARY);
    com->source = (unsigned char)flag(pr, F_SOURCE);

    row_col_switches(pr, F_NOROW, F_NOROW_DATA, F_NOROW_PRINT,
                     &com->printrows, &com->outputrows);
    row_col_switches(pr, F_NOCOLUMN, F_NOCOL_DATA, F_NOCOL_PRINT,
                     &com->printcols, &com->outputcols);

    com->printbenze = (unsigned char)flag(pr, F_BENZECRI);
    com->printgreen = (unsigned char)flag(pr, F_GREENACRE);
    com->printinert = (unsigned char)flag(pr, F_UNADJUSTED);

    plots(com, pr, &rc);

    /* Adjusted inertias exist only for a multiple analysis. */
    if (!com->mca) {
        if (com->printgreen || com->printbenze)
            host_message(MSG_OWN, 74);
        com->printgreen = 0;
        com->printbenze = 0;
    }
    if (com->print && !com->printinert)
        com->printinert = !(com->printbenze || com->printgreen);

    com->perfreq = slot_keyword(pr, S_PRINT, "FREQS   ")[0];

    com->ndimens = given(pr, S_DIMENS) ? truncate_int(slot_number(pr, S_DIMENS, 2.0)) : 2;
    com->dimensdefault = !given(pr, S_DIMENS);
    if (flag(pr, F_NFORM))
        host_message(MSG_OWN, 50, (int)com->ndimens, (int)com->ndimens);

    /* The rows of a Burt table are its columns again. */
    if (com->mca) {
        com->rp = 0;
        com->outputrows = 0;
        com->printrows = 0;
    }

    if (given(pr, S_PROFILE) && (given(pr, S_ROW) || given(pr, S_COLUMN))) {
        host_message(MSG_OWN, 17);
        rc = DMAP_OPTION_ERROR;
    }

    coordinates(com, pr);

    DMAP_RETURN();
    return rc;
}
