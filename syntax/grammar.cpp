/*
** The DUALMAP statement grammar, compiled into the descriptor's tables.
**
** The productions are written below in reading order, one per line, with
** the actions where they take effect; a constant expression turns them into
** the host's table forms (right-hand sides reversed, per-nonterminal runs,
** first sets) while the module is compiled, so every table sits in
** read-only static data and nothing is computed or kept at run time. The
** descriptor the host receives only points at these tables.
**
** Keyword-versus-name is the host's business: a word is a keyword where
** the grammar expects that keyword and a name elsewhere, so a variable may
** be called COL or ROW.
*/
#include "syntax/grammar.h"

#include <stdint.h>
#include <string.h>

#include "module/com.h"
#include "module/host_abi.h"

namespace {

/* Terminals: entry t-1 of the keyword table below. */
enum {
    // Each number is the 1-based position of its entry in kKeywordText. The gaps are entries
    // without a name here, such as 29 to 31 (VARS, VARIABLES, VARIABLE), the aliases of VAR at 28,
    // which stands_for maps back to 28. Inserting an entry into the text shifts every later
    // number, so the enum and the text must change together.
    T_ENDJB = 1, T_NAMEX = 2, T_QS = 3, T_INT = 4, T_NBR = 5, T_COMPOUND = 6,
    T_FMT = 7, T_DATE = 8, T_TIME = 9, T_DATETIME = 10, T_VLITERAL = 12,
    T_LPAREN = 20, T_RPAREN = 21, T_COMMA = 22, T_MINUS = 23, T_SLASH = 24,
    T_COLON = 25, T_EQ = 26,
    T_DUALMAP = 27, T_VAR = 28, T_TABLES = 32, T_SUPPLEMENTARY = 37,
    T_WEIGHT = 43, T_ID = 46, T_BY = 47, T_DATA = 48, T_OUTC = 50,
    T_OUTF = 52, T_MININERTIA = 53, T_NVARS = 55, T_SINGULAR = 58,
    T_NOPRINT = 60, T_SHORT = 62, T_OBSERVED = 64, T_RP = 66, T_CP = 67,
    T_CELLCHI2 = 68, T_EXPECTED = 70, T_DEVIATION = 72, T_ALL = 74,
    T_NOROW = 75, T_NOCOLUMN = 78, T_SOURCE = 83, T_PRINT = 85,
    T_DIMENS = 87, T_N = 89, T_ROW = 90, T_COLUMN = 92, T_PROFILE = 96,
    T_CROSS = 98, T_MISSING = 100, T_FREQOUT = 102, T_FRE = 103,
    T_BINARY = 104, T_MCA = 106, T_BENZECRI = 107, T_GREENACRE = 109,
    T_UNADJUSTED = 111, T_PLOTS = 113, T_FLIP = 116, T_BOTH = 118,
    T_NONE = 120, T_PERCENT = 122, T_FREQ = 125,
    T_DAD = 127, T_DA = 128, T_AD = 129, T_A = 130, T_DAD1 = 131, T_DAID1 = 132,
    T_DBD = 133, T_DB = 134, T_BD = 135, T_B = 136, T_DBD1 = 137, T_DBID1 = 138,
    T_NUMERIC = 139, T_CHARACTER = 140, T_CHAR = 141, T_U_NUMERIC = 142,
    T_U_CHARACTER = 143, T_U_CHAR = 144, T_U_ALL = 145, T_DESCENDING = 146,
    T_NOTSORTED = 147, T_EOI = 148
};

/* The keyword table: token classes, punctuation, keywords each followed by
** its aliases ("$"), and the end marker. FRE is entered once, as an alias
** of FREQOUT; the PRINT= value list names it directly for FREQ. */
constexpr unsigned char kKeywordText[928] =
    "\005ENDJB\005NAMEX\002QS\003INT\003NBR\010COMPOUND\003FMT\004DATE"
    "\004TIME\010DATETIME\007MISSING\010VLITERAL\007CATNAME\005LUPDS"
    "\011RESERVED1\011RESERVED2\011RESERVED3\011RESERVED4\011RESERVED5\001("
    "\001)\001,\001-\001/\001:\001=\007DUALMAP\003VAR\005VARS$"
    "\012VARIABLES$\011VARIABLE$\006TABLES\006TABLE$\006TABEL$\007TABELS$"
    "\004TAB$\015SUPPLEMENTARY\007SUPVAR$\015SUPPLEMENTAL$\004SUP$"
    "\010SUPVARS$\007VARSUP$\006WEIGHT\004WEI$\010WEIGHTS$\002ID\002BY"
    "\004DATA\004DAT$\004OUTC\004OUT$\004OUTF\012MININERTIA\004MIN$"
    "\005NVARS\005NVAR$\004NVA$\010SINGULAR\004SIN$\007NOPRINT\004NOP$"
    "\005SHORT\004SHO$\010OBSERVED\004OBS$\002RP\002CP\010CELLCHI2\004CEL$"
    "\010EXPECTED\004EXP$\011DEVIATION\004DEV$\003ALL\005NOROW\007NOROWS$"
    "\004NOR$\010NOCOLUMN\007NOCOLS$\006NOCOL$\004NOC$\012NOCOLUMNS$"
    "\006SOURCE\004SOU$\005PRINT\004PRI$\006DIMENS\004DIM$\001N\003ROW"
    "\005ROWS$\006COLUMN\010COLUMNS$\004COL$\005COLS$\007PROFILE\004PRO$"
    "\005CROSS\004CRO$\007MISSING\004MIS$\007FREQOUT\004FRE$\006BINARY"
    "\004BIN$\003MCA\010BENZECRI\004BEN$\011GREENACRE\004GRE$\012UNADJUSTED"
    "\004UNA$\005PLOTS\005PLOT$\004PLO$\004FLIP\004FLI$\004BOTH\004BOT$"
    "\004NONE\004NON$\007PERCENT\011PERCENTS$\004PER$\004FREQ\006FREQS$"
    "\003DAD\002DA\002AD\001A\004DAD1\005DAID1\003DBD\002DB\002BD\001B"
    "\004DBD1\005DBID1\007NUMERIC\011CHARACTER\004CHAR\011_NUMERIC_"
    "\013_CHARACTER_\006_CHAR_\005_ALL_\012DESCENDING\011NOTSORTED\003$$$";

/* Nonterminals. */
enum {
    // Nonterminals are numbered on from 149, just past T_EOI at 148, so any positive symbol below
    // N_GOAL is a terminal and any symbol from N_GOAL on is a nonterminal; compile_first and
    // prod_lhs depend on this split. N_END only marks the end.
    N_GOAL = 149, N_PROGRAM, N_PROCSTMT, N_OPTIONS, N_OPTION, N_DATASET,
    N_DSWORD, N_DSOPTS, N_NUMBER, N_PRINTVAL, N_ROWVAL, N_COLVAL, N_SIDEVAL,
    N_NOROWTAIL, N_NOROWVAL, N_NOCOLTAIL, N_NOCOLVAL, N_PLOTFLIP, N_FLIPS,
    N_PLOTVAL, N_PLOTSEL, N_PLOTWORDS, N_PLOTWORD, N_SUBSTMTS, N_SUBSTMT,
    N_TABCOLS, N_VARLIST, N_VELEM, N_VNAME, N_BYLIST, N_BYELEM, N_BYTAIL,
    N_END
};
// N_END - N_GOAL is 181 - 149 = 32 nonterminals, indexed 0 to 31 by subtracting N_GOAL.
constexpr int kNonterminals = N_END - N_GOAL;

/* Actions, numbered from 1; kActions below gives each its opcode and
** parameters in the same order. */
enum {
    // Actions start at 1 because kRules stores them negated: -a can then never be taken for the 0
    // that ends a production or for a positive symbol.
    A_PROC_BEGIN = 1, A_SLOTS, A_DEFAULT_DATA, A_PROC_END, A_STMT_BEGIN,
    A_STMT_END, A_DSNAME, A_DSOPTS, A_IN_DATA, A_OUT_C, A_OUT_F,
    A_RANGE_UNIT, A_RANGE_COUNT, A_RANGE_TWO,
    A_SET_SINGULAR, A_SET_PRINT, A_SET_DIMENS, A_SET_ROW, A_SET_COLUMN,
    A_SET_PROFILE, A_SET_CROSS, A_SET_MININERTIA, A_SET_NVARS,
    A_LIST_BY, A_LIST_VAR, A_LIST_WEIGHT, A_LIST_SUP, A_LIST_ROWS,
    A_LIST_COLS, A_LIST_ID,
    A_ELEM_NAME, A_ELEM_NUMBERED, A_ELEM_POSITIONAL, A_ELEM_NUMERIC,
    A_ELEM_CHARACTER, A_ELEM_PREFIX, A_ELEM_ALL_NUM, A_ELEM_ALL_CHAR, A_ELEM_ALL,
    A_BY_END, A_BY_NEXT, A_BY_DESC, A_BY_NOTSORTED,
    A_F_NOPRINT, A_F_SHORT, A_F_OBSERVED, A_F_RP, A_F_CP, A_F_CELLCHI2,
    A_F_EXPECTED, A_F_DEVIATION, A_F_ALL, A_F_NOROW, A_F_NOCOLUMN,
    A_F_MISSING, A_F_FREQOUT, A_F_MCA, A_F_NFORM, A_F_BINARY,
    A_F_NOROW_DATA, A_F_NOROW_PRINT, A_F_NOCOL_DATA, A_F_NOCOL_PRINT,
    A_F_SOURCE, A_F_BENZECRI, A_F_GREENACRE, A_F_UNADJUSTED, A_F_FLIP,
    A_F_PLOTS, A_F_PLOTS_ALL, A_F_PLOTS_NONE,
    A_END
};
// Action a has entry a - 1 of kActions, so kActions must list its entries in the enum's order.
constexpr int kNumActions = A_END - 1;

// params holds up to seven values and nparams says how many are used; the data set actions use all
// seven, a slot number followed by six data set parameters.
struct ActionDef {
    int16_t opcode;
    int16_t nparams;
    int16_t params[7];
};

/* The input data set's and the output data sets' host parameters. */
#define DS_IN  1, 1, 2, 2, 3, 0
// DS_IN and DS_OUT each expand to six values; kActions puts a slot number in front of them.
#define DS_OUT 2, 0, 2, 2, 4, 0

// The entries follow the action enum one for one. The array has exactly kNumActions elements, so a
// left-out entry would leave the last actions zero-filled instead of stopping the build, and every
// later action would get its neighbour's opcode. The data set actions use slots 7, 9 and 10, with
// slot 7 serving both the default and DATA=.
constexpr ActionDef kActions[kNumActions] = {
    {HOST_OP_PROC_BEGIN, 0, {0}},
    {HOST_OP_SLOTS, 1, {DMAP_GRAMMAR_SLOTS - 1}},
    {HOST_OP_DEFAULT_DATA, 7, {7, DS_IN}},
    {HOST_OP_PROC_END, 0, {0}},
    {HOST_OP_STMT_BEGIN, 0, {0}},
    {HOST_OP_STMT_END, 0, {0}},
    {HOST_OP_DSNAME, 0, {0}},
    {HOST_OP_DSOPTIONS, 0, {0}},
    {HOST_OP_DATASET, 7, {7, DS_IN}},
    {HOST_OP_DATASET, 7, {9, DS_OUT}},
    {HOST_OP_DATASET, 7, {10, DS_OUT}},
    {HOST_OP_RANGE, 2, {0, 1}},
    {HOST_OP_RANGE, 2, {1, 32767}},
    {HOST_OP_RANGE, 2, {2, 2}},
    {HOST_OP_VALUE, 2, {8, HOST_KIND_NUMBER}},
    {HOST_OP_VALUE, 2, {11, HOST_KIND_KEYWORD}},
    {HOST_OP_VALUE, 2, {12, HOST_KIND_NUMBER}},
    {HOST_OP_VALUE, 2, {13, HOST_KIND_KEYWORD}},
    {HOST_OP_VALUE, 2, {14, HOST_KIND_KEYWORD}},
    {HOST_OP_VALUE, 2, {15, HOST_KIND_KEYWORD}},
    {HOST_OP_VALUE, 2, {16, HOST_KIND_KEYWORD}},
    {HOST_OP_VALUE, 2, {17, HOST_KIND_NUMBER}},
    {HOST_OP_VALUE, 2, {18, HOST_KIND_NUMBER}},
    {HOST_OP_LIST, 2, {0, HOST_KIND_ANY}},
    {HOST_OP_LIST, 2, {1, HOST_KIND_NUMBER}},
    {HOST_OP_LIST, 2, {2, HOST_KIND_NUMBER}},
    {HOST_OP_LIST, 2, {3, HOST_KIND_ANY}},
    {HOST_OP_LIST, 2, {4, HOST_KIND_ANY}},
    {HOST_OP_LIST, 2, {5, HOST_KIND_ANY}},
    {HOST_OP_LIST, 2, {6, HOST_KIND_ANY}},
    {HOST_OP_ELEMENT, 1, {HOST_ELEM_NAME}},
    {HOST_OP_ELEMENT, 1, {HOST_ELEM_NUMBERED}},
    {HOST_OP_ELEMENT, 1, {HOST_ELEM_POSITIONAL}},
    {HOST_OP_ELEMENT, 1, {HOST_ELEM_NUMERIC}},
    {HOST_OP_ELEMENT, 1, {HOST_ELEM_CHARACTER}},
    {HOST_OP_ELEMENT, 1, {HOST_ELEM_PREFIX}},
    {HOST_OP_ELEMENT, 1, {HOST_ELEM_ALL_NUM}},
    {HOST_OP_ELEMENT, 1, {HOST_ELEM_ALL_CHAR}},
    {HOST_OP_ELEMENT, 1, {HOST_ELEM_ALL}},
    {HOST_OP_BY, 1, {0}},
    {HOST_OP_BY, 1, {1}},
    {HOST_OP_BY, 1, {2}},
    {HOST_OP_BY, 1, {3}},
    {HOST_OP_FLAG, 1, {5}},  {HOST_OP_FLAG, 1, {6}},  {HOST_OP_FLAG, 1, {7}},
    {HOST_OP_FLAG, 1, {8}},  {HOST_OP_FLAG, 1, {9}},  {HOST_OP_FLAG, 1, {10}},
    {HOST_OP_FLAG, 1, {11}}, {HOST_OP_FLAG, 1, {12}}, {HOST_OP_FLAG, 1, {16}},
    {HOST_OP_FLAG, 1, {17}}, {HOST_OP_FLAG, 1, {18}}, {HOST_OP_FLAG, 1, {19}},
    {HOST_OP_FLAG, 1, {20}}, {HOST_OP_FLAG, 1, {21}}, {HOST_OP_FLAG, 1, {22}},
    {HOST_OP_FLAG, 1, {23}}, {HOST_OP_FLAG, 1, {24}}, {HOST_OP_FLAG, 1, {25}},
    {HOST_OP_FLAG, 1, {26}}, {HOST_OP_FLAG, 1, {27}}, {HOST_OP_FLAG, 1, {28}},
    {HOST_OP_FLAG, 1, {29}}, {HOST_OP_FLAG, 1, {30}}, {HOST_OP_FLAG, 1, {31}},
    {HOST_OP_FLAG, 1, {32}}, {HOST_OP_FLAG, 1, {33}}, {HOST_OP_FLAG, 1, {34}},
    {HOST_OP_FLAG, 1, {35}}
};

/* A flag option: the flag action, then the keyword. */
#define FLAG_OPTION(action, keyword) N_OPTION, -(action), keyword, 0

/* The productions: left side, right side in reading order, 0. Actions that
** store or check a value stand before it; the data set actions follow the
** name they store. Production 0 is the start production. */
constexpr int16_t kRules[] = {
    N_GOAL, N_PROGRAM, T_EOI, 0,
    N_PROGRAM, N_PROCSTMT, N_SUBSTMTS, 0,
    N_PROCSTMT, -A_PROC_BEGIN, -A_SLOTS, T_DUALMAP, N_OPTIONS,
        -A_DEFAULT_DATA, -A_PROC_END, T_ENDJB, 0,
    N_OPTIONS, 0,
    N_OPTIONS, N_OPTIONS, N_OPTION, 0,

    /* options with a value */
    N_OPTION, T_DATA, T_EQ, N_DATASET, -A_IN_DATA, 0,
    N_OPTION, T_OUTC, T_EQ, N_DATASET, -A_OUT_C, 0,
    N_OPTION, T_OUTF, T_EQ, N_DATASET, -A_OUT_F, 0,
    N_OPTION, T_MININERTIA, T_EQ, -A_RANGE_UNIT, -A_SET_MININERTIA, N_NUMBER, 0,
    N_OPTION, T_SINGULAR, T_EQ, -A_RANGE_UNIT, -A_SET_SINGULAR, N_NUMBER, 0,
    N_OPTION, T_NVARS, T_EQ, -A_RANGE_COUNT, -A_SET_NVARS, T_INT, 0,
    N_OPTION, T_DIMENS, T_EQ, -A_RANGE_COUNT, -A_SET_DIMENS, T_INT, 0,
    N_OPTION, -A_F_NFORM, T_N, T_EQ, -A_RANGE_COUNT, -A_SET_DIMENS, T_INT, 0,
    N_OPTION, T_PRINT, T_EQ, -A_SET_PRINT, N_PRINTVAL, 0,
    N_OPTION, T_ROW, T_EQ, -A_SET_ROW, N_ROWVAL, 0,
    N_OPTION, T_COLUMN, T_EQ, -A_SET_COLUMN, N_COLVAL, 0,
    N_OPTION, T_PROFILE, T_EQ, -A_SET_PROFILE, N_SIDEVAL, 0,
    N_OPTION, T_CROSS, T_EQ, -A_SET_CROSS, N_SIDEVAL, 0,
    N_OPTION, -A_F_NOROW, T_NOROW, N_NOROWTAIL, 0,
    N_OPTION, -A_F_NOCOLUMN, T_NOCOLUMN, N_NOCOLTAIL, 0,
    N_OPTION, -A_F_PLOTS, T_PLOTS, N_PLOTFLIP, N_PLOTVAL, 0,

    /* options that stand alone */
    FLAG_OPTION(A_F_NOPRINT, T_NOPRINT),
    FLAG_OPTION(A_F_SHORT, T_SHORT),
    FLAG_OPTION(A_F_OBSERVED, T_OBSERVED),
    FLAG_OPTION(A_F_RP, T_RP),
    FLAG_OPTION(A_F_CP, T_CP),
    FLAG_OPTION(A_F_CELLCHI2, T_CELLCHI2),
    FLAG_OPTION(A_F_EXPECTED, T_EXPECTED),
    FLAG_OPTION(A_F_DEVIATION, T_DEVIATION),
    FLAG_OPTION(A_F_ALL, T_ALL),
    FLAG_OPTION(A_F_SOURCE, T_SOURCE),
    FLAG_OPTION(A_F_MISSING, T_MISSING),
    FLAG_OPTION(A_F_FREQOUT, T_FREQOUT),
    FLAG_OPTION(A_F_BINARY, T_BINARY),
    FLAG_OPTION(A_F_MCA, T_MCA),
    FLAG_OPTION(A_F_BENZECRI, T_BENZECRI),
    FLAG_OPTION(A_F_GREENACRE, T_GREENACRE),
    FLAG_OPTION(A_F_UNADJUSTED, T_UNADJUSTED),

    /* data sets: the name, then options the host reads by itself */
    N_DATASET, -A_DSNAME, N_DSWORD, N_DSOPTS, 0,
    N_DSWORD, T_NAMEX, 0,
    N_DSWORD, T_VLITERAL, 0,
    N_DSWORD, T_COMPOUND, 0,
    N_DSWORD, T_FMT, 0,
    N_DSWORD, T_QS, 0,
    N_DSOPTS, 0,
    N_DSOPTS, -A_DSOPTS, T_LPAREN, T_RPAREN, 0,

    N_NUMBER, T_INT, 0,
    N_NUMBER, T_NBR, 0,
    N_NUMBER, T_DATE, 0,
    N_NUMBER, T_TIME, 0,
    N_NUMBER, T_DATETIME, 0,

    N_PRINTVAL, T_PERCENT, 0,
    N_PRINTVAL, T_FREQ, 0,
    N_PRINTVAL, T_FRE, 0,
    N_PRINTVAL, T_BOTH, 0,

    N_ROWVAL, T_DAD, 0,
    N_ROWVAL, T_DA, 0,
    N_ROWVAL, T_AD, 0,
    N_ROWVAL, T_A, 0,
    N_ROWVAL, T_DAD1, T_SLASH, -A_RANGE_TWO, T_INT, 0,
    N_ROWVAL, T_DAID1, T_SLASH, -A_RANGE_TWO, T_INT, 0,
    N_COLVAL, T_DBD, 0,
    N_COLVAL, T_DB, 0,
    N_COLVAL, T_BD, 0,
    N_COLVAL, T_B, 0,
    N_COLVAL, T_DBD1, T_SLASH, -A_RANGE_TWO, T_INT, 0,
    N_COLVAL, T_DBID1, T_SLASH, -A_RANGE_TWO, T_INT, 0,

    N_SIDEVAL, T_ROW, 0,
    N_SIDEVAL, T_COLUMN, 0,
    N_SIDEVAL, T_BOTH, 0,
    N_SIDEVAL, T_NONE, 0,

    N_NOROWTAIL, 0,
    N_NOROWTAIL, T_EQ, N_NOROWVAL, 0,
    N_NOROWVAL, -A_F_NOROW_DATA, T_DATA, 0,
    N_NOROWVAL, -A_F_NOROW_PRINT, T_PRINT, 0,
    N_NOROWVAL, -A_F_NOROW_DATA, -A_F_NOROW_PRINT, T_BOTH, 0,
    N_NOCOLTAIL, 0,
    N_NOCOLTAIL, T_EQ, N_NOCOLVAL, 0,
    N_NOCOLVAL, -A_F_NOCOL_DATA, T_DATA, 0,
    N_NOCOLVAL, -A_F_NOCOL_PRINT, T_PRINT, 0,
    N_NOCOLVAL, -A_F_NOCOL_DATA, -A_F_NOCOL_PRINT, T_BOTH, 0,

    /* PLOTS [(FLIP ...)] [= ALL | NONE | (ALL NONE ...)] */
    N_PLOTFLIP, 0,
    N_PLOTFLIP, T_LPAREN, N_FLIPS, T_RPAREN, 0,
    N_FLIPS, -A_F_FLIP, T_FLIP, 0,
    N_FLIPS, N_FLIPS, -A_F_FLIP, T_FLIP, 0,
    N_PLOTVAL, 0,
    N_PLOTVAL, T_EQ, N_PLOTSEL, 0,
    N_PLOTSEL, N_PLOTWORD, 0,
    N_PLOTSEL, T_LPAREN, N_PLOTWORDS, T_RPAREN, 0,
    N_PLOTWORDS, N_PLOTWORD, 0,
    N_PLOTWORDS, N_PLOTWORDS, N_PLOTWORD, 0,
    N_PLOTWORD, -A_F_PLOTS_ALL, T_ALL, 0,
    N_PLOTWORD, -A_F_PLOTS_NONE, T_NONE, 0,

    /* sub-statements */
    N_SUBSTMTS, 0,
    N_SUBSTMTS, N_SUBSTMTS, N_SUBSTMT, 0,
    N_SUBSTMT, -A_STMT_BEGIN, T_VAR, -A_LIST_VAR, N_VARLIST, -A_STMT_END, T_ENDJB, 0,
    N_SUBSTMT, -A_STMT_BEGIN, T_TABLES, -A_LIST_ROWS, N_VARLIST, N_TABCOLS,
        -A_STMT_END, T_ENDJB, 0,
    N_SUBSTMT, -A_STMT_BEGIN, T_SUPPLEMENTARY, -A_LIST_SUP, N_VARLIST,
        -A_STMT_END, T_ENDJB, 0,
    N_SUBSTMT, -A_STMT_BEGIN, T_WEIGHT, -A_LIST_WEIGHT, -A_ELEM_NAME, N_VNAME,
        -A_STMT_END, T_ENDJB, 0,
    N_SUBSTMT, -A_STMT_BEGIN, T_ID, -A_LIST_ID, -A_ELEM_NAME, N_VNAME,
        -A_STMT_END, T_ENDJB, 0,
    N_SUBSTMT, -A_STMT_BEGIN, T_BY, -A_LIST_BY, N_BYLIST, N_BYTAIL, -A_BY_END,
        -A_STMT_END, T_ENDJB, 0,
    N_TABCOLS, 0,
    N_TABCOLS, T_COMMA, -A_LIST_COLS, N_VARLIST, 0,

    /* variable lists */
    N_VARLIST, 0,
    N_VARLIST, N_VARLIST, N_VELEM, 0,
    N_VELEM, -A_ELEM_NAME, N_VNAME, 0,
    N_VELEM, -A_ELEM_NUMBERED, N_VNAME, T_MINUS, N_VNAME, 0,
    N_VELEM, -A_ELEM_POSITIONAL, N_VNAME, T_MINUS, T_MINUS, N_VNAME, 0,
    N_VELEM, -A_ELEM_NUMERIC, N_VNAME, T_MINUS, T_NUMERIC, T_MINUS, N_VNAME, 0,
    N_VELEM, -A_ELEM_CHARACTER, N_VNAME, T_MINUS, T_CHARACTER, T_MINUS, N_VNAME, 0,
    N_VELEM, -A_ELEM_CHARACTER, N_VNAME, T_MINUS, T_CHAR, T_MINUS, N_VNAME, 0,
    N_VELEM, -A_ELEM_PREFIX, N_VNAME, T_COLON, 0,
    N_VELEM, -A_ELEM_ALL_NUM, T_U_NUMERIC, 0,
    N_VELEM, -A_ELEM_ALL_CHAR, T_U_CHARACTER, 0,
    N_VELEM, -A_ELEM_ALL_CHAR, T_U_CHAR, 0,
    N_VELEM, -A_ELEM_ALL, T_U_ALL, 0,
    N_VNAME, T_NAMEX, 0,
    N_VNAME, T_VLITERAL, 0,

    /* BY: [NOTSORTED] [DESCENDING] name ..., and NOTSORTED at the end */
    N_BYLIST, N_BYELEM, 0,
    N_BYLIST, N_BYLIST, N_BYELEM, 0,
    N_BYELEM, -A_BY_NEXT, N_VNAME, 0,
    N_BYELEM, -A_BY_DESC, T_DESCENDING, -A_BY_NEXT, N_VNAME, 0,
    N_BYELEM, -A_BY_NOTSORTED, T_NOTSORTED, -A_BY_NEXT, N_VNAME, 0,
    N_BYELEM, -A_BY_NOTSORTED, T_NOTSORTED, -A_BY_DESC, T_DESCENDING,
        -A_BY_NEXT, N_VNAME, 0,
    N_BYTAIL, 0,
    N_BYTAIL, -A_BY_NOTSORTED, T_NOTSORTED, 0,
    0
};

/* How parse errors name the nonterminals that have a name of their own. */
constexpr int16_t kDescribed[][2] = {
    {N_OPTION, HOST_DESC_OPTION},    {N_SUBSTMT, HOST_DESC_STATEMENT},
    {N_VELEM, HOST_DESC_VARIABLE},   {N_VNAME, HOST_DESC_VARIABLE},
    {N_DSWORD, HOST_DESC_DATASET},   {N_NUMBER, HOST_DESC_NUMBER}
};

/* Capacities of the tables. */
constexpr int kProdCap = 704, kNumProdCap = 272, kParseCap = 1088, kNtCap = 96;
// Overflowing any of these capacities fails the build: kTables is evaluated as a constant
// expression, and there a write past an array's end is not allowed. The static_asserts below also
// check the production and nonterminal counts.
constexpr int kActionCap = 96, kParamCap = 176, kKwCap = 160, kFirstCap = 1024;

// The compiled grammar, in the layouts the descriptor points at; every count is stored in front of
// the run it counts.
struct Tables {
    // For each production, its right-side length, then its symbols from last to first, with
    // actions included as negative numbers.
    int16_t productions[kProdCap];
    // Where each production's length word sits in productions.
    int16_t prod_offset[kNumProdCap];
    // The left side of each production as a nonterminal index (symbol minus N_GOAL), so the start
    // production has 0.
    int16_t prod_lhs[kNumProdCap];
    // For each nonterminal in turn, the number of its productions followed by their production
    // numbers, in kRules order.
    int16_t parse[kParseCap];
    // Where each nonterminal's run starts in parse.
    int16_t nt_index[kNtCap];
    int16_t opcodes[kActionCap];
    // Where an action's count and parameters start in params, or -1 for an action without
    // parameters.
    int16_t param_pos[kActionCap];
    int16_t params[kParamCap];
    // The byte offset of each keyword entry's length byte within kKeywordText.
    int16_t kw_offset[kKwCap];
    // The terminal number of entry i, which is always i + 1.
    int16_t kw_terminal[kKwCap];
    // The terminal an entry is read as: its own number for a keyword, and for an alias the number
    // of the latest keyword entered before it.
    unsigned char stands_for[kKwCap];
    // Indexed by the nonterminal's symbol number itself, not minus N_GOAL; 0 for symbols that have
    // no entry in kDescribed.
    unsigned char describe[256];
    int16_t first_pos[kNtCap];
    // For each nonterminal, a count followed by the terminal numbers that can start it, in
    // ascending order; a leading 0 means the nonterminal can also derive nothing.
    int16_t first[kFirstCap];
    // Set by compile_productions; compile_first walks this many productions.
    int nprods;
    int nactions;
};

/* The right-hand side of rule r in kRules starts after its left side. */
constexpr int rule_length(int at)
{
    // at points at a rule's left side; symbols are counted up to the 0 that ends the rule, actions
    // included. For the rule N_OPTIONS, 0 the result is 0, an empty production.
    int n = 0;
    while (kRules[at + 1 + n] != 0)
        ++n;
    return n;
}

// Copies each rule into productions with its right side reversed, then groups the production
// numbers by left side. The first rule, N_GOAL, N_PROGRAM, T_EOI, gives prod_offset[0] = 0,
// prod_lhs[0] = 0 and the words 2, 148, 150; the second rule then starts at 3 with 2, 172, 151.
constexpr void compile_productions(Tables &t)
{
    int at = 0, out = 0, p = 0;
    while (kRules[at] != 0) {
        int n = rule_length(at);
        t.prod_offset[p] = static_cast<int16_t>(out);
        t.prod_lhs[p] = static_cast<int16_t>(kRules[at] - N_GOAL);
        t.productions[out++] = static_cast<int16_t>(n);
        for (int k = n; k >= 1; --k)
            t.productions[out++] = kRules[at + k];
        // Steps over the left side, the n symbols and the closing 0; the lone 0 after the last
        // rule ends the loop.
        at += n + 2;
        ++p;
    }
    t.nprods = p;
    int pos = 0;
    // Scans every production once per nonterminal, so each run keeps kRules order. The first four
    // runs are GOAL {1, 0}, PROGRAM {1, 1}, PROCSTMT {1, 2} and OPTIONS {2, 3, 4}, which gives
    // nt_index values of 0, 2, 4 and 6.
    for (int nt = 0; nt < kNonterminals; ++nt) {
        t.nt_index[nt] = static_cast<int16_t>(pos);
        int count_at = pos++;
        int16_t count = 0;
        for (int q = 0; q < p; ++q) {
            if (t.prod_lhs[q] == nt) {
                t.parse[pos++] = static_cast<int16_t>(q);
                ++count;
            }
        }
        // The count goes into the place kept for it before the scan, since it is known only after
        // the scan.
        t.parse[count_at] = count;
    }
}

// Lays out each action's parameters as a count followed by the values. A_SLOTS is the first action
// with parameters, so param_pos[1] = 0 with params 1 and DMAP_GRAMMAR_SLOTS - 1; A_DEFAULT_DATA
// follows at param_pos[2] = 2 with 7, then 7, 1, 1, 2, 2, 3, 0, and the next action starts at 10.
constexpr void compile_actions(Tables &t)
{
    int pos = 0;
    for (int a = 0; a < kNumActions; ++a) {
        t.opcodes[a] = kActions[a].opcode;
        if (kActions[a].nparams == 0) {
            t.param_pos[a] = -1;
            continue;
        }
        t.param_pos[a] = static_cast<int16_t>(pos);
        t.params[pos++] = kActions[a].nparams;
        for (int k = 0; k < kActions[a].nparams; ++k)
            t.params[pos++] = kActions[a].params[k];
    }
    t.nactions = kNumActions;
}

/* Offsets and terminal numbers of the keyword texts; an alias stands for
** the keyword entered before it. */
constexpr void compile_keywords(Tables &t)
{
    // keyword remembers the terminal number of the latest entry that is not an alias.
    int at = 0, keyword = 0;
    for (int i = 0; i < DMAP_GRAMMAR_TERMINALS; ++i) {
        int len = kKeywordText[at];
        t.kw_offset[i] = static_cast<int16_t>(at);
        t.kw_terminal[i] = static_cast<int16_t>(i + 1);
        // An entry is an alias when the last character of its text, at at + len, is '$'. The final
        // entry, the end marker made only of dollar signs, is left out by its index. For example,
        // VAR at terminal 28 sets keyword to 28, and VARS$ at 29 then gets stands_for 28.
        bool alias = len > 1 && kKeywordText[at + len] == '$' && i < DMAP_GRAMMAR_TERMINALS - 1;
        if (!alias)
            keyword = i + 1;
        t.stands_for[i] = static_cast<unsigned char>(alias ? keyword : i + 1);
        // Skips the length byte and the text, landing on the next entry's length byte.
        at += len + 1;
    }
    // For example, describe[153] receives the option description, since N_OPTION is 153.
    for (const auto &d : kDescribed)
        t.describe[d[0]] = static_cast<unsigned char>(d[1]);
}

/* First sets by iteration to a fixed point, kept as bit sets while they
** grow; bit 0 marks a nonterminal that can derive nothing. */
constexpr void compile_first(Tables &t)
{
    // Three 64-bit words per nonterminal cover symbols 0 to 191: enough for terminals 1 to 148,
    // plus bit 0, which no terminal uses.
    uint64_t set[kNonterminals][3] = {};
    bool changed = true;
    // The sets only grow and are bounded, so the loop stops after a pass that adds nothing.
    while (changed) {
        changed = false;
        for (int p = 0; p < t.nprods; ++p) {
            int base = t.prod_offset[p], n = t.productions[base];
            uint64_t *lhs = set[t.prod_lhs[p]];
            bool all_empty = true;
            // Walks the right side in reading order and stops after the first symbol that cannot
            // derive nothing.
            for (int k = 1; k <= n && all_empty; ++k) {
                int s = t.productions[base + n + 1 - k];  /* k-th symbol in reading order */
                uint64_t add[3] = {0, 0, 0};
                // Actions add nothing to a first set and do not end the walk, so N_PROCSTMT, which
                // begins with -A_PROC_BEGIN and -A_SLOTS, gets T_DUALMAP (27).
                if (s < 0)
                    continue;
                // A terminal adds its own bit and ends the walk.
                if (s < N_GOAL) {
                    add[s / 64] = uint64_t(1) << (s % 64);
                    all_empty = false;
                } else {
                    // A nonterminal adds its set without the empty bit, and the walk goes on past
                    // it only if it can derive nothing. For N_OPTIONS, N_OPTIONS, N_OPTION this
                    // carries N_OPTION's keywords, such as T_DATA, into N_OPTIONS once the empty
                    // rule has marked N_OPTIONS.
                    const uint64_t *sub = set[s - N_GOAL];
                    add[0] = sub[0] & ~uint64_t(1);
                    add[1] = sub[1];
                    add[2] = sub[2];
                    all_empty = (sub[0] & 1) != 0;
                }
                for (int w = 0; w < 3; ++w) {
                    if ((lhs[w] | add[w]) != lhs[w]) {
                        lhs[w] |= add[w];
                        changed = true;
                    }
                }
            }
            // Every symbol could derive nothing, or the right side was empty, so the left side can
            // derive nothing too; the rule N_OPTIONS, 0 sets this on the first pass.
            if (all_empty && !(lhs[0] & 1)) {
                lhs[0] |= 1;
                changed = true;
            }
        }
    }
    int pos = 0;
    for (int nt = 0; nt < kNonterminals; ++nt) {
        t.first_pos[nt] = static_cast<int16_t>(pos);
        int count_at = pos++;
        int16_t count = 0;
        // Bit 0 is listed first when it is set, so a 0 right after the count marks a nonterminal
        // that can derive nothing.
        for (int s = 0; s <= DMAP_GRAMMAR_TERMINALS; ++s) {
            if (set[nt][s / 64] & (uint64_t(1) << (s % 64))) {
                t.first[pos++] = static_cast<int16_t>(s);
                ++count;
            }
        }
        t.first[count_at] = count;
    }
}

// The order matters: compile_first reads nprods, prod_offset and productions, which
// compile_productions fills. Tables t{} starts zeroed, so unused capacity and describe entries
// read 0.
constexpr Tables compile_grammar()
{
    Tables t{};
    compile_productions(t);
    compile_actions(t);
    compile_keywords(t);
    compile_first(t);
    return t;
}

// Being constexpr, this is evaluated during compilation, so an error in any of the steps above
// stops the build rather than a run.
constexpr Tables kTables = compile_grammar();

static_assert(kTables.nprods <= kNumProdCap, "too many productions");
static_assert(kNonterminals <= kNtCap, "too many nonterminals");
// FRE is entry 103, right after FREQOUT at 102; an entry placed between them would make FRE an
// alias of the wrong keyword.
static_assert(kTables.stands_for[T_FRE - 1] == T_FREQOUT, "FRE is entered after FREQOUT");
// The end marker, whose length is 3, must be the entry at T_EOI - 1, so the text holds exactly as
// many entries as the enum numbers.
static_assert(kKeywordText[kTables.kw_offset[T_EOI - 1]] == 3, "148 keyword texts");

/* The descriptor's fixed header; the table pointers are set per build. */
struct Header {
    // HOST_GD_SIZE bytes laid out as the host expects; make_header fills in the fixed values, and
    // dmap_grammar_build adds the table pointers.
    unsigned char bytes[HOST_GD_SIZE];
};

// Stores each value as two bytes, low byte first, at its offset, so the layout does not depend on
// the build machine's byte order; a value of 300 would become 44, then 1.
constexpr Header make_header()
{
    Header h{};
    const int16_t values[][2] = {
        {HOST_GD_VERSION, 1}, {HOST_GD_FIRST_NT, DMAP_GRAMMAR_FIRST_NT},
        {HOST_GD_NTERMINALS, DMAP_GRAMMAR_TERMINALS}, {HOST_GD_NPARSE, 1073},
        {128, 127}, {130, 63}, {132, 96}, {HOST_GD_NSLOTS, DMAP_GRAMMAR_SLOTS}};
    for (const auto &v : values) {
        h.bytes[v[0]] = static_cast<unsigned char>(v[1] & 0xFF);
        h.bytes[v[0] + 1] = static_cast<unsigned char>((v[1] >> 8) & 0xFF);
    }
    return h;
}

constexpr Header kHeader = make_header();

// memcpy writes the pointer's bytes at any offset, so the offset need not be aligned for a
// pointer.
void set_pointer(unsigned char *block, int offset, const void *table)
{
    memcpy(block + offset, &table, sizeof table);
}

// Reads a pointer back the same way, for slots that may not be aligned.
void *get_pointer(const unsigned char *block, int offset)
{
    void *p;
    memcpy(&p, block + offset, sizeof p);
    return p;
}

}  // namespace

