// Files of at most 1 MB built to make decoding slow, each beside an
// ordinary picture of its format (the peer) in the same run: reading the
// file, decoding it with the icon limits and making the icon's bytes. The
// save is left out: it costs the same whatever the picture was.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "convert/picture_kind.h"
#include "core/failures.h"
#include "core/file_source.h"
#include "core/limits.h"
#include "icon/ico_writer.h"
#include "support/bmp_builder.h"
#include "support/gif_builder.h"
#include "support/jpeg_builder.h"
#include "support/png_builder.h"
#include "support/temp_dir.h"

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMegabyte = 1'000'000;

const test::TempDir& Folder() {
  static const test::TempDir dir;
  return dir;
}

void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

void PutBigEndian32(Bytes& to, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) to.push_back(static_cast<std::uint8_t>(value >> shift));
}

// ------------------------------------------------------------------ JPEG

// Scan headers of a progressive file that refine every component's DC bit
// and carry no data.
Bytes WithEmptyScans(const Bytes& progressive, std::size_t limit_bytes, int most) {
  const long frame = test::FindMarker(progressive, 0xC2);
  const std::size_t ids = static_cast<std::size_t>(frame) + 10;
  const Bytes scan = {0xFF, 0xDA, 0x00, 0x0C, 3,    progressive[ids], 0x00, progressive[ids + 3], 0x00,
                      progressive[ids + 6], 0x00, 0x00, 0x00, 0x10};
  Bytes bytes(progressive.begin(), progressive.end() - 2);
  for (int i = 0; i < most && bytes.size() + scan.size() + 2 <= limit_bytes; ++i) Append(bytes, scan);
  Append(bytes, {0xFF, 0xD9});
  return bytes;
}

Bytes JpegPeer() { return test::MakeJpeg(256, 256, test::GradientRgb(256, 256)); }

Bytes JpegProgressive() {
  return test::MakeJpeg(256, 256, test::GradientRgb(256, 256), {.quality = 90, .progressive = true});
}

// As many scans as any file may have: the most work a file can ask for.
Bytes JpegMostScans() { return WithEmptyScans(JpegProgressive(), kMegabyte, 990); }

// A megabyte of scans: refused once the scan limit is passed.
Bytes JpegEndlessScans() { return WithEmptyScans(JpegProgressive(), kMegabyte, 1'000'000); }

// A restart marker after every block row, and the restart interval field
// then raised to its most, so that the decoder resynchronises at each.
Bytes JpegHugeRestartInterval() {
  Bytes bytes = test::MakeJpeg(256, 256, test::GradientRgb(256, 256), {.restart_rows = 1});
  const long dri = test::FindMarker(bytes, 0xDD);
  if (dri >= 0) {
    bytes[static_cast<std::size_t>(dri) + 4] = 0xFF;
    bytes[static_cast<std::size_t>(dri) + 5] = 0xFF;
  }
  return bytes;
}

// Fill bytes (0xFF) may precede any marker: a megabyte of them.
Bytes JpegFillBytes() {
  const Bytes peer = JpegPeer();
  const long scan = test::FindMarker(peer, 0xDA);
  Bytes bytes(peer.begin(), peer.begin() + scan);
  bytes.insert(bytes.end(), kMegabyte - peer.size(), 0xFF);
  bytes.insert(bytes.end(), peer.begin() + scan, peer.end());
  return bytes;
}

// ------------------------------------------------------------------- GIF

Bytes GifPeer() { return test::PatternGif(256, 256); }

// A megabyte of one-byte comment blocks before the first image.
Bytes GifTinyExtensionBlocks() {
  const Bytes peer = GifPeer();
  const std::size_t screen_end = 13 + (static_cast<std::size_t>(2) << (peer[10] & 7)) * 3;
  Bytes bytes(peer.begin(), peer.begin() + static_cast<std::ptrdiff_t>(screen_end));
  bytes.insert(bytes.end(), {0x21, 0xFE});
  while (bytes.size() + peer.size() + 3 < kMegabyte) bytes.insert(bytes.end(), {0x01, 'x'});
  bytes.push_back(0x00);
  bytes.insert(bytes.end(), peer.begin() + static_cast<std::ptrdiff_t>(screen_end), peer.end());
  return bytes;
}

// One colour everywhere: the LZW strings grow as long as codes allow.
Bytes GifDeepCodes() {
  test::GifRecipe recipe;
  recipe.screen_width = 256;
  recipe.screen_height = 256;
  recipe.global_colours.assign(256, 0x336699);
  test::GifFrameRecipe frame;
  frame.width = 256;
  frame.height = 256;
  frame.indexes.assign(256 * 256, 7);
  recipe.frames.push_back(frame);
  return test::BuildGif(recipe);
}

// ------------------------------------------------------------------- PNG

Bytes PngPeer() { return test::PatternRgbaPng(256, 256); }

