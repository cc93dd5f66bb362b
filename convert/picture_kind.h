// Which decoder a chosen file calls for, and decoding by it.
#pragma once

#include <string>
#include <string_view>

#include "core/byte_source.h"
#include "core/limits.h"
#include "core/picture.h"
#include "core/row_sink.h"

namespace mefa {

enum class PictureKind { kJpeg, kGifOrPng, kBmp, kWebp, kUnknown };

// What icon sets say of a file that is none of the formats they read.
inline constexpr std::string_view kSetUnsupportedTypeText =
    "Only BMP, JPEG, GIF, PNG and WebP pictures can be converted; this file is none of them.";

// One-image icons: by the extension, case-sensitive: .jpg, .gif or .png,
// .bmp. Anything else (.webp included) is unknown.
PictureKind KindOf(const std::string& path);

// Icon sets, by the extension in any case: .jpg, .jpeg, .jpe, .jfif; .gif,
// .png; .bmp; .webp. Unknown for any other name.
PictureKind SetKindByName(const std::string& path);

// Icon sets: by name as above, else by the file's first bytes (the source
// is left where it was). Unknown only when the content is none of ours.
PictureKind SetKindOf(const std::string& path, ByteSource& source);

// An icon set's file: the picture's name less its extension (any, of any
// length), then ".ico", in the same folder.
std::string SetIconPathFor(const std::string& chosen_path);

// The picture, refused (PictureTooLarge) from its header when over the
// limits. A JPEG may be decoded at a reduced scale whose longer side is
// still at least `jpeg_at_least` (0: full size). A sink is offered the
// picture by the decoders that can deliver rows; when it takes it, the
// Picture returned is empty. `scale`, when given, says how JPEG content was
// decoded (its own size and the scale); for other content it is left at
// denominator 1, own size 0 x 0.
Picture DecodeKind(PictureKind kind, ByteSource& source, const PictureLimits& limits, int jpeg_at_least = 0,
                   RowSink* sink = nullptr, DecodedScale* scale = nullptr);

}  // namespace mefa
