// Where decoders read from: a picture file, or bytes already in memory.
// Decoders pull what they need in order, so a file is read only as far as
// its picture goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace mefa {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Bytes in all, fixed when the source was made.
  virtual std::uint64_t Size() const = 0;
  virtual std::uint64_t Position() const = 0;
  // Within 0 to Size().
  virtual void Seek(std::uint64_t position) = 0;
  // Up to into.size() bytes; fewer only at the end. Returns how many.
  virtual std::size_t Read(std::span<std::uint8_t> into) = 0;

  std::uint64_t Remaining() const { return Size() - Position(); }
  // Exactly into.size() bytes, or "Stream read error".
  void ReadExactly(std::span<std::uint8_t> into);
  // The next count bytes in one block: "Stream read error" when fewer are
  // left (checked before anything is allocated), "Out of memory" when the
  // block cannot be had.
  std::vector<std::uint8_t> ReadBytes(std::uint64_t count);
  // Moves past the next count bytes without reading them, or "Stream read
  // error" when fewer are left.
  void Skip(std::uint64_t count);
};

// Bytes in memory, not owned.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  std::uint64_t Position() const override { return position_; }
  void Seek(std::uint64_t position) override;
  std::size_t Read(std::span<std::uint8_t> into) override;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// Bounds-checked reads over a span, little-endian unless said. A read outside it throws
// std::out_of_range: callers check sizes first, so this is a logic guard
// that never reaches the user.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t size() const { return bytes_.size(); }
  std::uint8_t U8(std::size_t offset) const;
  std::uint16_t U16(std::size_t offset) const;
  std::uint32_t U32(std::size_t offset) const;
  std::int32_t I32(std::size_t offset) const { return static_cast<std::int32_t>(U32(offset)); }
  // Big-endian, as PNG stores its numbers.
  std::uint32_t U32BigEndian(std::size_t offset) const;
  std::span<const std::uint8_t> Slice(std::size_t offset, std::size_t count) const;

 private:
  std::span<const std::uint8_t> bytes_;
};

// Little-endian appends for building files in memory.
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value);
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value);

}  // namespace mefa
