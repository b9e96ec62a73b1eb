/*
** Option processing, second half: the variable lists (dmapp3), the checks
** of the options against each other (dmapp4), and the checks that depend
** on the kind of input, VAR mode (dmapp5) or TABLES mode (dmapp6).
**
** Problems are reported by message number and graded: 4 lets the run go
** on, 1008, 2000 and 3000 stop it before any data is read. The variable
** number arrays belong to the parse result; COM only points into them, so
** "copying" a list here means sharing its array.
*/
#include "syntax/options.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "module/com.h"
#include "module/host_abi.h"
#include "module/module.h"


/* Flags and slots of the parse result read here. */
#define F_MCA     21
#define S_BY       0
#define S_VAR      1
#define S_WEIGHT   2
#define S_SUPP     3
#define S_TABLES1  4
#define S_TABLES2  5
#define S_ID       6
#define S_PROFILE 15
#define S_CROSS   16
#define S_ROW     13

/* Classes of coordinate codes; the allowed row/column pairs rely on them. */
enum { C_FULL = 1, C_LEFT = 2, C_SCALED = 3, C_PLAIN = 4, C_HALF = 5, C_OTHER = 6 };


static unsigned char *parse_result(void)
{
    unsigned char *result;
    memcpy(&result, dmap_env() + DMAP_ENV_PARSE, sizeof result);
    return result;
}

static int given(const unsigned char *pr, int slot)
{ return host_pr_slot(pr, slot)[HOST_SLOT_GIVEN] != 0; }

/* A list slot: OUT *list the array (null when empty); returns the count. */
static int32_t slot_list(const unsigned char *pr, int slot, int32_t **list)
{
    const unsigned char *s = host_pr_slot(pr, slot);
    int32_t count;
    memcpy(&count, s + HOST_SLOT_COUNT, sizeof count);
    memcpy(list, s + HOST_SLOT_LIST, sizeof *list);
    if (count < 0 || *list == NULL)
        count = 0;
    if (count == 0)
        *list = NULL;
    return count;
}

/* The variables of a list marked in a table indexed by variable number:
** asking whether the list holds a variable is one look-up however long the
** list, so checking one long list against another stays linear. */
typedef struct {
    unsigned char *mark;  /* mark[v] != 0 when v is in the list; NULL when empty */
    int32_t size;         /* one more than the largest variable number */
} VarSet;

/* OUT: the set of the positive numbers of list[0..n). Release it with
** var_set_free. */
static VarSet var_set(const int32_t *list, int32_t n)
{
    VarSet set = {NULL, 0};
    int32_t largest = 0;

    for (int32_t i = 0; i < n; i++)
        if (list[i] > largest)
            largest = list[i];
    if (largest <= 0)
        return set;
    set.size = largest + 1;
    set.mark = (unsigned char *)host_alloc2((size_t)set.size, HOST_ALLOC_STEP | HOST_ALLOC_ZERO);
    for (int32_t i = 0; i < n; i++)
        if (list[i] > 0)
            set.mark[list[i]] = 1;
    return set;
}

static int in_set(const VarSet *set, int32_t var)
{
    return var > 0 && var < set->size && set->mark[var];
}

static void var_set_free(VarSet *set)
{
    if (set->mark)
        host_free2(set->mark);
    set->mark = NULL;
    set->size = 0;
}

/* One message for a list that names a variable more than once (the message
** names none, so repeating it says nothing more); returns 2000 then. A list
** may be very long, so variables seen are marked in a table rather than
** searched for. */
static int check_duplicates(const int32_t *list, int32_t n, int message)
{
    int32_t largest = 0;
    unsigned char *seen;
    int rc = 0;

    for (int32_t j = 0; j < n; j++)
        if (list[j] > largest)
            largest = list[j];
    if (n < 2 || largest <= 0)
        return 0;
    seen = (unsigned char *)host_alloc2((size_t)largest + 1, HOST_ALLOC_STEP | HOST_ALLOC_ZERO);
    for (int32_t j = 0; j < n && rc == 0; j++) {
        int32_t var = list[j] > 0 ? list[j] : 0;
        if (var > 0 && seen[var]) {
            host_message(MSG_OWN, message);
            rc = DMAP_OPTION_ERROR;
        }
        seen[var] = 1;
    }
    host_free2(seen);
    return rc;
}

