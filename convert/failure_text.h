// From a failure to the words the user sees: one mapping, shared by the
// window's error box and the command line, so the two never disagree.
#pragma once

#include <exception>
#include <optional>
#include <string>

namespace mefa {

// The message for a failure, or nothing for one the user chose (a
// cancelled run). A failure that wraps others gives the last non-empty
// message down the chain.
std::optional<std::string> FailureMessage(const std::exception_ptr& failure);

// The message with a full stop added when its last character's code is
// above that of "."; an empty message stays empty.
std::string ErrorBoxText(const std::string& message);

}  // namespace mefa
