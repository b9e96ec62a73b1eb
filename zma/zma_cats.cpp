/*
** zmacats: the distinct rows of a matrix in ascending byte order, and the
** category number of every row. It runs once per table over every case, so
** it is built for millions of rows and for memory that does not grow with
** them: the rows stream through in blocks (from memory, or from the utility
** data set), each is looked up by hash among the distinct rows met so far
** (kept aside, with their own hash table), and its number in order of first
** appearance goes to the numbers matrix a block at a time. Then only the
** distinct rows are sorted, and a second pass over the numbers turns them
** into ranks (zmacatm, which codes many columns at once, sorts the levels
** of the first block there and so needs that pass only for a level first
** met later: see GROUPRANKS). Memory holds the distinct rows and one block,
** whatever the number of rows. Everything is deterministic: equal inputs
** give equal outputs, whatever the hash.
*/
#include <stdint.h>
#include <string.h>

#include "module/com.h"
#include "module/host_abi.h"
#include "zma/zma_ops.h"
#include "zma/zma_opsint.h"
#include "zma/zma_distinct.h"

/* Doubles of input read per block. */
#define CATS_BLOCK_DOUBLES 65536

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

static void table_fill(DISTINCT *d)
{
    uint32_t mask = d->size - 1;
    memset(d->table, 0xff, (size_t)d->size * sizeof(int));
    for (int k = 0; k < d->n; k++) {
        const double *row = d->rows + (long)k * d->cols;
        uint32_t slot = (uint32_t)bytes_hash((const unsigned char *)row, d->bytes) & mask;
        while (d->table[slot] >= 0)
            slot = (slot + 1) & mask;
        d->table[slot] = k;
        d->first[slot] = first_word(row, d->bytes);
    }
}

void distinct_open(DISTINCT *d, int cols, size_t bytes)
{
    d->n = 0;
    d->cap = 256;
    d->cols = cols;
    d->bytes = bytes;
    d->size = 1024;
    d->rows = (double *)host_alloc((size_t)d->cap * (cols > 0 ? cols : 1) * 8, 0);
    d->table = (int *)host_alloc((size_t)d->size * sizeof(int), 0);
    d->first = (uint64_t *)host_alloc((size_t)d->size * sizeof(uint64_t), 0);
    memset(d->table, 0xff, (size_t)d->size * sizeof(int));
}

void distinct_close(DISTINCT *d)
{
    host_free(d->rows);
    host_free(d->table);
    host_free(d->first);
}

void groupcodes_open(GROUPCODES *g, int n, const int *first, const int *width)
{
    g->n = n;
    g->first = (int *)host_alloc((size_t)n * sizeof(int), 0);
    g->width = (int *)host_alloc((size_t)n * sizeof(int), 0);
    g->d = (DISTINCT *)host_alloc(sizeof(DISTINCT) * (size_t)n, 0);
    g->met = (int *)host_alloc((size_t)n * sizeof(int), 0);
    for (int k = 0; k < n; k++) {
        g->first[k] = first[k];
        g->width[k] = width[k];
        g->met[k] = 0;
        distinct_open(&g->d[k], width[k], (size_t)width[k] * 8);
    }
    g->nums = 0;
    g->room = 0;
}

void groupcodes_close(GROUPCODES *g)
{
    for (int k = 0; k < g->n; k++)
        distinct_close(&g->d[k]);
    host_free(g->nums);
    host_free(g->met);
    host_free(g->first);
    host_free(g->width);
    host_free(g->d);
}

int groupcodes_block(GROUPCODES *g, const double *p, int len, int cols)
{
    const int n = g->n;
    int chunk = DISTINCT_CHUNK_DOUBLES / (cols > 0 ? cols : 1), levels = 0;

    if (len > g->room) {
        host_free(g->nums);
        g->nums = (int *)host_alloc((size_t)len * (size_t)n * sizeof(int), 0);
        g->room = len;
    }
    if (chunk < 16)
        chunk = 16;
    /* a group at a time down a chunk of rows: its hash table stays at hand */
    for (int at = 0; at < len; at += chunk) {
        int rows = len - at < chunk ? len - at : chunk;
        for (int k = 0; k < n; k++) {
            DISTINCT *dk = &g->d[k];
            const double *cell = p + (long)at * cols + g->first[k];
            int *num = g->nums + (long)at * n + k;
            if (g->width[k] == 1)
                for (int r = 0; r < rows; r++, cell += cols, num += n)
                    *num = distinct_word(dk, cell);
            else
                for (int r = 0; r < rows; r++, cell += cols, num += n)
                    *num = distinct_number(dk, cell);
        }
    }
    for (int k = 0; k < n; k++) {
        g->met[k] = g->d[k].n;
        levels += g->d[k].n;
    }
    return levels;
}