int dmapp3(void)
{
    COM *com = dmap_com();
    const unsigned char *pr = parse_result();
    const char *cross;
    int32_t *list;
    int rc = 0;

    DMAP_ENTER();

    cross = given(pr, S_CROSS) ? (const char *)host_pr_slot(pr, S_CROSS) + HOST_SLOT_VALUE
                               : "NONE    ";
    com->rowcross = cross[0] == 'B' || cross[0] == 'R';
    com->colcross = cross[0] == 'B' || cross[0] == 'C';

    /* The BY slot points to the host's own BY list, not to numbers. */
    {
        const unsigned char *s = host_pr_slot(pr, S_BY);
        memcpy(&com->nby, s + HOST_SLOT_COUNT, sizeof com->nby);
        memcpy(&com->bylist, s + HOST_SLOT_LIST, sizeof com->bylist);
    }
    com->nsupvars = slot_list(pr, S_SUPP, &com->svarptr);
    com->weight = slot_list(pr, S_WEIGHT, &list) > 0 ? list[0] : 0;
    com->idvar = slot_list(pr, S_ID, &list) > 0 ? list[0] : 0;
    com->nexpr1 = slot_list(pr, S_TABLES1, &com->expr1ptr);
    com->nexpr2 = slot_list(pr, S_TABLES2, &com->expr2ptr);
    com->nvars = slot_list(pr, S_VAR, &com->vnumptr);

    if (com->nexpr2 > 0 && com->nexpr1 == 0) {
        com->expr1ptr = com->expr2ptr;
        com->nexpr1 = com->nexpr2;
        com->expr2ptr = NULL;
        com->nexpr2 = 0;
    }

    if ((com->nvars > 0) == (com->nexpr1 > 0)) {
        host_message(MSG_OWN, 18);
        rc = DMAP_STATEMENT_ERROR;
    }

    rc = (int)dmap_rc_merge(rc, check_duplicates(com->svarptr, com->nsupvars, 66));
    rc = (int)dmap_rc_merge(rc, check_duplicates(com->vnumptr, com->nvars, 67));
    rc = (int)dmap_rc_merge(rc, check_duplicates(com->expr1ptr, com->nexpr1, 68));
    rc = (int)dmap_rc_merge(rc, check_duplicates(com->expr2ptr, com->nexpr2, 69));

    DMAP_RETURN();
    return rc;
}

static int row_class(const char *code)
{
    if (memcmp(code, "DAD ", 4) == 0) return C_FULL;
    if (memcmp(code, " AD ", 4) == 0) return C_LEFT;
    if (memcmp(code, "DA  ", 4) == 0) return C_SCALED;
    if (memcmp(code, " A  ", 4) == 0) return C_PLAIN;
    if (memcmp(code, "DAD1", 4) == 0) return C_HALF;
    return C_OTHER;
}

static int col_class(const char *code)
{
    if (memcmp(code, "DBD ", 4) == 0) return C_FULL;
    if (memcmp(code, " BD ", 4) == 0) return C_LEFT;
    if (memcmp(code, "DB  ", 4) == 0) return C_SCALED;
    if (memcmp(code, " B  ", 4) == 0) return C_PLAIN;
    if (memcmp(code, "DBD1", 4) == 0) return C_HALF;
    return C_OTHER;
}

/* A coordinate code as message text: OUT text, without the leading and
** trailing blanks. */
static const char *code_text(const char code[8], char text[9])
{
    int first = code[0] == ' ' ? 1 : 0;
    int end = 8;
    while (end > first && code[end - 1] == ' ')
        end--;
    memcpy(text, code + first, (size_t)(end - first));
    text[end - first] = '\0';
    return text;
}

