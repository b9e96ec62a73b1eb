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
#define HOST_GD_ROUTINE1     136  /* bound parsing routine (31, 121) */
#define HOST_GD_ROUTINE2     144  /* bound parsing routine (31, 236) */
#define HOST_GD_NSLOTS       192  /* number of option slots */
#define HOST_GD_CONTEXT      248  /* host parser context */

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

/* ---- Families and indexes --------------------------------------------- */

#define HOST_NFAMILIES 321

#define HOST_SVC(f, i) (((f) << 16) | (i))

enum {
    /* system family */
    HOST_END_PROCEDURE     = HOST_SVC(30, 4),
    HOST_OPTION_TEXT       = HOST_SVC(30, 41),
    HOST_OPTION_QUERY      = HOST_SVC(30, 56),
    HOST_MESSAGE           = HOST_SVC(30, 70),
    HOST_TRACE             = HOST_SVC(30, 89),
    HOST_PARSER_SETUP_116  = HOST_SVC(30, 116),
    HOST_PARSER_SETUP_117  = HOST_SVC(30, 117),
    HOST_PARSER_SETUP_118  = HOST_SVC(30, 118),
    HOST_PARSER_SETUP_119  = HOST_SVC(30, 119),
    HOST_PARSER_SETUP_132  = HOST_SVC(30, 132),
    HOST_LISTING_CONTROL   = HOST_SVC(30, 140),
    HOST_SET_SWITCH        = HOST_SVC(30, 141),
    HOST_TEXT_TO_INT       = HOST_SVC(30, 142),
    HOST_UPPERCASE         = HOST_SVC(30, 143),
    HOST_BIND_ROUTINE      = HOST_SVC(30, 144),
    /* parser family */
    HOST_PARSER_CONTEXT    = HOST_SVC(31, 10),
    HOST_PARSE_STATEMENTS  = HOST_SVC(31, 249),
    /* object family */
    HOST_OBJECT_ROOT       = HOST_SVC(60, 1),
    HOST_OBJECT_REQUEST    = HOST_SVC(60, 2),
    /* data family */
    HOST_NEXT_BY_GROUP     = HOST_SVC(203, 4),
    HOST_DATA_ATTRIBUTE    = HOST_SVC(203, 50),
    /* catalogues */
    HOST_CATALOG_TITLE     = HOST_SVC(320, 16),
    /* polling */
    HOST_POLL              = HOST_SVC(0, 211)
};

#define HOST_FAMILY_OF(svc) ((svc) >> 16)
#define HOST_INDEX_OF(svc)  ((svc) & 0xFFFF)

/* ---- The module's view ------------------------------------------------- */

/* The two module globals, set by mcn_main. */
extern host_context *dmap_host;
extern void *dmap_loaddata;

static inline host_fn host_entry(int svc)
{
    dmap_host->used[HOST_FAMILY_OF(svc)] = 1;
    return dmap_host->family[HOST_FAMILY_OF(svc)][HOST_INDEX_OF(svc)];
}

/* Entry types the host implements. */
typedef void (*host_end_procedure_fn)(int code, int zero);
typedef void (*host_trace_fn)(const char *format, va_list args);
typedef void (*host_message_fn)(int set, int number, va_list args);
typedef const char *(*host_option_text_fn)(const char *name, int *length);
typedef int (*host_option_query_fn)(int code, char *buffer, int length, void *task);
typedef int64_t (*host_setup_fn)(void *task, void *out);
typedef void (*host_listing_control_fn)(void *what, int mode);
typedef void (*host_set_switch_fn)(int number, int value);
typedef int (*host_text_to_int_fn)(const char *text, int length);
typedef void (*host_uppercase_fn)(char *text, int length);
typedef void *(*host_bind_routine_fn)(int family, int index, void *task, void *loaddata);
typedef void *(*host_parser_context_fn)(void);
typedef int (*host_parse_statements_fn)(void *descriptor, void *environment, int mode,
                                        void *arg, int a, int b);
typedef int (*host_object_root_fn)(void **root, int zero);
typedef int64_t (*host_object_request_fn)(void *object, int64_t id, int64_t argument,
                                          const host_param *params);
