#include "support/largest_allocation.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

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
std::atomic<bool> holding{false};
std::atomic<std::int64_t> held{0};
std::atomic<std::int64_t> peak_held{0};

void NoteHeld(std::int64_t change) {
  if (!holding.load(std::memory_order_relaxed)) return;
  const std::int64_t now = held.fetch_add(change) + change;
  std::int64_t seen = peak_held.load(std::memory_order_relaxed);
  while (now > seen && !peak_held.compare_exchange_weak(seen, now)) {
  }
}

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

std::size_t PeakHeldDuring(const std::function<void()>& work) {
  held = 0;
  peak_held = 0;
  holding = true;
  try {
    work();
  } catch (...) {
    holding = false;
    throw;
  }
  holding = false;
  return static_cast<std::size_t>(peak_held.load());
}

}  // namespace mefa::testing

#if !defined(MEFA_NO_ALLOCATION_WATCH) && defined(__GLIBC__)
// The program's own definitions come before the C library's; these pass
// every request on to glibc's allocator (or the kernel) after noting its size.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);

static std::int64_t UsableSize(void* block) {
  return block == nullptr ? 0 : static_cast<std::int64_t>(malloc_usable_size(block));
}

void* malloc(std::size_t bytes) {
  mefa::testing::Note(bytes);
  void* block = __libc_malloc(bytes);
  mefa::testing::NoteHeld(UsableSize(block));
  return block;
}
void free(void* block) {
  mefa::testing::NoteHeld(-UsableSize(block));
  __libc_free(block);
}
void* calloc(std::size_t count, std::size_t size) {
  mefa::testing::Note(size != 0 && count > static_cast<std::size_t>(-1) / size ? static_cast<std::size_t>(-1)
                                                                               : count * size);
  void* block = __libc_calloc(count, size);
  mefa::testing::NoteHeld(UsableSize(block));
  return block;
}
void* realloc(void* block, std::size_t bytes) {
  mefa::testing::Note(bytes);
  const std::int64_t before = UsableSize(block);
  void* moved = __libc_realloc(block, bytes);
  // A failed realloc keeps the old block.
  if (moved != nullptr || bytes == 0) mefa::testing::NoteHeld(UsableSize(moved) - before);
  return moved;
}
// Large pixel buffers are mapped straight from the system; anonymous maps
// count as requests too. Straight to the kernel, as glibc's own are private.
void* mmap(void* address, std::size_t length, int protection, int flags, int descriptor, off_t offset) {
  void* mapped = reinterpret_cast<void*>(syscall(SYS_mmap, address, length, protection, flags, descriptor, offset));
  if ((flags & MAP_ANONYMOUS) != 0 && mapped != MAP_FAILED) {
    mefa::testing::Note(length);
    mefa::testing::NoteHeld(static_cast<std::int64_t>(length));
  }
  return mapped;
}
int munmap(void* address, std::size_t length) {
  const int result = static_cast<int>(syscall(SYS_munmap, address, length));
  if (result == 0) mefa::testing::NoteHeld(-static_cast<std::int64_t>(length));
  return result;
}
}
#endif
