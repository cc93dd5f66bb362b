#include "core/failures.h"

#include <system_error>

#include "core/paths.h"

namespace mefa {
namespace {

constexpr std::size_t kMaxSystemTextLength = 256;

}  // namespace

std::string TrimmedSystemText(std::string text) {
  if (text.size() > kMaxSystemTextLength) text.resize(kMaxSystemTextLength);
  while (!text.empty()) {
    const auto last = static_cast<unsigned char>(text.back());
    if (last > ' ' && last != '.' && last != 0x7F) break;
    text.pop_back();
  }
  return text;
}

std::string ErrnoText(int errno_value) {
  return TrimmedSystemText(std::error_code(errno_value, std::generic_category()).message());
}

OpenFailure CannotOpenFile(const std::string& path_utf8, int errno_value) {
  return CannotOpenFile(path_utf8, ErrnoText(errno_value));
}

OpenFailure CannotOpenFile(const std::string& path_utf8, std::string_view reason) {
  return OpenFailure("Cannot open file \"" + AbsolutePathText(path_utf8) + "\". " + std::string(reason));
}

CreateFailure CannotCreateFile(const std::string& path_utf8, int errno_value) {
  return CannotCreateFile(path_utf8, ErrnoText(errno_value));
}

CreateFailure CannotCreateFile(const std::string& path_utf8, std::string_view reason) {
  return CreateFailure("Cannot create file \"" + AbsolutePathText(path_utf8) + "\". " + std::string(reason));
}

JpegFailure JpegError(int msg_code) { return JpegFailure("JPEG error #" + std::to_string(msg_code)); }

JpegFailure JpegTooManyScans(int max_scans) {
  return JpegFailure("JPEG error: more than " + std::to_string(max_scans) + " scans");
}

JpegFailure JpegTooMuchScanWork() { return JpegFailure("JPEG error: too much scan work for a picture of its size"); }

JpegFailure JpegProgressiveTooLarge(std::uint64_t mebibytes) {
  return JpegFailure("JPEG error: a progressive picture this large would need " + std::to_string(mebibytes) + " MiB");
}

void ThrowStreamReadError() { throw ReadFailure(std::string(kStreamReadError)); }
void ThrowStreamWriteError() { throw WriteFailure(std::string(kStreamWriteError)); }
void ThrowBitmapImageNotValid() { throw InvalidPicture(std::string(kBitmapImageNotValid)); }
void ThrowIconImageNotValid() { throw InvalidPicture(std::string(kIconImageNotValid)); }
void ThrowInvalidImage() { throw InvalidPicture(std::string(kInvalidImage)); }
void ThrowOutOfMemory() { throw OutOfMemory(std::string(kOutOfMemory)); }
void ThrowNotAnIconFile() { throw InvalidPicture(std::string(kNotAnIconFile)); }

}  // namespace mefa