typedef int (*host_next_by_group_fn)(void *dataset);
typedef int (*host_data_attribute_fn)(void *dataset, int code, void *out);
typedef void *(*host_catalog_title_fn)(int set, int number);
typedef void (*host_poll_fn)(void);
typedef void *(*host_alloc_fn)(size_t size, int flags);
typedef void (*host_free_fn)(void *block, int a, int b);

static inline void *host_alloc(size_t size, int flags)
{ return ((host_alloc_fn)dmap_host->alloc1->entry[0])(size, flags); }
static inline void host_free(void *block)
{ ((host_free_fn)dmap_host->alloc1->entry[1])(block, 0, 4); }
static inline void *host_alloc2(size_t size, int flags)
{ return ((host_alloc_fn)dmap_host->alloc2->entry[0])(size, flags); }
static inline void host_free2(void *block)
{ ((host_free_fn)dmap_host->alloc2->entry[1])(block, 0, 4); }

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

static inline const char *host_option_text(const char *name, int *length)
{ return ((host_option_text_fn)host_entry(HOST_OPTION_TEXT))(name, length); }
static inline int host_option_query(int code, char *buffer, int length, void *task)
{ return ((host_option_query_fn)host_entry(HOST_OPTION_QUERY))(code, buffer, length, task); }
static inline int64_t host_parser_setup(int svc, void *task, void *out)
{ return ((host_setup_fn)host_entry(svc))(task, out); }
static inline void host_listing_control(void *what, int mode)
{ ((host_listing_control_fn)host_entry(HOST_LISTING_CONTROL))(what, mode); }
static inline void host_set_switch(int number, int value)
{ ((host_set_switch_fn)host_entry(HOST_SET_SWITCH))(number, value); }
static inline int host_text_to_int(const char *text, int length)
{ return ((host_text_to_int_fn)host_entry(HOST_TEXT_TO_INT))(text, length); }
/* The upper-case routine is optional: a null entry means "use the table". */
static inline int host_has_uppercase(void)
{ return dmap_host->family[HOST_FAMILY_OF(HOST_UPPERCASE)][HOST_INDEX_OF(HOST_UPPERCASE)] != 0; }
static inline void host_uppercase(char *text, int length)
{ ((host_uppercase_fn)host_entry(HOST_UPPERCASE))(text, length); }
static inline void *host_bind_routine(int family, int index, void *task, void *loaddata)
{ return ((host_bind_routine_fn)host_entry(HOST_BIND_ROUTINE))(family, index, task, loaddata); }
static inline void *host_parser_context(void)
{ return ((host_parser_context_fn)host_entry(HOST_PARSER_CONTEXT))(); }
static inline int host_parse_statements(void *descriptor, void *environment, int mode,
                                        void *arg, int a, int b)
{ return ((host_parse_statements_fn)host_entry(HOST_PARSE_STATEMENTS))(descriptor, environment, mode, arg, a, b); }
static inline int host_object_root(void **root, int zero)
{ return ((host_object_root_fn)host_entry(HOST_OBJECT_ROOT))(root, zero); }
static inline int64_t host_object_request(void *object, int64_t id, int64_t argument,
                                          const host_param *params)
{ return ((host_object_request_fn)host_entry(HOST_OBJECT_REQUEST))(object, id, argument, params); }
static inline int host_next_by_group(void *dataset)
{ return ((host_next_by_group_fn)host_entry(HOST_NEXT_BY_GROUP))(dataset); }
static inline int host_data_attribute(void *dataset, int code, void *out)
{ return ((host_data_attribute_fn)host_entry(HOST_DATA_ATTRIBUTE))(dataset, code, out); }
static inline void *host_catalog_title(int set, int number)
{ return ((host_catalog_title_fn)host_entry(HOST_CATALOG_TITLE))(set, number); }
static inline void host_poll(void)
{ ((host_poll_fn)host_entry(HOST_POLL))(); }

/* Calls method pair k (0-based) of a host object. */
static inline int64_t host_call_method(void *object, int k, int64_t a, int64_t b, void *c)
{
    host_method *m = &((host_object *)object)->methods[k];
    return ((host_method_fn)m->fn)(object, m->context, a, b, c);
}

