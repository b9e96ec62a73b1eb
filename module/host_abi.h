/*
** The host context as the procedure module sees it.
**
** The module reaches its host only through the context pointer handed to
** mcn_main: a table of per-family entry tables, a byte of "used" marks per
** family, two allocator objects, the upper-case and character class tables,
** the host missing value and the per-procedure area with its two slots.
** Every host service is a (family, index) pair; its stub below marks the
** family used and calls the entry with the caller's arguments unchanged.
** Nothing in this header decides anything: it only translates.
**
** The host runtime includes this header too and fills the same tables, so
** the layout here is the one contract between the two sides.
*/
#ifndef DUALMAP_HOST_ABI_H
#define DUALMAP_HOST_ABI_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A host entry of any signature; each stub casts it to its own type. */
typedef void (*host_fn)(void);

/* Allocator object: entry 0 allocates (size, flags), entry 1 frees
** (block, 0, 4). The flags are the host's; see HOST_ALLOC_* below. */
typedef struct host_allocator {
    host_fn entry[2];
} host_allocator;

/* Allocation flag bits the host honours. */
#define HOST_ALLOC_ZERO      0x0002 /* clear the block */
#define HOST_ALLOC_NOSIGNAL  0x0004 /* return null instead of ending the step */
#define HOST_ALLOC_STEP      0x1000 /* the block belongs to the current step */
#define HOST_ALLOC_LONG      0x2000 /* the block may outlive a BY group */

/* Character class bits of the host's 256-entry class table. */
#define HOST_CT_ALPHA  0x01
#define HOST_CT_DIGIT  0x02
#define HOST_CT_BLANK  0x04
#define HOST_CT_NAME   0x08 /* letter, digit or underscore */
#define HOST_CT_PUNCT  0x10 /* punctuation */

/* Slots of the per-procedure area. */
#define HOST_SLOT_COM  0
#define HOST_SLOT_ENV  1

typedef struct host_context {
    host_fn **family;             /* family[f][i]: entry i of family f */
    unsigned char *used;          /* used[f] = 1 once family f was called */
    int nfamilies;                /* entries of family and used */
    host_allocator *alloc1;       /* first allocator */
    host_allocator *alloc2;       /* second allocator */
    const unsigned char *upper;   /* 256-entry upper-case table */
    const unsigned char *ctype;   /* 256-entry character class table */
    double missing;               /* the host missing value */
    void **procarea;              /* per-procedure area: two slots */
    void *task;                   /* the host task handle */
} host_context;

/* ---- Objects ---------------------------------------------------------- */

/* A request parameter: tag, value type, length and value. Lists end with a
** parameter of tag 0. Types used: 3 integer (v.i), 12 object out (v.out,
** a void ** the callee fills), 13 byte flag (v.i in, or v.out as an
** unsigned char * for queries), 20 text (v.p with length), 66 text object
** (v.p). */
typedef struct host_param {
    int32_t tag;
    int32_t type;
    int64_t length;
    union {
        int64_t i;
        double d;
        const void *p;
        void *out;
    } v;
} host_param;

#define HOST_PTYPE_INT      3
#define HOST_PTYPE_DOUBLE   4
#define HOST_PTYPE_OBJECT  12
#define HOST_PTYPE_BYTE    13
#define HOST_PTYPE_TEXT    20
#define HOST_PTYPE_TEXTOBJ 66

/* A method pair of an object's method table. */
typedef struct host_method {
    host_fn fn;      /* int64_t (*)(void *obj, void *ctx, int64_t, int64_t, void *) */
    void *context;
} host_method;

typedef int64_t (*host_method_fn)(void *object, void *context, int64_t a,
                                  int64_t b, void *c);

/* Request dispatch: each chained table hashes (id AND mask) into chains. */
typedef int64_t (*host_request_fn)(void *object, void *context, int64_t value,
                                   int64_t argument, const host_param *params);

typedef struct host_request_entry {
    uint32_t id;
    void *context;
    host_request_fn routine;
    int64_t value;
    struct host_request_entry *next;
} host_request_entry;

typedef struct host_request_table {
    uint32_t mask;
    host_request_entry **chains;          /* mask + 1 chains */
    struct host_request_table *next;
} host_request_table;

typedef struct host_object {
    host_method *methods;                 /* method pairs, host-defined count */
    host_request_table *requests;
    void *data;                           /* the host's own state */
} host_object;

#define HOST_REQUEST_UNKNOWN ((int64_t)0x80008001)


/* ---- Parse result and grammar descriptor layout ------------------------ */

/* Parse result: 40 option flags at bytes 40..44 (flag k is bit 7 - k%8 of
** byte 40 + k/8) and, at byte 80, a pointer to 19 slots of 24 bytes. */
#define HOST_PR_FLAGS       40
#define HOST_PR_SLOTS       80
#define HOST_PR_NSLOTS      19
#define HOST_PR_SLOT_SIZE   24
#define HOST_PR_SIZE        96
/* A value slot: byte "given" mark at 0, value at 8 (double, 8 blank-padded
** characters or a data set handle). A list slot: int32 count at 8, pointer
** to int32 variable numbers at 16 (the BY slot points to the host's BY list). */
#define HOST_SLOT_GIVEN     0
#define HOST_SLOT_VALUE     8
#define HOST_SLOT_COUNT     8
#define HOST_SLOT_LIST      16

static inline int host_pr_flag(const unsigned char *result, int k)
{ return (result[HOST_PR_FLAGS + k / 8] >> (7 - k % 8)) & 1; }
static inline unsigned char *host_pr_slot(const unsigned char *result, int slot)
{ return *(unsigned char **)(result + HOST_PR_SLOTS) + slot * HOST_PR_SLOT_SIZE; }

/* Grammar descriptor: a 328-byte block (see syntax/grammar.h for the
** tables it points to). */
#define HOST_GD_SIZE 328

