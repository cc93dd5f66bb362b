#include "formats/webp.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "core/failures.h"

namespace mefa {
namespace {

constexpr std::size_t kRiffHeaderBytes = 12;
constexpr std::size_t kChunkHeaderBytes = 8;
constexpr std::size_t kVp8xBytes = 10;
constexpr std::size_t kAnimBytes = 6;
constexpr std::uint8_t kVp8lSignature = 0x2F;
constexpr std::array<std::uint8_t, 3> kVp8StartCode{0x9D, 0x01, 0x2A};
// VP8X flags: the animation bit we act on; the metadata bits are cleared
// because their chunks are not carried over.
constexpr std::uint8_t kAnimationFlag = 0x02;
constexpr std::uint8_t kMetadataFlags = 0x20 | 0x08 | 0x04;  // ICC, EXIF, XMP
// Chunks before the picture's own that are skipped; a file of millions of
// empty chunks would otherwise cost a read each.
constexpr int kMaxSkippedChunks = 1024;

using Tag = std::string_view;

bool HasTag(std::span<const std::uint8_t> bytes, std::size_t at, Tag tag) {
  return bytes.size() >= at + 4 && std::memcmp(bytes.data() + at, tag.data(), 4) == 0;
}

std::uint32_t U24(const ByteReader& reader, std::size_t at) {
  return reader.U8(at) | static_cast<std::uint32_t>(reader.U8(at + 1)) << 8 |
         static_cast<std::uint32_t>(reader.U8(at + 2)) << 16;
}

struct Chunk {
  std::array<std::uint8_t, 4> tag{};
  std::uint32_t size = 0;
  std::uint64_t data_at = 0;

  bool Is(Tag name) const { return HasTag(tag, 0, name); }
};

// The chunks of one RIFF container, in order, never past its end; a chunk
// claiming more than is left fails at once.
class ChunkWalker {
 public:
  ChunkWalker(ByteSource& source, std::uint64_t end) : source_(source), end_(end) {}

  std::optional<Chunk> Next() {
    const std::uint64_t at = source_.Position();
    if (at >= end_ || end_ - at < kChunkHeaderBytes) return std::nullopt;
    std::array<std::uint8_t, kChunkHeaderBytes> header{};
    source_.ReadExactly(header);
    Chunk chunk;
    std::copy_n(header.begin(), 4, chunk.tag.begin());
    chunk.size = ByteReader(header).U32(4);
    chunk.data_at = at + kChunkHeaderBytes;
    if (chunk.size > end_ - chunk.data_at) ThrowInvalidImage();
    return chunk;
  }

  // Past the chunk and its pad byte; the last pad may be missing.
  void Skip(const Chunk& chunk) {
    const std::uint64_t next = chunk.data_at + chunk.size + (chunk.size & 1u);
    source_.Seek(std::min(next, end_));
  }

