/*
** The matrix store: numbered matrices with typed storage, locks and spill
** to the utility data set. This header declares what the procedure and the
** matrix operations may call; the store's inner routines stay in zma/.
**
** The store control block (ZMAMEM and ZMAPROC) is the first member of the
** procedure state record, so the one pointer the host keeps to that record
** reaches the store as well. Callers pass matrix numbers, never entries:
** the matrix table moves when it grows, so no entry address may be kept
** across a store call.
*/
#ifndef DUALMAP_ZMA_H
#define DUALMAP_ZMA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Numbers that belong to the store. */
#define ZMA_NOARG   (-3)   /* no-argument marker; never allocated */
#define WORKSTRUCT  (-2)   /* minnum of zmanum for a work matrix */

/* Error operations of zmaerr, passed as character codes. */
#define ZMAERR_ABEND   'a'
#define ZMAERR_BIG     'b'
#define ZMAERR_DISK    'd'
#define ZMAERR_INVALID 'i'
#define ZMAERR_MEMORY  'm'

/* One matrix table entry. */
typedef struct ZMAMAT {
    double *ptr;            /* element array in memory; null without one */
    double diskidx;         /* byte address of the area on the utility data set; 0 none */
    int32_t memspace;       /* elements allocated in memory; offset in the parent for lock s */
    int32_t diskspace;      /* elements reserved on the utility data set */
    int32_t nrows;
    int32_t ncols;
    int32_t memnext;        /* memory list; the parent for lock s */
    int32_t memprev;
    int32_t locknext;       /* lock list; 0 = not on it, -3 ends it */
    int32_t subnext;        /* chain of suballocated children */
    int32_t rownames;
    int32_t colnames;
    int32_t rowlabels;
    int32_t collabels;
    int32_t pool;           /* 0 main pool, 2 pool 2 */
    int32_t worklevel;      /* store depth of the routine owning a work matrix */
    unsigned char current;  /* the disk copy holds the present contents */
    unsigned char numused;  /* the number is taken even while unallocated */
    char type;              /* storage type: . b c d l r s u */
    char lock;              /* lock: u f l b s */
    char name[9];
} ZMAMAT;

/* Memory part of the control block: cleared by zmaend. */
typedef struct ZMAMEM {
    ZMAMAT *table;          /* entry of matrix 0 */
    double zero;            /* static zero: must stay 0.0 */
    double diskend;         /* next free byte address of the utility data set */
    double percent;         /* memory percentage / 100 */
    double memspace;        /* doubles allocated for matrices in the pools */
    double limit;           /* main-pool limit in doubles; 0 = none */
    void *origin;           /* first block of the main pool */
    void *util;             /* utility data set handle */
    void *mainpool;
    void *pool2;
    void *reserve;          /* reserve block, given back at the first pool failure */
    int32_t matmax;         /* highest number in the table */
    int32_t depth;          /* nesting depth of store calls */
} ZMAMEM;

/* Options, counters and the fields the procedure sets. */
typedef struct ZMAPROC {
    unsigned char diskmes;  /* the utility data set note was issued */
    unsigned char checking; /* argument and consistency checks are on */
    unsigned char zmarecent, keepmem, zmadetail, zmageneral, zmanofree, zmajunkfill;
    unsigned char traced;   /* zmainit's lines and memory tests are on */
    int32_t zmacomflow, zmamemflow, zmamemuse, zmaprint;
    int32_t error;          /* error count */
    int32_t zmaabort;       /* errors tolerated before the procedure ends */
    int32_t base;           /* index base of operation arguments: 0 */
    int32_t zmamap, zmasentinel;
    int32_t structsmax;     /* most allocated matrices seen */
    int32_t ignoremem;      /* >0: memory shortage fails early, not an error */
    int32_t copytype;       /* type forced on copy results; 0 = follow the input */
    char type;              /* default result type of operations: r or c */
    int32_t diskwrites;     /* transfers to and from the utility data set */
    int32_t outside;        /* desperation allocations in pool 2 */
    int32_t leave;          /* doubles-equivalent held by the matrix table */
    double memmax;          /* high-water mark of memspace */
    double diskmax;         /* high-water mark of doubles on the utility data set */
    double abandoned;       /* utility data set elements given up */
    double tolerance;       /* comparison tolerance of the operations */
    void *outmgr;           /* the output manager for the eigen notes */
    void *notestate;        /* handle kept by the eigen routine */
} ZMAPROC;

/* The per-run control block. */
typedef struct ZMACB {
    ZMAMEM mem;
    ZMAPROC proc;
} ZMACB;

/* ---- Control block and entries ------------------------------------------ */

/* The control block of the running procedure (first member of COM). */
ZMACB *zmacb(void);
/* The table entry of matrix m; valid only until the next store call. The
** caller checks the range (zmavalid). */
ZMAMAT *zmaent(int m);
/* Whether m is within -2 .. matmax. */
int zmavalid(int m);