/* The per-procedure slots. */
static inline void *host_proc_slot(int slot) { return dmap_host->procarea[slot]; }
static inline void host_set_proc_slot(int slot, void *value) { dmap_host->procarea[slot] = value; }


/* ---- Matrix store services --------------------------------------------- */

/* Families 40 to 42 serve the matrix store: memory pools and memory facts
** (40), the utility data set (41), error reports and listing lines (42). */
enum {
    HOST_POOL_CREATE       = HOST_SVC(40, 1),
    HOST_POOL_ALLOC        = HOST_SVC(40, 2),
    HOST_POOL_FREE         = HOST_SVC(40, 3),
    HOST_POOL_DELETE       = HOST_SVC(40, 4),
    HOST_POOL_BYTES        = HOST_SVC(40, 5),
    HOST_MEMORY_SHORTAGE   = HOST_SVC(40, 6),
    HOST_REAL_MEMORY       = HOST_SVC(40, 7),
    HOST_JUNK_VALUE        = HOST_SVC(40, 8),
    HOST_UTIL_OPEN         = HOST_SVC(41, 1),
    HOST_UTIL_SEEK         = HOST_SVC(41, 2),
    HOST_UTIL_READ         = HOST_SVC(41, 3),
    HOST_UTIL_WRITE        = HOST_SVC(41, 4),
    HOST_UTIL_CLOSE        = HOST_SVC(41, 5),
    HOST_REPORT_ERROR      = HOST_SVC(42, 1),
    HOST_PRINT_LINE        = HOST_SVC(42, 2),
    HOST_PUT_FORMAT        = HOST_SVC(42, 3),
    HOST_PUT_TEXT          = HOST_SVC(42, 4),
    HOST_PUT_INT           = HOST_SVC(42, 5),
    HOST_PUT_REPEAT        = HOST_SVC(42, 6),
    HOST_END_LINE          = HOST_SVC(42, 7),
    HOST_LINE_SIZE         = HOST_SVC(42, 8)
};

/* Every pool block is surrounded by this many guard bytes of this value. */
#define HOST_POOL_GUARD_BYTES 8
#define HOST_POOL_GUARD_VALUE 66
/* Pool free flag: the byte count passed is unknown (negative). */
#define HOST_POOL_SIZE_UNKNOWN 4

typedef void *(*host_pool_create_fn)(long initial, long overflow, int flags);
typedef void *(*host_pool_alloc_fn)(void *pool, long bytes, int flags);
typedef void (*host_pool_free_fn)(void *pool, void *block, long bytes, int flags);
typedef void (*host_pool_delete_fn)(void *pool);
typedef long (*host_pool_bytes_fn)(void *pool);
typedef void (*host_memory_shortage_fn)(long bytes);
typedef long (*host_real_memory_fn)(void);
typedef double (*host_junk_value_fn)(void);
typedef int (*host_util_open_fn)(void **handle, const void *attributes);
typedef int (*host_util_seek_fn)(void *handle, double address);
typedef int (*host_util_read_fn)(void *handle, void *buffer, long bytes);
typedef int (*host_util_write_fn)(void *handle, const void *buffer, long bytes);
typedef int (*host_util_close_fn)(void *handle, int mode);
typedef void (*host_report_error_fn)(int code);
typedef void (*host_print_line_fn)(const char *text);
typedef void (*host_put_format_fn)(const char *format, va_list args);
typedef void (*host_put_text_fn)(const char *text);
typedef void (*host_put_int_fn)(long value, int width);
typedef void (*host_put_repeat_fn)(int character, int count);
typedef void (*host_end_line_fn)(void);
typedef int (*host_line_size_fn)(void);