/* Byte offsets of the grammar descriptor's fields (16-bit values, 8-byte
** pointers). syntax/grammar.h says what each table holds. */
#define HOST_GD_VERSION      0    /* 1 */
#define HOST_GD_FIRST_NT     2    /* first nonterminal number */
#define HOST_GD_NTERMINALS   4    /* number of terminals */
#define HOST_GD_NPARSE       6
#define HOST_GD_PRODUCTIONS  8    /* per production: count, RHS reversed */
#define HOST_GD_PROD_OFFSET  16   /* per production: its index in PRODUCTIONS */
#define HOST_GD_PROD_LHS     24   /* per production: LHS - first nonterminal */
#define HOST_GD_PARSE        32   /* per nonterminal: count, production numbers */
#define HOST_GD_NT_INDEX     40   /* per nonterminal: its run in PARSE */
#define HOST_GD_OPCODES      48   /* action n: opcode at n-1 */
#define HOST_GD_PARAM_POS    56   /* action n: run in PARAMS, or -1 */
#define HOST_GD_PARAMS       64   /* runs of (count, values) */
#define HOST_GD_KW_TEXT      72   /* length-prefixed texts, one per terminal */
#define HOST_GD_KW_OFFSET    80   /* byte offset of each text in KW_TEXT */
#define HOST_GD_KW_TERMINAL  88   /* terminal number of each text */
#define HOST_GD_STANDS_FOR   96   /* byte per terminal: the terminal it stands for */
#define HOST_GD_DESCRIBE     104  /* byte per symbol number: description code */
#define HOST_GD_FIRST_POS    112  /* per nonterminal: its run in FIRST */
#define HOST_GD_FIRST        120  /* runs of (count, terminals); 0 = nullable */
#define HOST_GD_ROUTINE1     136  /* bound parsing routine HOST_PARSER_ROUTINE1 */
#define HOST_GD_ROUTINE2     144  /* bound parsing routine HOST_PARSER_ROUTINE2 */
#define HOST_GD_NSLOTS       192  /* number of option slots */
#define HOST_GD_CONTEXT      248  /* host parser context */

/* The parsing routines bound into the descriptor: (family, index) of
** host_bind_routine. */
#define HOST_PARSER_FAMILY   31
#define HOST_PARSER_ROUTINE1 121
#define HOST_PARSER_ROUTINE2 236

/* Action opcodes the host parser carries out. */
#define HOST_OP_PROC_BEGIN    1   /* the procedure statement begins */
#define HOST_OP_STMT_BEGIN    2   /* a sub-statement begins */
#define HOST_OP_SLOTS         3   /* (n): the parse result has slots 0..n */
#define HOST_OP_PROC_END      4   /* the procedure statement ends */
#define HOST_OP_FLAG          5   /* (k): set flag k */
#define HOST_OP_VALUE         6   /* (slot, kind): store the next value */
#define HOST_OP_LIST          8   /* (slot, kind): start a variable list */
#define HOST_OP_DSNAME        9   /* a data set name follows */
#define HOST_OP_ELEMENT       10  /* (form): a list element follows */
#define HOST_OP_DATASET       17  /* (slot, 6 values): store the data set read */
#define HOST_OP_DEFAULT_DATA  18  /* (slot, 6 values): the input if none given */
#define HOST_OP_RANGE         20  /* (low, high): the next number's range */
#define HOST_OP_BY            29  /* (k): BY list: 0 end, 1 element, 2 DESCENDING, 3 NOTSORTED */
#define HOST_OP_STMT_END      30  /* a sub-statement ends */
#define HOST_OP_DSOPTIONS     36  /* the host reads the parenthesised data set options */

/* Value kinds of HOST_OP_VALUE and HOST_OP_LIST. */
#define HOST_KIND_NUMBER   1      /* values: a number; lists: numeric variables */
#define HOST_KIND_KEYWORD  2
#define HOST_KIND_ANY      3

/* Element forms of HOST_OP_ELEMENT. */
#define HOST_ELEM_NAME       1
#define HOST_ELEM_NUMBERED   2
#define HOST_ELEM_POSITIONAL 3
#define HOST_ELEM_NUMERIC    4
#define HOST_ELEM_CHARACTER  5
#define HOST_ELEM_PREFIX     6
#define HOST_ELEM_ALL_NUM    7
#define HOST_ELEM_ALL_CHAR   8
#define HOST_ELEM_ALL        9

/* Description codes of HOST_GD_DESCRIBE: how the parser names what it
** expected when a statement does not parse. 0: describe by the parts. */
#define HOST_DESC_STATEMENT  1    /* "a statement" */
#define HOST_DESC_OPTION     2    /* "an option" */
#define HOST_DESC_VARIABLE   3    /* "a variable name" */
#define HOST_DESC_DATASET    4    /* "a data set name" */
#define HOST_DESC_NUMBER     5    /* "a number" */

/* ---- Variable descriptors ---------------------------------------------- */

/* Variable types of a descriptor. */
#define HOST_VAR_NUMERIC    1
#define HOST_VAR_CHARACTER  2

/* A variable descriptor: host_varinfo fills it; for host_writelist_add the
** caller fills type, length, name and label. Texts are NUL-terminated and
** belong to whoever filled the descriptor (the host's live until the step
** ends). */
typedef struct host_vardesc {
    int32_t type;            /* HOST_VAR_NUMERIC or HOST_VAR_CHARACTER */
    int32_t length;          /* bytes of a value: 8 for a number */
    int32_t name_length;
    int32_t label_length;    /* 0: no label */
    int32_t format_width;    /* formatted width; 0 for a text without a format */
    int32_t number;          /* the variable's number in its data set */
    const char *name;
    const char *label;       /* "" or null when there is no label */
} host_vardesc;

/* ---- The service list --------------------------------------------------- */

/* Every host service is a (family, index) pair in the family table. */
#define HOST_NFAMILIES 321
#define HOST_SVC(f, i) (((f) << 16) | (i))
#define HOST_FAMILY_OF(svc) ((svc) >> 16)
#define HOST_INDEX_OF(svc)  ((svc) & 0xFFFF)

