// Placeholder until the JPEG decoder lands: every JPEG fails clearly.
#include "imaging/jpeg_image.h"

#include "imaging/errors.h"
#include "imaging/streams.h"

namespace mefa {

DeclaredSize ProbeJpeg(TStream&) { throw EInvalidGraphic("JPEG pictures are not supported yet"); }

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::LoadFromFile(const std::string& path_utf8) {
  TFileStream stream(path_utf8);
  LoadFromStream(stream);
}

void TJPEGImage::LoadFromStream(TStream&) { throw EInvalidGraphic("JPEG pictures are not supported yet"); }
void TJPEGImage::DIBNeeded() { throw EInvalidGraphic("JPEG pictures are not supported yet"); }
void TJPEGImage::AssignTo(TBitmap&) { DIBNeeded(); }

}  // namespace mefa
