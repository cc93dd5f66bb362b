// How large a picture a decoder may make. Every decoder checks the size
// its header declares against the limits it is given before it allocates
// anything picture-sized, and refuses with PictureTooLarge.
#pragma once

#include <cstdint>
#include <exception>

namespace mefa {

struct PictureSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// A picture a decoder scaled down as it decoded it (a JPEG at 1/2 to 1/8):
// its own size, and how many of its pixels a side each decoded pixel
// stands for.
struct DecodedScale {
  PictureSize own;
  int denominator = 1;
};

struct PictureLimits {
  std::int64_t max_side = 0;
  std::int64_t max_pixels = 0;

  bool Allow(PictureSize size) const {
    return size.width <= max_side && size.height <= max_side &&
           (size.width == 0 || size.height <= max_pixels / size.width);
  }
  // Throws PictureTooLarge when the size is over the limits.
  void Check(PictureSize size) const;
};

// What one-image icons take: each side at most 256.
inline constexpr PictureLimits kIconPictureLimits{256, 256 * 256};
// What icon sets are made from: sides up to 16384, at most 64 megapixels.
inline constexpr PictureLimits kIconSetLimits{16384, 64'000'000};

// Not a failure: the picture is well formed but larger than the caller
// allows. Carries the declared size.
class PictureTooLarge : public std::exception {
 public:
  explicit PictureTooLarge(PictureSize size) : size_(size) {}
  const char* what() const noexcept override { return "picture larger than allowed"; }
  PictureSize Size() const { return size_; }

 private:
  PictureSize size_;
};

inline void PictureLimits::Check(PictureSize size) const {
  if (!Allow(size)) throw PictureTooLarge(size);
}

}  // namespace mefa