/*
** The one list of host services. Each row is
**   X(NAME, name, family, index, return type, (parameters), (arguments), stub)
** and generates the service number HOST_NAME, the entry type host_name_fn,
** the host's typed registration (host_service<HOST_NAME>) and, for stub
** PLAIN, the module's call host_name(arguments). Rows with stub CUSTOM get
** a hand-written call below (variadic or not returning). A new service is
** one new row; a row's signature is the contract both sides compile against.
*/
#define HOST_SERVICES(X) \
    /* system family: ending, options, messages, traces, parser set-up */ \
    X(END_PROCEDURE, end_procedure, 30, 4, void, (int code, int zero), (code, zero), CUSTOM) \
    X(OPTION_TEXT, option_text, 30, 41, const char *, (const char *name, int *length), (name, length), PLAIN) \
    X(OPTION_QUERY, option_query, 30, 56, int, (int code, char *buffer, int length, void *task), (code, buffer, length, task), PLAIN) \
    X(MESSAGE, message, 30, 70, void, (int set, int number, va_list args), (set, number, args), CUSTOM) \
    X(TRACE, trace, 30, 89, void, (const char *format, va_list args), (format, args), CUSTOM) \
    X(PARSER_SETUP_116, parser_setup_116, 30, 116, int64_t, (void *task, void *out), (task, out), CUSTOM) \
    X(PARSER_SETUP_117, parser_setup_117, 30, 117, int64_t, (void *task, void *out), (task, out), CUSTOM) \
    X(PARSER_SETUP_118, parser_setup_118, 30, 118, int64_t, (void *task, void *out), (task, out), CUSTOM) \
    X(PARSER_SETUP_119, parser_setup_119, 30, 119, int64_t, (void *task, void *out), (task, out), CUSTOM) \
    X(PARSER_SETUP_132, parser_setup_132, 30, 132, int64_t, (void *task, void *out), (task, out), CUSTOM) \
    X(LISTING_CONTROL, listing_control, 30, 140, void, (void *what, int mode), (what, mode), PLAIN) \
    X(SET_SWITCH, set_switch, 30, 141, void, (int number, int value), (number, value), PLAIN) \
    X(TEXT_TO_INT, text_to_int, 30, 142, int, (const char *text, int length), (text, length), PLAIN) \
    /* optional: a null entry means "use the upper-case table" */ \
    X(UPPERCASE, uppercase, 30, 143, void, (char *text, int length), (text, length), PLAIN) \
    X(BIND_ROUTINE, bind_routine, 30, 144, void *, (int family, int index, void *task, void *loaddata), (family, index, task, loaddata), PLAIN) \
    /* parser family */ \
    X(PARSER_CONTEXT, parser_context, 31, 10, void *, (void), (), PLAIN) \
    X(PARSE_STATEMENTS, parse_statements, 31, 249, int, (void *descriptor, void *environment, int mode, void *arg, int a, int b), (descriptor, environment, mode, arg, a, b), PLAIN) \
    /* object family */ \
    X(OBJECT_ROOT, object_root, 60, 1, int, (void **root, int zero), (root, zero), PLAIN) \
    X(OBJECT_REQUEST, object_request, 60, 2, int64_t, (void *object, int64_t id, int64_t argument, const host_param *params), (object, id, argument, params), PLAIN) \
    /* catalogues and polling */ \
    X(CATALOG_TITLE, catalog_title, 320, 16, void *, (int set, int number), (set, number), PLAIN) \
    X(POLL, poll, 0, 211, void, (void), (), PLAIN) \
    /* memory pools and memory facts (family 40) */ \
    X(POOL_CREATE, pool_create, 40, 1, void *, (long initial, long overflow, int flags), (initial, overflow, flags), PLAIN) \
    X(POOL_ALLOC, pool_alloc, 40, 2, void *, (void *pool, long bytes, int flags), (pool, bytes, flags), PLAIN) \
    X(POOL_FREE, pool_free, 40, 3, void, (void *pool, void *block, long bytes, int flags), (pool, block, bytes, flags), PLAIN) \
    X(POOL_DELETE, pool_delete, 40, 4, void, (void *pool), (pool), PLAIN) \
    X(POOL_BYTES, pool_bytes, 40, 5, long, (void *pool), (pool), PLAIN) \
    X(MEMORY_SHORTAGE, memory_shortage, 40, 6, void, (long bytes), (bytes), PLAIN) \
    X(REAL_MEMORY, real_memory, 40, 7, long, (void), (), PLAIN) \
    X(JUNK_VALUE, junk_value, 40, 8, double, (void), (), PLAIN) \
    /* the utility data set (family 41) */ \
    X(UTIL_OPEN, util_open, 41, 1, int, (void **handle, const void *attributes), (handle, attributes), PLAIN) \
    X(UTIL_SEEK, util_seek, 41, 2, int, (void *handle, double address), (handle, address), PLAIN) \
    X(UTIL_READ, util_read, 41, 3, int, (void *handle, void *buffer, long bytes), (handle, buffer, bytes), PLAIN) \
    X(UTIL_WRITE, util_write, 41, 4, int, (void *handle, const void *buffer, long bytes), (handle, buffer, bytes), PLAIN) \
    X(UTIL_CLOSE, util_close, 41, 5, int, (void *handle, int mode), (handle, mode), PLAIN) \
    /* error reports and listing lines (family 42) */ \
    X(REPORT_ERROR, report_error, 42, 1, void, (int code), (code), PLAIN) \
    X(PRINT_LINE, print_line, 42, 2, void, (const char *text), (text), PLAIN) \
    X(PUT_FORMAT, put_format, 42, 3, void, (const char *format, va_list args), (format, args), CUSTOM) \
    X(PUT_TEXT, put_text, 42, 4, void, (const char *text), (text), PLAIN) \
    X(PUT_INT, put_int, 42, 5, void, (long value, int width), (value, width), PLAIN) \
    X(PUT_REPEAT, put_repeat, 42, 6, void, (int character, int count), (character, count), PLAIN) \
    X(END_LINE, end_line, 42, 7, void, (void), (), PLAIN) \
    X(LINE_SIZE, line_size, 42, 8, int, (void), (), PLAIN) \
    /* the matrix printer's page services (family 43) */ \
    X(LINES_LEFT, lines_left, 43, 1, int, (void), (), PLAIN) \
    X(NEW_PAGE, new_page, 43, 2, void, (void), (), PLAIN) \
    X(SKIP_LINES, skip_lines, 43, 3, void, (int count), (count), PLAIN) \
    X(FORMAT_NUMBER, format_number, 43, 4, void, (double value, int code, int width, char *out), (value, code, width, out), PLAIN) \
    X(CHOOSE_FORMAT, choose_format, 43, 5, int, (double largest, int width), (largest, width), PLAIN) \
    X(SPLIT_TEXT, split_text, 43, 6, int, (const char *text, int width, int most, int *starts, int *lengths), (text, width, most, starts, lengths), PLAIN) \
    X(HEX_TEXT, hex_text, 43, 7, void, (const void *bytes, int count, char *out), (bytes, count, out), PLAIN) \
    X(ERROR_LINE, error_line, 43, 8, void, (const char *text), (text), PLAIN) \
    X(PUT_NUMBER, put_number, 43, 9, void, (double value, int width), (value, width), PLAIN) \
    X(LISTING_INDENT, listing_indent, 43, 10, int, (int column), (column), PLAIN) \
    X(LINE_POSITION, line_position, 43, 11, int, (void), (), PLAIN) \
    /* text objects and output delivery (family 44) */ \
    X(TEXT_OBJECT, text_object, 44, 1, void *, (const char *text, int length), (text, length), PLAIN) \
    X(FORMAT_TEXT, format_text, 44, 2, void *, (const char *format, va_list args), (format, args), CUSTOM) \
    X(CATALOG_TEXT, catalog_text, 44, 3, void *, (int number, va_list args), (number, args), CUSTOM) \
    X(REPORT_STATUS, report_status, 44, 4, void, (int64_t status), (status), PLAIN) \
    /* data sets: descriptors (39), read lists (203), reading (204), \
    ** writing (205) and small text services (206) */ \
    X(VARINFO, varinfo, 39, 42, int, (void *dataset, int number, host_vardesc *out), (dataset, number, out), PLAIN) \
    X(NEXT_BY_GROUP, next_by_group, 203, 4, int, (void *dataset), (dataset), PLAIN) \
    X(READLIST_FETCH, readlist_fetch, 203, 27, int, (void *list, const void *record), (list, record), PLAIN) \
    X(DATA_ATTRIBUTE, data_attribute, 203, 50, int, (void *dataset, int code, void *out), (dataset, code, out), PLAIN) \
    X(READLIST_ADD, readlist_add, 203, 61, int, (void *list, int number, int zero, void *dest, int length, int mode, int a, int b), (list, number, zero, dest, length, mode, a, b), PLAIN) \
    X(READLIST_CREATE, readlist_create, 203, 63, int, (void *dataset, int count, void **list), (dataset, count, list), PLAIN) \
    X(DATA_REQUEST, data_request, 204, 1, int, (void *dataset, int request, const int32_t *numbers, int count), (dataset, request, numbers, count), PLAIN) \
    X(DATA_POSITION, data_position, 204, 2, int, (void *dataset, int request), (dataset, request), PLAIN) \
    X(READ_NEXT, read_next, 204, 3, int, (void *dataset, const void **record), (dataset, record), PLAIN) \
    X(READ_STATUS, read_status, 204, 4, int, (int status, int mode), (status, mode), PLAIN) \
    X(READLIST_READY, readlist_ready, 204, 5, int, (void *dataset), (dataset), PLAIN) \
    X(READLIST_CLOSE, readlist_close, 204, 6, int, (void *list), (list), PLAIN) \
    X(READ_COUNT, read_count, 204, 7, int, (void *dataset, int64_t *count), (dataset, count), PLAIN) \
    X(READ_BLOCK, read_block, 204, 8, int, (void *dataset, void *list, const void *origin, void *block, long stride, int max, int *count), (dataset, list, origin, block, stride, max, count), PLAIN) \
    X(WRITELIST_CREATE, writelist_create, 205, 1, int, (void *dataset, int count, int unit, void **list), (dataset, count, unit, list), PLAIN) \
    X(WRITELIST_BY, writelist_by, 205, 2, int, (void *list, void *input, const void *bylist, int count, int zero), (list, input, bylist, count, zero), PLAIN) \
    X(VAR_DESC_CLEAR, var_descriptor_clear, 205, 3, void, (host_vardesc *desc), (desc), PLAIN) \
    X(WRITELIST_ADD, writelist_add, 205, 4, int, (void *list, const host_vardesc *desc, int zero, const void *value, int a, int b, int c), (list, desc, zero, value, a, b, c), PLAIN) \
    X(WRITELIST_READY, writelist_ready, 205, 5, int, (void *list), (list), PLAIN) \
    X(WRITELIST_PUT, writelist_put, 205, 6, int, (void *list, int zero), (list, zero), PLAIN) \
    X(DATA_OUTPUT, data_output, 205, 7, int, (void *dataset), (dataset), PLAIN) \
    X(INT_TO_TEXT, int_to_text, 206, 1, void, (int64_t value, int width, char *out), (value, width, out), PLAIN) \
    X(NUMBERED_NAME, numbered_name, 206, 2, int, (const char *prefix, int prefix_length, int64_t number, char *out), (prefix, prefix_length, number, out), PLAIN) \
    X(MESSAGE_TEXT, message_text, 206, 3, int, (int set, int number, const char **text, int *length), (set, number, text, length), PLAIN)

