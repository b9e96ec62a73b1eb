/*
** zmacats: the distinct rows of a matrix in ascending byte order, and the
** category number of every row. It runs once per table over every case, so
** it is built for millions of rows: one hashing pass finds the distinct
** rows (each row compared as a byte string over its leading doubles), then
** only the distinct rows are sorted, and the category numbers follow from
** their ranks. Everything is deterministic: equal inputs give equal
** outputs, whatever the hash.
**
** Rows are compared in place when the input is a row-major matrix in
** memory; otherwise their compared part is first gathered into a work
** matrix, which also serves inputs that live on the utility data set.
*/
#include <stdint.h>
#include <string.h>

#include "module/com.h"
#include "zma/zma_ops.h"
#include "zma/zma_opsint.h"

/* The rows under comparison: row r starts at base + r * stride doubles
** and is compared over bytes bytes. */
typedef struct CATROWS {
    const unsigned char *base;
    long stride;   /* bytes */
    size_t bytes;
} CATROWS;

static const unsigned char *row_at(const CATROWS *k, int r)
{
    return k->base + (long)r * k->stride;
}

static int row_cmp(const CATROWS *k, int a, int b)
{
    return k->bytes == 0 ? 0 : memcmp(row_at(k, a), row_at(k, b), k->bytes);
}

