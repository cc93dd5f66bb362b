#include "formats/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/failures.h"

namespace mefa {
namespace {

struct GifFileClose {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifFile = std::unique_ptr<GifFileType, GifFileClose>;

// giflib's input callback: nothing may be thrown through C code.
int ReadFromStream(GifFileType* gif, GifByteType* into, int count) {
  if (count <= 0) return 0;
  try {
    auto* stream = static_cast<ByteSource*>(gif->UserData);
    return static_cast<int>(stream->Read(std::span<std::uint8_t>(into, static_cast<std::size_t>(count))));
  } catch (...) {
    return 0;
  }
}

GifFile OpenGif(ByteSource& stream) {
  int error = 0;
  GifFile gif(DGifOpen(&stream, ReadFromStream, &error));
  if (!gif) ThrowInvalidImage();
  return gif;
}

void Check(int gif_result) {
  if (gif_result == GIF_ERROR) ThrowInvalidImage();
}

// An extension record, read to its end. Returns the transparent index it
// sets when it is a graphic control block (a malformed one sets none),
// otherwise the index given.
int ReadExtension(GifFileType* gif, int transparent_index) {
  int code = 0;
  GifByteType* block = nullptr;
  Check(DGifGetExtension(gif, &code, &block));
  if (code == GRAPHICS_EXT_FUNC_CODE) {
    GraphicsControlBlock control{};
    const bool valid = block != nullptr && DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK;
    transparent_index = valid ? control.TransparentColor : NO_TRANSPARENT_COLOR;
  }
  while (block != nullptr) Check(DGifGetExtensionNext(gif, &block));
  return transparent_index;
}

// Walks the records up to and including the first image descriptor (its
// local colour table too). Returns the transparent index that applies to
// that image.
int ReadUpToFirstImage(GifFileType* gif) {
  int transparent_index = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    Check(DGifGetRecordType(gif, &type));
    switch (type) {
      case IMAGE_DESC_RECORD_TYPE: Check(DGifGetImageHeader(gif)); return transparent_index;
      case EXTENSION_RECORD_TYPE: transparent_index = ReadExtension(gif, transparent_index); break;
      default: ThrowInvalidImage();  // the trailer before any image
    }
  }
}

PictureSize ScreenHoldingFirstFrame(const GifFileType& gif) {
  const GifImageDesc& frame = gif.Image;
  return PictureSize{std::max<std::int64_t>(gif.SWidth, static_cast<std::int64_t>(frame.Left) + frame.Width),
                      std::max<std::int64_t>(gif.SHeight, static_cast<std::int64_t>(frame.Top) + frame.Height)};
}

using Palette = std::array<std::array<std::uint8_t, 4>, 256>;

// Blue, green, red, alpha for every possible index.
Palette MakePalette(const ColorMapObject& colours, int transparent_index) {
  Palette palette{};
  const int count = std::min(colours.ColorCount, static_cast<int>(palette.size()));
  for (int i = 0; i < count; ++i) {
    if (i == transparent_index) continue;
    const GifColorType& colour = colours.Colors[i];
    palette[static_cast<std::size_t>(i)] = {colour.Blue, colour.Green, colour.Red, 255};
  }
  return palette;
}

// The picture row that the n-th stored row of an interlaced frame holds.
int InterlacedRow(int stored_index, int height) {
  constexpr std::array<int, 4> kFirstRow{0, 4, 2, 1};
  constexpr std::array<int, 4> kRowStep{8, 8, 4, 2};
  for (std::size_t pass = 0; pass < kFirstRow.size(); ++pass) {
    const int rows_in_pass = height > kFirstRow[pass] ? (height - kFirstRow[pass] + kRowStep[pass] - 1) / kRowStep[pass] : 0;
    if (stored_index < rows_in_pass) return kFirstRow[pass] + stored_index * kRowStep[pass];
    stored_index -= rows_in_pass;
  }
  return height - 1;  // not reached: a frame has exactly height rows
}

// The frame row that the n-th stored row belongs in.
int FrameRow(const GifImageDesc& frame, int stored) {
  return frame.Interlace ? InterlacedRow(stored, frame.Height) : stored;
}

// The frame's next stored row, as BGRA at `out`.
void ReadFrameRow(GifFileType* gif, const Palette& palette, std::vector<GifPixelType>& line, std::uint8_t* out) {
  Check(DGifGetLine(gif, line.data(), gif->Image.Width));
  for (const GifPixelType index : line) {
    std::memcpy(out, palette[index].data(), 4);
    out += 4;
  }
}

void DrawFrame(GifFileType* gif, const Palette& palette, Picture& picture) {
  const GifImageDesc& frame = gif->Image;
  if (frame.Width <= 0 || frame.Height <= 0) return;
  std::vector<GifPixelType> line;
  try {
    line.resize(static_cast<std::size_t>(frame.Width));
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  }
  for (int stored = 0; stored < frame.Height; ++stored) {
    const int y = frame.Top + FrameRow(frame, stored);
    ReadFrameRow(gif, palette, line, picture.Row(y).data() + static_cast<std::size_t>(frame.Left) * 4);
  }
}

// The screen's rows to a sink through one zeroed row: those the frame
// leaves out first, then the frame's in its stored order (interlaced
// frames in pass order).
void DeliverFrame(GifFileType* gif, const Palette& palette, PictureSize screen, RowSink& sink) {
  const GifImageDesc& frame = gif->Image;
  const bool drawn = frame.Width > 0 && frame.Height > 0;
  std::vector<std::uint8_t> row;
  std::vector<GifPixelType> line;
  try {
    row.resize(static_cast<std::size_t>(screen.width) * 4);
    line.resize(drawn ? static_cast<std::size_t>(frame.Width) : 0);
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  }
  const int height = static_cast<int>(screen.height);
  const int top = drawn ? frame.Top : height;
  const int bottom = drawn ? frame.Top + frame.Height : height;
  for (int y = 0; y < top; ++y) sink.Put(y, row, 0, 1);
  for (int stored = 0; stored < bottom - top; ++stored) {
    ReadFrameRow(gif, palette, line, row.data() + static_cast<std::size_t>(frame.Left) * 4);
    sink.Put(top + FrameRow(frame, stored), row, 0, 1);
  }
  std::fill(row.begin(), row.end(), std::uint8_t{0});
  for (int y = bottom; y < height; ++y) sink.Put(y, row, 0, 1);
}

Picture DecodeGifOrRows(ByteSource& source, const PictureLimits& limits, RowSink* sink) {
  const GifFile gif = OpenGif(source);
  const int transparent_index = ReadUpToFirstImage(gif.get());
  const PictureSize screen = ScreenHoldingFirstFrame(*gif);
  limits.Check(screen);
  if (!PictureFits(screen.width, screen.height, PixelLayout::kBgra32)) ThrowInvalidImage();
  const ColorMapObject* colours = gif->Image.ColorMap != nullptr ? gif->Image.ColorMap : gif->SColorMap;
  if (colours == nullptr) ThrowInvalidImage();
  const Palette palette = MakePalette(*colours, transparent_index);
  if (sink != nullptr && sink->Begin({static_cast<int>(screen.width), static_cast<int>(screen.height),
                                      PixelLayout::kBgra32, {}, gif->Image.Interlace})) {
    DeliverFrame(gif.get(), palette, screen, *sink);
    return {};
  }
  Picture picture(static_cast<int>(screen.width), static_cast<int>(screen.height), PixelLayout::kBgra32);
  DrawFrame(gif.get(), palette, picture);
  return picture;
}

}  // namespace

Picture DecodeGif(ByteSource& source, const PictureLimits& limits) { return DecodeGifOrRows(source, limits, nullptr); }

Picture DecodeGifToSink(ByteSource& source, const PictureLimits& limits, RowSink& sink) {
  return DecodeGifOrRows(source, limits, &sink);
}

}  // namespace mefa