#define HOST_SERVICE_NUMBER(N, n, f, i, r, p, a, s) HOST_##N = HOST_SVC(f, i),
enum { HOST_SERVICES(HOST_SERVICE_NUMBER) HOST_SERVICE_END_ = 0 };
#undef HOST_SERVICE_NUMBER

#define HOST_SERVICE_TYPE(N, n, f, i, r, p, a, s) typedef r(*host_##n##_fn) p;
HOST_SERVICES(HOST_SERVICE_TYPE)
#undef HOST_SERVICE_TYPE

/* The five parser set-up entries share one shape. */
typedef int64_t (*host_setup_fn)(void *task, void *out);

/* The allocator objects' entries. */
typedef void *(*host_alloc_fn)(size_t size, int flags);
typedef void (*host_free_fn)(void *block, int a, int b);
#define HOST_FREE_ARG_B 4     /* fixed third argument of every free */

/* ---- Object requests: request ids, attribute tags, methods ------------ */

/* Request ids of host_object_request. */
#define HOST_REQ_CREATE          147  /* root: make an object by class; manager: a table's data object */
#define HOST_REQ_COLUMNS_END     298  /* data object: no more column definitions */
#define HOST_REQ_ROWS_END        299  /* data object: no more rows */
#define HOST_REQ_OPEN_GROUP      300  /* manager: open a group of tables */
#define HOST_REQ_ADD_ROW         329  /* data object: take the current row */
#define HOST_REQ_DEFINE_COLUMN   338  /* data object: define a column */
#define HOST_REQ_NOTE            358  /* manager or note handle: add a note */
#define HOST_REQ_MATRIX_TABLE    388  /* manager: emit a complete matrix table */
#define HOST_REQ_CREATE_OUTPUT   422  /* manager: the output object of a data object */
#define HOST_REQ_EMIT_OUTPUT     428  /* manager: emit and close an output object */
#define HOST_REQ_STEP_OPEN       435  /* manager: a step's output begins */
#define HOST_REQ_STEP_TITLE      439  /* manager: the step's title */
#define HOST_REQ_STATS_FRAME     451  /* manager: frame of a table of statistics */
#define HOST_REQ_GRAPH          2826  /* manager: a graph */
#define HOST_REQ_CASE_COUNTS    2900  /* manager: the BY group's observations read and dropped */