// Each call makes a new descriptor block: a copy of the header plus pointers to the static tables,
// which every descriptor shares and none copies.
void *dmap_grammar_build(void)
{
    unsigned char *block = (unsigned char *)host_alloc(HOST_GD_SIZE, 0x2004);
    // When the host refuses the block, the procedure is ended through the host with
    // DMAP_NO_MEMORY.
    if (block == NULL)
        host_end_procedure(DMAP_NO_MEMORY, 0);
    // The header goes in first; the pointer slots written next replace whatever bytes it left at
    // those offsets.
    memcpy(block, kHeader.bytes, HOST_GD_SIZE);
    set_pointer(block, HOST_GD_PRODUCTIONS, kTables.productions);
    set_pointer(block, HOST_GD_PROD_OFFSET, kTables.prod_offset);
    set_pointer(block, HOST_GD_PROD_LHS, kTables.prod_lhs);
    set_pointer(block, HOST_GD_PARSE, kTables.parse);
    set_pointer(block, HOST_GD_NT_INDEX, kTables.nt_index);
    set_pointer(block, HOST_GD_OPCODES, kTables.opcodes);
    set_pointer(block, HOST_GD_PARAM_POS, kTables.param_pos);
    set_pointer(block, HOST_GD_PARAMS, kTables.params);
    // The keyword text goes in as the raw length-prefixed array rather than a compiled table, and
    // kw_offset indexes into it.
    set_pointer(block, HOST_GD_KW_TEXT, kKeywordText);
    set_pointer(block, HOST_GD_KW_OFFSET, kTables.kw_offset);
    set_pointer(block, HOST_GD_KW_TERMINAL, kTables.kw_terminal);
    set_pointer(block, HOST_GD_STANDS_FOR, kTables.stands_for);
    set_pointer(block, HOST_GD_DESCRIBE, kTables.describe);
    set_pointer(block, HOST_GD_FIRST_POS, kTables.first_pos);
    set_pointer(block, HOST_GD_FIRST, kTables.first);
    return block;
}

