// A picture file opened for reading: the one way the program reads input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/byte_source.h"
#include "core/file_id.h"
#include "core/folder.h"

namespace mefa {

// The most of any file that is ever read. A larger file is refused when it
// is opened ("File too large"): no picture we can use needs more, and a
// huge or sparse file must not cost time or memory.
inline constexpr std::uint64_t kMaxPictureFileBytes = 256ull * 1024 * 1024;

// Opens only regular files, in a way that cannot block on a FIFO or a
// device; the size is the open file's own. Fails with OpenFailure
// ("Cannot open file "<path>". <reason>"). Reads stop at the size it had
// when opened.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(const std::string& path_utf8);
  // The file `path_utf8` names, found in `folder` by its last part.
  FileSource(const Folder& folder, const std::string& path_utf8);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::uint64_t Size() const override { return size_; }
  std::uint64_t Position() const override { return position_; }
  void Seek(std::uint64_t position) override;
  std::size_t Read(std::span<std::uint8_t> into) override;
  // The open file itself, whatever name reached it.
  const FileId& Id() const { return id_; }

  // The open file, for what must know which file it is (an SVG's folder).
  std::FILE* Stream() const { return file_; }

 private:
  std::FILE* file_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
  FileId id_;
};

}  // namespace mefa