/* A pool whose blocks come from one accounting unit and go away together.
** initial and overflow are the host's sizing hints in bytes; flags with
** HOST_ALLOC_NOSIGNAL make every refused request of the pool return null.
** Returns null when the pool cannot be made. */
static inline void *host_pool_create(long initial, long overflow, int flags)
{ return ((host_pool_create_fn)host_entry(HOST_POOL_CREATE))(initial, overflow, flags); }
/* A block of bytes from the pool (HOST_ALLOC_ZERO clears it), or null when
** refused and either the pool or flags carry HOST_ALLOC_NOSIGNAL. */
static inline void *host_pool_alloc(void *pool, long bytes, int flags)
{ return ((host_pool_alloc_fn)host_entry(HOST_POOL_ALLOC))(pool, bytes, flags); }
static inline void host_pool_free(void *pool, void *block, long bytes, int flags)
{ ((host_pool_free_fn)host_entry(HOST_POOL_FREE))(pool, block, bytes, flags); }
/* Returns every block of the pool and the pool itself. */
static inline void host_pool_delete(void *pool)
{ ((host_pool_delete_fn)host_entry(HOST_POOL_DELETE))(pool); }
/* Bytes held in blocks of the pool; of all pools when pool is null. */
static inline long host_pool_bytes(void *pool)
{ return ((host_pool_bytes_fn)host_entry(HOST_POOL_BYTES))(pool); }
/* Tells the host which request failed: bytes, or -1 when the caller
** recovered from the refusal itself. */
static inline void host_memory_shortage(long bytes)
{ ((host_memory_shortage_fn)host_entry(HOST_MEMORY_SHORTAGE))(bytes); }
/* The real memory limit of the process in kilobytes. */
static inline long xmrlmem(void)
{ return ((host_real_memory_fn)host_entry(HOST_REAL_MEMORY))(); }
/* A recognisable double for overwriting released storage. */
static inline double host_junk_value(void)
{ return ((host_junk_value_fn)host_entry(HOST_JUNK_VALUE))(); }

/* The utility data set: a scratch file addressed by byte from 1. Every call
** returns 0 on success and a negative code on failure (report it with
** host_report_error). Positioning past the end extends the file. */
static inline int host_util_open(void **handle, const void *attributes)
{ return ((host_util_open_fn)host_entry(HOST_UTIL_OPEN))(handle, attributes); }
static inline int host_util_seek(void *handle, double address)
{ return ((host_util_seek_fn)host_entry(HOST_UTIL_SEEK))(handle, address); }
static inline int host_util_read(void *handle, void *buffer, long bytes)
{ return ((host_util_read_fn)host_entry(HOST_UTIL_READ))(handle, buffer, bytes); }
static inline int host_util_write(void *handle, const void *buffer, long bytes)
{ return ((host_util_write_fn)host_entry(HOST_UTIL_WRITE))(handle, buffer, bytes); }
static inline int host_util_close(void *handle, int mode)
{ return ((host_util_close_fn)host_entry(HOST_UTIL_CLOSE))(handle, mode); }

/* Writes the log's error line for a negative service code. */
static inline void host_report_error(int code)
{ ((host_report_error_fn)host_entry(HOST_REPORT_ERROR))(code); }

/* Listing lines in pieces: put_* add to the pending line, end_line writes
** it; print_line writes a whole line. */
static inline void host_print_line(const char *text)
{ ((host_print_line_fn)host_entry(HOST_PRINT_LINE))(text); }
static inline void host_put_format(const char *format, ...)
{
    va_list args;
    host_put_format_fn fn = (host_put_format_fn)host_entry(HOST_PUT_FORMAT);
    va_start(args, format);
    fn(format, args);
    va_end(args);
}
static inline void host_put_text(const char *text)
{ ((host_put_text_fn)host_entry(HOST_PUT_TEXT))(text); }
static inline void host_put_int(long value, int width)
{ ((host_put_int_fn)host_entry(HOST_PUT_INT))(value, width); }
static inline void host_put_repeat(int character, int count)
{ ((host_put_repeat_fn)host_entry(HOST_PUT_REPEAT))(character, count); }
static inline void host_end_line(void)
{ ((host_end_line_fn)host_entry(HOST_END_LINE))(); }
static inline int host_line_size(void)
{ return ((host_line_size_fn)host_entry(HOST_LINE_SIZE))(); }

/* ---- Data set services ------------------------------------------------- */