static int pair_allowed(int row, int col)
{
    switch (row) {
    case C_FULL:   return col == C_FULL || col == C_SCALED || col == C_PLAIN;
    case C_LEFT:   return col == C_SCALED || col == C_PLAIN;
    case C_SCALED: return col == C_FULL || col == C_LEFT;
    case C_PLAIN:  return col == C_FULL || col == C_LEFT || col == C_PLAIN;
    case C_HALF:   return col == C_HALF;
    default:       return col == C_OTHER;
    }
}

/* The smallest SINGULAR= value that still leaves room above rounding:
** the double with bit pattern 0x3CA0000000000002, just above 2**-53. */
static double singular_floor(void)
{
    const uint64_t bits = UINT64_C(0x3CA0000000000002);
    double x;
    memcpy(&x, &bits, sizeof x);
    return x;
}

int dmapp4(void)
{
    COM *com = dmap_com();
    const unsigned char *pr = parse_result();
    int rowc = row_class(com->rowcoor);
    int colc = col_class(com->colcoor);
    char rowtext[9], coltext[9];
    double x = com->fuzz;
    int rc = 0;

    DMAP_ENTER();
    code_text(com->rowcoor, rowtext);
    code_text(com->colcoor, coltext);

    if (!com->print && (com->observed || com->rp || com->cp || com->cellchi2 ||
                        com->expected || com->deviatio || com->best || com->summary ||
                        com->pattern || com->partial || com->printinert ||
                        com->printgreen || com->printbenze)) {
        host_message(MSG_OWN, 21);
        rc = DMAP_OPTION_ERROR;
    }

    if (com->ncatvars != 0 && (com->nexpr1 > 0 || com->nexpr2 > 0 || !com->mca)) {
        host_message(MSG_OWN, 38);
        rc = DMAP_OPTION_ERROR;
    }

    if (com->mca && com->nsupvars != 0 && (colc == C_LEFT || colc == C_PLAIN)) {
        host_message(MSG_OWN, 13, coltext);
        rc = DMAP_OPTION_ERROR;
    }

    if (com->mca) {
        if (colc != C_FULL) {
            host_message(MSG_OWN, 19, coltext);
            rc = (int)dmap_rc_merge(rc, DMAP_WARNING);
        }
        if (given(pr, S_PROFILE)) {
            host_message(MSG_OWN, 53);
            rc = (int)dmap_rc_merge(rc, DMAP_WARNING);
        }
        if (given(pr, S_ROW)) {
            host_message(MSG_OWN, 71);
            rc = (int)dmap_rc_merge(rc, DMAP_WARNING);
        }
    } else if (!pair_allowed(rowc, colc)) {
        host_message(MSG_OWN, 35, rowtext, coltext);
        rc = (int)dmap_rc_merge(rc, DMAP_WARNING);
    }

    /* The point statistics are defined for the full coordinates only. */
    if (com->outcfile != NULL || com->best || com->summary || com->pattern || com->partial) {
        if ((com->printrows || com->outputrows) && rowc != C_FULL) {
            host_message(MSG_OWN, 51, rowtext);
            rc = (int)dmap_rc_merge(rc, DMAP_WARNING);
        }
        if ((com->printcols || com->outputcols) && colc != C_FULL) {
            host_message(MSG_OWN, 52, coltext);
            rc = (int)dmap_rc_merge(rc, DMAP_WARNING);
        }
    }

    if (x == 0.0) {
        host_message(MSG_OWN, 54);
        rc = (int)dmap_rc_merge(rc, DMAP_OPTION_ERROR);
    } else if (x == 1.0) {
        host_message(MSG_OWN, 65);
        rc = (int)dmap_rc_merge(rc, DMAP_OPTION_ERROR);
    } else if (x < singular_floor()) {
        host_message(MSG_OWN, 55, x);
        rc = (int)dmap_rc_merge(rc, DMAP_WARNING);
    } else if (x > 1e-4) {
        host_message(MSG_OWN, 56, x);
        rc = (int)dmap_rc_merge(rc, DMAP_WARNING);
    }

    DMAP_RETURN();
    return rc;
}

