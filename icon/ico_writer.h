// The .ico file of a one-image icon, made from a picture.
#pragma once

#include <cstdint>
#include <vector>

#include "core/byte_sink.h"
#include "core/picture.h"

namespace mefa {

// Header, one directory entry, the colour image and an AND mask that lets
// every pixel show. The colour image keeps the picture's depth: indexed
// pictures their 1, 4 or 8 bits with the palette filled up to 2^bits
// entries, 24-bit ones 24 bits; 32-bit ones keep their alpha, or get 255
// where the fourth byte means nothing. Rows bottom-up, padded to 4 bytes
// with zeros.
class IcoFile {
 public:
  // Fails with "Icon image is not valid" for an empty picture, before
  // anything is written. The picture must outlive this object.
  explicit IcoFile(const Picture& picture);

  std::size_t Size() const;
  // The whole file in pieces of at most a few kilobytes, so that no
  // file-sized buffer is needed between the picture and the disk.
  void WriteTo(const ByteSink& out) const;
  std::vector<std::uint8_t> Bytes() const;

 private:
  const Picture& picture_;
  unsigned bits_;
  std::size_t palette_bytes_;
  std::size_t colour_bytes_;
  std::size_t mask_bytes_;
};

// The whole file in one block.
std::vector<std::uint8_t> WriteIco(const Picture& picture);

}  // namespace mefa
