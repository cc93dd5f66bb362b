#include "ui/error_text.h"

namespace mefa {

std::string ErrorBoxText(const std::string& message) {
  // In UTF-8 the last byte of any non-ASCII character is above "." too.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

}  // namespace mefa