static uint64_t row_hash(const CATROWS *k, int r)
{
    const unsigned char *p = row_at(k, r);
    uint64_t h = 0x243F6A8885A308D3ull, word;
    size_t at;

    for (at = 0; at + 8 <= k->bytes; at += 8) {
        memcpy(&word, p + at, 8);
        h = (h ^ word) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    return h ^ (h >> 32);
}

/* Puts distinct row d into the first free slot of its chain. */
static void table_insert(const CATROWS *k, int *table, uint32_t mask, const int *rep, int d)
{
    uint32_t slot = (uint32_t)row_hash(k, rep[d]) & mask;

    while (table[slot] >= 0)
        slot = (slot + 1) & mask;
    table[slot] = d;
}

/* Assigns every row the number of its distinct row in order of first
** appearance. OUT cat[rows], rep[ndist] (first row of each); returns
** ndist. table has capacity (a power of two, at least 2 * rows) entries of
** scratch, of which only a prefix twice the number of distinct rows is
** used: it doubles as distinct rows appear, since a few hundred levels
** among millions of cases are the common case, and clearing and touching a
** table sized for the cases would cost more than the hashing. */
static int find_distinct(const CATROWS *k, int rows, int *cat, int *rep, int *table, int capacity)
{
    int r, d, n = 0, size = capacity < 1024 ? capacity : 1024;
    uint32_t mask = (uint32_t)size - 1;

    memset(table, 0xff, (size_t)size * sizeof(int));
    for (r = 0; r < rows; r++) {
        uint32_t slot = (uint32_t)row_hash(k, r) & mask;
        for (;;) {
            d = table[slot];
            if (d < 0) {
                table[slot] = n;
                rep[n] = r;
                cat[r] = n++;
                break;
            }
            if (row_cmp(k, rep[d], r) == 0) {
                cat[r] = d;
                break;
            }
            slot = (slot + 1) & mask;
        }
        if (2 * n >= size && size < capacity) {
            size *= 2;
            mask = (uint32_t)size - 1;
            memset(table, 0xff, (size_t)size * sizeof(int));
            for (d = 0; d < n; d++)
                table_insert(k, table, mask, rep, d);
        }
    }
    return n;
}

/* The compared bytes of row r as words whose unsigned order is the byte
** order: each 8-byte group read most significant byte first. A last group
** shorter than 8 bytes never occurs (rows are whole doubles). */
static void key_words(const CATROWS *k, int r, uint64_t *out)
{
    const unsigned char *p = row_at(k, r);
    size_t at;

    for (at = 0; at < k->bytes; at += 8) {
        uint64_t word;
        memcpy(&word, p + at, 8);
        *out++ = __builtin_bswap64(word);
    }
}

/* Sorts the distinct numbers 0..n-1 by their rows: a least-significant-
** digit radix sort of records (the row's key words, then the number) that
** moves whole records, so every pass streams through memory; passes whose
** digit is the same in every record are skipped. No two rows are equal,
** so the order is total and the result deterministic. recs and spare hold
** n * (words + 1) words each. OUT order[n]. */
static void sort_distinct(const CATROWS *k, const int *rep, int n, int *order, uint64_t *recs,
                          uint64_t *spare)
{
    int words = (int)(k->bytes / 8), size = words + 1, w, b, i;
    long count[256];
    uint64_t *src = recs, *dst = spare, *swap;

    for (i = 0; i < n; i++) {
        key_words(k, rep[i], recs + (long)i * size);
        recs[(long)i * size + words] = (uint64_t)i;
    }
    for (w = words - 1; w >= 0; w--)
        for (b = 0; b < 64; b += 8) {
            long total = 0;
            int d, skip = 0;
            memset(count, 0, sizeof count);
            for (i = 0; i < n; i++)
                count[(src[(long)i * size + w] >> b) & 0xff]++;
            for (d = 0; d < 256; d++) {
                long c = count[d];
                if (c == n)
                    skip = 1;
                count[d] = total;
                total += c;
            }
            if (skip)
                continue;
            for (i = 0; i < n; i++) {
                const uint64_t *from = src + (long)i * size;
                long to = count[(from[w] >> b) & 0xff]++;
                memcpy(dst + to * size, from, (size_t)size * 8);
            }
            swap = src;
            src = dst;
            dst = swap;
        }
    for (i = 0; i < n; i++)
        order[i] = (int)src[(long)i * size + words];
}

/* Rows of more words than this are sorted by merging: the radix sort
** passes over every byte of every record, so one long text among many
** short ones (all padded to its width) would cost the square of the width. */
#define RADIX_MAX_WORDS 8

/* Sorts the distinct numbers 0..n-1 by their rows, compared as byte
** strings (which stops at the first byte that differs): a bottom-up merge
** sort, stable and O(n log n) comparisons. spare holds n ints. OUT
** order[n]. */
static void merge_distinct(const CATROWS *k, const int *rep, int n, int *order, int *spare)
{
    int *src = order, *dst = spare, *swap;
    int run, lo, i;

    for (i = 0; i < n; i++)
        order[i] = i;
    for (run = 1; run < n; run *= 2) {
        for (lo = 0; lo < n; lo += 2 * run) {
            int mid = lo + run < n ? lo + run : n, hi = lo + 2 * run < n ? lo + 2 * run : n;
            int a = lo, b = mid, to = lo;
            while (a < mid && b < hi)
                dst[to++] = row_cmp(k, rep[src[b]], rep[src[a]]) < 0 ? src[b++] : src[a++];
            while (a < mid)
                dst[to++] = src[a++];
            while (b < hi)
                dst[to++] = src[b++];
        }
        swap = src;
        src = dst;
        dst = swap;
    }
    if (src != order)
        memcpy(order, src, (size_t)n * sizeof(int));
}

/* Gives k the compared part of every row of src (r, rows x cols): in place
** when possible, else gathered into work matrix wkeys. 0, or 1 when the
** work matrix cannot be had. */
static int compared_rows(CATROWS *k, int src, int rows, int cols, int width, int wkeys)
{
    static const double none = 0.0;
    double *keys;
    int r;

    k->bytes = (size_t)width * 8;
    if (width == 0 || rows == 0) {
        k->base = (const unsigned char *)&none;
        k->stride = 0;
        return 0;
    }
    if (zma_in_memory(src) && !zmacb()->proc.zmageneral) {
        k->base = (const unsigned char *)zmaent(src)->ptr;
        k->stride = (long)cols * 8;
        return 0;
    }
    if (zmaallo(wkeys, rows, width, 'r') != 0)
        return 1;
    keys = zmawrit(wkeys);
    if (width == cols && !zmacb()->proc.zmageneral) {
        zma_read_block(src, 0, rows * cols, keys);
    } else {
        for (r = 0; r < rows; r++)
            zmavec(src, 'r', r, 0, width - 1, keys + (long)r * width, 'c');
    }
    k->base = (const unsigned char *)keys;
    k->stride = (long)width * 8;
    return 0;
}

/* Writes the two outputs. */
static void write_outputs(int td, int tn, int src, int rows, int cols, const int *rep,
                          const int *order, const int *rank, const int *cat, int n, double *row)
{
    int i, r, at;
    double block[512];

    if (td != ZMA_NOARG) {
        zma_op_alloc(td, n, cols, 'r');
        if (zma_in_memory(td) && zma_in_memory(src) && !zmacb()->proc.zmageneral) {
            double *to = zmaent(td)->ptr;
            const double *from = zmaent(src)->ptr;
            for (i = 0; i < n; i++)
                memcpy(to + (long)i * cols, from + (long)rep[order[i]] * cols, (size_t)cols * 8);
        } else {
            for (i = 0; i < n && cols > 0 && zmaent(td)->type == 'r'; i++) {
                const double *run = zmavec(src, 'r', rep[order[i]], 0, cols - 1, row, 'r');
                if (run != NULL)
                    zmavec(td, 'r', i, 0, cols - 1, (double *)run, 'w');
            }
        }
    }
    if (tn != ZMA_NOARG) {
        double base = zmacb()->proc.base;
        zma_op_alloc(tn, rows, 1, 'r');
        if (zmaent(tn)->type != 'r')
            return;
        for (at = 0; at < rows; at += 512) {
            int len = rows - at < 512 ? rows - at : 512;
            for (r = 0; r < len; r++)
                block[r] = rank[cat[at + r]] + base;
            zma_write_block(tn, at, len, block);
        }
    }
}

/* Checks and fetches; returns the matrix whose rows are compared (the
** input, or its r copy in wcopy), or ZMA_NOARG after a refused request. */
static int prepare(int distinct, int numbers, int in, int coln, int wcopy, int *rows, int *cols)
{
    ZMACB *zc = zmacb();
    int src = in;

    if (distinct == numbers && distinct != ZMA_NOARG) {
        if (zc->proc.checking) {
            host_trace("%1zzmacats: output matrices must be different.");
            zmaerr(ZMAERR_INVALID);
        }
        return ZMA_NOARG;
    }
    if (zmagord(in, rows, cols) != 'r') {
        if (zmacopy(wcopy, 'r', in) != 0)
            return ZMA_NOARG;
        src = wcopy;
    }
    if (coln > *cols) {
        if (zc->proc.checking) {
            host_trace("%1zzmacats: invalid coln = %d.", coln);
            zmaerr(ZMAERR_INVALID);
        }
        return ZMA_NOARG;
    }
    zmakey(src, 'f');
    return src;
}

int zmacats(int distinct, int numbers, int in, int coln)
{
    ZMACB *zc = zmacb();
    int rows = 0, cols = 0, width, src, n = 0, size = 1, wcopy, wkeys, wints, wrecs, td, tn;
    int *ints, *cat, *rep, *order, *rank, *table, i;
    long count;
    CATROWS k;

    zma_op_begin("zmacats: %i %s, %i %s = %i %s (%d).", distinct,
                 zmavalid(distinct) ? zmaent(distinct)->name : "(NOARG)", numbers,
                 zmavalid(numbers) ? zmaent(numbers)->name : "(NOARG)", in,
                 zmavalid(in) ? zmaent(in)->name : "", coln);
    zma_op_input(in, "zmacats input");
    if (!zmavalid(in) || (distinct != ZMA_NOARG && !zmavalid(distinct)) ||
        (numbers != ZMA_NOARG && !zmavalid(numbers))) {
        if (zc->proc.checking) {
            host_trace("%1zzmacats: matrix number out of range.");
            zmaerr(ZMAERR_INVALID);
        }
        zma_op_end("zmacats: rc=%d.", 0);
        return 0;
    }
    zmakeyl('m', 3, distinct, numbers, in);
    zmanuml(WORKSTRUCT, 4, &wcopy, &wkeys, &wints, &wrecs);
    td = distinct == in ? 0 : distinct;
    tn = numbers == in ? 0 : numbers;
    src = prepare(distinct, numbers, in, coln, wcopy, &rows, &cols);
    if (src == ZMA_NOARG)
        goto done;
    width = coln < 0 ? cols : coln;
    while (size < 2 * rows)
        size *= 2;
    /* cat, rep and the hash table (later order and rank), then one row. */
    count = ((2L * rows + size) * (long)sizeof(int) + 7) / 8 + (cols > 0 ? cols : 1);
    if (zmaallo(wints, 1, (int)count, 'r') != 0 ||
        compared_rows(&k, src, rows, cols, width, wkeys) != 0)
        goto done;
    ints = (int *)zmawrit(wints);
    cat = ints;
    rep = cat + rows;
    table = rep + rows;
    n = find_distinct(&k, rows, cat, rep, table, size);
    /* The table is done with; it has room for both (size >= 2 * rows). */
    order = table;
    rank = table + n;
    if (width > RADIX_MAX_WORDS) {
        if (zmaallo(wrecs, 1, n / 2 + 1, 'r') != 0)
            goto done;
        merge_distinct(&k, rep, n, order, (int *)zmawrit(wrecs));
    } else {
        /* Records for the radix sort, twice: only now is their number known. */
        if (zmaallo(wrecs, 2, n * (width + 1) > 0 ? n * (width + 1) : 1, 'r') != 0)
            goto done;
        sort_distinct(&k, rep, n, order, (uint64_t *)zmawrit(wrecs),
                      (uint64_t *)zmawrit(wrecs) + (long)n * (width + 1));
    }
    for (i = 0; i < n; i++)
        rank[order[i]] = i;
    write_outputs(td, tn, src, rows, cols, rep, order, rank, cat, n,
                  zmaent(wints)->ptr + count - (cols > 0 ? cols : 1));
done:
    zmaclea(td == 0 ? distinct : tn == 0 ? numbers : 0);
    if (distinct != ZMA_NOARG && zc->proc.zmaprint != 0)
        zmaplab(distinct, "zmacats result");
    zma_op_result(numbers, "zmacats numbers");
    zma_op_end("zmacats: rc=%d.", 0);
    return 0;
}
