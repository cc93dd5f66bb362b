/* The drawing program exports the C library's allocation functions, so the
   module's libraries call these: each hands the request to the C library's
   own allocator and notes a refusal (svg_allocation_watch.h). free and
   malloc_usable_size stay the C library's: the heap is one and the same.
   Not with the sanitizers, whose allocator the libraries must reach, and
   which set no memory limit anyway. */
#define _GNU_SOURCE
#include "formats/svg_module/svg_allocation_watch.h"

#include <errno.h>
#include <stddef.h>

#include "formats/svg_module/svg_sanitized.h"

static volatile int32_t* g_refused;

void MefaWatchAllocations(volatile int32_t* flag) { g_refused = flag; }

#ifndef MEFA_SANITIZED

#define EXPORTED __attribute__((visibility("default")))

/* The C library's allocator under its own names. */
extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* block, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);

static void* Noted(void* block, size_t size) {
  if (!block && size > 0 && g_refused) *g_refused = 1;
  return block;
}

EXPORTED void* malloc(size_t size) { return Noted(__libc_malloc(size), size); }

EXPORTED void* calloc(size_t count, size_t size) {
  return Noted(__libc_calloc(count, size), count && size ? 1 : 0);
}

EXPORTED void* realloc(void* block, size_t size) { return Noted(__libc_realloc(block, size), size); }

EXPORTED void* memalign(size_t alignment, size_t size) { return Noted(__libc_memalign(alignment, size), size); }

EXPORTED void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

EXPORTED int posix_memalign(void** block, size_t alignment, size_t size) {
  if (alignment == 0 || alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* made = memalign(alignment, size);
  if (!made && size > 0) return ENOMEM;
  *block = made;
  return 0;
}

#endif
