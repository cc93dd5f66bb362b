// The conversion command: one chosen picture in, one .ico file beside it
// out. Shared by the window's click handler and the command-line companion.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace mefa {

inline constexpr std::string_view kDialogFilter = "Images|*.bmp;*.jpg;*.gif;*.png";
inline constexpr int kDialogFilterIndex = 2;
inline constexpr int kMaxPictureSide = 256;
inline constexpr std::string_view kRefusalText =
    "Sorry, it is not possible to take a picture with a height or width greater than 256 pixels to convert.";
inline constexpr std::string_view kSuccessTextFirstLine = "The conversion of the image to an icon file is complete. ";
inline constexpr std::string_view kSuccessTextSecondLine = "The file is saved in: ";
inline constexpr std::string_view kUnsupportedTypeText =
    "Only pictures named .bmp, .jpg, .gif or .png (in lower case) can be converted.";

// Appends one text to the status box; a CR LF inside it starts a new line.
using StatusSink = std::function<void(const std::string& text)>;

enum class ConversionResult { kConverted, kRefused, kUnsupportedType };

// The .ico path for a chosen picture: its folder, its file name less the
// last 4 characters, then ".ico".
std::string OutputPathFor(const std::string& chosen_path);

// The success text for an output path (two lines joined by CR LF).
std::string SuccessText(const std::string& output_path);

// Runs the command on the chosen path. Failures leave as exceptions of the
// classes in core/failures.h; everything the run made is released first.
ConversionResult ConvertPicture(const std::string& chosen_path, const StatusSink& append_status);

}  // namespace mefa