/* Attribute tags of host_param. A list ends with HOST_TAG_END. */
#define HOST_TAG_END                0
#define HOST_TAG_MATRIX_SWITCH_A  102  /* matrix table: fixed 1 */
#define HOST_TAG_COLUMN_TYPE      103  /* HOST_COLUMN_* */
#define HOST_TAG_STORAGE_FORMAT   105  /* 2 characters: storage letter, format letter */
#define HOST_TAG_ELEMENT_ROUTINE  112  /* host_element_fn for matrices not in memory */
#define HOST_TAG_NAME             138  /* the table's, group's or column's name */
#define HOST_TAG_CLASS_LIBRARY    143  /* create: class library ("kel") */
#define HOST_TAG_RESULT_OBJECT    144  /* receives the object made */
#define HOST_TAG_SOURCE_OBJECT    145  /* the object the request acts on */
#define HOST_TAG_CLASS_NAME       146  /* create: class name ("manager", "data") */
#define HOST_TAG_PLACE            148  /* -1: the host places the object */
#define HOST_TAG_MATRIX_NUMBER    226  /* int32_t *: the store's matrix number */
#define HOST_TAG_DECIMALS         270  /* column: decimals of the fixed format */
#define HOST_TAG_WIDTH            272  /* column: width of the fixed format */
#define HOST_TAG_NOTE_KIND        273  /* note: its kind letter */
#define HOST_TAG_MATRIX_WIDTH     278  /* matrix table: field width */
#define HOST_TAG_SWITCH_B         280  /* matrix table and note: fixed 1 */
#define HOST_TAG_VALUE_CELL       285  /* column: the cell of a value */
#define HOST_TAG_PAIR_VALUE       287  /* value of the HOST_TAG_PAIR_NAME before it */
#define HOST_TAG_TEXT_WIDTH       289  /* text column: width in bytes */
#define HOST_TAG_TITLE            296  /* title text object */
#define HOST_TAG_SUBTITLE         310  /* graph: subtitle text object */
#define HOST_TAG_PAIR_NAME        311  /* name of a name/value pair */
#define HOST_TAG_ROWS             333  /* data object: number of rows */
#define HOST_TAG_SHOWN_DECIMALS   337  /* column: decimals shown */
#define HOST_TAG_TEMPLATE         339  /* template path text object */
#define HOST_TAG_LABEL_CELL       343  /* text column: the cell of a label */
#define HOST_TAG_MATRIX_SWITCH_C  366  /* matrix table: fixed 1 */
#define HOST_TAG_NOTE_SWITCH      371  /* note: fixed 1 */
#define HOST_TAG_MESSAGE_SET      383  /* create manager: the procedure's message set */
#define HOST_TAG_ELEMENTS         389  /* matrix table: elements in memory, or null */
#define HOST_TAG_MATRIX_ROWS      390
#define HOST_TAG_MATRIX_COLS      391
#define HOST_TAG_MATRIX_DECIMALS  393  /* int32_t * decimals of integral counts, or null */
#define HOST_TAG_COL_LABELS       399  /* column label texts */
#define HOST_TAG_COL_LABEL_BYTES  400
#define HOST_TAG_ROW_LABELS       409  /* row label texts */
#define HOST_TAG_ROW_LABEL_BYTES  410
#define HOST_TAG_MATRIX_SWITCH_D  419  /* matrix table: fixed 1 */
#define HOST_TAG_GROUP_SWITCH     435  /* open group: flag 0 */
#define HOST_TAG_TITLE_LEVEL      440  /* step title: its level */
#define HOST_TAG_TEXT             577  /* note or step title: its text object */
#define HOST_TAG_GRAPH_PATH       784  /* output object: the graphics path, or null */
#define HOST_TAG_GRAPHICS_QUERY  1334  /* manager query: graphics on (byte) */
#define HOST_TAG_MATRIX_COMPLETE 2242  /* matrix table: flag 1 */
#define HOST_TAG_TITLE_SWITCH    2558  /* step title: flag 1 */
#define HOST_TAG_PLOT_DATA       2640  /* output object: the plot's data table */
#define HOST_TAG_PATH_LIST       2829  /* graph: address list of the graphics path */
/* Matrix table: the variable naming each row's or column's label (rows of
** the names' width in bytes, blank: none), for the first COUNT labels; the
** host shows a named label as "variable:level". */
#define HOST_TAG_ROW_LABEL_VARIABLES      2901  /* HOST_PTYPE_LABELS or null */
#define HOST_TAG_ROW_LABEL_VARIABLE_BYTES 2902
#define HOST_TAG_ROW_LABEL_VARIABLE_COUNT 2903
#define HOST_TAG_COL_LABEL_VARIABLES      2904  /* HOST_PTYPE_LABELS or null */
#define HOST_TAG_COL_LABEL_VARIABLE_BYTES 2905
#define HOST_TAG_COL_LABEL_VARIABLE_COUNT 2906
/* Case counts (integers): the observations of the BY group read, and those
** dropped, by reason. */
#define HOST_TAG_CASES_READ               2910
#define HOST_TAG_CASES_MISSING_VALUE      2911  /* a TABLES variable is missing */
#define HOST_TAG_CASES_MISSING_WEIGHT     2912
#define HOST_TAG_CASES_ZERO_WEIGHT        2913
#define HOST_TAG_CASES_NEGATIVE_WEIGHT    2914
#define HOST_TAG_CASES_CLEARED_COUNTS     2915  /* VAR mode: a count is missing or negative */

