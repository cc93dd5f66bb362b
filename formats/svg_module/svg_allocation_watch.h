/* Notes an allocation the memory limit refused, so that the abort which
   usually follows (Rust aborts when an allocation fails, GLib too) is told
   apart from a crash. */
#ifndef MEFA_SVG_ALLOCATION_WATCH_H
#define MEFA_SVG_ALLOCATION_WATCH_H

#include <stdint.h>

/* From now on, a failed allocation sets *flag to 1. */
void MefaWatchAllocations(volatile int32_t* flag);

#endif
