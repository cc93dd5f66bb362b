// Every failure the user can be shown: one class per kind, each carrying
// the exact text the user sees. The fixed texts live here and nowhere else.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace mefa {

inline constexpr std::string_view kStreamReadError = "Stream read error";
inline constexpr std::string_view kStreamWriteError = "Stream write error";
inline constexpr std::string_view kBitmapImageNotValid = "Bitmap image is not valid";
inline constexpr std::string_view kIconImageNotValid = "Icon image is not valid";
inline constexpr std::string_view kInvalidImage = "Invalid image";
inline constexpr std::string_view kOutOfMemory = "Out of memory";
inline constexpr std::string_view kNotAnIconFile = "Not an icon file";
// Why a FIFO, a device or a socket is not opened as a picture.
inline constexpr std::string_view kNotRegularFile = "Not a regular file";

// Windows: names that reach no file of a folder.
inline constexpr std::string_view kStreamName = "The name holds a colon, which names a stream of a file, not a file";
inline constexpr std::string_view kDeviceName = "The name is one Windows keeps for a device, not a file";

// The base of every failure meant for the user; Message() is the text.
class Failure : public std::exception {
 public:
  explicit Failure(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }

 private:
  std::string message_;
};

// Reading or writing a file.
class FileFailure : public Failure {
 public:
  using Failure::Failure;
};
class OpenFailure : public FileFailure {  // "Cannot open file ..."
 public:
  using FileFailure::FileFailure;
};
class CreateFailure : public FileFailure {  // "Cannot create file ..."
 public:
  using FileFailure::FileFailure;
};
class ReadFailure : public FileFailure {  // "Stream read error"
 public:
  using FileFailure::FileFailure;
};
class WriteFailure : public FileFailure {  // "Stream write error"
 public:
  using FileFailure::FileFailure;
};
// A picture that breaks its format.
class InvalidPicture : public Failure {
 public:
  using Failure::Failure;
};
class JpegFailure : public InvalidPicture {  // "JPEG error #n"
 public:
  using InvalidPicture::InvalidPicture;
};
// An icon within its format but over a bound it is read back with: its
// images, their pixels in all, its bytes.
class IconTooLarge : public Failure {
 public:
  using Failure::Failure;
};
class OutOfMemory : public Failure {
 public:
  using Failure::Failure;
};
// A run the user chose to end; never shown.
class Cancelled : public Failure {
 public:
  using Failure::Failure;
};

// The operating system's words for an errno value: at most 256
// characters, trailing blanks, control characters and full stops cut off.
std::string ErrnoText(int errno_value);
// Any of the system's messages cut like that.
std::string TrimmedSystemText(std::string text);

// "Cannot open file "<absolute path>". <system text>"
OpenFailure CannotOpenFile(const std::string& path_utf8, int errno_value);
OpenFailure CannotOpenFile(const std::string& path_utf8, std::string_view reason);
// "Cannot create file "<absolute path>". <system text>"
CreateFailure CannotCreateFile(const std::string& path_utf8, int errno_value);
// The same with a reason of our own in place of the system's.
CreateFailure CannotCreateFile(const std::string& path_utf8, std::string_view reason);
// "JPEG error #<n>"
JpegFailure JpegError(int msg_code);
// "JPEG error: more than <n> scans"
JpegFailure JpegTooManyScans(int max_scans);
// "JPEG error: too much scan work for a picture of its size"
JpegFailure JpegTooMuchScanWork();
// "JPEG error: a progressive picture this large would need <n> MiB"
JpegFailure JpegProgressiveTooLarge(std::uint64_t mebibytes);

[[noreturn]] void ThrowStreamReadError();
[[noreturn]] void ThrowStreamWriteError();
[[noreturn]] void ThrowBitmapImageNotValid();
[[noreturn]] void ThrowIconImageNotValid();
[[noreturn]] void ThrowInvalidImage();
[[noreturn]] void ThrowOutOfMemory();
[[noreturn]] void ThrowNotAnIconFile();

}  // namespace mefa
