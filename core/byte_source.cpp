#include "core/byte_source.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

#include "core/failures.h"

namespace mefa {

void ByteSource::ReadExactly(std::span<std::uint8_t> into) {
  if (Read(into) != into.size()) ThrowStreamReadError();
}

std::vector<std::uint8_t> ByteSource::ReadBytes(std::uint64_t count) {
  if (count > Remaining()) ThrowStreamReadError();
  if (count > std::numeric_limits<std::size_t>::max() / 2) ThrowOutOfMemory();
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  }
  ReadExactly(bytes);
  return bytes;
}

void ByteSource::Skip(std::uint64_t count) {
  if (count > Remaining()) ThrowStreamReadError();
  Seek(Position() + count);
}

void MemorySource::Seek(std::uint64_t position) {
  position_ = static_cast<std::size_t>(std::min<std::uint64_t>(position, bytes_.size()));
}

std::size_t MemorySource::Read(std::span<std::uint8_t> into) {
  const std::size_t count = std::min(into.size(), bytes_.size() - position_);
  if (count != 0) std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), count, into.begin());
  position_ += count;
  return count;
}

std::uint8_t ByteReader::U8(std::size_t offset) const { return Slice(offset, 1)[0]; }

std::uint16_t ByteReader::U16(std::size_t offset) const {
  const auto b = Slice(offset, 2);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t ByteReader::U32(std::size_t offset) const {
  const auto b = Slice(offset, 4);
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::uint32_t ByteReader::U32BigEndian(std::size_t offset) const {
  const auto b = Slice(offset, 4);
  return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
         static_cast<std::uint32_t>(b[2]) << 8 | static_cast<std::uint32_t>(b[3]);
}

std::span<const std::uint8_t> ByteReader::Slice(std::size_t offset, std::size_t count) const {
  if (offset > bytes_.size() || count > bytes_.size() - offset) throw std::out_of_range("read beyond buffer");
  return bytes_.subspan(offset, count);
}

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace mefa
