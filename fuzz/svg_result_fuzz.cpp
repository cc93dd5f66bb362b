// What the converter reads back from a drawing process, which may have
// been taken over: any bytes as the shared area it left, read as a drawing
// of up to four sizes that ended in any way. No drawing is made here. The
// first byte says how the process ended, the second how many sizes (its
// high bit: an area cut short), the next ones each size, then two the
// document's length; the rest is the area, zero past its end. Squares come back only from a drawing that
// finished by itself and said so, each whole and straight; anything else
// fails as an SVG error whose words keep to their line.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "convert/printable_text.h"
#include "core/failures.h"
#include "formats/svg_module/svg_draw_protocol.h"
#include "formats/svg_renderer.h"

namespace {

std::uint8_t Next(std::span<const std::uint8_t>& bytes) {
  if (bytes.empty()) return 0;
  const std::uint8_t value = bytes.front();
  bytes = bytes.subspan(1);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  const auto end = static_cast<mefa::ConfinedEnd>(Next(bytes) % 4);
  const std::uint8_t shape = Next(bytes);
  std::vector<int> sizes(shape % 5);
  for (int& side : sizes) side = 1 + Next(bytes) % 48;
  const std::uint64_t document_bytes = Next(bytes) | std::uint64_t{Next(bytes)} << 8;
  // Room for the whole layout: the header, the sides, the document and the
  // squares, each start rounded up to 16 bytes.
  std::size_t room = sizeof(MefaSvgDrawHeader) + sizes.size() * 4 + 16 + document_bytes + 16;
  for (const int side : sizes) room += static_cast<std::size_t>(side) * side * 4;
  std::vector<std::uint8_t> area(std::max(room, bytes.size()));
  std::copy(bytes.begin(), bytes.end(), area.begin());
  // An area shorter than its layout must be refused.
  if (shape & 0x80) area.resize(area.size() / 2);

  MefaSvgDrawHeader header{};
  std::copy_n(area.begin(), std::min(area.size(), sizeof header), reinterpret_cast<std::uint8_t*>(&header));
  std::vector<mefa::Picture> squares;
  try {
    squares = mefa::SquaresFromDrawing(area, document_bytes, sizes, end);
  } catch (const mefa::InvalidPicture& failure) {
    const std::string& text = failure.Message();
    if (text != mefa::kIconImageNotValid && !text.starts_with("SVG error: ")) std::abort();
    // As the programs print it: on one line, whatever the process wrote
    // (a text box also breaks lines at U+2028 and U+2029).
    const std::string printed = mefa::PrintableMessage(text, {}, "\n");
    for (const char* line_break : {"\n", "\xe2\x80\xa8", "\xe2\x80\xa9"}) {
      if (printed.find(line_break) != std::string::npos) std::abort();
    }
    return 0;
  }
  if (end != mefa::ConfinedEnd::kDone || !header.finished || header.status != MEFA_SVG_OK) std::abort();
  if (squares.size() != sizes.size()) std::abort();
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const mefa::Picture& square = squares[i];
    if (square.Width() != sizes[i] || square.Height() != sizes[i] || square.Layout() != mefa::PixelLayout::kBgra32) {
      std::abort();
    }
    const auto pixels = square.Bytes();
    for (std::size_t at = 0; at < pixels.size(); at += 4) {
      if (pixels[at + 3] == 0 && (pixels[at] | pixels[at + 1] | pixels[at + 2]) != 0) std::abort();
    }
  }
  return 0;
}
