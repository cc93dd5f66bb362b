// The icon-set command: one picture of any size in, one .ico beside it
// holding an entry for each size asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/failures.h"

#include "convert/convert_picture.h"
#include "convert/icon_request.h"

namespace mefa {

class ByteSource;

inline constexpr int kSmallestSetSize = 16;
inline constexpr int kLargestSetSize = 256;   // of an .ico or .cur
inline constexpr int kLargestAnySize = 1024;  // of an .icns or a PNG
inline constexpr std::string_view kSetRefusalText =
    "Sorry, it is not possible to take a picture with a height or width greater than 16384 pixels, "
    "or of more than 64 megapixels, to convert.";

// What a fully transparent picture gets with --trim.
inline constexpr std::string_view kNothingToTrimText =
    "The picture is fully transparent: there is nothing to trim to.";

// A comma-separated list of sizes from 16 to 1024 ("16,32,48"), or a
// preset: "windows" (16,20,24,32,40,48,64,96,256), "windows-all"
// (16,20,24,30,32,36,40,48,60,64,72,80,96,256), "minimal"
// (16,24,32,48,256), "favicon" (16,32,48), "mac" (16,32,64,128,256,512,
// 1024), "cursor" (32,48,64,96,128). Sorted, each size once; nothing for a
// list that is empty, malformed or out of range. Whether the form takes
// them is SizesProblem's question.
std::optional<std::vector<int>> ParseSizeList(std::string_view text);

// The status line naming the sizes left out of a picture's set, as larger
// than the picture, and the one written instead when none was left.
std::string LeftOutText(int width, int height, const std::vector<int>& left_out, std::optional<int> instead);

// Like ConvertPicture, for a set: the same status texts, failures and safe
// save; the picture may be of any size within the set limits (refused with
// kSetRefusalText above them). Sizes larger than the picture's longer side
// are left out (a status line says which) unless upscaling; when that
// leaves none, one entry at the picture's longer side is written instead
// (for an .icns, the largest size it holds that is not larger, at least
// 16). Written in the request's form beside the picture, under its name
// less its extension; framed as the request says; a cursor's hotspot
// (convert/cursor_hotspot.h) outside the picture fails with BadRequest.
// The one size written when none asked for can be made from a picture
// whose longer side is `longer`: the largest the form holds that is not
// larger (an .icns's smallest, 16, at least).
int InsteadSize(IconForm form, int longer);

// The file a set is written to: the picture's name less its extension,
// then the form's.
std::string SetPathFor(const std::string& chosen_path, IconForm form);

// A request that the files make impossible (a hotspot outside the
// picture): the user's mistake, not the file's. `about` names the file it
// is impossible for.
class BadRequest : public Failure {
 public:
  BadRequest(std::string message, std::string about) : Failure(std::move(message)), about_(std::move(about)) {}
  const std::string& About() const noexcept { return about_; }

 private:
  std::string about_;
};

ConversionResult ConvertToIconSet(const std::string& chosen_path, const IconSetRequest& request,
                                  const StatusSink& append_status);

// An icon made in memory: its bytes when converted, else why not (the
// status line that says so is given).
struct MadeIcon {
  ConversionResult result = ConversionResult::kConverted;
  std::vector<std::uint8_t> bytes;
};

// What ConvertToIconSet makes of a picture's bytes, wherever they are
// held, short of saving: the same status lines but the last, the same
// failures. `name` chooses the decoder as the picture's path does.
MadeIcon IconSetOf(ByteSource& picture, const std::string& name, const IconSetRequest& request,
                   const StatusSink& append_status);

}  // namespace mefa