int dmapp5(void)
{
    COM *com = dmap_com();
    int rc = 0;

    DMAP_ENTER();

    if (com->nexpr1 == 0 && com->nexpr2 == 0) {
        if (com->nvars - com->nsupvars < 2) {
            host_message(MSG_OWN, 2);
            rc = (int)dmap_rc_merge(rc, DMAP_RUN_STOPS);
        }
        if (com->missing) {
            host_message(MSG_OWN, 22);
            rc = DMAP_OPTION_ERROR;
        }
        if (com->freqout) {
            host_message(MSG_OWN, 23);
            rc = DMAP_OPTION_ERROR;
        }
        if (com->rowcross || com->colcross) {
            host_message(MSG_OWN, 24);
            rc = DMAP_OPTION_ERROR;
        }
        if (com->mca && com->ncatvars == 0) {
            host_message(MSG_OWN, 37);
            rc = DMAP_OPTION_ERROR;
        }
        if (com->ncatvars > com->nvars) {
            host_message(MSG_OWN, 43, (int)com->ncatvars, (int)com->nvars);
            rc = DMAP_OPTION_ERROR;
        }
        if (com->mca && com->weight != 0) {
            host_message(MSG_OWN, 41);
            rc = DMAP_OPTION_ERROR;
        }
        if (com->mca && com->idvar != 0) {
            host_message(MSG_OWN, 46);
            rc = DMAP_OPTION_ERROR;
        }
        VarSet analysed = var_set(com->vnumptr, com->nvars);
        for (int32_t i = 0; i < com->nsupvars; i++) {
            if (!in_set(&analysed, com->svarptr[i])) {
                host_message(MSG_OWN, 39);
                rc = DMAP_OPTION_ERROR;
                break;
            }
        }
        var_set_free(&analysed);
    }

    DMAP_RETURN();
    return rc;
}

/* How many supplementary variables stand in a list. */
static int32_t count_supplementary(const COM *com, const int32_t *list, int32_t n)
{
    VarSet listed = var_set(list, n);
    int32_t found = 0;
    for (int32_t i = 0; i < com->nsupvars; i++)
        if (in_set(&listed, com->svarptr[i]))
            found++;
    var_set_free(&listed);
    return found;
}

static int same_lists(const COM *com)
{
    if (com->nexpr2 == 0)
        return 1;
    if (com->nexpr1 != com->nexpr2)
        return 0;
    return memcmp(com->expr1ptr, com->expr2ptr, (size_t)com->nexpr1 * sizeof(int32_t)) == 0;
}

/* Supplementary variables against the two sides; returns the code. */
static int check_supplementary(COM *com)
{
    int32_t srow, scol;
    int rc = 0;

    VarSet rows = var_set(com->expr1ptr, com->nexpr1), cols = var_set(com->expr2ptr, com->nexpr2);
    for (int32_t i = 0; i < com->nsupvars; i++) {
        int32_t v = com->svarptr[i];
        if (!in_set(&rows, v) && !in_set(&cols, v)) {
            rc = DMAP_OPTION_ERROR;
            break;
        }
    }
    var_set_free(&rows);
    var_set_free(&cols);
    if (rc != 0) {
        host_message(MSG_OWN, 40);
        return rc;
    }
    srow = count_supplementary(com, com->expr1ptr, com->nexpr1);
    scol = count_supplementary(com, com->expr2ptr, com->nexpr2);
    if (srow > 0 && com->rowcross) {
        host_message(MSG_OWN, 29);
        rc = DMAP_OPTION_ERROR;
    }
    if (scol > 0 && com->colcross) {
        host_message(MSG_OWN, 30);
        rc = DMAP_OPTION_ERROR;
    }
    if (com->nexpr1 > 0 && srow == com->nexpr1) {
        host_message(MSG_OWN, 1);
        rc = DMAP_OPTION_ERROR;
    }
    if (com->nexpr2 > 0 && scol == com->nexpr2) {
        host_message(MSG_OWN, 2);
        rc = DMAP_OPTION_ERROR;
    }
    return rc;
}

