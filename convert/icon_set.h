// The icon-set command: one picture of any size in, one .ico beside it
// holding an entry for each size asked for.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert_picture.h"

namespace mefa {

inline constexpr int kSmallestSetSize = 16;
inline constexpr int kLargestSetSize = 256;
inline constexpr std::string_view kSetRefusalText =
    "Sorry, it is not possible to take a picture with a height or width greater than 16384 pixels, "
    "or of more than 64 megapixels, to convert.";

struct IconSetRequest {
  std::vector<int> sizes;  // ascending, each once, 16 to 256
  bool upscale = false;    // also sizes larger than the picture
};

// A comma-separated list of sizes from 16 to 256 ("16,32,48"), or a preset:
// "windows" (16,20,24,32,40,48,64,96,256), "minimal" (16,24,32,48,256),
// "favicon" (16,32,48). Sorted, each size once; nothing for a list that is
// empty, malformed or out of range.
std::optional<std::vector<int>> ParseSizeList(std::string_view text);

// The status line naming the sizes left out of a picture's set, as larger
// than the picture, and the one written instead when none was left.
std::string LeftOutText(int width, int height, const std::vector<int>& left_out, std::optional<int> instead);

// Like ConvertPicture, for a set: the same status texts, failures and safe
// save; the picture may be of any size within the set limits (refused with
// kSetRefusalText above them). Sizes larger than the picture's longer side
// are left out (a status line says which) unless upscaling; when that
// leaves none, one entry at the picture's longer side is written instead.
ConversionResult ConvertToIconSet(const std::string& chosen_path, const IconSetRequest& request,
                                  const StatusSink& append_status);

}  // namespace mefa
