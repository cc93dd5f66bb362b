/*
 * Matches a picture's first bytes against fixed signatures; the very first byte differs from type
 * to type, so the order of the tests does not affect the answer.
 */
#include "formats/sniff.h"

#include <algorithm>
#include <array>

namespace mefa {
namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::array<std::uint8_t, 6> kGif87a{'G', 'I', 'F', '8', '7', 'a'};
constexpr std::array<std::uint8_t, 6> kGif89a{'G', 'I', 'F', '8', '9', 'a'};
constexpr std::array<std::uint8_t, 2> kBmpSignature{'B', 'M'};
constexpr std::array<std::uint8_t, 3> kJpegSignature{0xFF, 0xD8, 0xFF};
constexpr std::array<std::uint8_t, 4> kRiff{'R', 'I', 'F', 'F'};
constexpr std::array<std::uint8_t, 4> kWebp{'W', 'E', 'B', 'P'};

template <std::size_t N>
bool StartsWith(std::span<const std::uint8_t> head, const std::array<std::uint8_t, N>& signature) {
  // The length is tested first, so std::equal never reads past a short head.
  return head.size() >= N && std::equal(signature.begin(), signature.end(), head.begin());
}

}  // namespace

ContentType SniffContent(std::span<const std::uint8_t> head) {
  if (StartsWith(head, kPngSignature)) return ContentType::kPng;
  if (StartsWith(head, kGif87a) || StartsWith(head, kGif89a)) return ContentType::kGif;
  if (StartsWith(head, kBmpSignature)) return ContentType::kBmp;
  if (StartsWith(head, kJpegSignature)) return ContentType::kJpeg;
  // Bytes 4 to 7 are not compared. The length test must come before subspan(8), whose offset may
  // not exceed the span's size: a 6-byte head starting with RIFF is unknown.
  if (StartsWith(head, kRiff) && head.size() >= 12 && StartsWith(head.subspan(8), kWebp)) return ContentType::kWebp;
  return ContentType::kUnknown;
}

}  // namespace mefa