/* ---- Trace frame shared by store and operation routines ----------------- */

/* Whether the entry line is due now (before zma_push). */
int zma_entry_due(void);
/* Depth + 1, host poll for an outermost call, depth line. */
void zma_push(void);
/* Depth - 1 (reported and kept when already below 1), depth line. */
void zma_pop(void);
/* Whether the exit line is due now (after zma_pop). */
int zma_exit_due(void);

/* ---- Numbering and descriptors ------------------------------------------ */

/* A free number >= minnum, now marked in use; WORKSTRUCT asks for a work
** matrix of the caller's depth. Grows the table when none is free; -3 when
** it cannot grow (after zmaerr 'm'). */
int zmanum(int minnum);
/* Assigns n numbers through the int pointers that follow; stops at -3.
** Returns how many were assigned. */
int zmanuml(int minnum, int n, ...);
/* OUT rows, cols: the shape of m. Returns its type letter. */
char zmagord(int m, int *rows, int *cols);
/* OUT rows = 1, cols = (bytes + 7) / 8. */
void zmanrc(long bytes, int *rows, int *cols);
/* Sets the name (first 8 characters; empty for null) and the four label
** matrix numbers of m. */
void zmaname(int m, const char *name, int rownames, int colnames, int rowlabels,
             int collabels);
/* Element count of the shape and type; ends the procedure (1008) when the
** array would exceed 2147483647 bytes; 0 for an invalid type (error 'i'). */
int zmanele(int rows, int cols, char type);
/* OUT first, last: the stretch of row (rc 'r') or column (rc 'c') k that the
** storage type holds, for reading (mode 'r') or writing each stored value
** once (mode 'w'). */
void zmanonz(int m, char rc, int k, int *first, int *last, char mode);

/* ---- Allocation, locks and keys ------------------------------------------ */

/* Gives m the shape and room in memory, locked. 0 success; 1 no memory
** (m is then unallocated). The elements are not initialised. */
int zmaallo(int m, int rows, int cols, char type);
/* Gives m the shape and an area on the utility data set only. */
void zmaalld(int m, int rows, int cols, char type);
/* Applies a key of "ablfmurp" to m. 0 success; 1 no room or disk failure. */
int zmakey(int m, char key);
/* Applies key to the n numbers that follow (ints; -3 skipped); the sum of
** the results. */
int zmakeyl(char key, int n, ...);
/* The element pointer of a locked or bolted m. */
double *zmaread(int m);
/* As zmaread, for a caller that will change the elements. */
double *zmawrit(int m);
/* Gives m's array back to its pool; the descriptor stays. Store use only. */
void zmafree(int m);
/* Changes the shape of m without touching the elements; 0, 0 makes it a
** vector of its element count. */
void zmashap(int m, int rows, int cols, char type);
/* Ends an operation: unlocks what was locked, releases work matrices and,
** at the end of an outermost operation, places matrix 0 into hold. */
void zmaclea(int hold);

/* ---- Memory room and the utility data set (store use) -------------------- */

/* Finds room in memory for m. OUT *bytes: its byte count. 0 found, 1 not. */
int zmaroom(int m, long *bytes, char key, char lock);
/* A spill candidate for action 'c', 'u' or 'f' (unfastened); 0 none. */
int zmafind(char action);
/* Writes m to the utility data set and frees its memory. */
void zmatodi(int m);
/* One allocation attempt of bytes for e from pool 0 or 2. 0 success. */
int zmatry(ZMAMAT *e, long bytes, int pool);
/* Gives m at least need elements on the utility data set and positions
** the file at its area. */
void zmagetd(int m, int need);
/* Counts one transfer and issues the one-time note. */
void zmacount(void);

/* ---- Start, errors and end ----------------------------------------------- */

/* Starts the store. 0 started; 1 failed (everything given back). */
int zmainit(int matmax, int minsize, int maxsize, int over, int percent);
/* Between BY groups: cleanup and, with reset, release of all matrices but
** the bolted ones and a fresh utility data set. */
void zmarset(int reset);
/* Counts an error of operation op ('a' 'b' 'd' 'i' 'm'); ends the procedure
** when the count passes zmaabort. Returns the count. */
int zmaerr(int op);
/* Ends the store: statistics, pools, utility data set. Safe on a partly
** started store and when called twice. */
void zmaend(void);

/* ---- Diagnostics ----------------------------------------------------------- */

/* Writes the descriptor of matrix k. */
void zmadump(int k);
/* Checks k's entry and the control block; errors through zmaerr 'i'. */
void zmachek(int k);
/* Writes the memory list and the map of the main pool. */
void zmamap(void);
/* Runs the memory tests selected by the zmamemtest words. */
void zmamemtest1(void);
/* Whether the memory and lock lists agree with the entries (zma_check.cpp);
** for DMAP_ASSERT at the store's entry points. */
int zma_lists_ok(void);

#ifdef __cplusplus
}
#endif

#endif
