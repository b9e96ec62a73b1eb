/*
** Input variables and setup: variable records, buffers, the read list,
** the matrix catalogue and the per-BY-group reset.
*/
#ifndef DUALMAP_SETUP_H
#define DUALMAP_SETUP_H

#include "module/module.h"

#endif