void PutChunk(Bytes& png, const char* type, const std::uint8_t* data, std::size_t length) {
  PutBigEndian32(png, static_cast<std::uint32_t>(length));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data, data + length);
  PutBigEndian32(png, static_cast<std::uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(length + 4))));
}

// A 128 x 128 RGBA picture whose stored (uncompressed) data comes in
// one-byte IDAT chunks.
Bytes PngTinyIdatChunks() {
  constexpr std::uint32_t kSide = 128;
  Bytes raw;
  for (std::uint32_t y = 0; y < kSide; ++y) {
    raw.push_back(0);  // no filter
    for (std::uint32_t x = 0; x < kSide * 4; ++x) raw.push_back(static_cast<std::uint8_t>(x * y));
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packed_size);
  compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 0);
  packed.resize(packed_size);

  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes header;
  PutBigEndian32(header, kSide);
  PutBigEndian32(header, kSide);
  header.insert(header.end(), {8, 6, 0, 0, 0});
  PutChunk(png, "IHDR", header.data(), header.size());
  for (const std::uint8_t byte : packed) PutChunk(png, "IDAT", &byte, 1);
  PutChunk(png, "IEND", nullptr, 0);
  return png;
}

// A megabyte of small private chunks ahead of the image data.
Bytes PngManySmallChunks() {
  const Bytes peer = PngPeer();
  constexpr std::size_t kHeaderEnd = 8 + 25;  // signature and IHDR
  Bytes png(peer.begin(), peer.begin() + kHeaderEnd);
  const std::array<std::uint8_t, 4> data{1, 2, 3, 4};
  while (png.size() + peer.size() + 16 < kMegabyte) PutChunk(png, "prVt", data.data(), data.size());
  png.insert(png.end(), peer.begin() + kHeaderEnd, peer.end());
  return png;
}

// ------------------------------------------------------------------- BMP

Bytes BmpPeer() { return test::SolidBmp(256, 256, 24, 0x336699); }

// Run-length data that is a megabyte of moves by nothing.
Bytes BmpRleDeltas() {
  test::BmpRecipe recipe;
  recipe.width = 256;
  recipe.height = 256;
  recipe.bit_count = 8;
  recipe.compression = test::BI_RLE8;
  recipe.clr_used = 2;
  recipe.palette = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  while (recipe.pixels.size() + 1100 < kMegabyte) recipe.pixels.insert(recipe.pixels.end(), {0, 2, 0, 0});
  recipe.pixels.insert(recipe.pixels.end(), {0, 1});
  recipe.size_image = static_cast<std::uint32_t>(recipe.pixels.size());
  return test::BuildBmp(recipe);
}

// ------------------------------------------------------------------------

std::string Write(const std::string& name, const Bytes& bytes) { return Folder().Write(name, bytes); }

void DecodeAndBuild(benchmark::State& state, const std::string& name, const Bytes& bytes) {
  const std::string path = Write(name, bytes);
  const PictureKind kind = KindOf(path);
  std::string outcome = "converts";
  for (auto _ : state) {
    try {
      FileSource source(path);
      const Picture picture = DecodeKind(kind, source, kIconPictureLimits);
      benchmark::DoNotOptimize(IcoFile(picture).Size());
    } catch (const Failure& failure) {
      outcome = failure.Message();
    } catch (const PictureTooLarge&) {
      outcome = "refused";
    }
  }
  state.SetLabel(std::to_string(bytes.size()) + " bytes, " + outcome);
}

#define MEFA_WORST_CASE(name, file, make)                                                      \
  void BM_##name(benchmark::State& state) { DecodeAndBuild(state, file, make()); }            \
  BENCHMARK(BM_##name)->Unit(benchmark::kMillisecond)

MEFA_WORST_CASE(JpegPeer, "peer.jpg", JpegPeer);
MEFA_WORST_CASE(JpegMostScans, "most_scans.jpg", JpegMostScans);
MEFA_WORST_CASE(JpegEndlessScans, "endless_scans.jpg", JpegEndlessScans);
MEFA_WORST_CASE(JpegHugeRestartInterval, "restarts.jpg", JpegHugeRestartInterval);
MEFA_WORST_CASE(JpegFillBytes, "fill.jpg", JpegFillBytes);
MEFA_WORST_CASE(GifPeer, "peer.gif", GifPeer);
MEFA_WORST_CASE(GifTinyExtensionBlocks, "blocks.gif", GifTinyExtensionBlocks);
MEFA_WORST_CASE(GifDeepCodes, "deep.gif", GifDeepCodes);
MEFA_WORST_CASE(PngPeer, "peer.png", PngPeer);
MEFA_WORST_CASE(PngTinyIdatChunks, "tiny_idat.png", PngTinyIdatChunks);
MEFA_WORST_CASE(PngManySmallChunks, "chunks.png", PngManySmallChunks);
MEFA_WORST_CASE(BmpPeer, "peer.bmp", BmpPeer);
MEFA_WORST_CASE(BmpRleDeltas, "deltas.bmp", BmpRleDeltas);

}  // namespace
}  // namespace mefa
