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
    /* the matrix store's control block; first, so the store reaches it through the one COM
    ** pointer the host keeps; set by the store */
    ZMACB zma;
    /* grand total per variable pair of a Burt table read as input (the sum of the input table
    ** divided by the square of the number of categorical variables); 0 otherwise; set by
    ** dmapcon; 0 again at each BY group */
    double burtn;
    double mininert;          /* value of MININERTIA= (default 0.8); set by dmappar */
    /* value of SINGULAR= (default 1e-8): singularity and equality tolerance; set by dmappar */
    double fuzz;
    /* row coordinate type code, blank-padded: "DAD", "DA", " AD", " A", or DAD1 or DAID1
    ** followed by "/2"; set by dmappar */
    char rowcoor[8];
    /* column coordinate type code, blank-padded: "DBD", "DB", " BD", " B", or DBD1 or DBID1
    ** followed by "/2"; set by dmappar */
    char colcoor[8];
    void *datafile;           /* host handle of the input data set (DATA=); set by dmappar */
    /* host handle of the OUTC= data set; null when not requested; set by dmappar */
    void *outcfile;
    /* host handle of the OUTF= data set; null when not requested; set by dmappar */
    void *outffile;
    /* host read list that moves the used variables of each observation into buffer; set by
    ** dmapset */
    void *xvgiptr;
    void *xvpcptr;            /* host write list of the OUTC= data set; set by dmapset */
    void *xvpfptr;            /* host write list of the OUTF= data set; set by dmapset */
    /* label work block of three equal parts, each lengthmax rounded up to a multiple of 8
    ** bytes; bufrow and bufcol point to the second and third part; set by dmapset */
    void *bufname;
    char bufvar[256];         /* inline text buffer for output data sets; set by dmapset */
    char bufrowvar[256];      /* inline text buffer for output data sets; set by dmapset */
    char bufcolvar[256];      /* inline text buffer for output data sets; set by dmapset */
    void *bufrow;             /* second part of the bufname block; set by dmapset */
    void *bufcol;             /* third part of the bufname block; set by dmapset */
    void *bylist;             /* the BY list of the parse result; set by dmappar */
    /* array of nsupvars variable numbers (SUPPLEMENTARY); set by dmappar */
    int32_t *svarptr;
    int32_t *vnumptr;         /* array of nvars variable numbers (VAR); set by dmappar */
    /* array of nexpr1 variable numbers (TABLES row side); set by dmappar */
    int32_t *expr1ptr;
    /* array of nexpr2 variable numbers (TABLES column side); null when there is none; set by
    ** dmappar */
    int32_t *expr2ptr;
    double *buffer;           /* observation buffer of bufflen 8-byte units; set by dmapset */
    void *varstrun;           /* array of nvarstrs variable records; set by dmapset */
    /* pointer into varstrun: the first record of the analysis variables; set by dmapset */
    void *varstr;
    void *objroot;            /* root object of the host's object system; set by dmappar */
    /* the host output manager object; null when printing is off; set by dmappar */
    void *outmgr;
    void *outobj;             /* output object under construction; set by dmapout */
    void *outitf;             /* interface of the current output object; set by dmapout */
    /* output path used by the printed results and the plot; set by dmapout */
    void *path;
    long bufflen;             /* length of buffer in 8-byte units; set by dmapset */
    /* running maximum return code of the run; set by every step, through dmap_rc_merge */
    long xexitrc;
    /* debug level: nonzero traces routine entries, above 1 also returns and dumps, above 2
    ** also matrix prints; set by dmappar */
    int32_t debug;
    int32_t ndimens;          /* number of dimensions, DIMENS= (default 2); set by dmappar */
    /* number of categorical variables of a Burt table input, NVARS= (default 0); set by
    ** dmappar */
    int32_t ncatvars;
    int32_t lengthrow;        /* length of a row label; set by dmapset */
    int32_t lengthcol;        /* length of a column label; set by dmapset */
    /* the larger of the two, at most 32767; both label lengths are set to it; set by dmapset */
    int32_t lengthmax;
    int32_t nby;              /* number of BY variables; set by dmappar */
    int32_t nvars;            /* number of analysis variables; set by dmappar and dmapset */
    int32_t nvarstrs;         /* number of variable records in varstrun; set by dmapset */
    int32_t nsupvars;         /* number of SUPPLEMENTARY variables; set by dmappar */
    /* number of supplementary columns; set by dmapcon; 0 again at each BY group */
    int32_t nsupcols;
    /* number of supplementary rows; set by dmapcon; 0 again at each BY group */
    int32_t nsuprows;
    /* number of supplementary categorical variables of a Burt table input; set by dmapcon */
    int32_t nsupcatvars;
    /* number of rows of the table analysed; set by dmapcon; 0 again at each BY group */
    int32_t nrows;
    /* VAR mode: rows cleared for a missing or negative count (each named in
    ** a note already); set by dmapc3 at each BY group, so that the removal
    ** of empty rows does not count them as rows whose counts are all zero */
    int32_t nclearedrows;
    /* the BY group's observations: read, and dropped for a missing value of
    ** a TABLES variable, a missing, zero or negative weight; set by dmapre
    ** and dmapc2 at each BY group and reported to the host (dmap_report_cases) */
    int32_t casesread;
    int32_t casesmissing;
    int32_t casesmissingweight;
    int32_t caseszeroweight;
    int32_t casesnegativeweight;
    /* number of columns of the table analysed; set by dmapcon; 0 again at each BY group */
    int32_t ncols;
    /* the WEIGHT variable: first its variable number, then the index of its variable record; 0
    ** = none; set by dmappar and dmapset */
    int32_t weight;
    /* the ID variable: first its variable number, then the index of its variable record; 0 =
    ** none; set by dmappar and dmapset */
    int32_t idvar;
    int32_t nexpr1;           /* number of TABLES row-side variables; set by dmappar and dmapset */
    /* number of TABLES column-side variables; set by dmappar and dmapset */
    int32_t nexpr2;
    /* number of observations kept in the current BY group; set by dmapre */
    int32_t nrawrows;
    /* number of 8-byte units per observation row of the raw data matrix; set by dmapset */
    int32_t nrawcols;
    /* first letter of the PRINT= value: "F" (default), "P" or "B"; set by dmappar */
    char perfreq;
    unsigned char best;       /* print the best dimensions; set by dmappar */
    unsigned char observed;   /* print the observed table; set by dmappar */
    unsigned char rp;         /* print row profiles; set by dmappar */
    unsigned char cp;         /* print column profiles; set by dmappar */
    unsigned char print;      /* printing is on (no NOPRINT); set by dmappar */
    unsigned char printrows;  /* print row results; set by dmappar */
    unsigned char printcols;  /* print column results; set by dmappar */
    unsigned char outputrows; /* write row results to the output data sets; set by dmappar */
    unsigned char outputcols; /* write column results to the output data sets; set by dmappar */
    unsigned char cellchi2;   /* print cell chi-square contributions; set by dmappar */
    unsigned char expected;   /* print expected values; set by dmappar */
    unsigned char deviatio;   /* print deviations; set by dmappar */
    unsigned char summary;    /* print the summary tables; set by dmappar */
    unsigned char pattern;    /* print the pattern tables; set by dmappar */
    unsigned char partial;    /* print partial contributions; set by dmappar */
    /* cross the row-side TABLES variables (CROSS=ROW or BOTH); set by dmappar */
    unsigned char rowcross;
    /* cross the column-side variables (CROSS=COLUMN or BOTH); set by dmappar */
    unsigned char colcross;
    unsigned char freqout;    /* FREQOUT; set by dmappar */
    unsigned char missing;    /* MISSING: keep observations with missing values; set by dmappar */
    unsigned char mca;        /* MCA: multiple analysis; set by dmappar */
    /* BINARY: analyse the 0/1 indicator table instead of the Burt table; set by dmappar */
    unsigned char binary;
    unsigned char source;     /* SOURCE; not printed by the dump; set by dmappar */
    unsigned char zmaflag;    /* the matrix store has been started; set by dmapset */
    /* the Burt table input has nonzero off-diagonal cells inside a diagonal block; set by
    ** dmapcon; 0 again at each BY group */
    unsigned char fuzzy;
    unsigned char printinert; /* print unadjusted inertias; set by dmappar */
    /* print the adjusted inertias of the GREENACRE kind; set by dmappar */
    unsigned char printgreen;
    unsigned char printbenze; /* print the adjusted inertias of the BENZECRI kind; set by dmappar */
    unsigned char kelgraph;   /* the host's graphics output is enabled; set by dmappar */
    unsigned char plotflip;   /* PLOTS(FLIP): swap the plot axes; set by dmappar */
    /* text buffer for the type column of the output data sets; set by dmapset */
    char type[9];
    unsigned char dimensdefault; /* neither DIMENS= nor N= given: each group takes up to 2 */
    /* the pair table (storedtally) or the Burt table of an MCA (storedburt) counted as dmapre
    ** stored the group's raw data, for dmapc7; null when it was not */
    struct ZMATALLY *storedtally;
    struct ZMABURT *storedburt;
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
