#include "convert/failure_text.h"

#include <new>

#include "core/failures.h"

namespace mefa {
namespace {

template <class Outer>
void FollowNested(const Outer& failure, std::string& message) {
  try {
    std::rethrow_if_nested(failure);
  } catch (const std::exception& inner) {
    if (*inner.what() != '\0') message = inner.what();
    FollowNested(inner, message);
  }
}

}  // namespace

std::optional<std::string> FailureMessage(const std::exception_ptr& failure) {
  std::string message;
  try {
    std::rethrow_exception(failure);
  } catch (const Cancelled&) {
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    message = std::string(kOutOfMemory);
  } catch (const std::exception& outer) {
    message = outer.what();
    FollowNested(outer, message);
  } catch (...) {
    message = "Unknown failure";
  }
  return message;
}

std::string ErrorBoxText(const std::string& message) {
  // In UTF-8 the last byte of any non-ASCII character is above "." too.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

}  // namespace mefa
