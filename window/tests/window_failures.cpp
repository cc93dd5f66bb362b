#include <exception>

#include "imaging/errors.h"
#include "window_fixture.h"

namespace mefa::window::test {

void ThrowReadFailure(const std::string& message) { throw EReadError(message); }
void ThrowOpenFailure(const std::string& message) { throw EFOpenError(message); }
void ThrowInvalidPicture(const std::string& message) { throw EInvalidGraphic(message); }
void ThrowInvalidPictureWrappingCurrent(const std::string& message) { std::throw_with_nested(EInvalidGraphic(message)); }
void ThrowCancelled() { throw EAbort("not for the user"); }

}  // namespace mefa::window::test
