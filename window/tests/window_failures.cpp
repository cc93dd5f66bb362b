/*
 * Throws the core's failures on request, so a test can raise one from its chooser and see how the
 * window reports it.
 */
#include <exception>

#include "core/failures.h"
#include "window_fixture.h"

namespace mefa::window::test {

void ThrowReadFailure(const std::string& message) { throw ReadFailure(message); }
void ThrowOpenFailure(const std::string& message) { throw OpenFailure(message); }
void ThrowInvalidPicture(const std::string& message) { throw InvalidPicture(message); }
// Keeps the exception being handled inside the new one.
void ThrowInvalidPictureWrappingCurrent(const std::string& message) { std::throw_with_nested(InvalidPicture(message)); }
void ThrowCancelled() { throw Cancelled("not for the user"); }

}  // namespace mefa::window::test
