#include "support/webp_builder.h"

#include <webp/encode.h>

#include <stdexcept>
#include <string>

namespace mefa::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Bgra(int width, int height, const std::vector<std::uint32_t>& rgba) {
  if (rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    throw std::invalid_argument("WebP builder: pixel count does not match the size");
  }
  Bytes bgra;
  for (const std::uint32_t pixel : rgba) {
    bgra.insert(bgra.end(), {static_cast<std::uint8_t>(pixel >> 8), static_cast<std::uint8_t>(pixel >> 16),
                             static_cast<std::uint8_t>(pixel >> 24), static_cast<std::uint8_t>(pixel)});
  }
  return bgra;
}

Bytes Taken(std::uint8_t* output, std::size_t size) {
  if (size == 0) throw std::runtime_error("WebP builder: the encoder failed");
  Bytes bytes(output, output + size);
  WebPFree(output);
  return bytes;
}

void PutLe(Bytes& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutChunk(Bytes& out, const char* tag, const Bytes& data) {
  out.insert(out.end(), tag, tag + 4);
  PutLe(out, static_cast<std::uint32_t>(data.size()), 4);
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() % 2 != 0) out.push_back(0);
}

Bytes Riff(const Bytes& chunks) {
  Bytes out{'R', 'I', 'F', 'F'};
  PutLe(out, static_cast<std::uint32_t>(chunks.size() + 4), 4);
  out.insert(out.end(), {'W', 'E', 'B', 'P'});
  out.insert(out.end(), chunks.begin(), chunks.end());
  return out;
}

}  // namespace

Bytes LossyWebp(int width, int height, const std::vector<std::uint32_t>& rgba, float quality) {
  const Bytes bgra = Bgra(width, height, rgba);
  std::uint8_t* output = nullptr;
  const std::size_t size = WebPEncodeBGRA(bgra.data(), width, height, width * 4, quality, &output);
  return Taken(output, size);
}

Bytes LosslessWebp(int width, int height, const std::vector<std::uint32_t>& rgba) {
  const Bytes bgra = Bgra(width, height, rgba);
  std::uint8_t* output = nullptr;
  const std::size_t size = WebPEncodeLosslessBGRA(bgra.data(), width, height, width * 4, &output);
  return Taken(output, size);
}

Bytes AnimatedWebp(int canvas_width, int canvas_height, const std::vector<WebpFrame>& frames) {
  Bytes vp8x;
  PutLe(vp8x, 0x02 | 0x10, 4);  // animation, alpha
  PutLe(vp8x, static_cast<std::uint32_t>(canvas_width - 1), 3);
  PutLe(vp8x, static_cast<std::uint32_t>(canvas_height - 1), 3);
  Bytes anim;
  PutLe(anim, 0xFF0000FFu, 4);  // an opaque background colour, which readers may ignore
  PutLe(anim, 0, 2);
  Bytes chunks;
  PutChunk(chunks, "VP8X", vp8x);
  PutChunk(chunks, "ANIM", anim);
  for (const WebpFrame& frame : frames) {
    const Bytes still = LosslessWebp(frame.width, frame.height, frame.rgba);
    Bytes anmf;
    PutLe(anmf, static_cast<std::uint32_t>(frame.x / 2), 3);
    PutLe(anmf, static_cast<std::uint32_t>(frame.y / 2), 3);
    PutLe(anmf, static_cast<std::uint32_t>(frame.width - 1), 3);
    PutLe(anmf, static_cast<std::uint32_t>(frame.height - 1), 3);
    PutLe(anmf, 100, 3);  // duration
    anmf.push_back(0x02);  // no blending, no disposal
    anmf.insert(anmf.end(), still.begin() + 12, still.end());  // its VP8L chunk
    PutChunk(chunks, "ANMF", anmf);
  }
  return Riff(chunks);
}

Bytes WebpHeadOnly(WebpHeadKind kind, int width, int height) {
  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(height);
  Bytes data;
  const char* tag = "VP8X";
  switch (kind) {
    case WebpHeadKind::kVp8x:
    case WebpHeadKind::kVp8xAnimated:
      PutLe(data, kind == WebpHeadKind::kVp8xAnimated ? 0x02 : 0, 4);
      PutLe(data, w - 1, 3);
      PutLe(data, h - 1, 3);
      break;
    case WebpHeadKind::kVp8:
      tag = "VP8 ";
      data = {0x10, 0x02, 0x00, 0x9D, 0x01, 0x2A};  // a key frame
      PutLe(data, w, 2);
      PutLe(data, h, 2);
      break;
    case WebpHeadKind::kVp8l:
      tag = "VP8L";
      data = {0x2F};
      PutLe(data, (w - 1) | (h - 1) << 14, 4);
      break;
  }
  // The chunk claims the data a real picture would have; it is not here.
  Bytes chunks(tag, tag + 4);
  PutLe(chunks, 1u << 20, 4);
  chunks.insert(chunks.end(), data.begin(), data.end());
  Bytes out = Riff(chunks);
  return out;
}

}  // namespace mefa::test
