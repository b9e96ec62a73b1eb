/*
** Allocation, locks and keys: the life cycle of a numbered matrix.
**
** The lock letter is the contract between the store and its callers: a
** matrix locked (l) or bolted (b) keeps its element pointer; an unlocked (u)
** or fastened (f) one may lose its memory copy whenever the store needs
** room. zmakey moves a matrix between these states and brings it back into
** memory from the utility data set when a lock needs its elements.
*/
#include <stdarg.h>
#include <string.h>

#include "module/com.h"
#include "module/module.h"
#include "zma/zma.h"
#include "zma/zma_int.h"

/* Checks shared by zmaallo and zmaalld. Returns 0 when the request may go
** on; 1 when it must not touch the table (a tolerated error). */
static int check_shape(const char *who, int m, int rows, int cols, char type)
{
    ZMACB *zc = zmacb();
    int refuse = 0;

    if (!zmavalid(m)) {
        if (zc->proc.checking) {
            host_trace("%1z%s: matrix number %i out of range.", who, m);
            zmaerr(ZMAERR_INVALID);
        }
        return 1;
    }
    if (!zc->proc.checking)
        return 0;
    // The type != '\0' test is needed because strchr also matches the string's terminating null,
    // so a zero type would otherwise pass as a member of "bdlsu".
    if (type != '\0' && strchr("bdlsu", type) && rows != cols) {
        host_trace("%1z%s: matrix %d is type %c but not square.", who, m, type);
        zmaerr(ZMAERR_INVALID);
        refuse = 1;
    }
    // '.' (unallocated) is an accepted type here, and the zero type is rejected explicitly for the
    // same strchr reason. The checks do not stop at the first failure, so every fault of one
    // request is traced.
    if (type == '\0' || !strchr(".bcdlrsu", type)) {
        host_trace("%1z%s: matrix %d has invalid type %c.", who, m, type);
        zmaerr(ZMAERR_INVALID);
        refuse = 1;
    }
    if (rows < 0 || cols < 0) {
        host_trace("%1z%s: negative rows=%i or columns=%i.", who, rows, cols);
        zmaerr(ZMAERR_INVALID);
        refuse = 1;
    }
    // 1 when any shape check failed. With checking off, only an out-of-range number ever gives 1.
    return refuse;
}

int zmaallo(int m, int rows, int cols, char type)
{
    ZMACB *zc = zmacb();
    // rc starts at 1, so a request refused by check_shape reports failure without touching the
    // table.
    int rc = 1;

    // The full list check runs only at depth 0, so nested store calls skip it.
    DMAP_ASSERT(zc->mem.depth > 0 || zma_lists_ok());
    if (zma_entry_due())
        host_trace("zmaallo: %d %s nrows=%d ncols=%d type=%c.", m,
                   zmavalid(m) ? zmaent(m)->name : "", rows, cols, type);
    zma_push();
    if (check_shape("zmaallo", m, rows, cols, type) == 0) {
        // This only raises an error; the allocation below still goes ahead.
        if (zc->proc.checking && zc->mem.depth <= 1 && m <= 0) {
            host_trace("%1zzmaallo: proc code may not allocate matrix %d.", m);
            zmaerr(ZMAERR_INVALID);
        }
        ZMAMAT *e = zmaent(m);
        // The shape is stored before key 'a' so that zmaroom can size the area from it.
        e->nrows = rows;
        e->ncols = cols;
        e->type = type;
        // Key 'a' locks the matrix and reserves its memory but never reads the utility data set.
        rc = zmakey(m, 'a');
        // On failure the half-made matrix is released with key 'r', unless it is suballocated; key
        // 'r' on a child is refused by zmakey.
        if (rc != 0 && zmaent(m)->lock != 's')
            zmakey(m, 'r');
        zmaent(m)->current = 0;
    }
    zma_pop();
    if (zma_exit_due())
        host_trace("zmaallo: rc=%i.", rc);
    return rc;
}