/* Method pairs of an output manager and its objects (0-based). */
#define HOST_METHOD_RELEASE 1    /* release an object (groups: value HOST_RELEASE_GROUP) */
#define HOST_METHOD_QUERY   3    /* answer a query list */
#define HOST_METHOD_END     5    /* the manager's end of output */
#define HOST_RELEASE_GROUP  4    /* release value of a group */
#define HOST_END_OUTPUT     4    /* end value of the manager's end method */
#define HOST_QUERY_MODE     2    /* arguments of the manager's query method */
#define HOST_QUERY_COUNT    1

/* ---- Return codes and message sets ------------------------------------- */

/* Codes the procedure hands to host_end_procedure and its steps return;
** larger is worse and the run keeps the maximum. */
#define DMAP_OK               0
#define DMAP_WARNING          4     /* the run goes on */
#define DMAP_GROUP_FAILS    108     /* this BY group is not analysed */
#define DMAP_GROUP_LAST    1007     /* the largest code after which the next group runs */
#define DMAP_RUN_STOPS     1008     /* the run ends after this group */
#define DMAP_HOST_FAILED   1012     /* a host service failed */
#define DMAP_NO_MEMORY     1016     /* the host refused memory */
#define DMAP_UTILITY_FAILED 1020    /* the utility data set failed */
#define DMAP_OPTION_ERROR  2000     /* options in conflict: no data is read */
#define DMAP_DATA_ERROR    DMAP_OPTION_ERROR /* a data set cannot be read: the step ends as for options in conflict */
#define DMAP_STATEMENT_ERROR 3000   /* the statements cannot run */

/* Message sets of the host's catalogue. */
#define MSG_OWN     344   /* the procedure's own messages */
#define MSG_COMMON  210   /* the host's common set: plot and store messages */
#define MSG_BINDING 129   /* binding a host routine failed */
#define MSG_EIGEN   271   /* the eigen solver's notes */
#define MSG_TITLES    0   /* table titles (host_catalog_title) */

/* ---- The module's view ------------------------------------------------- */

/* The two module globals, set by mcn_main. */
extern host_context *dmap_host;
extern void *dmap_loaddata;

static inline host_fn host_entry(int svc)
{
    dmap_host->used[HOST_FAMILY_OF(svc)] = 1;
    return dmap_host->family[HOST_FAMILY_OF(svc)][HOST_INDEX_OF(svc)];
}

#define HOST_STUB_PLAIN(N, n, r, p, a) \
    static inline r host_##n p { return ((host_##n##_fn)host_entry(HOST_##N)) a; }
#define HOST_STUB_CUSTOM(N, n, r, p, a)
#define HOST_SERVICE_STUB(N, n, f, i, r, p, a, s) HOST_STUB_##s(N, n, r, p, a)
HOST_SERVICES(HOST_SERVICE_STUB)
#undef HOST_SERVICE_STUB
#undef HOST_STUB_CUSTOM
#undef HOST_STUB_PLAIN

static inline void *host_alloc(size_t size, int flags)
{ return ((host_alloc_fn)dmap_host->alloc1->entry[0])(size, flags); }
static inline void host_free(void *block)
{ ((host_free_fn)dmap_host->alloc1->entry[1])(block, 0, HOST_FREE_ARG_B); }
static inline void *host_alloc2(size_t size, int flags)
{ return ((host_alloc_fn)dmap_host->alloc2->entry[0])(size, flags); }
static inline void host_free2(void *block)
{ ((host_free_fn)dmap_host->alloc2->entry[1])(block, 0, HOST_FREE_ARG_B); }

/* Ends the procedure with code: the host unwinds to its step boundary by
** longjmp, so this never returns (see the rule in module/module.h). */
#if defined(__GNUC__)
__attribute__((noreturn))
#endif
static inline void host_end_procedure(int code, int zero)
{
    ((host_end_procedure_fn)host_entry(HOST_END_PROCEDURE))(code, zero);
    __builtin_unreachable();
}

static inline void host_trace(const char *format, ...)
{
    va_list args;
    host_trace_fn fn = (host_trace_fn)host_entry(HOST_TRACE);
    va_start(args, format);
    fn(format, args);
    va_end(args);
}

/* Message arguments follow the catalogue entry's conversions: ints as int,
** reals as double, texts as NUL-terminated char pointers. */
static inline void host_message(int set, int number, ...)
{
    va_list args;
    host_message_fn fn = (host_message_fn)host_entry(HOST_MESSAGE);
    va_start(args, number);
    fn(set, number, args);
    va_end(args);
}

