/*
** The product kernels shared by zmamult and zmaxpx: loops that walk the
** packed and strided layouts of matrices held in memory, without the
** element routines. zmaxpx hands the same array to both sides of a kernel
** (one side read transposed) to form X'X.
**
** Every kernel forms each result element as the sum, in ascending order
** of the inner index and starting from 0, of the same products the
** general path adds, so the two paths agree to the bit (apart from the
** sign of a zero).
*/
#ifndef DUALMAP_ZMA_KERNELS_H
#define DUALMAP_ZMA_KERNELS_H

#ifdef __cplusplus
extern "C" {
#endif

/* One operand of a kernel: an element array in memory in its storage
** layout. Element (i, k) of the operand is stored element (i, k) of the
** array, or (k, i) when trans is set. */
typedef struct ZMAOPND {
    const double *p;
    char type;      /* storage type of the array: b c d l r s u */
    int nr, nc;     /* shape of the stored matrix */
    int trans;
} ZMAOPND;

/* Whether the triple (result, left, right type) has a kernel. */
int zma_kernel_known(char rt, char lt, char rtype);

/* res (M x N of type rt, its array in memory) = left (M x K) x right
** (K x N) by the kernel of the triple of types (rt, left's and right's
** type; a transposed operand is named by the type it reads as). For rt
** 's' only the lower triangle is formed. Returns 0; 1 when the kernel's
** buffers could not be had (nothing stored: take the general path). */
int zma_kernel_mult(char rt, double *res, int M, int N, int K, const ZMAOPND *left,
                    const ZMAOPND *right);

#ifdef __cplusplus
}
#endif

#endif
