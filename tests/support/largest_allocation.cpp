#include "support/largest_allocation.h"

#include <atomic>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define MEFA_NO_ALLOCATION_WATCH 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEFA_NO_ALLOCATION_WATCH 1
#endif
#endif

namespace mefa::testing {
namespace {

std::atomic<bool> watching{false};
std::atomic<std::size_t> largest{0};

void Note(std::size_t bytes) {
  if (!watching.load(std::memory_order_relaxed)) return;
  std::size_t seen = largest.load(std::memory_order_relaxed);
  while (bytes > seen && !largest.compare_exchange_weak(seen, bytes)) {
  }
}

}  // namespace

#if defined(MEFA_NO_ALLOCATION_WATCH) || !defined(__GLIBC__)
bool LargestAllocationAvailable() { return false; }
#else
bool LargestAllocationAvailable() { return true; }
#endif

std::size_t LargestAllocationDuring(const std::function<void()>& work) {
  largest = 0;
  watching = true;
  try {
    work();
  } catch (...) {
    watching = false;
    throw;
  }
  watching = false;
  return largest;
}

}  // namespace mefa::testing

#if !defined(MEFA_NO_ALLOCATION_WATCH) && defined(__GLIBC__)
// The program's own definitions come before the C library's; these pass
// every request on to glibc's allocator after noting its size.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);

void* malloc(std::size_t bytes) {
  mefa::testing::Note(bytes);
  return __libc_malloc(bytes);
}
void* calloc(std::size_t count, std::size_t size) {
  mefa::testing::Note(size != 0 && count > static_cast<std::size_t>(-1) / size ? static_cast<std::size_t>(-1)
                                                                               : count * size);
  return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t bytes) {
  mefa::testing::Note(bytes);
  return __libc_realloc(block, bytes);
}
}
#endif
