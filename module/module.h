/*
** The procedure's steps as the driver sees them, the return-code rule and
** the trace helpers every routine of the module uses.
**
** Return codes. Each step takes no arguments, finds COM through the host
** and returns an integer code, named in module/host_abi.h: DMAP_OK,
** DMAP_WARNING and below the run goes on; up to DMAP_GROUP_LAST the BY
** group is abandoned (DMAP_GROUP_FAILS); DMAP_RUN_STOPS and above the run
** stops (DMAP_HOST_FAILED, DMAP_NO_MEMORY, DMAP_OPTION_ERROR ...). Codes
** are combined only by dmap_rc_merge: the worse (larger) one wins.
**
** The longjmp rule. host_end_procedure and the store's error end do not
** return: the host unwinds to its step boundary with longjmp, skipping
** every frame between. So no module frame may hold an object with a
** destructor (no C++ standard containers, strings, smart pointers or
** streams: the module is C-style C++ with plain structs), and what a step
** allocates comes from the host allocators, which free a step's blocks at
** its end. The module's sources may include only C headers (<string.h>,
** <math.h> ...); tests/module/longjmp_rule.cmake checks that in CI.
**
** Traces (debug word "dualmap", COM.debug): above 0 each routine traces its
** name on entry (DMAP_ENTER), above 1 its name with " return" or " rc=%d."
** on exit (DMAP_RETURN, DMAP_LEAVE), above 2 the matrices it made
** (dmap_show).
*/
#ifndef DUALMAP_MODULE_H
#define DUALMAP_MODULE_H

#include "module/host_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The worse of two return codes. */
static inline long dmap_rc_merge(long a, long b) { return a > b ? a : b; }

/* COM.xexitrc = dmap_rc_merge(COM.xexitrc, code). */
void dmap_rc_raise(long code);
/* COM.xexitrc = dmap_rc_merge(COM.xexitrc, DMAP_WARNING). */
void dmap_warn(void);

/* Entry and exit traces of the routine name (see above). dmap_trace_leave
** returns rc. */
void dmap_trace_enter(const char *name);
void dmap_trace_return(const char *name);
int dmap_trace_leave(const char *name, int rc);
#define DMAP_ENTER() dmap_trace_enter(__func__)
#define DMAP_RETURN() dmap_trace_return(__func__)
#define DMAP_LEAVE(rc) dmap_trace_leave(__func__, (rc))

/* Prints matrix m, when it exists, under title above debug level 2 (label
** matrices, label != 0, with zmaplab; numbers with zmapmat). */
void dmap_show(int m, const char *title, int label);

/* Invariants of the module's own making (never user input): checked in test
** and sanitizer builds (DUALMAP_ASSERTS), compiled out in release builds. A
** failed check names the file, line and condition on standard error and
** aborts, since the state it found is one no later step can trust. */
#ifdef DUALMAP_ASSERTS
void dmap_assert_failed(const char *file, int line, const char *condition);
#define DMAP_ASSERT(c) ((c) ? (void)0 : dmap_assert_failed(__FILE__, __LINE__, #c))
#else
#define DMAP_ASSERT(c) ((void)0)
#endif

/* Exported entry: keeps the host context and loader data, returns the
** image information record. */
__attribute__((visibility("default"))) void *mcn_main(void *context, void *loaddata);

/* The procedure driver: one procedure run, ended by host_end_procedure. */
void dmap_driver(void);

/* Environment set-up: the 320-byte block in the second per-procedure slot
** and the parser trace switches from the system option DEBUG. Returns
** DMAP_OK, or DMAP_NO_MEMORY when the host refused a block. */
int dmap_env_setup(void);

int dmapset(void);   /* variables, buffers, store start */
int dmapre(void);    /* per-BY-group reset and data read */
int dmapcon(void);   /* table construction */
int dmapout(void);   /* computation and printed output */
int dmapfr(void);    /* release of what the run holds */
/* Tells the output manager how many observations the BY group read and
** how many it dropped, by reason (request HOST_REQ_CASE_COUNTS), whether
** or not the group could be analysed. Nothing without a manager. */
void dmap_report_cases(void);

/* Sizes of the records the host reads. */
#define DMAP_IMAGE_RECORD_SIZE 112
#define DMAP_MODULE_TABLE_SIZE 48

/* The image information record, for tests that read its bytes. */
const void *dmap_image_record(void);

#ifdef __cplusplus
}
#endif

#endif