  // The chunk as it stands, header and pad byte included, added to `out`.
  void Append(const Chunk& chunk, std::vector<std::uint8_t>& out) {
    const std::size_t at = out.size();
    const std::size_t padded = chunk.size + (chunk.size & 1u);
    try {
      out.resize(at + kChunkHeaderBytes + padded, 0);
    } catch (const std::bad_alloc&) {
      ThrowOutOfMemory();
    }
    std::copy(chunk.tag.begin(), chunk.tag.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    for (std::size_t i = 0; i < 4; ++i) out[at + 4 + i] = static_cast<std::uint8_t>(chunk.size >> (8 * i));
    source_.Seek(chunk.data_at);
    source_.ReadExactly(std::span<std::uint8_t>(out).subspan(at + kChunkHeaderBytes, chunk.size));
    Skip(chunk);
  }

 private:
  ByteSource& source_;
  std::uint64_t end_;
};

// A container holding only what the codec needs: the chunks are copied
// into it as they are met, then its size is set.
std::vector<std::uint8_t> NewContainer() {
  return {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
}

void CloseContainer(std::vector<std::uint8_t>& container) {
  const auto size = static_cast<std::uint32_t>(container.size() - 8);
  for (std::size_t i = 0; i < 4; ++i) container[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
}

// Still: VP8X (if any), the first ALPH, then the VP8 or VP8L chunk.
// Animated: VP8X, ANIM, then the first ANMF. Everything else is skipped.
std::vector<std::uint8_t> GatherChunks(ChunkWalker& walker, bool animated) {
  std::vector<std::uint8_t> container = NewContainer();
  const std::optional<Chunk> first = walker.Next();
  if (!first) ThrowInvalidImage();
  if (first->Is("VP8 ") || first->Is("VP8L")) {
    walker.Append(*first, container);
    CloseContainer(container);
    return container;
  }
  if (!first->Is("VP8X") || first->size < kVp8xBytes || first->size > 64) ThrowInvalidImage();
  walker.Append(*first, container);
  container[kRiffHeaderBytes + kChunkHeaderBytes] &= static_cast<std::uint8_t>(~kMetadataFlags);

  bool have_alpha = false;
  bool have_anim = false;
  int skipped = 0;
  while (const std::optional<Chunk> chunk = walker.Next()) {
    if (animated && chunk->Is("ANIM") && !have_anim && chunk->size == kAnimBytes) {
      walker.Append(*chunk, container);
      have_anim = true;
    } else if (animated && chunk->Is("ANMF")) {
      if (!have_anim) ThrowInvalidImage();
      walker.Append(*chunk, container);
      CloseContainer(container);
      return container;
    } else if (!animated && chunk->Is("ALPH") && !have_alpha) {
      walker.Append(*chunk, container);
      have_alpha = true;
    } else if (!animated && (chunk->Is("VP8 ") || chunk->Is("VP8L"))) {
      walker.Append(*chunk, container);
      CloseContainer(container);
      return container;
    } else {
      if (++skipped > kMaxSkippedChunks) ThrowInvalidImage();
      walker.Skip(*chunk);
    }
  }
  ThrowInvalidImage();
}

// The codec's bitstream (a still container, or one frame's payload) into
// a rectangle of the picture starting at (x, y), of the size it declares.
void DecodeInto(std::span<const std::uint8_t> bitstream, Picture& picture, int x, int y, int width, int height) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) ThrowInvalidImage();
  if (WebPGetFeatures(bitstream.data(), bitstream.size(), &config.input) != VP8_STATUS_OK) ThrowInvalidImage();
  if (config.input.width != width || config.input.height != height) ThrowInvalidImage();
  if (x < 0 || y < 0 || width > picture.Width() - x || height > picture.Height() - y) ThrowInvalidImage();
  const std::size_t stride = picture.RowBytes();
  config.output.colorspace = MODE_BGRA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = picture.Row(y).data() + 4 * static_cast<std::size_t>(x);
  config.output.u.RGBA.stride = static_cast<int>(stride);
  config.output.u.RGBA.size = stride * static_cast<std::size_t>(height - 1) + 4 * static_cast<std::size_t>(width);
  const VP8StatusCode status = WebPDecode(bitstream.data(), bitstream.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status == VP8_STATUS_OUT_OF_MEMORY) ThrowOutOfMemory();
  if (status != VP8_STATUS_OK) ThrowInvalidImage();
}

struct DemuxerDelete {
  void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};

struct FrameIterator {
  WebPIterator iterator{};
  ~FrameIterator() { WebPDemuxReleaseIterator(&iterator); }
};

// The first frame on a transparent canvas: on nothing, blending and
// disposal do not matter.
void DecodeFirstFrame(std::span<const std::uint8_t> container, Picture& picture) {
  const WebPData data{container.data(), container.size()};
  const std::unique_ptr<WebPDemuxer, DemuxerDelete> demuxer(WebPDemux(&data));
  if (!demuxer) ThrowInvalidImage();
  if (WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH) != static_cast<std::uint32_t>(picture.Width()) ||
      WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT) != static_cast<std::uint32_t>(picture.Height())) {
    ThrowInvalidImage();
  }
  FrameIterator frame;
  if (!WebPDemuxGetFrame(demuxer.get(), 1, &frame.iterator)) ThrowInvalidImage();
  const WebPIterator& it = frame.iterator;
  DecodeInto({it.fragment.bytes, it.fragment.size}, picture, it.x_offset, it.y_offset, it.width, it.height);
}

void ClearTransparentPixels(Picture& picture) {
  const auto bytes = picture.Bytes();
  for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
    if (bytes[i + 3] == 0) bytes[i] = bytes[i + 1] = bytes[i + 2] = 0;
  }
}

}  // namespace