/* Binds one host parsing routine into the descriptor unless it is there. */
static void bind_routine(unsigned char *descriptor, int offset, int index)
{
    void *handle;
    // A slot that already holds a handle was bound on an earlier parse with the same descriptor,
    // so each routine is bound once per descriptor.
    if (get_pointer(descriptor, offset) != NULL)
        return;
    handle = host_bind_routine(HOST_PARSER_FAMILY, index, dmap_host->task, dmap_loaddata);
    // Without the routine the statement cannot be parsed, so a refused binding reports message 54
    // and ends the procedure.
    if (handle == NULL) {
        host_message(MSG_BINDING, 54);
        host_end_procedure(DMAP_HOST_FAILED, 0);
    }
    set_pointer(descriptor, offset, handle);
}

void dmap_grammar_parse(void *descriptor, void *arg)
{
    unsigned char *d = (unsigned char *)descriptor;
    unsigned char *env = dmap_env();
    int mode;

    bind_routine(d, HOST_GD_ROUTINE1, HOST_PARSER_ROUTINE1);
    bind_routine(d, HOST_GD_ROUTINE2, HOST_PARSER_ROUTINE2);
    // The parser context is fetched from the host once and kept in the descriptor, like the
    // routines.
    if (get_pointer(d, HOST_GD_CONTEXT) == NULL)
        set_pointer(d, HOST_GD_CONTEXT, host_parser_context());
    // The two environment flags combine into a mode from 0 to 3: DMAP_ENV_SEM gives 1,
    // DMAP_ENV_SYN gives 2, and both give 3.
    mode = (env[DMAP_ENV_SEM] ? 1 : 0) + (env[DMAP_ENV_SYN] ? 2 : 0);
    // The host parser receives the descriptor, the environment block, the mode and the caller's
    // arg unchanged.
    host_parse_statements(descriptor, env, mode, arg, 0, 0);
}

// These report counts fixed at compile time; nothing is computed when they are called.
int dmap_grammar_productions(void) { return kTables.nprods; }
int dmap_grammar_nonterminals(void) { return kNonterminals; }
int dmap_grammar_actions(void) { return kTables.nactions; }
