/*
** Helpers shared by the table builders of output/: attribute records of
** the output requests and the label widths.
*/
#ifndef DUALMAP_OUTPUT_INT_H
#define DUALMAP_OUTPUT_INT_H

#include "module/host_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Attribute record p = (tag, type) with an integer or a pointer value. */
void dmap_set_param(host_param *p, int tag, int type, int64_t i);
void dmap_set_pointer(host_param *p, int tag, int type, const void *ptr);
/* Attribute record p = a text of kind 20 (NUL-terminated text). */
void dmap_set_text(host_param *p, int tag, const char *text);
/* The pair 311 (name as a text object) / 287 (integer value) at p[k],
** p[k + 1]; returns k + 2. */
int dmap_name_value(host_param *p, int k, const char *name, int value);
/* The pair 311 / 287 with two text objects; returns k + 2. */
int dmap_name_text(host_param *p, int k, void *name, void *value);
/* The variable-name matrix to show beside label matrix lab (ROWLAB,
** SROWLAB, COLLAB, SCOLLAB or DMAP_PLOT_LABELS), or 0 when its side is
** not named (see dmap_side_named) or has no such matrix. */
int dmap_label_names(int lab);
/* Width in bytes of the labels of label matrix lab (0 for none). */
int dmap_label_bytes(int lab);

#ifdef __cplusplus
}
#endif

#endif
