/*
** The general matrix printer behind zmapmat: a print request describes
** what to print (shape, element reader, labels, formats) and the layout
** engine writes it through the host's listing services in panels of
** columns that fit the line, with the title and column heading repeated
** on each new page. Tests drive the engine directly with raw arrays.
*/
#ifndef DUALMAP_ZMA_PRINT_H
#define DUALMAP_ZMA_PRINT_H

#ifdef __cplusplus
extern "C" {
#endif

/* A print request; every field zero unless set. */
typedef struct ZPMREQ {
    int rows, cols;
    char shape;             /* storage letter of array for the default reader */
    double (*elem)(void *ctx, int i, int j);   /* element (i, j); null: default reader */
    void *ctx;
    const double *array;    /* raw array of the default reader */
    int ld;                 /* its row length (r layout) */
    int width;              /* 0: chosen; otherwise abs(width) capped at 32 */
    int gap;                /* blanks before each column: 0 means 2, negative 0 */
    int spacing;            /* extra spacing limit: 0 means 4, negative 0 */
    int group;              /* a blank line after every group rows (0: none) */
    const char *rowlab;     /* row labels, rowstride bytes apart, rowwidth wide */
    int rowstride, rowwidth;
    const char *collab;     /* column labels */
    int colstride, colwidth;
    const char *name;       /* printed above the row labels */
    const char *title;      /* heading, split into at most 10 lines */
    char format;            /* b c e p q, or other: one chosen code */
    int small;              /* alternate form for small values */
    int underline;          /* underline the column heading */
} ZPMREQ;

/* Element (i, j) of the request's raw array by its shape letter: 0 or r
** row-major, c column-major, d diagonal, l or t lower packed, s symmetric
** packed, u upper packed. Another letter writes "zpmval: invalid shape=%c"
** through the host's error line and reads 0. */
double zpmval(const ZPMREQ *q, int i, int j);

/* Prints the request. Restores the listing's indentation at the end. */
void zpmprint(const ZPMREQ *q);

#ifdef __cplusplus
}
#endif

#endif
