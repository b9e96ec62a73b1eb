/*
** The procedure state record COM: one per procedure run.
**
** The driver creates it in its own frame, clears it and publishes its
** address through the host's per-procedure slot; every routine fetches it
** from there with dmap_com(), so no routine takes state arguments. The
** matrix store's control block is its first member. Fields stand in the
** order the diagnostic dump knows them.
*/
#ifndef DUALMAP_COM_H
#define DUALMAP_COM_H

#include <stdint.h>

#include "module/host_abi.h"
#include "zma/zma.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct COM {
    ZMACB zma;               /* must stay first */
    double burtn;
    double mininert;
    double fuzz;
    char rowcoor[8];
    char colcoor[8];
    void *datafile;
    void *outcfile;
    void *outffile;
    void *xvgiptr;
    void *xvpcptr;
    void *xvpfptr;
    void *bufname;
    char bufvar[256];
    char bufrowvar[256];
    char bufcolvar[256];
    void *bufrow;
    void *bufcol;
    void *bylist;
    int32_t *svarptr;
    int32_t *vnumptr;
    int32_t *expr1ptr;
    int32_t *expr2ptr;
    double *buffer;
    void *varstrun;
    void *varstr;
    void *objroot;
    void *outmgr;
    void *outobj;
    void *outitf;
    void *path;
    long bufflen;
    long xexitrc;
    int32_t debug;
    int32_t ndimens;
    int32_t ncatvars;
    int32_t lengthrow;
    int32_t lengthcol;
    int32_t lengthmax;
    int32_t nby;
    int32_t nvars;
    int32_t nvarstrs;
    int32_t nsupvars;
    int32_t nsupcols;
    int32_t nsuprows;
    int32_t nsupcatvars;
    int32_t nrows;
    int32_t ncols;
    int32_t weight;
    int32_t idvar;
    int32_t nexpr1;
    int32_t nexpr2;
    int32_t nrawrows;
    int32_t nrawcols;
    char perfreq;
    unsigned char best;
    unsigned char observed;
    unsigned char rp;
    unsigned char cp;
    unsigned char print;
    unsigned char printrows;
    unsigned char printcols;
    unsigned char outputrows;
    unsigned char outputcols;
    unsigned char cellchi2;
    unsigned char expected;
    unsigned char deviatio;
    unsigned char summary;
    unsigned char pattern;
    unsigned char partial;
    unsigned char rowcross;
    unsigned char colcross;
    unsigned char freqout;
    unsigned char missing;
    unsigned char mca;
    unsigned char binary;
    unsigned char source;
    unsigned char zmaflag;
    unsigned char fuzzy;
    unsigned char printinert;
    unsigned char printgreen;
    unsigned char printbenze;
    unsigned char kelgraph;
    unsigned char plotflip;
    char type[9];
    unsigned char dimensdefault; /* neither DIMENS= nor N= given: each group takes up to 2 */
} COM;

/* The state record of the running procedure, from the per-procedure slot. */
static inline COM *dmap_com(void) { return (COM *)host_proc_slot(HOST_SLOT_COM); }

/* The procedure environment block of the running procedure (320 bytes). */
static inline unsigned char *dmap_env(void)
{ return (unsigned char *)host_proc_slot(HOST_SLOT_ENV); }

#define DMAP_ENV_SIZE        320
#define DMAP_ENV_PARSE       0    /* pointer to the parse result */
#define DMAP_ENV_PARSE_ERROR 24   /* 16-bit: statements did not parse */
#define DMAP_ENV_SETUP_240   240
#define DMAP_ENV_SETUP_248   248
#define DMAP_ENV_SETUP_256   256
#define DMAP_ENV_SETUP_264   264
#define DMAP_ENV_SYN         312
#define DMAP_ENV_SEM         313

#ifdef __cplusplus
}
#endif

#endif
