/*
 * Supplies the loaders' bytes from memory or a C file handle. Each stream's Read may come up
 * short; ReadBuffer turns that into an error, and ReadBytes builds on it. ByteReader sends its
 * reads through the one bounds check in Slice and assembles numbers byte by byte, so the host's
 * byte order does not matter.
 */
#include "imaging/streams.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <new>
#include <stdexcept>

#include "imaging/errors.h"
#include "core/paths.h"

namespace mefa {

void TStream::ReadBuffer(std::span<std::uint8_t> into) {
  if (Read(into) != into.size()) ThrowStreamReadError();
}

std::vector<std::uint8_t> TStream::ReadBytes(std::uint64_t count) {
  if (count > Remaining()) ThrowStreamReadError();
  // Beyond this, resize could throw length_error, which the catch below does not take, or the cast
  // could cut the count short.
  if (count > std::numeric_limits<std::size_t>::max() / 2) ThrowOutOfMemory();
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  }
  ReadBuffer(bytes);
  return bytes;
}

void TBytesStream::Seek(std::uint64_t position) {
  // Keeping the position within the size means the subtraction in Read cannot wrap.
  position_ = static_cast<std::size_t>(std::min<std::uint64_t>(position, bytes_.size()));
}

std::size_t TBytesStream::Read(std::span<std::uint8_t> into) {
  const std::size_t count = std::min(into.size(), bytes_.size() - position_);
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), count, into.begin());
  position_ += count;
  return count;
}

TFileStream::TFileStream(const std::string& path_utf8) {
  const std::filesystem::path path = PathFromUtf8(path_utf8);
  std::error_code status_error;
  // On POSIX systems fopen can open a directory for reading, so it is refused first. A failed
  // status query is ignored here, leaving fopen to report the error.
  if (std::filesystem::is_directory(path, status_error)) throw CannotOpenFile(path_utf8, EISDIR);
  // Cleared so that an older error is not reported as this one's; if fopen sets none, ENOENT
  // stands in.
  errno = 0;
#ifdef _WIN32
  // Deny writers while we read, as the picture is read whole.
  file_ = _wfsopen(path.c_str(), L"rb", _SH_DENYWR);
#else
  file_ = std::fopen(path.c_str(), "rb");
#endif
  if (file_ == nullptr) throw CannotOpenFile(path_utf8, errno != 0 ? errno : ENOENT);
  std::error_code size_error;
  const auto size = std::filesystem::file_size(path, size_error);
  // The size is taken once, at opening; if it cannot be had, it counts as 0.
  size_ = size_error ? 0 : size;
}

TFileStream::~TFileStream() {
  if (file_ != nullptr) std::fclose(file_);
}

void TFileStream::Seek(std::uint64_t position) {
  position_ = std::min(position, size_);
#ifdef _WIN32
  _fseeki64(file_, static_cast<long long>(position_), SEEK_SET);
#else
  fseeko(file_, static_cast<off_t>(position_), SEEK_SET);
#endif
}

std::size_t TFileStream::Read(std::span<std::uint8_t> into) {
  // A short count means the end of the file or a read error; the two are not told apart here.
  const std::size_t count = std::fread(into.data(), 1, into.size(), file_);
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

std::span<const std::uint8_t> ByteReader::Slice(std::size_t offset, std::size_t count) const {
  // Subtracting avoids a sum that could wrap: with 8 bytes, offset 6 and count 4 fail as 4 > 2.
  // Offset 8 with count 0 is allowed and gives an empty span.
  if (offset > bytes_.size() || count > bytes_.size() - offset) {
    throw std::out_of_range("read beyond buffer");
  }
  return bytes_.subspan(offset, count);
}

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Lowest byte first: 0x01020304 is appended as 04 03 02 01.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace mefa
