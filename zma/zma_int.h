/*
** Inner routines of the matrix store, shared by its files and by nothing
** else: the memory list, the suballocation chains, the sentinel check and
** the memory statistics.
*/
#ifndef DUALMAP_ZMA_INT_H
#define DUALMAP_ZMA_INT_H

#include "zma/zma.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Appends m at the newest end of the memory list. */
void zma_list_append(int m);
/* Takes m off the memory list (when it is on it) and clears its links. */
void zma_list_unlink(int m);
/* Gives every child of m its pointer from m's array (null when m has none). */
void zma_sub_pointers(int m);
/* Gives every child of m its disk index from m's area. */
void zma_sub_disk(int m);
/* Exchanges the areas of the utility data set that a and b hold. */
void zma_swap_disk_areas(ZMAMAT *a, ZMAMAT *b);
/* The guard byte check of zmakey, for the key being applied. */
void zma_sentinel(char key);
/* Updates and reports the memory statistics (zmamemuse on). */
void zma_memstats(void);
/* Overwrites n elements at p with the host's junk value. */
void zma_junk(double *p, long n);
/* Copies the n elements of src into dst, each in memory or on disk;
** returns 0, or 1 after a utility data set failure ('d' raised). */
int zma_copy_elements(int src, int dst, int n);

#ifdef __cplusplus
}
#endif

#endif