/* One of the five parser set-up services (HOST_PARSER_SETUP_*). */
static inline int64_t host_parser_setup(int svc, void *task, void *out)
{ return ((host_setup_fn)host_entry(svc))(task, out); }

/* The upper-case routine is optional: a null entry means "use the table". */
static inline int host_has_uppercase(void)
{ return dmap_host->family[HOST_FAMILY_OF(HOST_UPPERCASE)][HOST_INDEX_OF(HOST_UPPERCASE)] != 0; }

/* Calls method pair k (0-based) of a host object. */
static inline int64_t host_call_method(void *object, int k, int64_t a, int64_t b, void *c)
{
    host_method *m = &((host_object *)object)->methods[k];
    return ((host_method_fn)m->fn)(object, m->context, a, b, c);
}

/* The per-procedure slots. */
static inline void *host_proc_slot(int slot) { return dmap_host->procarea[slot]; }
static inline void host_set_proc_slot(int slot, void *value) { dmap_host->procarea[slot] = value; }

/* ---- Matrix store services: what the calls mean ------------------------ */

/* Every pool block is surrounded by this many guard bytes of this value. */
#define HOST_POOL_GUARD_BYTES 8
#define HOST_POOL_GUARD_VALUE 66
/* Pool free flag: the byte count passed is unknown (negative). */
#define HOST_POOL_SIZE_UNKNOWN 4

/*
** host_pool_create(initial, overflow, flags): a pool whose blocks come from
**   one accounting unit and go away together; initial and overflow are
**   sizing hints in bytes; HOST_ALLOC_NOSIGNAL makes every refused request
**   of the pool return null. Null when the pool cannot be made.
** host_pool_alloc(pool, bytes, flags): a block (HOST_ALLOC_ZERO clears it),
**   or null when refused and either the pool or flags carry
**   HOST_ALLOC_NOSIGNAL.
** host_pool_delete(pool): returns every block of the pool and the pool.
** host_pool_bytes(pool): bytes held in blocks of the pool; of all pools
**   when pool is null.
** host_memory_shortage(bytes): tells the host which request failed: bytes,
**   or -1 when the caller recovered from the refusal itself.
** host_real_memory(): the real memory limit of the process in kilobytes.
** host_junk_value(): a recognisable double for overwriting released storage.
** host_util_*: the utility data set, a scratch file addressed by byte from
**   1. Every call returns 0 on success and a negative code on failure
**   (report it with host_report_error). Positioning past the end extends
**   the file.
** host_report_error(code): the log's error line for a negative code.
** host_print_line(text) writes a whole listing line; host_put_* add to the
**   pending line and host_end_line writes it.
*/
static inline long xmrlmem(void) { return host_real_memory(); }

static inline void host_put_format(const char *format, ...)
{
    va_list args;
    host_put_format_fn fn = (host_put_format_fn)host_entry(HOST_PUT_FORMAT);
    va_start(args, format);
    fn(format, args);
    va_end(args);
}

/* ---- Data set services: what the calls mean ---------------------------- */

/*
** Data set handles, read lists and write lists are the host's and opaque:
** every observation is read with host_read_next, moved by
** host_readlist_fetch, and written by host_writelist_put and
** host_data_output.
**
** host_varinfo(dataset, number, out): the descriptor of variable number
**   (1-based); nonzero when there is no such variable.
** host_readlist_create(dataset, count, list): a read list for up to count
**   variables of the input data set.
** host_readlist_add(list, number, 0, dest, length, mode, 0, 0): variable
**   number's value goes to dest, length bytes, in mode HOST_READ_FORMATTED
**   or HOST_READ_RAW, at every fetch.
** host_readlist_fetch(list, record): moves the values of record (from
**   host_read_next) into the list's places.
** host_data_request(dataset, HOST_REQUEST_FORMATTED, numbers, count): 0 done.
** host_data_position(dataset, HOST_POSITION_GROUP): the next read returns
**   the group's first observation again; 0 done.
** host_read_next(dataset, record): the next observation of the current BY
**   group in *record, null at the group's end; a nonzero status (already
**   reported in the log) goes to host_read_status.
** host_read_count(dataset, count): reads the rest of the current BY group
**   without delivering it and puts the number of its observations (those
**   host_read_next would have returned) in *count; the next read finds the
**   group's end. A nonzero status goes to host_read_status.
** host_read_block(dataset, list, origin, block, stride, max, count): reads
**   up to max observations of the current BY group, as host_read_next and
**   host_readlist_fetch would, into rows of stride bytes from block: each
**   value goes where list puts it, moved from origin to the start of its
**   row (every place of list lies in the stride bytes from origin). *count
**   is the number read, below max only at the group's end. A nonzero
**   status goes to host_read_status.
** host_read_status(status, mode): 0 for status 0; a nonzero status ends
**   the step (mode HOST_STATUS_WRITE: a write).
** host_writelist_create(dataset, count, unit, list): a write list for
**   count variables; unit is the caller's buffer unit in bytes.
** host_writelist_by(list, input, bylist, count, 0): the BY variables of
**   input (the parse result's BY list) become the first variables, valued
**   from the current group.
** host_writelist_add(list, desc, 0, value, 0, 0, 0): adds the variable desc
**   describes; its value is read from value at every put (8 bytes of a
**   number, or length bytes of blank-padded text).
** host_writelist_put(list, 0): takes the current values into the list's
**   observation; host_data_output(dataset) writes it (nonzero status for
**   host_read_status).
** host_int_to_text(value, width, out): decimal digits right-aligned in
**   width characters (blank-padded, no NUL).
** host_numbered_name(prefix, prefix_length, number, out): the prefix
**   (prefix_length bytes, or up to its NUL when negative) and the digits of
**   number, cut to 8 characters, blank-padded into out[8]; returns the
**   name's length.
** host_message_text(set, number, text, length): the text of a catalogue
**   message; nonzero when the host has none.
*/

/* Data set attribute codes (host_data_attribute). */
#define HOST_ATTR_TYPE   13   /* 8 characters, blank-padded: "DATA    ", "CORR    " ... */
#define HOST_ATTR_READY  23   /* int: 1 when the observations can be read */

