#include "core/allocator_tuning.h"

#include <cstdlib>  // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace mefa {

void TuneAllocatorForPictures() {
#if defined(__GLIBC__)
  // Blocks up to 4 MiB come from the heap, and up to 16 MiB of freed heap
  // stays mapped for reuse.
  mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
#endif
}

}  // namespace mefa
