#include "formats/png.h"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "core/byte_source.h"
#include "core/failures.h"

namespace mefa {
namespace {

// Signature (8), IHDR length and type (8), IHDR data (13), its CRC (4).
constexpr std::size_t kHeadBytes = 33;
constexpr std::size_t kIhdrTypeOffset = 12;
constexpr std::size_t kIhdrCrcOffset = 29;

// Ancillary chunks (text, profiles, unknown ones) are held in memory by the
// decoder; these caps keep a hostile file from making it hold much.
constexpr std::size_t kChunkSizeLimit = std::size_t{16} << 20;
constexpr std::size_t kChunkCacheLimit = std::size_t{64} << 20;

// Deflate cannot expand its input more than 1032-fold; image data larger
// than that bound cannot be in the file, so its buffers are never made.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
constexpr std::uint64_t kDeflateSlack = 4096;

struct SpngContextFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using SpngContext = std::unique_ptr<spng_ctx, SpngContextFree>;

void Check(int spng_result) {
  if (spng_result != SPNG_OK) ThrowInvalidImage();
}

// Hands spng the header already read, then the rest of the source.
struct PngInput {
  std::span<const std::uint8_t> head;
  std::size_t head_used = 0;
  ByteSource* source = nullptr;
};

int ReadInput(spng_ctx*, void* user, void* into, std::size_t length) {
  auto* input = static_cast<PngInput*>(user);
  auto* out = static_cast<std::uint8_t*>(into);
  const std::size_t from_head = std::min(length, input->head.size() - input->head_used);
  std::copy_n(input->head.begin() + static_cast<std::ptrdiff_t>(input->head_used), from_head, out);
  input->head_used += from_head;
  if (from_head == length) return 0;
  try {
    const std::size_t rest = length - from_head;
    if (input->source->Read(std::span<std::uint8_t>(out + from_head, rest)) != rest) return SPNG_IO_EOF;
  } catch (...) {
    return SPNG_IO_ERROR;
  }
  return 0;
}

SpngContext OpenDecoder(PngInput& input) {
  SpngContext context(spng_ctx_new(0));
  if (!context) ThrowInvalidImage();
  Check(spng_set_chunk_limits(context.get(), kChunkSizeLimit, kChunkCacheLimit));
  Check(spng_set_png_stream(context.get(), ReadInput, &input));
  return context;
}

spng_ihdr ReadHeader(spng_ctx* context) {
  spng_ihdr header{};
  Check(spng_get_ihdr(context, &header));
  return header;
}

// The decoder checks the IHDR checksum only when it reads on; the probe
// reads no further, so it checks the checksum itself.
bool HeaderChecksumMatches(std::span<const std::uint8_t> head) {
  const std::uint32_t stored = ByteReader(head).U32BigEndian(kIhdrCrcOffset);
  const auto checked = head.subspan(kIhdrTypeOffset, kIhdrCrcOffset - kIhdrTypeOffset);
  return crc32(0, checked.data(), static_cast<uInt>(checked.size())) == stored;
}

std::uint64_t BitsPerPixel(const spng_ihdr& header) {
  std::uint64_t channels = 1;
  switch (header.color_type) {
    case SPNG_COLOR_TYPE_TRUECOLOR: channels = 3; break;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: channels = 2; break;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: channels = 4; break;
    default: break;
  }
  return channels * header.bit_depth;
}

// Called once the output size is known to fit 32 bits, so nothing overflows.
void CheckDataCanBeInFile(const spng_ihdr& header, std::uint64_t file_size) {
  const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
  const std::uint64_t least_image_bytes = pixels * BitsPerPixel(header) / 8;
  if (least_image_bytes > file_size * kMaxDeflateRatio + kDeflateSlack) ThrowInvalidImage();
}

template <typename T>
std::vector<T> MakeBuffer(std::size_t count) {
  try {
    return std::vector<T>(count);
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  }
}

// An RGBA pixel, read as a little-endian word, as BGRA; colour under no
// coverage means nothing, and icons want it 0. Branch-free, so loops over
// it vectorise.
std::uint32_t CoveredBgra(std::uint32_t rgba) {
  static_assert(std::endian::native == std::endian::little, "pixel words are read little-endian");
  const std::uint32_t covered = (rgba >> 24) == 0 ? 0 : 0xFFFFFFFFu;
  return ((rgba & 0xFF00FF00u) | (rgba >> 16 & 0xFFu) | (rgba & 0xFFu) << 16) & covered;
}

void ToCoveredBgra(std::uint8_t* pixel) {
  std::uint32_t word = 0;
  std::memcpy(&word, pixel, 4);
  word = CoveredBgra(word);
  std::memcpy(pixel, &word, 4);
}

void ToCoveredBgra(std::span<std::uint8_t> bytes) {
  for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) ToCoveredBgra(bytes.data() + i);
}

// Up to 8 bits per sample: decoded straight into the picture.
void DecodeNarrow(spng_ctx* context, Picture& picture) {
  std::size_t length = 0;
  Check(spng_decoded_image_size(context, SPNG_FMT_RGBA8, &length));
  const auto bytes = picture.Bytes();
  if (length != bytes.size()) ThrowInvalidImage();
  Check(spng_decode_image(context, bytes.data(), length, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS));
  ToCoveredBgra(bytes);
}

// The decoder's own 16-to-8 reduction drops the low byte; rounding needs
// the full samples.
std::uint8_t RoundTo8Bits(std::uint16_t sample) {
  return static_cast<std::uint8_t>((std::uint32_t{sample} * 255u + 32767u) / 65535u);
}

// Where each interlace pass's pixels sit in a row: first column and step.
constexpr std::array<std::uint32_t, 7> kPassFirstColumn = {0, 4, 0, 2, 0, 1, 0};
constexpr std::array<std::uint32_t, 7> kPassColumnStep = {8, 8, 4, 4, 2, 2, 1};

struct DecodedRow {
  int y = 0;
  std::uint32_t first = 0;  // the pass's columns: first, first + step, ...
  std::uint32_t step = 1;
};

// Decodes the picture a row at a time into `into`, handing each row to
// `take`: interlaced pictures in pass order, each pass's row filling only
// its own columns.
template <typename Take>
void DecodeRows(spng_ctx* context, const spng_ihdr& header, int format, std::span<std::uint8_t> into, Take take) {
  Check(spng_decode_image(context, nullptr, 0, format, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE));
  const bool interlaced = header.interlace_method != 0;
  int result = SPNG_OK;
  do {
    spng_row_info row{};
    Check(spng_get_row_info(context, &row));
    result = spng_decode_row(context, into.data(), into.size());
    if (result != SPNG_OK && result != SPNG_EOI) ThrowInvalidImage();
    if (row.row_num >= header.height || row.pass < 0 || row.pass > 6) ThrowInvalidImage();
    const auto pass = static_cast<std::size_t>(row.pass);
    take(DecodedRow{static_cast<int>(row.row_num), interlaced ? kPassFirstColumn[pass] : 0,
                    interlaced ? kPassColumnStep[pass] : 1});
  } while (result != SPNG_EOI);
}

// A 16-bit RGBA row's pass columns as 8-bit BGRA in `out`, colour cleared
// under no coverage.
void NarrowToCoveredBgra(std::span<const std::uint8_t> wide, std::uint8_t* out, std::uint32_t width,
                         const DecodedRow& row) {
  for (std::uint32_t x = row.first; x < width; x += row.step) {
    std::uint16_t in[4];
    std::memcpy(in, wide.data() + 8 * static_cast<std::size_t>(x), sizeof(in));
    std::uint8_t* pixel = out + 4 * static_cast<std::size_t>(x);
    pixel[0] = RoundTo8Bits(in[2]);
    pixel[1] = RoundTo8Bits(in[1]);
    pixel[2] = RoundTo8Bits(in[0]);
    pixel[3] = RoundTo8Bits(in[3]);
    if (pixel[3] == 0) pixel[0] = pixel[1] = pixel[2] = 0;
  }
}

// Row by row through one 16-bit row, so nothing of twice the picture's
// size is ever held beside it.
void DecodeWide(spng_ctx* context, const spng_ihdr& header, Picture& picture) {
  std::size_t length = 0;
  Check(spng_decoded_image_size(context, SPNG_FMT_RGBA16, &length));
  if (length != picture.Bytes().size() * 2) ThrowInvalidImage();
  std::vector<std::uint8_t> wide = MakeBuffer<std::uint8_t>(static_cast<std::size_t>(header.width) * 8);
  DecodeRows(context, header, SPNG_FMT_RGBA16, wide, [&](const DecodedRow& row) {
    NarrowToCoveredBgra(wide, picture.Row(row.y).data(), header.width, row);
  });
}

// Rows handed to a sink as they are decoded, each pass's row with only its
// own columns. 8-bit rows are decoded straight into the row handed on;
// 16-bit ones through a wide row.
void DecodeToSink(spng_ctx* context, const spng_ihdr& header, RowSink& sink) {
  const bool wide = header.bit_depth == 16;
  const int format = wide ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
  std::size_t length = 0;
  Check(spng_decoded_image_size(context, format, &length));
  const std::size_t pixels = static_cast<std::size_t>(header.width);
  if (length / header.height != pixels * (wide ? 8 : 4)) ThrowInvalidImage();
  std::vector<std::uint8_t> decoded = MakeBuffer<std::uint8_t>(wide ? pixels * 8 : 0);
  std::vector<std::uint8_t> out = MakeBuffer<std::uint8_t>(pixels * 4);
  DecodeRows(context, header, format, wide ? std::span(decoded) : std::span(out), [&](const DecodedRow& row) {
    if (wide) {
      NarrowToCoveredBgra(decoded, out.data(), header.width, row);
    } else if (row.step == 1) {
      ToCoveredBgra(out);
    } else {
      for (std::uint32_t x = row.first; x < header.width; x += row.step) ToCoveredBgra(out.data() + 4 * std::size_t{x});
    }
    sink.Put(row.y, out, static_cast<int>(row.first), static_cast<int>(row.step));
  });
}

// Reads on to IEND so that a damaged chunk after the image data (a bad
// IDAT checksum included) fails the load. A file that merely stops early
// after its image data is accepted.
void ReadTrailingChunks(spng_ctx* context) {
  const int result = spng_decode_chunks(context);
  if (result != SPNG_OK && result != SPNG_IO_EOF) ThrowInvalidImage();
}

Picture DecodePngOrRows(ByteSource& source, const PictureLimits& limits, RowSink* sink) {
  const std::uint64_t file_size = source.Remaining();
  std::array<std::uint8_t, kHeadBytes> head{};
  // The decoder checks the header's checksum only when it reads on.
  if (source.Read(head) != head.size() || !HeaderChecksumMatches(head)) ThrowInvalidImage();
  PngInput input{head, 0, &source};
  const SpngContext context = OpenDecoder(input);
  const spng_ihdr header = ReadHeader(context.get());
  limits.Check({header.width, header.height});
  if (!PictureFits(header.width, header.height, PixelLayout::kBgra32)) ThrowInvalidImage();
  CheckDataCanBeInFile(header, file_size);
  if (sink != nullptr && sink->Begin({static_cast<int>(header.width), static_cast<int>(header.height),
                                      PixelLayout::kBgra32, {}, header.interlace_method != 0})) {
    DecodeToSink(context.get(), header, *sink);
    ReadTrailingChunks(context.get());
    return {};
  }
  Picture picture(static_cast<int>(header.width), static_cast<int>(header.height), PixelLayout::kBgra32, false);
  if (header.bit_depth == 16) {
    DecodeWide(context.get(), header, picture);
  } else {
    DecodeNarrow(context.get(), picture);
  }
  ReadTrailingChunks(context.get());
  return picture;
}

}  // namespace

Picture DecodePng(ByteSource& source, const PictureLimits& limits) { return DecodePngOrRows(source, limits, nullptr); }

Picture DecodePngToSink(ByteSource& source, const PictureLimits& limits, RowSink& sink) {
  return DecodePngOrRows(source, limits, &sink);
}

}  // namespace mefa