/* host_data_request: the listed variables are read as formatted texts. */
#define HOST_REQUEST_FORMATTED 70
/* host_data_position: back to the first observation of the current group. */
#define HOST_POSITION_GROUP    66
/* host_read_status mode for a failed write. */
#define HOST_STATUS_WRITE      4

/* Read list modes of host_readlist_add. */
#define HOST_READ_FORMATTED 4  /* the formatted text, blank-padded to the length */
#define HOST_READ_RAW       8  /* a number's 8 bytes, or a text's bytes blank-padded */

/* ---- Listing services and text objects: what the calls mean ----------- */

/*
** host_lines_left(): lines left on the current page (0 when it is full).
** host_new_page(): ends the pending line, if any, and starts a new page.
** host_skip_lines(count): count blank lines (never past the page's end).
** host_format_number(value, code, width, out): value by format code into
**   out[0..width) right-aligned, blank-padded, no NUL; stars when nothing
**   fits; a missing value prints as ".".
** host_choose_format(largest, width): the fixed format code (decimals) that
**   shows values up to largest in width positions, or HOST_FMT_BEST.
** host_split_text(text, width, most, starts, lengths): splits text into at
**   most `most` lines of at most width characters at blanks; OUT starts,
**   lengths: each line's offset and length; returns the number of lines
**   (0 for an empty text).
** host_hex_text(bytes, count, out): 2 * count hexadecimal digits in memory
**   order, NUL-ended.
** host_error_line(text): an error line in the log.
** host_put_number(value, width): value (best format) right-aligned in width
**   positions on the pending line.
** host_listing_indent(column): sets the column (1-based) where listing
**   lines start; returns the one in force before; below 1 only queries.
** host_line_position(): characters in the pending line.
** host_text_object(text, length): a text object living as long as the host
**   session.
** host_report_status(status): reports a nonzero answer of an output
**   request in the log.
*/

/* Format codes of host_format_number: 0..32 fixed with that many
** decimals; -1..-32 scientific with that many decimals; 99 the best fit
** for the width; 98 integers without decimals, other values as 99; -99
** scientific with as many decimals as fit. */
#define HOST_FMT_BEST     99
#define HOST_FMT_INTEGER  98
#define HOST_FMT_SCI     (-99)

/* Most lines host_split_text gives. */
#define HOST_SPLIT_MAX 10

/* Attribute kinds of the output requests beyond those above. Pointers go in
** v.p; a text (20) has its length in length; an address list (27) has its
** count in length and the address in v.p. */
#define HOST_PTYPE_LABELS    6   /* label texts: rows of the label width in bytes */
#define HOST_PTYPE_INTPTR    7   /* const int32_t * */
#define HOST_PTYPE_INTPTR0   9   /* const int32_t * or null */
#define HOST_PTYPE_ELEMENTS 11   /* matrix elements (storage letter of HOST_TAG_STORAGE_FORMAT) or null */
#define HOST_PTYPE_ROUTINE  14   /* host_element_fn or null */
#define HOST_PTYPE_CELL     17   /* the cell holding the current row's value (see below) */
#define HOST_PTYPE_ADDRLIST 27
#define HOST_PTYPE_POINTER  67   /* pointer or null */

/* A row cell (kind 17) follows its column's type (HOST_TAG_COLUMN_TYPE):
** text, the cell is a const char * to the label, the column width
** (HOST_TAG_TEXT_WIDTH) in bytes; integer, the cell is an int32_t; count
** and number, the cell is a double. */
#define HOST_COLUMN_INT     3
#define HOST_COLUMN_COUNT   4
#define HOST_COLUMN_NUMBER  5
#define HOST_COLUMN_TEXT    6

/* A text column of this name beside a table's "Label" column names each
** label's variable (blank: none); the host shows the two as one label,
** "variable:level", and not as a column of its own. */
#define HOST_LABEL_VARIABLE_COLUMN "_VAR_"

/* Element routine of a matrix table not resident in memory: element
** (row, column), 0-based, of the matrix whose number HOST_TAG_MATRIX_NUMBER
** points to. */
typedef double (*host_element_fn)(int matrix, int row, int column);

/* A text object from format: %d an int, %*s an int length and a char
** pointer, %k a text object; every other character is copied. */
static inline void *host_format_text(const char *format, ...)
{
    va_list args;
    host_format_text_fn fn = (host_format_text_fn)host_entry(HOST_FORMAT_TEXT);
    void *text;
    va_start(args, format);
    text = fn(format, args);
    va_end(args);
    return text;
}
/* A text object of title number of the text catalogue (set MSG_TITLES)
** filled in with the arguments the entry declares (ints, doubles, length
** and text). */
static inline void *host_catalog_text(int number, ...)
{
    va_list args;
    host_catalog_text_fn fn = (host_catalog_text_fn)host_entry(HOST_CATALOG_TEXT);
    void *text;
    va_start(args, number);
    text = fn(number, args);
    va_end(args);
    return text;
}

#ifdef __cplusplus
}

/* The host's typed registration: host_service<HOST_X>::fn is the entry type
** of service HOST_X, so registering a function of another signature does
** not compile. */
template <int Service> struct host_service;
#define HOST_SERVICE_TRAITS(N, n, f, i, r, p, a, s) \
    template <> struct host_service<HOST_##N> { typedef host_##n##_fn fn; };
HOST_SERVICES(HOST_SERVICE_TRAITS)
#undef HOST_SERVICE_TRAITS

/* The untyped slots of method tables and allocator objects, filled only
** from functions of their own type. */
inline host_fn host_method_entry(host_method_fn fn) { return reinterpret_cast<host_fn>(fn); }
inline host_fn host_alloc_entry(host_alloc_fn fn) { return reinterpret_cast<host_fn>(fn); }
inline host_fn host_free_entry(host_free_fn fn) { return reinterpret_cast<host_fn>(fn); }
#endif

#endif
