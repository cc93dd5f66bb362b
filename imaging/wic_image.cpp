// Placeholder until the GIF and PNG decoders land: such files fail clearly.
#include "imaging/wic_image.h"

#include "imaging/errors.h"
#include "imaging/streams.h"

namespace mefa {

DeclaredSize ProbeWic(TStream&) { throw EInvalidGraphic("GIF and PNG pictures are not supported yet"); }

TWICImage::TWICImage() = default;
TWICImage::~TWICImage() = default;

void TWICImage::LoadFromFile(const std::string& path_utf8) {
  TFileStream stream(path_utf8);
  LoadFromStream(stream);
}

void TWICImage::LoadFromStream(TStream&) { throw EInvalidGraphic("GIF and PNG pictures are not supported yet"); }
void TWICImage::AssignTo(TBitmap&) { throw EInvalidGraphic("GIF and PNG pictures are not supported yet"); }

}  // namespace mefa
