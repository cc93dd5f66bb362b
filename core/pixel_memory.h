// Memory for picture-sized buffers. Large ones come straight from the
// system, in huge pages where it offers them: a 1024 × 1024 picture is then
// a few page faults instead of a thousand, and on a virtual machine those
// faults cost more than decoding the picture.
#pragma once

#include <cstddef>
#include <memory>

namespace mefa {

// Null when the memory cannot be had. Zeroed on request (memory straight
// from the system always is).
void* AllocatePixelMemory(std::size_t bytes, bool zeroed);
// `bytes` as given when allocated.
void FreePixelMemory(void* memory, std::size_t bytes) noexcept;

// An array of T in such memory, owned. Fails with "Out of memory".
template <typename T>
class PixelBuffer {
 public:
  PixelBuffer() = default;
  PixelBuffer(std::size_t count, bool zeroed);

  T* data() const { return memory_.get(); }
  std::size_t size() const { return count_; }
  explicit operator bool() const { return memory_ != nullptr; }

 private:
  struct Free {
    std::size_t bytes = 0;
    void operator()(T* memory) const noexcept { FreePixelMemory(memory, bytes); }
  };
  std::unique_ptr<T[], Free> memory_;
  std::size_t count_ = 0;
};

[[noreturn]] void ThrowPixelMemoryExhausted();

template <typename T>
PixelBuffer<T>::PixelBuffer(std::size_t count, bool zeroed) {
  if (count == 0) return;
  if (count > static_cast<std::size_t>(-1) / sizeof(T)) ThrowPixelMemoryExhausted();
  const std::size_t bytes = count * sizeof(T);
  void* memory = AllocatePixelMemory(bytes, zeroed);
  if (memory == nullptr) ThrowPixelMemoryExhausted();
  memory_ = std::unique_ptr<T[], Free>(static_cast<T*>(memory), Free{bytes});
  count_ = count;
}

}  // namespace mefa
