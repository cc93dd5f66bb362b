#include "core/file_source.h"

#include <algorithm>

#include "core/open_file.h"

namespace mefa {

FileSource::FileSource(const std::string& path_utf8) : FileSource(Folder(path_utf8), path_utf8) {}

FileSource::FileSource(const Folder& folder, const std::string& path_utf8) {
  const OpenedFile opened = OpenFileForReading(folder, path_utf8, kMaxPictureFileBytes);
  file_ = opened.file;
  size_ = opened.size;
  id_ = opened.id;
}

FileSource::~FileSource() {
  if (file_ != nullptr) std::fclose(file_);
}

void FileSource::Seek(std::uint64_t position) {
  position_ = std::min(position, size_);
  SeekFile(file_, position_);
}

std::size_t FileSource::Read(std::span<std::uint8_t> into) {
  // Never past the size the file had when opened, however it grows.
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), size_ - position_));
  if (wanted == 0) return 0;
  const std::size_t count = std::fread(into.data(), 1, wanted, file_);
  position_ += count;
  return count;
}

}  // namespace mefa
