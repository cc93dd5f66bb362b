// Every failure the program reports: one class per kind, each carrying the
// exact text the user sees. All fixed texts live here and nowhere else.
#pragma once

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
inline constexpr std::string_view kOutOfSystemResources = "Out of system resources";

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }

 private:
  std::string message_;
};

#define MEFA_DECLARE_EXCEPTION(Name, Base) \
  class Name : public Base {               \
   public:                                 \
    using Base::Base;                      \
  }

MEFA_DECLARE_EXCEPTION(EStreamError, Exception);
MEFA_DECLARE_EXCEPTION(EFOpenError, EStreamError);
MEFA_DECLARE_EXCEPTION(EFCreateError, EStreamError);
MEFA_DECLARE_EXCEPTION(EReadError, EStreamError);
MEFA_DECLARE_EXCEPTION(EWriteError, EStreamError);
MEFA_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
MEFA_DECLARE_EXCEPTION(EJPEG, EInvalidGraphic);
MEFA_DECLARE_EXCEPTION(EOutOfResources, Exception);
MEFA_DECLARE_EXCEPTION(EOutOfMemory, Exception);
// Never shown to the user.
MEFA_DECLARE_EXCEPTION(EAbort, Exception);

#undef MEFA_DECLARE_EXCEPTION

class EOSError : public Exception {
 public:
  EOSError(std::string message, int code) : Exception(std::move(message)), code_(code) {}
  int ErrorCode() const noexcept { return code_; }

 private:
  int code_;
};

// The operating system's words for an error code: at most 256 characters,
// trailing blanks, control characters and full stops cut off.
std::string SystemErrorText(int code);
// The same for a C runtime errno value.
std::string ErrnoText(int errno_value);

// "Cannot open file "<absolute path>". <system text>"
EFOpenError CannotOpenFile(const std::string& path_utf8, int errno_value);
// "Cannot create file "<absolute path>". <system text>"
EFCreateError CannotCreateFile(const std::string& path_utf8, int errno_value);
// "System Error.  Code: <n>.\r\n<system text>"
EOSError SystemError(int code);
// "JPEG error #<n>"
EJPEG JpegError(int msg_code);

[[noreturn]] void ThrowStreamReadError();
[[noreturn]] void ThrowBitmapImageNotValid();
[[noreturn]] void ThrowInvalidImage();
[[noreturn]] void ThrowOutOfMemory();

}  // namespace mefa