/* Data set handles, read lists and write lists are the host's and opaque:
** every observation is read with host_read_next, moved by
** host_readlist_fetch, and written by host_writelist_put and
** host_data_output. Variable descriptors (39/42) and the read list entries
** of family 203 keep their fixed numbers; family 204 holds the rest of
** reading, 205 writing, 206 the small text services. */
enum {
    HOST_VARINFO           = HOST_SVC(39, 42),
    HOST_READLIST_FETCH    = HOST_SVC(203, 27),
    HOST_READLIST_ADD      = HOST_SVC(203, 61),
    HOST_READLIST_CREATE   = HOST_SVC(203, 63),
    HOST_DATA_REQUEST      = HOST_SVC(204, 1),
    HOST_DATA_POSITION     = HOST_SVC(204, 2),
    HOST_READ_NEXT         = HOST_SVC(204, 3),
    HOST_READ_STATUS       = HOST_SVC(204, 4),
    HOST_READLIST_READY    = HOST_SVC(204, 5),
    HOST_READLIST_CLOSE    = HOST_SVC(204, 6),
    HOST_WRITELIST_CREATE  = HOST_SVC(205, 1),
    HOST_WRITELIST_BY      = HOST_SVC(205, 2),
    HOST_VAR_DESC_CLEAR    = HOST_SVC(205, 3),
    HOST_WRITELIST_ADD     = HOST_SVC(205, 4),
    HOST_WRITELIST_READY   = HOST_SVC(205, 5),
    HOST_WRITELIST_PUT     = HOST_SVC(205, 6),
    HOST_DATA_OUTPUT       = HOST_SVC(205, 7),
    HOST_INT_TO_TEXT       = HOST_SVC(206, 1),
    HOST_NUMBERED_NAME     = HOST_SVC(206, 2),
    HOST_MESSAGE_TEXT      = HOST_SVC(206, 3)
};

/* Data set attribute codes (host_data_attribute). */
#define HOST_ATTR_TYPE   13   /* 8 characters, blank-padded: "DATA    ", "CORR    " ... */
#define HOST_ATTR_READY  23   /* int: 1 when the observations can be read */

/* host_data_request: the listed variables are read as formatted texts. */
#define HOST_REQUEST_FORMATTED 70
/* host_data_position: back to the first observation of the current group. */
#define HOST_POSITION_GROUP    66

/* Read list modes of host_readlist_add. */
#define HOST_READ_FORMATTED 4  /* the formatted text, blank-padded to the length */
#define HOST_READ_RAW       8  /* a number's 8 bytes, or a text's bytes blank-padded */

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

typedef int (*host_varinfo_fn)(void *dataset, int number, host_vardesc *out);
typedef int (*host_readlist_create_fn)(void *dataset, int count, void **list);
typedef int (*host_readlist_add_fn)(void *list, int number, int zero, void *dest, int length,
                                    int mode, int a, int b);
typedef int (*host_readlist_fetch_fn)(void *list, const void *record);
typedef int (*host_readlist_ready_fn)(void *dataset);
typedef int (*host_readlist_close_fn)(void *list);
typedef int (*host_data_request_fn)(void *dataset, int request, const int32_t *numbers, int count);
typedef int (*host_data_position_fn)(void *dataset, int request);
typedef int (*host_read_next_fn)(void *dataset, const void **record);
typedef int (*host_read_status_fn)(int status, int mode);
typedef int (*host_writelist_create_fn)(void *dataset, int count, int unit, void **list);
typedef int (*host_writelist_by_fn)(void *list, void *input, const void *bylist, int count, int zero);
typedef void (*host_var_desc_clear_fn)(host_vardesc *desc);
typedef int (*host_writelist_add_fn)(void *list, const host_vardesc *desc, int zero, const void *value,
                                     int a, int b, int c);
typedef int (*host_writelist_ready_fn)(void *list);
typedef int (*host_writelist_put_fn)(void *list, int zero);
typedef int (*host_data_output_fn)(void *dataset);
typedef void (*host_int_to_text_fn)(int64_t value, int width, char *out);
typedef int (*host_numbered_name_fn)(const char *prefix, int prefix_length, int64_t number, char *out);
typedef int (*host_message_text_fn)(int set, int number, const char **text, int *length);

