// The text of the error box, shared by the window and the command line.
#pragma once

#include <string>

namespace mefa {

// The message with a full stop added when its last character's code is
// above that of "."; an empty message stays empty.
std::string ErrorBoxText(const std::string& message);

}  // namespace mefa