void zmaalld(int m, int rows, int cols, char type)
{
    if (zma_entry_due())
        host_trace("zmaalld: %d %s nrows=%d ncols=%d type=%c.", m,
                   zmavalid(m) ? zmaent(m)->name : "", rows, cols, type);
    zma_push();
    if (check_shape("zmaalld", m, rows, cols, type) == 0) {
        // The element count comes from the new shape, before the old contents are released.
        int n = zmanele(rows, cols, type);
        ZMAMAT *e = zmaent(m);
        // Key 'r' resets the type to '.' and frees the array unless keepmem is set.
        if (e->type != '.' && e->lock != 's')
            zmakey(m, 'r');
        /* keepmem may have left an array: a stale copy, possibly too small
        ** for the new shape, that a later lock would trust. */
        if (zmaent(m)->lock != 's' && zmaent(m)->ptr != NULL)
            zmafree(m);
        e = zmaent(m);
        e->nrows = rows;
        e->ncols = cols;
        e->type = type;
        zmagetd(m, n);
        zmaent(m)->current = 0;
    }
    zma_pop();
    if (zma_exit_due())
        host_trace("zmaalld: return.");
}

/* Overwrites m's area on the utility data set with junk (key r). */
static void junk_disk_copy(ZMAMAT *e)
{
    ZMACB *zc = zmacb();
    // n counts doubles; a matrix with no area on the utility data set is left alone.
    long n = e->diskspace;
    double *buffer;

    if (n <= 0)
        return;
    buffer = (double *)host_alloc2((size_t)n * sizeof(double), HOST_ALLOC_NOSIGNAL);
    // A shortage here is reported but raises no error, and the disk copy stays as it was.
    if (buffer == NULL) {
        host_memory_shortage(-1);
        return;
    }
    zma_junk(buffer, n);
    // The length is in bytes, 8 per element: for example, 100 elements write 800 bytes starting at
    // diskidx.
    if (host_util_seek(zc->mem.util, e->diskidx) != 0 ||
        host_util_write(zc->mem.util, buffer, n * 8) != 0) {
        host_free2(buffer);
        zmaerr(ZMAERR_DISK);
        return;
    }
    host_free2(buffer);
}

/* Unlock, then move a desperation array of pool 2 to disk at once so that
** memory outside the main pool is held only while a matrix is locked. */
static void unlock_entry(int m)
{
    ZMACB *zc = zmacb();
    ZMAMAT *e = zmaent(m);

    // Any lock becomes 'u' here, bolted included. Only key 'p' spares a bolted matrix, by not
    // calling this.
    e->lock = 'u';
    if (e->pool == 2 && e->ptr != NULL && !zc->proc.zmanofree)
        zmatodi(m);
}

/* Brings m into memory for key (lock before the key L). Returns 0 or 1. */
static int bring_in(int m, char key, char L)
{
    ZMACB *zc = zmacb();
    ZMAMAT *e = zmaent(m);
    long bytes = 0;
    long n;

    // Except for key 'a', there is nothing to do when the array is already present or the shape
    // has a zero side. For example, a 0 x 5 matrix returns 0 with no memory.
    if (key != 'a' && !(e->ptr == NULL && e->nrows > 0 && e->ncols > 0))
        return 0;
    // zmaroom sets bytes to the size of the area. A fastening key tolerates the shortage by
    // setting the lock back to 'f' and returning 1 with no error. Every other key raises the
    // memory error.
    if (zmaroom(m, &bytes, key, L) != 0) {
        if (key == 'f')
            zmaent(m)->lock = 'f';
        else
            zmaerr(ZMAERR_MEMORY);
        return 1;
    }
    // A fresh allocation has no contents to read.
    if (key == 'a')
        return 0;
    e = zmaent(m);
    n = bytes / 8;
    if (e->diskidx == 0.0)
        return 0;   /* never written: the contents are undefined anyway */
    zmacount();
    if (zc->proc.zmacomflow > 2 || zc->proc.zmamemflow > 2 || zc->proc.zmamap)
        host_trace("zmakey : matrix %i %s %s size=%li.", m, e->name, "will be read from disk", n);
    // Either step failing raises 'd' and returns 1, with the array only partly filled or not
    // filled at all.
    if (host_util_seek(zc->mem.util, e->diskidx) != 0 ||
        host_util_read(zc->mem.util, e->ptr, n * 8) != 0) {
        zmaerr(ZMAERR_DISK);
        return 1;
    }
    return 0;
}

