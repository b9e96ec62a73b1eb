/*
** Inner helpers of the matrix operations, shared by their files only:
** block transfers that work wherever a matrix lives, and the small
** decisions the copy-like operations share (walk direction, work rows).
*/
#ifndef DUALMAP_ZMA_OPSINT_H
#define DUALMAP_ZMA_OPSINT_H

#include "zma/zma.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reads positions p .. p+n-1 of m's element array into buf, from memory
** or from the utility data set. Returns 0, or 1 after zma error 100 (the
** buffer is then zero-filled). n <= 0 does nothing. */
int zma_read_block(int m, int p, int n, double *buf);
/* Writes buf into positions p .. p+n-1 of m's element array, in memory or
** on the utility data set; clears Current. Returns 0, or 1 after error 100. */
int zma_write_block(int m, int p, int n, const double *buf);
/* Whether m has its elements in memory now. */
int zma_in_memory(int m);
/* Whether the "general" lines of the copy-like operations are due
** (zmamemflow or zmacomflow set). */
int zma_general_due(void);
/* Walk direction of the general paths for an output of type out: the
** store's copy result type when set, else 'c' for c and u, 'r' otherwise. */
char zma_walk_dir(char out);
/* Takes a work matrix number and allocates it as one row of len doubles
** (type r, in memory; no ignoremem, so the store may use its desperation
** pool). OUT *w: the number. Returns the row pointer, or null when it
** cannot be had. len < 1 is taken as 1. */
double *zma_work_row(int *w, int len);
/* Prints m under title with the matrix printer. */
void zma_print_matrix(int m, const char *title);

#ifdef __cplusplus
}
#endif

#endif
