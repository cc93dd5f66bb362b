/*
 * Encodes GIF files through giflib, whose output callback appends to a vector instead of a file.
 * BuildGif opens the encoder, writes the screen descriptor and then each frame through PutFrame,
 * and closes the encoder before the bytes are complete. Errors from giflib become exceptions, and
 * BuildGif closes the encoder before passing them on. PatternGif builds a one-frame recipe and
 * takes the same path.
 */
#include "support/gif_builder.h"

#include <gif_lib.h>

#include <memory>
#include <stdexcept>

namespace mefa::test {
namespace {

// UserData is the vector given to EGifOpen, which must live until the encoder is closed. Returning
// the full count tells giflib that the write succeeded.
int AppendToVector(GifFileType* gif, const GifByteType* bytes, int count) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + count);
  return count;
}

// giflib copies a map when it writes a descriptor, so the builder's own map is still ours to free.
struct ColourMapFree {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using ColourMap = std::unique_ptr<ColorMapObject, ColourMapFree>;

ColourMap MakeColourMap(const std::vector<std::uint32_t>& colours) {
  if (colours.empty()) return nullptr;
  // giflib accepts only power-of-two table sizes: 5 colours give a table of 8 with three black
  // entries, and a single colour gives 2.
  int size = 2;
  while (size < static_cast<int>(colours.size())) size *= 2;
  ColourMap map(GifMakeMapObject(size, nullptr));
  if (!map) throw std::runtime_error("GIF builder: colour map");
  for (int i = 0; i < size; ++i) {
    const std::uint32_t rgb = i < static_cast<int>(colours.size()) ? colours[static_cast<std::size_t>(i)] : 0;
    map->Colors[i] = GifColorType{static_cast<GifByteType>(rgb >> 16), static_cast<GifByteType>(rgb >> 8),
                                  static_cast<GifByteType>(rgb)};
  }
  return map;
}

void Check(int result, const char* what) {
  if (result == GIF_ERROR) throw std::runtime_error(std::string("GIF builder: ") + what);
}

// giflib writes lines in the order it gets them, so interlacing has to be done here. Ten
// interlaced rows come out as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
std::vector<int> StoredRowOrder(const GifFrameRecipe& frame) {
  std::vector<int> order;
  if (!frame.interlaced) {
    for (int y = 0; y < frame.height; ++y) order.push_back(y);
    return order;
  }
  const int first[] = {0, 4, 2, 1};
  const int step[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = first[pass]; y < frame.height; y += step[pass]) order.push_back(y);
  }
  return order;
}

void PutFrame(GifFileType* gif, const GifFrameRecipe& frame) {
  // A graphic control block applies to the image that follows it, so it must go out before the
  // image descriptor.
  if (frame.transparent_index >= 0) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.DelayTime = 10;
    control.TransparentColor = frame.transparent_index;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    Check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension), "GCE");
  }
  const ColourMap local = MakeColourMap(frame.local_colours);
  // giflib drops an earlier frame's local table without freeing it when
  // the next frame has none; free it here.
  if (!local && gif->Image.ColorMap != nullptr) {
    GifFreeMapObject(gif->Image.ColorMap);
    // giflib frees this pointer itself on close, so it must not keep pointing at the freed map.
    gif->Image.ColorMap = nullptr;
  }
  Check(EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced, local.get()),
        "image descriptor");
  std::vector<GifPixelType> row(static_cast<std::size_t>(frame.width));
  for (const int y : StoredRowOrder(frame)) {
    for (int x = 0; x < frame.width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) +
                             static_cast<std::size_t>(x);
      // Pixels beyond the end of indexes become index 0, so a short or empty list still gives a
      // full frame.
      row[static_cast<std::size_t>(x)] = at < frame.indexes.size() ? frame.indexes[at] : 0;
    }
    Check(EGifPutLine(gif, row.data(), frame.width), "line");
  }
}

}  // namespace

std::vector<std::uint8_t> BuildGif(const GifRecipe& recipe) {
  std::vector<std::uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendToVector, &error);
  if (gif == nullptr) throw std::runtime_error("GIF builder: open");
  try {
    // The version is part of the signature written with the screen descriptor, so it must be set
    // before that.
    EGifSetGifVersion(gif, true);
    const ColourMap global = MakeColourMap(recipe.global_colours);
    Check(EGifPutScreenDesc(gif, recipe.screen_width, recipe.screen_height, 8, 0, global.get()), "screen");
    for (const GifFrameRecipe& frame : recipe.frames) PutFrame(gif, frame);
  } catch (...) {
    EGifCloseFile(gif, &error);
    throw;
  }
  // Closing writes the trailer, so out is complete only after this succeeds.
  if (EGifCloseFile(gif, &error) == GIF_ERROR) throw std::runtime_error("GIF builder: close");
  return out;
}

std::vector<std::uint8_t> PatternGif(int width, int height) {
  GifRecipe recipe;
  recipe.screen_width = width;
  recipe.screen_height = height;
  // Entry 2 is 0x020406; the mask drops the carry above 24 bits, so entry 255 is 0x0100FD.
  for (std::uint32_t i = 0; i < 256; ++i) recipe.global_colours.push_back((i * 0x010203u) & 0xFFFFFF);
  GifFrameRecipe frame;
  frame.width = width;
  frame.height = height;
  frame.transparent_index = 0;
  for (int y = 0; y < height; ++y) {
    // Blocks of 4 by 4 pixels share an index: x 8, y 4 gives 2 + 1 * 3 = 5. The top left block has
    // index 0 and is therefore transparent.
    for (int x = 0; x < width; ++x) frame.indexes.push_back(static_cast<std::uint8_t>((x / 4 + y / 4 * 3) & 0xFF));
  }
  recipe.frames.push_back(frame);
  return BuildGif(recipe);
}

}  // namespace mefa::test