/* Writes one line per table entry (zmamemflow > 10). */
static void list_table(void)
{
    ZMACB *zc = zmacb();
    int k;

    // The walk starts at -2, so the entries numbered below 1, including entry 0 (the head of the
    // lock chain), are listed too.
    for (k = -2; k <= zc->mem.matmax; k++) {
        ZMAMAT *e = zmaent(k);
        host_trace("%s %2d, %s %c, memnext = %2d, memprev = %2d, %s %2d.", "Matrix", k, "lock =",
                   e->lock, e->memnext, e->memprev, "locknext =", e->locknext);
    }
}

int zmakey(int m, char key)
{
    ZMACB *zc = zmacb();
    ZMAMAT *e;
    // valid is taken before any redirection and decides, at done, whether the table is dumped.
    int rc = 0, entry_due, valid = zmavalid(m);
    char L;

    DMAP_ASSERT(zc->mem.depth > 0 || zma_lists_ok());
    entry_due = zma_entry_due() || zc->proc.zmamap;
    // This is only a trace; the bolt proceeds.
    if (valid && (entry_due || zc->proc.zmamemuse) && key == 'b' && zmaent(m)->lock == 'b')
        host_trace("zmakey : WARNING: bolting a bolted matrix %s",
                   "may (or may not) be a symptom of a bug.");
    if (entry_due)
        host_trace("zmakey : %i %s lock=%c key=%c.", m, valid ? zmaent(m)->name : "",
                   valid ? zmaent(m)->lock : ' ', key);
    zma_push();
    if (!valid) {
        if (zc->proc.checking) {
            host_trace("%1zzmakey: matrix number %i out of range.", m);
            zmaerr(ZMAERR_INVALID);
        }
        rc = 1;
        // Every early exit goes through done, so the tracing, statistics and zma_pop still happen.
        goto done;
    }
    e = zmaent(m);
    if (zc->proc.checking) {
        // An invalid key is only traced here; it then reaches the default case of the switch
        // below.
        if (key == '\0' || !strchr("ablfmurp", key)) {
            host_trace("%1zzmakey: matrix=%i invalid key=%d.", m, (int)key);
            zmaerr(ZMAERR_INVALID);
        }
        if ((key == 'b' || key == 'l' || key == 'f') && e->type == '.') {
            host_trace("%1zzmakey: matrix=%i is unallocated, key=%c.", m, key);
            zmaerr(ZMAERR_INVALID);
        }
        if (zc->proc.zmasentinel >= 1)
            zma_sentinel(key);
    }
    e = zmaent(m);
    // Junk filling and the numused reset act on m itself, before a child is redirected to its
    // parent. numused ends up 1 only for matrix 0.
    if (key == 'r') {
        if (zc->proc.zmajunkfill && e->diskidx != 0.0)
            junk_disk_copy(e);
        e->numused = m == 0;
    }
    // An unallocated matrix ignores every key but 'm' and returns 0.
    if (e->type == '.' && key != 'm')
        goto done;
    // For a child, memnext holds its parent, and from here m and e refer to that parent, including
    // the dump at done. Releasing a child this way is refused.
    if (e->lock == 's') {
        m = e->memnext;
        e = zmaent(m);
        if (zc->proc.zmamemflow > 2 || zc->proc.zmamap)
            host_trace("zmakey : parent=%i lock=%c.", m, e->lock);
        if (key == 'r') {
            host_trace("%1zzmakey: invalid key %c for suballocated matrix %i.", key, m);
            zmaerr(ZMAERR_INVALID);
            goto done;
        }
    }
    if (zc->proc.checking && (e->lock == '\0' || !strchr("uflb", e->lock))) {
        host_trace("%1zzmakey: matrix %d has lock %c.", m, e->lock);
        zmaerr(ZMAERR_INVALID);
    }
    L = e->lock;
    switch (key) {
    case 'a': case 'f': case 'l':
        // A bolted matrix stays bolted. Any other lock becomes 'l', and a positive m whose
        // locknext is 0 is pushed onto the head of the chain rooted at entry 0.
        if (L != 'b') {
            e->lock = 'l';
            if (m > 0 && e->locknext == 0) {
                e->locknext = zmaent(0)->locknext;
                zmaent(0)->locknext = m;
            }
        }
        // L, the lock before this key, is passed on to zmaroom.
        rc = bring_in(m, key, L);
        break;
    case 'b':
        e->lock = 'b';
        rc = bring_in(m, key, L);
        break;
    case 'r':
        // Without keepmem the array is freed; with it, the stale array stays, which zmaalld frees
        // later.
        e->type = '.';
        e->nrows = 0;
        e->ncols = 0;
        if (!zc->proc.keepmem)
            zmafree(m);
        unlock_entry(m);
        break;
    case 'u':
        unlock_entry(m);
        break;
    case 'p':
        // 'p' unlocks all but bolted matrices, while 'u' unlocks bolted ones too.
        if (L != 'b')
            unlock_entry(m);
        break;
    case 'm':
        // Only an unlocked matrix becomes fastened and is marked used; other locks are untouched.
        if (L == 'u') {
            e->lock = 'f';
            e->numused = 1;
        }
        break;
    default:
        if (zc->proc.checking) {
            host_trace("%1zzmakey: an invalid key of %c %s %d.", key, "was specified for matrix", m);
            zmaerr(ZMAERR_INVALID);
        }
        rc = bring_in(m, key, L);
        break;
    }
done:
    if (zc->proc.zmamemflow > 10)
        list_table();
    if (zc->proc.zmamemuse)
        zma_memstats();
    if (zc->proc.zmamemflow > 3 && valid)
        zmadump(m);
    zma_pop();
    if (zma_exit_due() || zc->proc.zmamap)
        host_trace("zmakey : rc=%d.", rc);
    return rc;
}

