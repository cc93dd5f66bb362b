// The picture model: our own stand-in for a platform bitmap. A TBitmap
// refers to a pixel store (its "handle"); assigning one TBitmap to another
// shares the store, which lives as long as its last holder.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace mefa {

class TStream;
class TBitmap;

enum class THandleType { bmDIB, bmDDB };
enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum class TAlphaFormat { afIgnored, afDefined, afPremultiplied };

inline constexpr std::uint32_t BI_RGB = 0;
inline constexpr std::uint32_t BI_RLE8 = 1;
inline constexpr std::uint32_t BI_RLE4 = 2;
inline constexpr std::uint32_t BI_BITFIELDS = 3;

// A device bitmap on our layer is 32 bits per pixel: blue, green, red, 0.
inline constexpr int kDisplayBitsPerPixel = 32;

// The 40-byte BITMAPINFOHEADER, in host form.
struct BitmapInfoHeader {
  std::uint32_t biSize = 40;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;
  std::uint16_t biPlanes = 1;
  std::uint16_t biBitCount = 0;
  std::uint32_t biCompression = BI_RGB;
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;
};

struct RgbQuad {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
  std::uint8_t reserved = 0;
  friend bool operator==(const RgbQuad&, const RgbQuad&) = default;
};

// Bytes in a DIB row: width × bits rounded up to whole 32-bit words.
// Computed in 64 bits so that no header value can overflow it.
std::uint64_t DibRowLength(std::int64_t width, int bits_per_pixel);

// What a bitmap handle refers to.
struct PixelStore {
  THandleType kind = THandleType::bmDIB;
  // DIB: the header as loaded; a negative biHeight means the rows are stored
  // top-down. Device bitmap: biSize 40, positive height, its bit count.
  BitmapInfoHeader header;
  // Bytes of a header longer than 40 bytes (V4/V5 masks, colour space),
  // kept unchanged.
  std::vector<std::uint8_t> header_tail;
  // Red, green, blue masks that followed a 40-byte bit-field header.
  std::array<std::uint32_t, 3> masks{};
  std::vector<RgbQuad> colour_table;
  // Rows of DibRowLength(width, bit count) bytes, in the header's row order.
  std::vector<std::uint8_t> bits;
  // Colours premultiplied by the fourth byte (set when a 32-bit DIB's
  // AlphaFormat becomes afDefined).
  bool premultiplied = false;

  int Width() const { return header.biWidth; }
  int Height() const;  // never negative
  int BitCount() const { return header.biBitCount; }
  bool TopDown() const { return header.biHeight < 0; }
  std::size_t RowLength() const;
  // A row of the picture as seen, counted from the top.
  std::span<std::uint8_t> RowFromTop(int y);
  std::span<const std::uint8_t> RowFromTop(int y) const;

  // Effective channel masks of a 16- or 32-bit DIB: the 40-byte header's
  // masks, a longer header's own, or the BI_RGB defaults (5-5-5, 8-8-8).
  std::uint32_t RedMask() const;
  std::uint32_t GreenMask() const;
  std::uint32_t BlueMask() const;
  // Alpha mask of a V3 or longer bit-field header; 0 otherwise.
  std::uint32_t AlphaMask() const;
};

using HBITMAP = std::shared_ptr<PixelStore>;

// A new 32-bit device bitmap of w × h, every pixel the given colour
// (0x00BBGGRR, as a colour reference).
HBITMAP CreateDeviceBitmap(int width, int height, std::uint32_t colour_ref);
// A new zero-filled DIB; null when the sizes cannot be held.
HBITMAP CreateDibSection(const BitmapInfoHeader& header);

// Pictures of another class (JPEG, GIF/PNG) hand themselves to a TBitmap.
class TGraphic {
 public:
  virtual ~TGraphic() = default;
  virtual void LoadFromFile(const std::string& path_utf8) = 0;
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void AssignTo(TBitmap& dest) = 0;
};

struct TBrush {
  std::uint32_t Color = 0x00FFFFFF;  // a new brush is solid white
};
struct TCanvas {
  TBrush Brush;
};

inline constexpr std::uint32_t clBlack = 0x00000000;

class TBitmap {
 public:
  TBitmap() = default;

  int Width() const { return store_ ? store_->Width() : 0; }
  int Height() const { return store_ ? store_->Height() : 0; }
  bool Empty() const { return !store_; }
  THandleType HandleType() const;
  TPixelFormat PixelFormat() const;
  // Takes effect on the next SetSize (or when the store is replaced).
  void SetPixelFormat(TPixelFormat format) { pixel_format_ = format; }
  TAlphaFormat AlphaFormat() const { return alpha_format_; }
  // Going from afIgnored to afDefined premultiplies a 32-bit DIB's colours
  // by their fourth byte, each c becoming MulDiv(c, A, 255).
  void SetAlphaFormat(TAlphaFormat format);

  // The pixel store; reading it makes no copy and changes no pixel.
  HBITMAP Handle() const { return store_; }
  // Takes a store made elsewhere (a loader's).
  void SetHandle(HBITMAP store);

  TCanvas& Canvas() { return canvas_; }
  // Makes a new store of w × h painted with the canvas brush: a device
  // bitmap for pfDevice, otherwise a DIB of the pixel format. A zero side
  // makes no store.
  void SetSize(int width, int height);

  // Shares the other bitmap's store, pixel format and alpha format.
  void Assign(const TBitmap& source);
  // Lets a picture of another class hand itself over.
  void Assign(TGraphic& source) { source.AssignTo(*this); }

  // BMP files.
  void LoadFromFile(const std::string& path_utf8);
  void LoadFromStream(TStream& stream);

 private:
  HBITMAP store_;
  TPixelFormat pixel_format_ = TPixelFormat::pfDevice;
  TAlphaFormat alpha_format_ = TAlphaFormat::afIgnored;
  TCanvas canvas_;
};

// round(a × b ÷ c), halves away from zero, as the kernel's MulDiv; -1 when c is 0.
int MulDiv(int a, int b, int c);

}  // namespace mefa
