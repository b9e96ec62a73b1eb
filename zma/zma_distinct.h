/*
** The distinct rows of the level coding (zma_cats.cpp, zma_cattab.cpp,
** zma_catburt.cpp):
** the rows met so far, kept whole, with an open-addressing hash table of
** their numbers in order of first appearance. The lookups are inline:
** they run once per case and variable.
*/
#ifndef DUALMAP_ZMA_DISTINCT_H
#define DUALMAP_ZMA_DISTINCT_H

#include <stdint.h>
#include <string.h>

/* The distinct rows met so far, whole (cols doubles each), in order of
** first appearance, and an open-addressing table of their numbers that
** doubles as they come (a few hundred levels among millions of cases is
** the common case). Each slot also keeps its row's first word, so a probe
** rarely leaves the table, and a one-word row (the common level text of up
** to eight bytes) never does. Blocks come from the host and are the step's. */
typedef struct DISTINCT {
    double *rows;      /* cap x cols */
    int n, cap, cols;
    size_t bytes;      /* compared bytes of a row */
    int *table;        /* size slots, -1 free */
    uint64_t *first;   /* size slots: the first compared word of the slot's row */
    uint32_t size;
} DISTINCT;

/* Rows coded a group at a time: a chunk of input and its numbers stay in
** the first-level cache while each group's column is read, so the input
** comes from memory once. */
#define DISTINCT_CHUNK_DOUBLES 2048

#ifdef __cplusplus
extern "C" {
#endif

/* Room for the first distinct rows of cols doubles, compared over bytes
** bytes; the host ends the step when it has none to give. */
void distinct_open(DISTINCT *d, int cols, size_t bytes);
/* Gives back what distinct_open and distinct_add took. */
void distinct_close(DISTINCT *d);
/* Adds row p as the next number at the free slot its probe ended on;
** returns its number. */
int distinct_add(DISTINCT *d, const double *p, uint32_t slot);
/* Sorts the n distinct rows of d. OUT order[n] (the numbers in ascending
** order of their rows) and rank[n] (each number's position in it). */
void distinct_rank(const DISTINCT *d, int *order, int *rank);
/* Rows first .. first+len-1 of the row-major src (cols wide): a pointer
** into its array when it is in memory, else read into buf. */
const double *cats_rows_of(int src, int first, int len, int cols, double *buf);
/* Whether each of the n column groups (first[k], width[k] columns) lies
** within cols columns: 1 or 0. */
int cats_groups_fit(int n, const int *first, const int *width, int cols);
/* The input as a row-major matrix (a copy in wcopy when it is not; a
** column stored by columns is one already); with its shape, or ZMA_NOARG
** when the copy was refused. */
int cats_row_major(int in, int wcopy, int *rows, int *cols);
/* The levels of n column groups, coded a block of rows at a time for a
** count that adds up each block's numbers (zmacatt, zmacatb, and their
** counts fed while the raw data are stored). Blocks come from the host and
** are the step's. */
typedef struct GROUPCODES {
    int n;
    int *first, *width;   /* group k: columns first[k] .. first[k]+width[k]-1 */
    DISTINCT *d;          /* n: the levels met so far */
    int *met;             /* n: how many each group has met */
    int *nums;            /* room x n: the numbers of the block last coded */
    long room;
} GROUPCODES;

void groupcodes_open(GROUPCODES *g, int n, const int *first, const int *width);
/* Codes the len rows at p (cols doubles apart) into g->nums, new levels
** added; updates g->met and returns the levels met in all groups. */
int groupcodes_block(GROUPCODES *g, const double *p, int len, int cols);
void groupcodes_close(GROUPCODES *g);

/* The sorted levels of groups from .. to-1 stacked into labels (as wide
** as the widest of them, narrower rows padded); OUT order[k] for each group
** (its numbers in ascending order of their rows, host blocks) and counts. */
void distinct_write_levels(int labels, const DISTINCT *d, const int *width, int from, int to, double pad,
                           int **order, int *counts);

#ifdef __cplusplus
}
#endif

static inline uint64_t bytes_hash(const unsigned char *p, size_t bytes)
{
    uint64_t h = 0x243F6A8885A308D3ull, word;
    size_t at;

    for (at = 0; at + 8 <= bytes; at += 8) {
        memcpy(&word, p + at, 8);
        h = (h ^ word) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    return h ^ (h >> 32);
}

/* The first compared word of a row (0 when nothing is compared). */
static inline uint64_t first_word(const void *p, size_t bytes)
{
    uint64_t word = 0;
    if (bytes >= 8)
        memcpy(&word, p, 8);
    return word;
}

/* The number of row p (cols doubles) among the distinct rows; a row not
** met before is added with the next number. */
static inline int distinct_number(DISTINCT *d, const double *p)
{
    const unsigned char *key = (const unsigned char *)p;
    uint32_t mask = d->size - 1;
    uint32_t slot = (uint32_t)bytes_hash(key, d->bytes) & mask;
    uint64_t word = first_word(p, d->bytes);

    for (;;) {
        int k = d->table[slot];
        if (k < 0)
            break;
        if (d->first[slot] == word &&
            (d->bytes <= 8 || memcmp(d->rows + (long)k * d->cols + 1, key + 8, d->bytes - 8) == 0))
            return k;
        slot = (slot + 1) & mask;
    }
    return distinct_add(d, p, slot);
}

/* distinct_number of a row of one double, compared whole: the level text
** of up to eight bytes, once per case and variable. */
static inline int distinct_word(DISTINCT *d, const double *p)
{
    uint64_t word;
    memcpy(&word, p, 8);
    uint32_t mask = d->size - 1;
    uint64_t h = (0x243F6A8885A308D3ull ^ word) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    uint32_t slot = (uint32_t)(h ^ (h >> 32)) & mask;

    for (;;) {
        int k = d->table[slot];
        if (k < 0)
            break;
        if (d->first[slot] == word)
            return k;
        slot = (slot + 1) & mask;
    }
    return distinct_add(d, p, slot);
}

#endif
