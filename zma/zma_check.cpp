/*
** Assert-only checks of the store's invariants.
**
** The matrix table keeps two lists threaded through its entries, headed by
** entry 0: the memory list (memnext forward, memprev back; 0 ends it and
** the head's memprev is the newest member) of the matrices whose arrays sit
** in the pools, and the lock list (locknext; -3 ends it, 0 means "not on
** it") of the matrices an operation locked. Every list is finite, runs only
** through numbers of the table, and agrees with the entries: a member of
** the memory list has an array, its neighbours point back to it, and a
** matrix locked 'l' is on the lock list. zmachek reports the same faults
** in a running procedure on request; this checker lets the test builds
** stop at the first store call that breaks them.
*/
#include "module/module.h"
#include "zma/zma.h"

/* Whether the memory list is finite and doubly linked, with arrays. */
static int memory_list_ok(void)
{
    ZMACB *zc = zmacb();
    ZMAMAT *head = zmaent(0);
    int k = head->memnext, prev = 0, steps = 0;

    while (k != 0) {
        if (!zmavalid(k) || ++steps > zc->mem.matmax + 3)
            return 0;
        if (zmaent(k)->memprev != prev || zmaent(k)->ptr == 0)
            return 0;
        prev = k;
        k = zmaent(k)->memnext;
    }
    return head->memprev == prev;
}

/* Whether the lock list is finite and holds every matrix locked 'l'. */
static int lock_list_ok(void)
{
    ZMACB *zc = zmacb();
    int k = zmaent(0)->locknext, steps = 0, j;

    while (k > 0) {
        if (k > zc->mem.matmax || ++steps > zc->mem.matmax + 3)
            return 0;
        k = zmaent(k)->locknext;
    }
    if (k != 0 && k != ZMA_NOARG)
        return 0;
    for (j = 1; j <= zc->mem.matmax; j++)
        if (zmaent(j)->lock == 'l' && zmaent(j)->locknext == 0)
            return 0;
    return 1;
}

int zma_lists_ok(void)
{
    /* a store not started (or ended) has no lists to check */
    if (zmacb()->mem.table == 0)
        return 1;
    return memory_list_ok() && lock_list_ok();
}