/* The TABLES-mode checks and list arrangement of dmapp6. */
static int tables_mode(COM *com)
{
    int same = same_lists(com);
    int rc = 0;

    if (com->nexpr2 > 0) {
        if (com->mca && !same) {
            host_message(MSG_OWN, 31);
            rc = DMAP_OPTION_ERROR;
        }
        if (same && !com->freqout) {
            com->expr2ptr = NULL;
            com->nexpr2 = 0;
        }
    }

    /* A simple analysis of one list is that list crossed with itself. */
    if (!com->mca && !com->binary && same) {
        host_message(MSG_OWN, com->nexpr1 == 1 ? 72 : 58);
        dmap_warn();
        rc = (int)dmap_rc_merge(rc, DMAP_WARNING);
        com->expr2ptr = com->expr1ptr;
        com->nexpr2 = com->nexpr1;
    }

    if (com->binary && (com->mca || !same || com->nexpr2 > 0)) {
        host_message(MSG_OWN, 73);
        com->binary = 0;
        rc = (int)dmap_rc_merge(rc, DMAP_WARNING);
    }
    /* The indicator table has the observations as rows. */
    if (com->binary && same) {
        com->nexpr2 = com->nexpr1;
        com->expr2ptr = com->expr1ptr;
        com->nexpr1 = 0;
        com->expr1ptr = NULL;
    }

    if (com->mca) {
        if (com->freqout) {
            host_message(MSG_OWN, 49);
            rc = DMAP_OPTION_ERROR;
        }
        if (com->rowcross || com->colcross) {
            host_message(MSG_OWN, 60);
            rc = DMAP_OPTION_ERROR;
        }
        if (com->nexpr1 == 1) {
            host_message(MSG_OWN, 61);
            rc = DMAP_OPTION_ERROR;
        }
    }

    if (com->idvar != 0) {
        host_message(MSG_OWN, 20);
        rc = (int)dmap_rc_merge(rc, DMAP_OPTION_ERROR);
    }

    if (com->freqout) {
        if (com->nexpr1 != 1 || com->nexpr2 != 1) {
            host_message(MSG_OWN, 25);
            rc = (int)dmap_rc_merge(rc, DMAP_OPTION_ERROR);
        }
        if (com->weight == 0) {
            host_message(MSG_OWN, 26);
            rc = (int)dmap_rc_merge(rc, DMAP_OPTION_ERROR);
        }
    }

    return (int)dmap_rc_merge(rc, check_supplementary(com));
}

int dmapp6(void)
{
    COM *com = dmap_com();
    int rc = 0;

    DMAP_ENTER();

    if (com->nexpr1 > 0 || com->nexpr2 > 0)
        rc = tables_mode(com);

    /* Some tables have no meaning for a multiple or crossed analysis. */
    if (com->printinert || com->cellchi2 || com->expected || com->deviatio ||
        com->outffile != NULL) {
        int32_t rows = com->nexpr1 - count_supplementary(com, com->expr1ptr, com->nexpr1);
        int32_t cols = com->nexpr2 - count_supplementary(com, com->expr2ptr, com->nexpr2);
        /* a crossed side is one variable of combined levels: with one
        ** variable on the other side the table is a genuine two-way table */
        if (com->rowcross && rows > 1)
            rows = 1;
        if (com->colcross && cols > 1)
            cols = 1;
        if (com->mca || rows > 1 || cols > 1)
            host_message(MSG_OWN, 59);
    }

    DMAP_RETURN();
    return rc;
}