std::optional<WebpHeader> ProbeWebp(std::span<const std::uint8_t> head) {
  if (!HasTag(head, 0, "RIFF") || !HasTag(head, 8, "WEBP")) return std::nullopt;
  const ByteReader reader(head);
  constexpr std::size_t data = kRiffHeaderBytes + kChunkHeaderBytes;
  WebpHeader header;
  if (HasTag(head, 12, "VP8X")) {
    if (head.size() < data + kVp8xBytes) return std::nullopt;
    header.animated = (reader.U8(data) & kAnimationFlag) != 0;
    header.width = std::int64_t{U24(reader, data + 4)} + 1;
    header.height = std::int64_t{U24(reader, data + 7)} + 1;
  } else if (HasTag(head, 12, "VP8 ")) {
    if (head.size() < data + 10) return std::nullopt;
    // A key frame (bit 0 clear), then the start code, then 14-bit sides.
    if ((reader.U8(data) & 1u) != 0) return std::nullopt;
    if (!std::equal(kVp8StartCode.begin(), kVp8StartCode.end(), head.begin() + data + 3)) return std::nullopt;
    header.width = reader.U16(data + 6) & 0x3FFF;
    header.height = reader.U16(data + 8) & 0x3FFF;
  } else if (HasTag(head, 12, "VP8L")) {
    if (head.size() < data + 5 || reader.U8(data) != kVp8lSignature) return std::nullopt;
    const std::uint32_t bits = reader.U32(data + 1);
    header.width = std::int64_t{bits & 0x3FFF} + 1;
    header.height = std::int64_t{(bits >> 14) & 0x3FFF} + 1;
  } else {
    return std::nullopt;
  }
  if (header.width == 0 || header.height == 0) return std::nullopt;
  return header;
}

Picture DecodeWebp(ByteSource& source, const PictureLimits& limits) {
  const std::uint64_t start = source.Position();
  std::array<std::uint8_t, kWebpHeadBytes> head{};
  const std::size_t got = source.Read(head);
  const std::optional<WebpHeader> header = ProbeWebp(std::span<const std::uint8_t>(head).first(got));
  if (!header) ThrowInvalidImage();
  limits.Check({header->width, header->height});
  if (!PictureFits(header->width, header->height, PixelLayout::kBgra32)) ThrowInvalidImage();

  // The container's own size bounds every chunk; one that claims more than
  // the file holds is damaged, as the codec would find.
  const std::uint64_t riff_end = start + 8 + ByteReader(head).U32(4);
  if (riff_end > source.Size()) ThrowInvalidImage();
  source.Seek(start + kRiffHeaderBytes);
  ChunkWalker walker(source, riff_end);
  const std::vector<std::uint8_t> container = GatherChunks(walker, header->animated);

  const auto width = static_cast<int>(header->width);
  const auto height = static_cast<int>(header->height);
  Picture picture(width, height, PixelLayout::kBgra32, header->animated);
  if (header->animated) {
    DecodeFirstFrame(container, picture);
  } else {
    DecodeInto(container, picture, 0, 0, width, height);
  }
  ClearTransparentPixels(picture);
  return picture;
}

}  // namespace mefa
