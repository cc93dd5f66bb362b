// Which decoder a chosen file's name calls for, and decoding by it.
#pragma once

#include <string>

#include "core/byte_source.h"
#include "core/limits.h"
#include "core/picture.h"

namespace mefa {

enum class PictureKind { kJpeg, kGifOrPng, kBmp, kUnknown };

// By the extension, case-sensitive: .jpg, .gif or .png, .bmp.
PictureKind KindOf(const std::string& path);

// The picture, refused (PictureTooLarge) from its header when over the
// limits. A JPEG may be decoded at a reduced scale whose longer side is
// still at least `jpeg_at_least` (0: full size).
Picture DecodeKind(PictureKind kind, ByteSource& source, const PictureLimits& limits, int jpeg_at_least = 0);

}  // namespace mefa
