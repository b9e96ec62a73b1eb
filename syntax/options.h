/*
** Option processing: the first step of every procedure run.
**
** dmappar sets the debug level, has the statements parsed, and turns the
** parse result into fields of the procedure state record, applying the
** defaults and checking the options against each other and against the
** kind of input. Each sub-step takes no arguments, finds its state through
** the host's per-procedure slots and returns a severity code (0, 4, 1008,
** 1012, 2000 or 3000); callers merge codes by taking the maximum.
**
** The debug word lookup lives here too because option processing is its
** first user; the matrix store asks it for its own words.
*/
#ifndef DUALMAP_SYNTAX_OPTIONS_H
#define DUALMAP_SYNTAX_OPTIONS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Runs dmapp1..dmapp7 in order and returns the worst code; also merges that
** code into COM.xexitrc. Stops after dmapp1 or dmapp3 when they fail. */
int dmappar(void);

/* Parses the statements and, when printing is on, obtains the output
** manager and asks it whether graphics output is enabled. Returns 0, 3000
** when the statements did not parse, 1012 when the object system gives no
** root or no manager; ends the run when the manager request is refused. */
int dmapp1(void);

/* Copies the options of the parse result into COM with their defaults,
** including the row and column coordinate codes. Returns 0, 4 (plots
** requested but graphics off) or 2000 (PROFILE= with ROW= or COLUMN=). */
int dmapp2(void);

/* Copies the variable lists and CROSS= into COM; moves a lone column list
** to the row side; checks that exactly one of VAR and TABLES is given
** (3000) and that no list repeats a variable (2000). */
int dmapp3(void);

/* Checks printing options, NVARS=, the coordinate code classes and their
** pairing, the codes the statistics need, and SINGULAR=. Returns 0, 4 or
** 2000. */
int dmapp4(void);

/* VAR-mode checks; does nothing in TABLES mode. Returns 0, 1008 (fewer than
** two active variables) or 2000. */
int dmapp5(void);

/* TABLES-mode checks and the final arrangement of the row and column lists
** (BINARY, MCA, FREQOUT, supplementary variables), then in both modes the
** note that some tables are not printed for this kind of analysis. Returns
** 0, 4 or 2000; warnings are also merged into COM.xexitrc. */
int dmapp6(void);

/* Diagnostic dump of COM through the host trace when COM.debug > 1.
** Always returns 0. */
int dmapp7(void);

/* The debug level of a routine family word in the host's debug word list:
** 0 when the word is not listed (or the list is unavailable), 1 when it is,
** n when it is written word=n. A leading "-" and blanks after it are
** ignored, and a blank-padded word matches its unpadded form. A nonzero
** level also switches the host listing into debug mode. */
int dmap_debug_level(const char *family_word);

#ifdef __cplusplus
}
#endif

#endif