int zmakeyl(char key, int n, ...)
{
    va_list args;
    int i, rc = 0;

    if (zma_entry_due())
        host_trace("zmakeyl: action = %c, nargs = %d.", key, n);
    zma_push();
    // For the locking keys, every listed matrix is first marked with 'm', so all are fastened
    // before any is brought in.
    if (key == 'f' || key == 'l' || key == 'b') {
        va_start(args, n);
        for (i = 0; i < n; i++) {
            int m = va_arg(args, int);
            if (m != ZMA_NOARG)
                zmakey(m, 'm');
        }
        va_end(args);
    }
    // The list is walked a second time, which needs its own va_start and va_end.
    va_start(args, n);
    for (i = 0; i < n; i++) {
        int m = va_arg(args, int);
        if (m != ZMA_NOARG)
            rc += zmakey(m, key);
    }
    va_end(args);
    zma_pop();
    if (zma_exit_due())
        host_trace("zmakeyl: rc=%d.", rc);
    return rc;
}

/* zmaread and zmawrit: the pointer of a locked m, with the checks. */
static double *element_pointer(int m, const char *who)
{
    ZMACB *zc = zmacb();
    ZMAMAT *e;
    char lock;

    if (!zmavalid(m)) {
        if (zc->proc.checking) {
            host_trace("%1z%s: matrix number %i out of range.", who, m);
            zmaerr(ZMAERR_INVALID);
        }
        return NULL;
    }
    e = zmaent(m);
    // With checking off, the pointer comes back unchecked and may be null.
    if (!zc->proc.checking)
        return e->ptr;
    // A null pointer is only an error when the shape has elements; an empty matrix may have none.
    if (e->ptr == NULL && e->nrows > 0 && e->ncols > 0) {
        host_trace("%1z%s: matrix %d has NULL ptr.", who, m);
        zmadump(m);
        zmaerr(ZMAERR_INVALID);
    }
    e = zmaent(m);
    // A child reads as locked when its parent is.
    lock = e->lock == 's' ? zmaent(e->memnext)->lock : e->lock;
    if (lock != 'b' && lock != 'l') {
        host_trace("%1z%s: matrix %d has lock %c.", who, m, lock);
        zmadump(m);
        zmaerr(ZMAERR_INVALID);
    }
    // The pointer is returned even after an error has been traced.
    return zmaent(m)->ptr;
}

double *zmaread(int m)
{
    double *p;

    if (zma_entry_due())
        host_trace("zmaread: matrix=%i %s.", m, zmavalid(m) ? zmaent(m)->name : "");
    zma_push();
    p = element_pointer(m, "zmaread");
    zma_pop();
    if (zma_exit_due())
        host_trace("zmaread: return, ptr=%p.", (void *)p);
    return p;
}

