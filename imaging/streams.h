// Byte sources the loaders read from: a file opened for reading (others may
// read it meanwhile) or bytes already in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace mefa {

class TStream {
 public:
  virtual ~TStream() = default;
  virtual std::uint64_t Size() const = 0;
  virtual std::uint64_t Position() const = 0;
  virtual void Seek(std::uint64_t position) = 0;
  // Reads up to into.size() bytes; returns how many arrived.
  virtual std::size_t Read(std::span<std::uint8_t> into) = 0;

  // Reads exactly into.size() bytes or fails with "Stream read error".
  void ReadBuffer(std::span<std::uint8_t> into);
  std::uint64_t Remaining() const { return Size() - Position(); }
  // The next count bytes in one block: "Stream read error" when the stream
  // holds fewer (checked before anything is allocated), "Out of memory"
  // when the block cannot be had.
  std::vector<std::uint8_t> ReadBytes(std::uint64_t count);
  // The rest of the stream in one block.
  std::vector<std::uint8_t> ReadRest() { return ReadBytes(Remaining()); }
};

// Bytes in memory, not owned.
class TBytesStream final : public TStream {
 public:
  explicit TBytesStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  std::uint64_t Position() const override { return position_; }
  void Seek(std::uint64_t position) override;
  std::size_t Read(std::span<std::uint8_t> into) override;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// A file opened for reading only. Fails with EFOpenError ("Cannot open
// file ...") when it cannot be opened; closed when the object goes.
class TFileStream final : public TStream {
 public:
  explicit TFileStream(const std::string& path_utf8);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  std::uint64_t Size() const override { return size_; }
  std::uint64_t Position() const override { return position_; }
  void Seek(std::uint64_t position) override;
  std::size_t Read(std::span<std::uint8_t> into) override;

 private:
  std::FILE* file_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
};

// Bounds-checked little-endian reads over a span. Every read outside the
// span throws std::out_of_range, which callers never let reach the user:
// they check sizes first and treat this as a logic guard.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t size() const { return bytes_.size(); }
  std::uint8_t U8(std::size_t offset) const;
  std::uint16_t U16(std::size_t offset) const;
  std::uint32_t U32(std::size_t offset) const;
  std::int32_t I32(std::size_t offset) const { return static_cast<std::int32_t>(U32(offset)); }
  std::span<const std::uint8_t> Slice(std::size_t offset, std::size_t count) const;

 private:
  std::span<const std::uint8_t> bytes_;
};

// Little-endian appends for building files in memory.
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value);
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value);

}  // namespace mefa
