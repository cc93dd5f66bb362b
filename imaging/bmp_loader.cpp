// Placeholder: replaced by the BMP loader.
#include "imaging/bmp_loader.h"

#include "imaging/errors.h"

namespace mefa {
DeclaredSize ProbeBmp(TStream&) { ThrowBitmapImageNotValid(); }
HBITMAP LoadBmpStore(TStream&) { ThrowBitmapImageNotValid(); }
}  // namespace mefa