/* The descriptor of variable number (1-based) of the data set; nonzero when
** there is no such variable. */
static inline int host_varinfo(void *dataset, int number, host_vardesc *out)
{ return ((host_varinfo_fn)host_entry(HOST_VARINFO))(dataset, number, out); }
/* A read list for up to count variables of the input data set. */
static inline int host_readlist_create(void *dataset, int count, void **list)
{ return ((host_readlist_create_fn)host_entry(HOST_READLIST_CREATE))(dataset, count, list); }
/* Variable number's value goes to dest, length bytes, in mode
** HOST_READ_FORMATTED or HOST_READ_RAW, at every fetch. */
static inline int host_readlist_add(void *list, int number, int zero, void *dest, int length,
                                    int mode, int a, int b)
{ return ((host_readlist_add_fn)host_entry(HOST_READLIST_ADD))(list, number, zero, dest, length, mode, a, b); }
/* Moves the values of record (from host_read_next) into the list's places. */
static inline int host_readlist_fetch(void *list, const void *record)
{ return ((host_readlist_fetch_fn)host_entry(HOST_READLIST_FETCH))(list, record); }
static inline int host_readlist_ready(void *dataset)
{ return ((host_readlist_ready_fn)host_entry(HOST_READLIST_READY))(dataset); }
static inline int host_readlist_close(void *list)
{ return ((host_readlist_close_fn)host_entry(HOST_READLIST_CLOSE))(list); }
/* Request HOST_REQUEST_FORMATTED for count variable numbers; 0 = done. */
static inline int host_data_request(void *dataset, int request, const int32_t *numbers, int count)
{ return ((host_data_request_fn)host_entry(HOST_DATA_REQUEST))(dataset, request, numbers, count); }
/* Request HOST_POSITION_GROUP: the next read returns the group's first
** observation again. 0 = done. */
static inline int host_data_position(void *dataset, int request)
{ return ((host_data_position_fn)host_entry(HOST_DATA_POSITION))(dataset, request); }
/* The next observation of the current BY group in *record, null at the
** group's end. A nonzero status (already reported in the log) goes to
** host_read_status. */
static inline int host_read_next(void *dataset, const void **record)
{ return ((host_read_next_fn)host_entry(HOST_READ_NEXT))(dataset, record); }
/* Returns 0 for status 0; a nonzero status ends the step (mode 4: a write). */
static inline int host_read_status(int status, int mode)
{ return ((host_read_status_fn)host_entry(HOST_READ_STATUS))(status, mode); }
/* A write list for count variables of the output data set; unit is the
** caller's buffer unit in bytes. */
static inline int host_writelist_create(void *dataset, int count, int unit, void **list)
{ return ((host_writelist_create_fn)host_entry(HOST_WRITELIST_CREATE))(dataset, count, unit, list); }
/* The BY variables of input (bylist: the parse result's BY list, count
** variables) become the first variables, valued from the current group. */
static inline int host_writelist_by(void *list, void *input, const void *bylist, int count, int zero)
{ return ((host_writelist_by_fn)host_entry(HOST_WRITELIST_BY))(list, input, bylist, count, zero); }
static inline void host_var_descriptor_clear(host_vardesc *desc)
{ ((host_var_desc_clear_fn)host_entry(HOST_VAR_DESC_CLEAR))(desc); }
/* Adds the variable desc describes; its value is read from value at every
** put (8 bytes of a number, or length bytes of blank-padded text). */
static inline int host_writelist_add(void *list, const host_vardesc *desc, int zero, const void *value,
                                     int a, int b, int c)
{ return ((host_writelist_add_fn)host_entry(HOST_WRITELIST_ADD))(list, desc, zero, value, a, b, c); }
static inline int host_writelist_ready(void *list)
{ return ((host_writelist_ready_fn)host_entry(HOST_WRITELIST_READY))(list); }
/* Takes the current values into the list's observation. */
static inline int host_writelist_put(void *list, int zero)
{ return ((host_writelist_put_fn)host_entry(HOST_WRITELIST_PUT))(list, zero); }
/* Writes the observation put last; nonzero status for host_read_status. */
static inline int host_data_output(void *dataset)
{ return ((host_data_output_fn)host_entry(HOST_DATA_OUTPUT))(dataset); }
/* value as decimal digits right-aligned in width characters (blank-padded,
** no NUL). */
static inline void host_int_to_text(int64_t value, int width, char *out)
{ ((host_int_to_text_fn)host_entry(HOST_INT_TO_TEXT))(value, width, out); }
/* The prefix (prefix_length bytes, or up to its NUL when negative) and
** the decimal digits of number, cut to 8 characters, blank-padded into
** out[8]; returns the name's length. */
static inline int host_numbered_name(const char *prefix, int prefix_length, int64_t number, char *out)
{ return ((host_numbered_name_fn)host_entry(HOST_NUMBERED_NAME))(prefix, prefix_length, number, out); }
/* The text of catalogue message (set, number) and its length; nonzero
** when the host has none. */
static inline int host_message_text(int set, int number, const char **text, int *length)
{ return ((host_message_text_fn)host_entry(HOST_MESSAGE_TEXT))(set, number, text, length); }

