/*
** The procedure's steps as the driver sees them, and the module's records.
**
** Each step takes no arguments, finds COM through the host and returns an
** integer code: 0 success, 1..4 warnings, up to 1007 the BY group is
** abandoned, 1008 and above the run stops.
*/
#ifndef DUALMAP_MODULE_H
#define DUALMAP_MODULE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Exported entry: keeps the host context and loader data, returns the
** image information record. */
__attribute__((visibility("default"))) void *mcn_main(void *context, void *loaddata);

/* The procedure driver: one procedure run, ended by host_end_procedure. */
void dmap_driver(void);

/* Environment set-up: the 320-byte block in the second per-procedure slot
** and the parser trace switches from the system option DEBUG. */
void dmap_env_setup(void);

int dmapset(void);   /* variables, buffers, store start */
int dmapre(void);    /* per-BY-group reset and data read */
int dmapcon(void);   /* table construction */
int dmapout(void);   /* computation and printed output */
int dmapfr(void);    /* release of what the run holds */

/* Sizes of the records the host reads. */
#define DMAP_IMAGE_RECORD_SIZE 112
#define DMAP_MODULE_TABLE_SIZE 48

/* The image information record, for tests that read its bytes. */
const void *dmap_image_record(void);

#ifdef __cplusplus
}
#endif

#endif