double *zmawrit(int m)
{
    double *p;

    if (zma_entry_due())
        host_trace("zmawrit: %i %s.", m, zmavalid(m) ? zmaent(m)->name : "");
    zma_push();
    // current is cleared before the checks, even when they later fail.
    if (zmavalid(m))
        zmaent(m)->current = 0;
    p = element_pointer(m, "zmawrit");
    zma_pop();
    if (zma_exit_due())
        host_trace("zmawrit: return, ptr=%p.", (void *)p);
    return p;
}

void zmafree(int m)
{
    ZMACB *zc = zmacb();
    ZMAMAT *e;

    if (zmavalid(m) && zc->proc.zmamemflow) {
        e = zmaent(m);
        host_trace("zmafree: %i %s ptr=%p space=%li type=%c.", m, e->name, (void *)e->ptr,
                   (long)e->memspace, e->type);
    }
    zma_push();
    // A child owns no array of its own, so it is refused.
    if (!zmavalid(m) || zmaent(m)->lock == 's') {
        if (zc->proc.checking) {
            if (!zmavalid(m))
                host_trace("%1zzmafree: matrix number %i out of range.", m);
            else
                host_trace("%1zzmafree: matrix %i is suballocated.", m);
            zmaerr(ZMAERR_INVALID);
        }
        zma_pop();
        return;
    }
    e = zmaent(m);
    if (zc->proc.zmamap) {
        host_trace("zmafree: free matrix %i %s with %li elements.", m, e->name, (long)e->memspace);
        if (e->ptr == NULL)
            host_trace("zmafree: matrix %i is not allocated.", m);
        else
            zmamap();
    }
    e = zmaent(m);
    if (e->ptr != NULL) {
        if (zc->proc.zmajunkfill)
            zma_junk(e->ptr, e->memspace);
        // The array goes back to its own pool, as memspace times 8 bytes, and the store's total
        // drops by memspace.
        host_pool_free(e->pool == 2 ? zc->mem.pool2 : zc->mem.mainpool, e->ptr,
                       (long)e->memspace * 8, 0);
        zc->mem.memspace -= e->memspace;
        e->ptr = NULL;
        e->memspace = 0;
        e->pool = 0;
        // Entry 0 is never unlinked from the memory list.
        if (m != 0)
            zma_list_unlink(m);
    }
    // This runs even when m had no array, and gives each child the pointer from m's array, null
    // after a free.
    zma_sub_pointers(m);
    zma_pop();
    if (zc->proc.zmamemflow > 1)
        host_trace("zmafree: return.");
}

void zmashap(int m, int rows, int cols, char type)
{
    ZMACB *zc = zmacb();
    ZMAMAT *e;

    if (zma_entry_due())
        host_trace("zmashap: %i %s rows=%i cols=%i type=%c.", m, zmavalid(m) ? zmaent(m)->name : "",
                   rows, cols, type);
    zma_push();
    if (!zmavalid(m)) {
        if (zc->proc.checking) {
            host_trace("%1zzmashap: matrix number %i out of range.", m);
            zmaerr(ZMAERR_INVALID);
        }
        zma_pop();
        return;
    }
    e = zmaent(m);
    // With 0 rows and 0 columns the matrix is flattened to its element count, keeping its type.
    // For example, a 3 x 4 'r' of 12 elements becomes 1 x 12, a 'c' becomes n x 1, and any other
    // type becomes n x n.
    if (rows == 0 && cols == 0) {
        int n = zmanele(e->nrows, e->ncols, e->type);
        e = zmaent(m);
        if (e->type == 'r') {
            e->nrows = 1;
            e->ncols = n;
        } else if (e->type == 'c') {
            e->nrows = n;
            e->ncols = 1;
        } else {
            e->nrows = n;
            e->ncols = n;
        }
    } else {
        // Otherwise the new shape and type are stored unchecked, and the memory area is not
        // resized.
        e->nrows = rows;
        e->ncols = cols;
        e->type = type;
    }
    if (zc->proc.zmacomflow > 3 || zc->proc.zmamemflow > 3)
        zmadump(m);
    zma_pop();
    if (zma_exit_due())
        host_trace("zmashap: return.");
}