int distinct_add(DISTINCT *d, const double *p, uint32_t slot)
{
    if (d->n == d->cap) {
        size_t row = (size_t)(d->cols > 0 ? d->cols : 1) * 8;
        double *more = (double *)host_alloc(row * 2 * (size_t)d->cap, 0);
        memcpy(more, d->rows, row * (size_t)d->n);
        host_free(d->rows);
        d->rows = more;
        d->cap *= 2;
    }
    memcpy(d->rows + (long)d->n * d->cols, p, (size_t)d->cols * 8);
    d->table[slot] = d->n;
    d->first[slot] = first_word(p, d->bytes);
    d->n++;
    if (2u * (uint32_t)d->n >= d->size) {
        host_free(d->table);
        host_free(d->first);
        d->size *= 2;
        d->table = (int *)host_alloc((size_t)d->size * sizeof(int), 0);
        d->first = (uint64_t *)host_alloc((size_t)d->size * sizeof(uint64_t), 0);
        table_fill(d);
    }
    return d->n - 1;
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

/* Rows of more words than this are sorted by merging: the radix sort
** passes over every byte of every record, so one long text among many
** short ones (all padded to its width) would cost the square of the width. */
#define RADIX_MAX_WORDS 8

/* Sorts the distinct rows 0..n-1 of k, compared as byte strings (which
** stops at the first byte that differs): a bottom-up merge sort, O(n log n)
** comparisons. spare holds n ints. OUT order[n]. */
static void merge_distinct(const CATROWS *k, int n, int *order, int *spare)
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
                dst[to++] = memcmp(row_at(k, src[b]), row_at(k, src[a]), k->bytes) < 0 ? src[b++] : src[a++];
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

/* Sorts the distinct rows 0..n-1 of k: a least-significant-digit radix
** sort of records (the row's key words, then its number) that moves whole
** records, so every pass streams through memory; passes whose digit is the
** same in every record are skipped. No two rows are equal, so the order is
** total and the result deterministic. Wide rows go to merge_distinct.
** recs and spare hold n * (words + 1) words each. OUT order[n]. */
static void sort_distinct(const CATROWS *k, int n, int *order, uint64_t *recs, uint64_t *spare)
{
    int words = (int)(k->bytes / 8), size = words + 1, w, b, i;
    long count[256];
    uint64_t *src = recs, *dst = spare, *swap;

    if (words > RADIX_MAX_WORDS) {
        merge_distinct(k, n, order, (int *)recs);
        return;
    }
    for (i = 0; i < n; i++) {
        key_words(k, i, recs + (long)i * size);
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

const double *cats_rows_of(int src, int first, int len, int cols, double *buf)
{
    if (zma_in_memory(src) && !zmacb()->proc.zmageneral)
        return zmaent(src)->ptr + (long)first * cols;
    zma_read_block(src, first * cols, len * cols, buf);
    return buf;
}

/* The first pass: every row's number in order of first appearance into
** tn (rows x 1, when wanted) a block at a time; the distinct rows into d. */
static void number_rows(DISTINCT *d, int src, int rows, int cols, int tn, double *buf,
                        double *nums, int block)
{
    for (int at = 0; at < rows; at += block) {
        int len = rows - at < block ? rows - at : block;
        const double *p = cats_rows_of(src, at, len, cols, buf);
        for (int r = 0; r < len; r++)
            nums[r] = distinct_number(d, p + (long)r * cols);
        if (tn != ZMA_NOARG)
            zma_write_block(tn, at, len, nums);
    }
}

/* The second pass: numbers of first appearance in tn become ranks plus
** the base. */
static void rank_rows(int tn, int rows, const int *rank, double *nums, int block)
{
    double base = zmacb()->proc.base;
    for (int at = 0; at < rows; at += block) {
        int len = rows - at < block ? rows - at : block;
        zma_read_block(tn, at, len, nums);
        for (int r = 0; r < len; r++)
            nums[r] = rank[(int)nums[r]] + base;
        zma_write_block(tn, at, len, nums);
    }
}

/* The distinct rows in ascending order into td (n x cols). */
static void write_distinct(int td, const DISTINCT *d, const int *order)
{
    int cols = d->cols;
    zma_op_alloc(td, d->n, cols, 'r');
    if (zmaent(td)->type != 'r' || cols == 0)
        return;
    for (int i = 0; i < d->n; i++)
        zma_write_block(td, i * cols, cols, d->rows + (long)order[i] * cols);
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
    int rows = 0, cols = 0, width, src, wcopy, td, tn, block;
    DISTINCT d;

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
    zmanuml(WORKSTRUCT, 1, &wcopy);
    td = distinct == in ? 0 : distinct;
    tn = numbers == in ? 0 : numbers;
    src = prepare(distinct, numbers, in, coln, wcopy, &rows, &cols);
    if (src == ZMA_NOARG)
        goto done;
    width = coln < 0 ? cols : coln;
    block = CATS_BLOCK_DOUBLES / (cols > 1 ? cols : 1);
    if (block < 1)
        block = 1;
    {
        double *buf = (double *)host_alloc((size_t)block * (cols > 0 ? cols : 1) * 8, 0);
        double *nums = (double *)host_alloc((size_t)block * 8, 0);
        if (tn != ZMA_NOARG)
            zma_op_alloc(tn, rows, 1, 'r');
        if (tn != ZMA_NOARG && zmaent(tn)->type != 'r')
            tn = ZMA_NOARG;
        distinct_open(&d, cols, (size_t)width * 8);
        number_rows(&d, src, rows, cols, tn, buf, nums, block);

        /* the distinct rows in order: records for the radix sort, twice */
        int n = d.n;
        size_t recs = (size_t)n * (width + 1);
        uint64_t *words = (uint64_t *)host_alloc((recs > 0 ? recs : 1) * 2 * 8, 0);
        int *order = (int *)host_alloc((size_t)(n > 0 ? n : 1) * 2 * sizeof(int), 0);
        int *rank = order + n;
        CATROWS k = {(const unsigned char *)d.rows, (long)cols * 8, (size_t)width * 8};
        sort_distinct(&k, n, order, words, words + recs);
        for (int i = 0; i < n; i++)
            rank[order[i]] = i;
        if (td != ZMA_NOARG)
            write_distinct(td, &d, order);
        if (tn != ZMA_NOARG)
            rank_rows(tn, rows, rank, nums, block);
        host_free(words);
        host_free(order);
        host_free(buf);
        host_free(nums);
        distinct_close(&d);
    }
done:
    zmaclea(td == 0 ? distinct : tn == 0 ? numbers : 0);
    if (distinct != ZMA_NOARG && zc->proc.zmaprint != 0)
        zmaplab(distinct, "zmacats result");
    zma_op_result(numbers, "zmacats numbers");
    zma_op_end("zmacats: rc=%d.", 0);
    return 0;
}

/* Codes of a group of zmacatm in one pass: the levels met in the first
** block of rows are sorted there, and each row's code is written as the
** level's rank among them (its "provisional" code); a level first met
** later is written as its number of first appearance, which is at least
** the number of levels frozen. When no level comes after the first block
** (the common case: a few levels among many cases), the provisional codes
** are the final ones and the codes are not read back. */
typedef struct GROUPRANKS {
    int frozen;    /* levels met in the first block */
    int *rank;     /* frozen: number of first appearance -> provisional code */
    int *final;    /* provisional code -> final rank; null while none is due */
} GROUPRANKS;

void distinct_rank(const DISTINCT *d, int *order, int *rank)
{
    int m = d->n, w = d->cols;
    size_t recs = (size_t)m * (w + 1);
    uint64_t *words = (uint64_t *)host_alloc((recs > 0 ? recs : 1) * 2 * 8, 0);
    CATROWS key = {(const unsigned char *)d->rows, (long)w * 8, d->bytes};

    sort_distinct(&key, m, order, words, words + recs);
    for (int i = 0; i < m; i++)
        rank[order[i]] = i;
    host_free(words);
}

/* After the first block: the levels met so far are sorted and the block's
** numbers (len codes at step apart in out, plus base) become provisional
** codes. */
static void freeze_ranks(const DISTINCT *d, GROUPRANKS *g, double *out, int step, int len, double base)
{
    int m = d->n;
    int *order = (int *)host_alloc((size_t)(m > 0 ? m : 1) * sizeof(int), 0);

    g->rank = (int *)host_alloc((size_t)(m > 0 ? m : 1) * sizeof(int), 0);
    distinct_rank(d, order, g->rank);
    g->frozen = m;
    for (int r = 0; r < len; r++)
        out[(long)r * step] = g->rank[(int)(out[(long)r * step] - base)] + base;
    host_free(order);
}

/* The map from provisional codes to the final ranks rank[m] (indexed by
** number of first appearance) into g->final. Returns 1 when some code
** changes, else 0 (and g->final stays null). */
static int final_ranks(GROUPRANKS *g, int m, const int *rank)
{
    int changes = 0;

    if (m == g->frozen)
        return 0;  /* the same levels sorted the same way */
    g->final = (int *)host_alloc((size_t)m * sizeof(int), 0);
    for (int id = 0; id < m; id++)
        g->final[id] = rank[id];
    for (int num = 0; num < g->frozen; num++)
        g->final[g->rank[num]] = rank[num];
    for (int id = 0; id < m && !changes; id++)
        changes = g->final[id] != id;
    if (!changes) {
        host_free(g->final);
        g->final = 0;
    }
    return changes;
}

int cats_groups_fit(int n, const int *first, const int *width, int cols)
{
    for (int k = 0; k < n; k++)
        if (first[k] < 0 || width[k] < 1 || first[k] + width[k] > cols)
            return 0;
    return 1;
}

int zmacatm(int labels, int codes, int in, int n, const int *first, const int *width, double pad,
            int *counts)
{
    ZMACB *zc = zmacb();
    int rows = 0, cols = 0, src, wcopy, tl, tc;

    zma_op_begin("zmacatm: %i %s, %i %s = %i %s (%d groups).", labels,
                 zmavalid(labels) ? zmaent(labels)->name : "", codes,
                 zmavalid(codes) ? zmaent(codes)->name : "", in,
                 zmavalid(in) ? zmaent(in)->name : "", n);
    zma_op_input(in, "zmacatm input");
    for (int k = 0; k < n; k++)
        counts[k] = 0;
    if (!zmavalid(in) || !zmavalid(labels) || !zmavalid(codes) || n < 1) {
        if (zc->proc.checking) {
            host_trace("%1zzmacatm: matrix number out of range or no group.");
            zmaerr(ZMAERR_INVALID);
        }
        zma_op_end("zmacatm: rc=%d.", 0);
        return 0;
    }
    zmakeyl('m', 3, labels, codes, in);
    zmanuml(WORKSTRUCT, 1, &wcopy);
    tl = labels == in ? 0 : labels;
    tc = codes == in ? 0 : codes;
    src = prepare(labels, codes, in, 0, wcopy, &rows, &cols);
    if (src == ZMA_NOARG)
        goto done;
    if (!cats_groups_fit(n, first, width, cols)) {
        if (zc->proc.checking) {
            host_trace("%1zzmacatm: a group lies outside the %d columns.", cols);
            zmaerr(ZMAERR_INVALID);
        }
        goto done;
    }
    /* Codes that replace the input are written over it: a block's codes
    ** (n per row) never reach the rows still to be read (cols per row), and
    ** no second array of the size of the cases is needed. */
    if (tc == 0 && src == in && tl != 0 && n <= cols)
        tc = in;
    {
        int block = CATS_BLOCK_DOUBLES / (cols > n ? cols : n);
        int chunk = DISTINCT_CHUNK_DOUBLES / (cols > n ? cols : n);
        if (block < 1)
            block = 1;
        if (chunk < 16)
            chunk = 16;
        double base = zc->proc.base;
        double *buf = (double *)host_alloc((size_t)block * (cols > n ? cols : n) * 8, 0);
        double *nums = (double *)host_alloc((size_t)block * n * 8, 0);
        DISTINCT *d = (DISTINCT *)host_alloc(sizeof(DISTINCT) * (size_t)n, 0);
        GROUPRANKS *g = (GROUPRANKS *)host_alloc(sizeof(GROUPRANKS) * (size_t)n, 0);
        int widest = 0, total = 0, remap = 0;
        for (int k = 0; k < n; k++) {
            distinct_open(&d[k], width[k], (size_t)width[k] * 8);
            memset(&g[k], 0, sizeof g[k]);
            widest = width[k] > widest ? width[k] : widest;
        }
        if (tc != in)
            zma_op_alloc(tc, rows, n, 'r');

        /* every group of a block of rows: provisional codes (see GROUPRANKS) */
        for (int at = 0; at < rows; at += block) {
            int len = rows - at < block ? rows - at : block;
            const double *p = cats_rows_of(src, at, len, cols, buf);
            /* a group at a time down a chunk of the block: its table stays
            ** at hand, and the chunk in the first-level cache */
            for (int from = 0; from < len; from += chunk) {
                int upto = len - from < chunk ? len : from + chunk;
                for (int k = 0; k < n; k++) {
                    DISTINCT *dk = &d[k];
                    const GROUPRANKS *gk = &g[k];
                    const double *cell = p + (long)from * cols + first[k];
                    double *out = nums + (long)from * n + k;
                    for (int r = from; r < upto; r++, cell += cols, out += n) {
                        int num = width[k] == 1 ? distinct_word(dk, cell) : distinct_number(dk, cell);
                        *out = (num < gk->frozen ? gk->rank[num] : num) + base;
                    }
                }
            }
            if (at == 0)
                for (int k = 0; k < n; k++)
                    freeze_ranks(&d[k], &g[k], nums + k, n, len, base);
            zma_write_block(tc, at * n, len * n, nums);
        }

        /* each group's levels sorted, stacked into the labels */
        for (int k = 0; k < n; k++)
            total += d[k].n;
        zma_op_alloc(tl, total, widest, 'r');
        int row = 0;
        for (int k = 0; k < n; k++) {
            int m = d[k].n, w = width[k];
            int *order = (int *)host_alloc((size_t)(m > 0 ? m : 1) * 2 * sizeof(int), 0);
            int *rank = order + m;
            distinct_rank(&d[k], order, rank);
            for (int i = 0; i < m; i++) {
                memcpy(buf, d[k].rows + (long)order[i] * w, (size_t)w * 8);
                for (int c = w; c < widest; c++)
                    buf[c] = pad;
                zma_write_block(tl, (row + i) * widest, widest, buf);
            }
            remap |= final_ranks(&g[k], m, rank);
            row += m;
            counts[k] = m;
            host_free(order);
        }

        /* provisional codes become ranks, unless no level came after the first block */
        for (int at = 0; remap && at < rows; at += block) {
            int len = rows - at < block ? rows - at : block;
            zma_read_block(tc, at * n, len * n, nums);
            for (int r = 0; r < len; r++)
                for (int k = 0; k < n; k++) {
                    double *x = &nums[(long)r * n + k];
                    if (g[k].final)
                        *x = g[k].final[(int)(*x - base)] + base;
                }
            zma_write_block(tc, at * n, len * n, nums);
        }
        for (int k = 0; k < n; k++) {
            host_free(g[k].rank);
            host_free(g[k].final);
            distinct_close(&d[k]);
        }
        host_free(g);
        host_free(d);
        host_free(buf);
        host_free(nums);
        if (tc == in)
            zmashap(in, rows, n, 'r');
    }
done:
    zmaclea(tl == 0 ? labels : tc == 0 ? codes : 0);
    zma_op_result(codes, "zmacatm codes");
    zma_op_end("zmacatm: rc=%d.", 0);
    return 0;
}