/* ---- Listing services and text objects --------------------------------- */

/* Family 43 serves the matrix printer: page geometry, page control, the
** listing's indentation and the host's number formatter. Family 44 makes
** text objects for object requests. */
enum {
    HOST_LINES_LEFT        = HOST_SVC(43, 1),
    HOST_NEW_PAGE          = HOST_SVC(43, 2),
    HOST_SKIP_LINES        = HOST_SVC(43, 3),
    HOST_FORMAT_NUMBER     = HOST_SVC(43, 4),
    HOST_CHOOSE_FORMAT     = HOST_SVC(43, 5),
    HOST_SPLIT_TEXT        = HOST_SVC(43, 6),
    HOST_HEX_TEXT          = HOST_SVC(43, 7),
    HOST_ERROR_LINE        = HOST_SVC(43, 8),
    HOST_PUT_NUMBER        = HOST_SVC(43, 9),
    HOST_LISTING_INDENT    = HOST_SVC(43, 10),
    HOST_LINE_POSITION     = HOST_SVC(43, 11),
    HOST_TEXT_OBJECT       = HOST_SVC(44, 1)
};

/* Format codes of host_format_number: 0..32 fixed with that many
** decimals; -1..-32 scientific with that many decimals; 99 the best fit
** for the width; 98 integers without decimals, other values as 99; -99
** scientific with as many decimals as fit. */
#define HOST_FMT_BEST     99
#define HOST_FMT_INTEGER  98
#define HOST_FMT_SCI     (-99)

/* Most lines host_split_text gives. */
#define HOST_SPLIT_MAX 10

typedef int (*host_lines_left_fn)(void);
typedef void (*host_new_page_fn)(void);
typedef void (*host_skip_lines_fn)(int count);
typedef void (*host_format_number_fn)(double value, int code, int width, char *out);
typedef int (*host_choose_format_fn)(double largest, int width);
typedef int (*host_split_text_fn)(const char *text, int width, int most, int *starts, int *lengths);
typedef void (*host_hex_text_fn)(const void *bytes, int count, char *out);
typedef void (*host_error_line_fn)(const char *text);
typedef void (*host_put_number_fn)(double value, int width);
typedef int (*host_listing_indent_fn)(int column);
typedef int (*host_line_position_fn)(void);
typedef void *(*host_text_object_fn)(const char *text, int length);

