// Message building for the failure classes.
#include "imaging/errors.h"

#include <cctype>
#include <system_error>

#include "core/paths.h"

namespace mefa {
namespace {

constexpr std::size_t kMaxSystemTextLength = 256;

// Cuts to the limit first and trims afterwards, so a blank or full stop left at the cut goes too.
// "Access is denied.\r\n" loses its line feed, carriage return and full stop, in that order; text
// made only of such characters comes back empty.
std::string TrimSystemText(std::string text) {
  if (text.size() > kMaxSystemTextLength) text.resize(kMaxSystemTextLength);
  while (!text.empty()) {
    // As a signed char, a byte from 0x80 up would be negative and count as a blank, eating the end
    // of non-ASCII text.
    const auto last = static_cast<unsigned char>(text.back());
    if (last <= ' ' || last == '.' || last == 0x7F) {
      text.pop_back();
    } else {
      break;
    }
  }
  return text;
}

}  // namespace

std::string SystemErrorText(int code) {
  return TrimSystemText(std::error_code(code, std::system_category()).message());
}

// An errno value needs the generic category: on Windows the system category reads the number as a
// Win32 code, where 5 means access denied and not an I/O error.
std::string ErrnoText(int errno_value) {
  return TrimSystemText(std::error_code(errno_value, std::generic_category()).message());
}

EFOpenError CannotOpenFile(const std::string& path_utf8, int errno_value) {
  return EFOpenError("Cannot open file \"" + AbsolutePathText(path_utf8) + "\". " +
                     ErrnoText(errno_value));
}

EFCreateError CannotCreateFile(const std::string& path_utf8, int errno_value) {
  return EFCreateError("Cannot create file \"" + AbsolutePathText(path_utf8) + "\". " +
                       ErrnoText(errno_value));
}

EOSError SystemError(int code) {
  return EOSError("System Error.  Code: " + std::to_string(code) + ".\r\n" + SystemErrorText(code),
                  code);
}

EJPEG JpegError(int msg_code) { return EJPEG("JPEG error #" + std::to_string(msg_code)); }

void ThrowStreamReadError() { throw EReadError(std::string(kStreamReadError)); }
void ThrowBitmapImageNotValid() { throw EInvalidGraphic(std::string(kBitmapImageNotValid)); }
void ThrowInvalidImage() { throw EInvalidGraphic(std::string(kInvalidImage)); }
void ThrowOutOfMemory() { throw EOutOfMemory(std::string(kOutOfMemory)); }

}  // namespace mefa
