#include "core/pixel_memory.h"

#include <cstdint>
#include <cstdlib>

#include "core/failures.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace mefa {
namespace {

#if defined(__linux__)
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t RoundUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

bool UsesHugePages(std::size_t bytes) { return bytes >= kHugePage; }

constexpr std::size_t kPage = 4096;

std::size_t MappedLength(std::size_t bytes) { return RoundUp(bytes, kPage); }

// Aligned to a huge page, so that the kernel can back its whole huge pages
// with huge pages; the part past the last whole one keeps ordinary pages,
// so a block a little over a huge page does not cost two of them.
void* MapHugePages(std::size_t bytes) {
  const std::size_t length = MappedLength(bytes);
  if (length < bytes || length + kHugePage < length) return nullptr;
  void* mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = RoundUp(start, kHugePage);
  if (aligned > start) munmap(mapped, aligned - start);
  const std::size_t tail = start + length + kHugePage - (aligned + length);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
  // Only advice: where huge pages are off, ordinary pages serve.
  madvise(reinterpret_cast<void*>(aligned), length / kHugePage * kHugePage, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}
#endif

}  // namespace

void* AllocatePixelMemory(std::size_t bytes, bool zeroed) {
#if defined(__linux__)
  if (UsesHugePages(bytes)) return MapHugePages(bytes);
#endif
  return zeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
}

void FreePixelMemory(void* memory, std::size_t bytes) noexcept {
  if (memory == nullptr) return;
#if defined(__linux__)
  if (UsesHugePages(bytes)) {
    munmap(memory, MappedLength(bytes));
    return;
  }
#endif
  (void)bytes;
  std::free(memory);
}

void ThrowPixelMemoryExhausted() { ThrowOutOfMemory(); }

}  // namespace mefa
