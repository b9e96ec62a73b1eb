/*
** Input variables and setup: variable records, buffers, the read list,
** the output data sets' variables, the matrix catalogue and the
** per-BY-group reset.
**
** Setup turns the variable numbers that option processing left in COM into
** variable records (COM.varstrun), sizes the observation buffer and the
** label work block, and tells the host which value goes to which buffer
** position at every observation. Each BY group then starts with dmapre,
** which leaves the group's kept observations, one per row, in RAWDAT.
**
** Buffer layout. In VAR mode the records' values lie one after another from
** unit 0. In TABLES mode section A (the raw values of the TABLES variables,
** used only to find missing values) comes first, and section B (their
** formatted texts, then the weight and the ID text) follows it; a record's
** index counts units from the start of its own section, so the index of a
** section B, weight or ID record is its column in RAWDAT.
*/
#ifndef DUALMAP_SETUP_H
#define DUALMAP_SETUP_H

#include <stdint.h>

#include "module/com.h"
#include "module/module.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One element of COM.varstrun. */
typedef struct DMAPVAR {
    int32_t varnum;       /* variable number in the input; -1: BINARY's observation number */
    int32_t index;        /* first 8-byte unit of the value within its section */
    int32_t length;       /* bytes of the value */
    int32_t ncategories;  /* filled by table construction */
    unsigned char flags;  /* DMAP_VAR_* */
} DMAPVAR;

#define DMAP_VAR_CHARACTER 1  /* the raw value is character */
#define DMAP_VAR_FORMATTED 2  /* the value is the formatted text */
#define DMAP_VAR_TABLES    4  /* a TABLES variable (or BINARY's pseudo-variable) */
#define DMAP_VAR_SUPVAR    8  /* listed in SUPPLEMENTARY */

/* 8-byte units taken by a value of len bytes. */
#define DMAP_UNITS(len) (((len) + 7) / 8)

/* The procedure's fixed matrix numbers (the matrix catalogue). Number 5 and
** the numbers from 45 on are unnamed work matrices. */
enum dmap_matrix {
    ROW = 1, COL = 2, TEMP1 = 3, TEMP2 = 4,
    VECLEFT = 6, VECRIGHT = 7, ROWLAB = 8, COLLAB = 9, CONTINGE = 10,
    MASSES = 11, WEIGHT = 12, VALUES = 13, CHITAB2 = 14, RAWDAT = 15,
    PROPOR = 16, CHITAB1 = 17, PROFILE = 18, SUMMLAB = 19, HOLDVAL = 20,
    SROWS = 21, SROWIND = 22, SCOLS = 23, SCOLIND = 24, SROWLAB = 25,
    SROWFLAG = 26, SCOLLAB = 27, SCOLFLAG = 28, PARTIAL = 29, PATTERN = 30,
    SUMMARYS = 31, SRPATTERN = 32, SUPCOSNS = 33, SCPATTERN = 34,
    SSUMMARYS = 35, BEST = 36, NROWCOOR = 37, NCOLCOOR = 38, NSROWCOOR = 39,
    NSCOLCOOR = 40, NROWLAB = 41, NCOLLAB = 42, NSROWLAB = 43, NSCOLLAB = 44
};
#define DMAP_LAST_MATRIX 44

/* The catalogue name of matrix m (1..44), or null for number 5 and any
** number outside the catalogue. */
const char *dmap_matrix_name(int m);

/* The records of the running procedure (COM.varstrun as its type). */
static inline DMAPVAR *dmap_vars(void) { return (DMAPVAR *)dmap_com()->varstrun; }

/* First unit of section B in COM.buffer: the units of section A in TABLES
** mode, 0 in VAR mode (and before the records exist). */
int dmap_section_b(void);

/* Whether a number is one of the host's missing values (all exponent bits
** set). */
int dmap_missing_number(double value);

/* Whether the len bytes at text are all blanks (a missing character value;
** true for len <= 0). */
int dmap_blank_text(const char *text, int len);

/* ---- setup (one run) ---------------------------------------------------- */

/* Checks the input's data set type, counts the records, allocates
** COM.varstrun and fills the VAR-mode records. *nrec and *pos are the
** records made and the running unit position, shared with dmapd2 and
** dmapd3. Returns 0, 4 (unknown type, message 48), 2000 (a statistical
** matrix type, message 47), 3000 (sizes overflow, message 34) or 1016
** when the host refuses the records' block (COM.varstrun stays null). */
int dmapd1(int *nrec, int *pos);

/* TABLES mode: section A (raw values, with BINARY's pseudo-record first)
** and section B (formatted texts) records; asks the host for the formatted
** values. Sets COM.nexpr1 to 1 with BINARY. Returns 0. */
int dmapd2(int *nrec, int *pos);

/* Weight and ID records, SUPPLEMENTARY flags, COM.nrawcols, COM.bufflen,
** the label lengths, the buffers (COM.buffer, COM.bufname with bufrow and
** bufcol) and the read list COM.xvgiptr. Replaces COM.weight and
** COM.idvar by their records' indexes. Returns 0, 3000 (message 34) or
** 1016 when the host refuses a buffer (no read list is made then). */
int dmapd3(int *nrec, int *pos);

/* Variables of the OUTC= data set (write list COM.xvpcptr): the BY
** variables, _TYPE_, _VAR_ with SOURCE, _NAME_ (or the ID variable),
** Quality, Mass, Inertia, Dim, Contr, SqCos and Best per dimension, Best.
** Values come from COM.type, COM.bufvar, COM.bufname and COM.buffer.
** Returns 0, or 1 when the host refused a part of the list. */
int dmapd4(void);

/* Variables of the OUTF= data set (write list COM.xvpfptr): the BY
** variables, _TYPE_, _ROWVAR_ and _COLVAR_ with SOURCE, the row and column
** variables (named after the single TABLES variables, else Row and
** Column), Count and Percent. Returns 0, or 1 when the host refused a part
** of the list. */
int dmapd5(void);

/* Whether the labels of one side ('r' rows, 'c' columns) of a TABLES-mode
** table need their variable's name to be told apart: the side stacks more
** than one variable uncrossed (in a multiple analysis both sides are the
** list of variables). VAR mode, crossed and single-variable sides: 0. */
int dmap_side_named(const COM *c, char side);

/* Starts the matrix store and names the catalogue's matrices; sets
** COM.zmaflag and the store's tolerance and output manager. Returns 0, or
** 1016 (message 16) when the store cannot start. */
int dmapin(void);

#ifdef __cplusplus
}
#endif

#endif
