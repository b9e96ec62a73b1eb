/*
** The DUALMAP statement grammar and the grammar descriptor.
**
** The statements are parsed by the host's table-driven parser with a
** grammar that this module supplies. The grammar lives in static tables;
** dmap_grammar_build hands the host a 328-byte descriptor that points at
** them, and dmap_grammar_parse asks the host to parse the step's
** statements into the parse result (flags and slots, module/host_abi.h).
**
** Symbols. Terminals are numbered 1 to 148: terminal t is entry t-1 of the
** keyword table. Entries 0-18 are the host scanner's token classes (ENDJB
** is ';', NAMEX a name, QS a quoted string, INT, NBR, COMPOUND a two-level
** name, FMT a format-like name, DATE, TIME, DATETIME, MISSING, VLITERAL a
** name literal, CATNAME, LUPDS, RESERVED1-5), 19-25 the punctuation
** ( ) , - / : =, 26-146 the keywords and aliases, 147 "$$$" the end of
** input. An entry ending in "$" is an alias. Nonterminals are numbered
** from 149 on. A negative symbol -n in a right-hand side is action n.
**
** What each descriptor table holds (offsets as HOST_GD_* in host_abi.h;
** all entries 16-bit unless said otherwise):
**   PRODUCTIONS  per production: its symbol count (actions included), then
**                its right-hand side in reverse order. Production 0 is the
**                start production: goal -> program "$$$".
**   PROD_OFFSET  index in PRODUCTIONS where production p starts.
**   PROD_LHS     left-hand side of production p, minus 149.
**   PARSE        per nonterminal, a run (count, production numbers): its
**                alternatives, in the order the parser should try them.
**   NT_INDEX     for nonterminal 149+k, the index of its run in PARSE.
**   OPCODES      opcode of action n at index n-1 (HOST_OP_* in host_abi.h).
**   PARAM_POS    index of action n's run in PARAMS, or -1 for none.
**   PARAMS       runs of (count, values).
**   KW_TEXT      bytes: length-prefixed texts, no terminators.
**   KW_OFFSET    byte offset of text i in KW_TEXT.
**   KW_TERMINAL  terminal number of text i (i + 1).
**   STANDS_FOR   byte t-1: the terminal that terminal t stands for; an
**                alias gives the keyword it belongs to, every other
**                terminal itself. The grammar names keywords only, except
**                that the alias FRE (entered once, after FREQOUT) is also
**                named directly as a value of PRINT=, where it means FREQ.
**   DESCRIBE     byte per symbol number: a HOST_DESC_* code that names the
**                symbol in parse error messages, 0 to describe its parts.
**   FIRST_POS    for nonterminal 149+k, the index of its run in FIRST.
**   FIRST        runs of (count, terminals): the terminals that can begin
**                the nonterminal; a terminal 0 in the run means that the
**                nonterminal can also derive nothing.
** The header values 1073, 127, 63 and 96 are carried for the host; the
** value at offset 192 is the number of option slots (19).
*/
#ifndef DUALMAP_SYNTAX_GRAMMAR_H
#define DUALMAP_SYNTAX_GRAMMAR_H

#ifdef __cplusplus
extern "C" {
#endif

/* Sizes of the grammar as built (tests check the tables against them). */
#define DMAP_GRAMMAR_TERMINALS 148
#define DMAP_GRAMMAR_FIRST_NT  149
#define DMAP_GRAMMAR_SLOTS     19

/* Returns a new 328-byte grammar descriptor from host_alloc (flags 0x2004),
** pointing at the static tables; the host owns the block. When the host
** gives no memory, ends the run with host_end_procedure(DMAP_NO_MEMORY, 0). */
void *dmap_grammar_build(void);

/* Binds the host's two parsing routines into `descriptor` if it has none,
** takes a host parser context if it has none, and has the host parse the
** step's statements with the trace mode of the environment block's SYN and
** SEM switches. `arg` is passed on to the host unchanged (option processing
** passes null). A failed binding issues message 54 of set 129 and ends the
** run with 1012. The outcome is in the environment block (parse result
** pointer, parse error indicator). */
void dmap_grammar_parse(void *descriptor, void *arg);

/* Counts of the built tables, for tests: productions, nonterminals and
** actions. */
int dmap_grammar_productions(void);
int dmap_grammar_nonterminals(void);
int dmap_grammar_actions(void);

#ifdef __cplusplus
}
#endif

#endif