/* Lines left on the listing's current page (0 when it is full). */
static inline int host_lines_left(void)
{ return ((host_lines_left_fn)host_entry(HOST_LINES_LEFT))(); }
/* Ends the pending line, if any, and starts a new page. */
static inline void host_new_page(void)
{ ((host_new_page_fn)host_entry(HOST_NEW_PAGE))(); }
/* Writes count blank lines (never past the end of the page). */
static inline void host_skip_lines(int count)
{ ((host_skip_lines_fn)host_entry(HOST_SKIP_LINES))(count); }
/* value by format code into out[0..width) right-aligned, blank-padded, no
** NUL; stars when nothing fits. A missing value prints as ".". */
static inline void host_format_number(double value, int code, int width, char *out)
{ ((host_format_number_fn)host_entry(HOST_FORMAT_NUMBER))(value, code, width, out); }
/* The fixed format code (decimals) that shows values up to largest in
** width positions, or HOST_FMT_BEST when none does. */
static inline int host_choose_format(double largest, int width)
{ return ((host_choose_format_fn)host_entry(HOST_CHOOSE_FORMAT))(largest, width); }
/* Splits text into at most `most` lines of at most width characters at
** blanks. OUT starts, lengths: each line's offset and length. Returns the
** number of lines (0 for an empty text). */
static inline int host_split_text(const char *text, int width, int most, int *starts, int *lengths)
{ return ((host_split_text_fn)host_entry(HOST_SPLIT_TEXT))(text, width, most, starts, lengths); }
/* count bytes as 2 * count hexadecimal digits in memory order, NUL-ended. */
static inline void host_hex_text(const void *bytes, int count, char *out)
{ ((host_hex_text_fn)host_entry(HOST_HEX_TEXT))(bytes, count, out); }
/* Writes an error line into the log. */
static inline void host_error_line(const char *text)
{ ((host_error_line_fn)host_entry(HOST_ERROR_LINE))(text); }
/* Adds value (best format) right-aligned in width positions to the pending
** line. */
static inline void host_put_number(double value, int width)
{ ((host_put_number_fn)host_entry(HOST_PUT_NUMBER))(value, width); }
/* Sets the column (1-based) where listing lines start; returns the one in
** force before. A column below 1 only queries. */
static inline int host_listing_indent(int column)
{ return ((host_listing_indent_fn)host_entry(HOST_LISTING_INDENT))(column); }
/* Characters in the pending line. */
static inline int host_line_position(void)
{ return ((host_line_position_fn)host_entry(HOST_LINE_POSITION))(); }
/* A text object holding length bytes of text; it lives as long as the
** host session. */
static inline void *host_text_object(const char *text, int length)
{ return ((host_text_object_fn)host_entry(HOST_TEXT_OBJECT))(text, length); }

/* ---- Output delivery: attribute kinds and text services --------------- */

/* Attribute kinds of the output requests beyond those above. Pointers go in
** v.p; a text (20) has its length in length; an address list (27) has its
** count in length and the address in v.p. */
#define HOST_PTYPE_LABELS    6   /* label texts: rows of the label width in bytes */
#define HOST_PTYPE_INTPTR    7   /* const int32_t * */
#define HOST_PTYPE_INTPTR0   9   /* const int32_t * or null */
#define HOST_PTYPE_ELEMENTS 11   /* matrix elements (storage letter of attribute 105) or null */
#define HOST_PTYPE_ROUTINE  14   /* host_element_fn or null */
#define HOST_PTYPE_CELL     17   /* the cell holding the current row's value (see below) */
#define HOST_PTYPE_ADDRLIST 27
#define HOST_PTYPE_POINTER  67   /* pointer or null */

/* A row cell (kind 17) follows its column's type (attribute 103): 6 text,
** the cell is a const char * to the label, the column width (289) in bytes;
** 3 integer, the cell is an int32_t; 4 and 5 numbers, the cell is a double. */
#define HOST_COLUMN_INT     3
#define HOST_COLUMN_COUNT   4
#define HOST_COLUMN_NUMBER  5
#define HOST_COLUMN_TEXT    6

/* A text column of this name beside a table's "Label" column names each
** label's variable (blank: none); the host shows the two as one label,
** "variable:level", and not as a column of its own. */
#define HOST_LABEL_VARIABLE_COLUMN "_VAR_"

/* Element routine of a matrix table not resident in memory: element
** (row, column), 0-based, of the matrix whose number attribute 226 points to. */
typedef double (*host_element_fn)(int matrix, int row, int column);

/* Method pair of an output object that releases it (groups: value 4). */
#define HOST_METHOD_RELEASE 1

enum {
    HOST_FORMAT_TEXT       = HOST_SVC(44, 2),
    HOST_CATALOG_TEXT      = HOST_SVC(44, 3),
    HOST_REPORT_STATUS     = HOST_SVC(44, 4)
};

typedef void *(*host_format_text_fn)(const char *format, va_list args);
typedef void *(*host_catalog_text_fn)(int number, va_list args);
typedef void (*host_report_status_fn)(int64_t status);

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
/* A text object of title number of the text catalogue (set 0) filled in
** with the arguments the entry declares (ints, doubles, length and text). */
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
/* Reports a nonzero answer of an output request in the log. */
static inline void host_report_status(int64_t status)
{ ((host_report_status_fn)host_entry(HOST_REPORT_STATUS))(status); }

#ifdef __cplusplus
}
#endif

#endif
