#include "icon/icns_listing.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/byte_source.h"
#include "core/failures.h"
#include "icon/ico_listing.h"
#include "icon/icns_layout.h"

namespace mefa {
namespace {

constexpr std::size_t kHeadBytes = 26;  // PNG signature and IHDR up to the colour type
constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::array<std::uint8_t, 12> kJp2Signature = {0, 0, 0, 12, 'j', 'P', ' ', ' ', '\r', '\n', 0x87, '\n'};
constexpr std::array<std::uint8_t, 4> kJ2kCodestream = {0xFF, 0x4F, 0xFF, 0x51};

template <std::size_t N>
bool StartsWith(std::span<const std::uint8_t> data, const std::array<std::uint8_t, N>& prefix) {
  return data.size() >= N && std::equal(prefix.begin(), prefix.end(), data.begin());
}

std::string TypeText(std::span<const std::uint8_t> name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') {
      text += static_cast<char>(c);
    } else {
      text += "\\x";
      text += kHex[c >> 4];
      text += kHex[c & 15];
    }
  }
  return text;
}

std::string SizeText(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

void Describe(std::span<const std::uint8_t> head, IcnsListingElement& element) {
  if (element.known != nullptr) element.width = element.height = element.known->side;
  if (StartsWith(head, kPngSignature)) {
    element.kind = "PNG";
    if (head.size() < kHeadBytes) {
      element.warnings.push_back("the image header cannot be read");
      return;
    }
    const ByteReader png(head);
    element.width = png.U32BigEndian(16);
    element.height = png.U32BigEndian(20);
    if (head[24] != 8 || head[25] != 6) {
      element.warnings.push_back("the PNG image is not 8-bit RGBA (colour type " + std::to_string(head[25]) +
                                 ", bit depth " + std::to_string(head[24]) + ")");
    }
    if (element.known != nullptr && (element.width != element.known->side || element.height != element.known->side)) {
      element.warnings.push_back("the image is " + SizeText(element.width, element.height) + " but " + element.type +
                                 " holds " + SizeText(element.known->side, element.known->side));
    }
  } else if (head.size() >= 4 && std::memcmp(head.data(), "ARGB", 4) == 0) {
    element.kind = "ARGB";
  } else if (StartsWith(head, kJp2Signature) || StartsWith(head, kJ2kCodestream)) {
    element.kind = "JPEG 2000";
  } else {
    element.kind = "data";
  }
  if (element.known == nullptr) return;
  const bool argb = element.known->data == IcnsData::kArgb;
  if (argb ? element.kind != "ARGB" : element.kind == "ARGB") {
    element.warnings.push_back(element.type + " holds " + (argb ? "ARGB" : "PNG") + " data, not " + element.kind);
  }
}


// The table of contents held against the headers of the elements besides
// it, in file order, as the walk meets them: the table is read a block at
// a time and nothing is kept per element, so a file of millions of tiny
// elements lists in a few kilobytes.
class TableCheck {
 public:
  explicit TableCheck(ByteSource& file) : file_(file) {}

  bool Found() const { return found_; }

  // The table's element at `at`, its data wholly in the file. Elements met
  // before it are read again, from the first, to be held against its
  // start; the walk seeks before each element, so moving is harmless.
  void Take(std::uint64_t at, std::uint32_t bytes) {
    found_ = true;
    table_offset_ = at + kIcnsElementHeaderBytes;
    table_bytes_ = bytes;
    for (std::uint64_t before = kIcnsHeaderBytes; before < at && same_;) {
      std::array<std::uint8_t, kIcnsElementHeaderBytes> header{};
      file_.Seek(before);
      file_.ReadExactly(header);
      Hold(header);
      // The walk reached the table, so each of these is whole and at least its header long.
      before += ByteReader(header).U32BigEndian(4);
    }
  }

  // The next element's header (type and length) after those held so far.
  void Hold(std::span<const std::uint8_t> header) {
    if (!found_ || !same_) return;  // before the table: read again once it is found
    if (table_bytes_ - compared_ < header.size()) {
      same_ = false;
      return;
    }
    for (const std::uint8_t byte : header) {
      if (TableByte(compared_++) != byte) {
        same_ = false;
        return;
      }
    }
  }

  // No table, or one naming exactly the elements held.
  bool Matches() const { return !found_ || (same_ && compared_ == table_bytes_); }

 private:
  std::uint8_t TableByte(std::uint64_t index) {
    if (index < block_start_ || index >= block_start_ + block_size_) {
      block_start_ = index;
      block_size_ = static_cast<std::size_t>(std::min<std::uint64_t>(block_.size(), table_bytes_ - index));
      file_.Seek(table_offset_ + index);
      file_.ReadExactly(std::span<std::uint8_t>(block_).first(block_size_));
    }
    return block_[static_cast<std::size_t>(index - block_start_)];
  }

  ByteSource& file_;
  bool found_ = false;
  bool same_ = true;
  std::uint64_t table_offset_ = 0;
  std::uint64_t table_bytes_ = 0;
  std::uint64_t compared_ = 0;
  std::array<std::uint8_t, 4096> block_{};
  std::uint64_t block_start_ = 0;
  std::size_t block_size_ = 0;
};

}  // namespace

bool IsIcnsStart(std::span<const std::uint8_t> head) {
  return head.size() >= 4 && std::memcmp(head.data(), "icns", 4) == 0;
}

IcnsListing ListIcns(ByteSource& file) {
  const std::uint64_t file_size = file.Size();
  if (file_size < kIcnsHeaderBytes) ThrowNotAnIconFile();
  file.Seek(0);
  std::array<std::uint8_t, kIcnsHeaderBytes> header{};
  file.ReadExactly(header);
  if (!IsIcnsStart(header)) ThrowNotAnIconFile();
  IcnsListing listing;
  const std::uint32_t declared = ByteReader(header).U32BigEndian(4);
  if (declared != file_size) {
    listing.warnings.push_back("the header gives the file's length as " + std::to_string(declared) + ", not " +
                               std::to_string(file_size));
  }

  TableCheck table(file);
  std::size_t count = 0;
  for (std::uint64_t at = kIcnsHeaderBytes; at < file_size;) {
    if (file_size - at < kIcnsElementHeaderBytes) {
      listing.warnings.push_back("the file ends inside an element's header");
      break;
    }
    std::array<std::uint8_t, kIcnsElementHeaderBytes + kHeadBytes> head{};
    file.Seek(at);
    const std::size_t got = file.Read(head);
    const std::span<const std::uint8_t> name(head.data(), 4);
    const std::uint32_t length = ByteReader(head).U32BigEndian(4);
    IcnsListingElement element;
    element.type = TypeText(name);
    element.known = FindIcnsType(name);
    element.offset = static_cast<std::uint32_t>(at + kIcnsElementHeaderBytes);
    bool last = false;
    if (length < kIcnsElementHeaderBytes) {
      element.warnings.push_back("the element's length, " + std::to_string(length) + ", is shorter than its header");
      last = true;
    } else {
      element.bytes = length - static_cast<std::uint32_t>(kIcnsElementHeaderBytes);
      if (at + length > file_size) {
        element.warnings.push_back("the data runs past the end of the file");
        last = true;
      }
      const std::size_t data_head = std::min<std::size_t>({got - kIcnsElementHeaderBytes, element.bytes, kHeadBytes});
      Describe(std::span<const std::uint8_t>(head).subspan(kIcnsElementHeaderBytes, data_head), element);
      if (std::memcmp(name.data(), "TOC ", 4) == 0 && !table.Found() && !last) {
        table.Take(at, element.bytes);
      } else {
        table.Hold(std::span<const std::uint8_t>(head).first(kIcnsElementHeaderBytes));
      }
    }
    if (listing.elements.size() < kMaxListedEntries) {
      listing.elements.push_back(std::move(element));
    } else {
      ++listing.more_elements;
    }
    ++count;
    if (last) break;
    at += length;
  }
  if (!table.Matches()) listing.warnings.push_back("the table of contents does not match the elements");
  if (count == 0) listing.warnings.push_back("the file holds no elements");
  return listing;
}

std::vector<std::string> IcnsListingLines(const IcnsListing& listing) {
  std::vector<std::string> lines;
  for (const IcnsListingElement& element : listing.elements) {
    std::string line = element.type + " ";
    if (element.width != 0) line += SizeText(element.width, element.height) + " ";
    if (element.known != nullptr || element.kind == "PNG") line += element.kind + " ";
    lines.push_back(line + std::to_string(element.bytes) + " bytes");
    for (const std::string& warning : element.warnings) lines.push_back("  warning: " + warning);
  }
  if (listing.more_elements != 0) lines.push_back(std::to_string(listing.more_elements) + " more elements not listed");
  for (const std::string& warning : listing.warnings) lines.push_back("warning: " + warning);
  return lines;
}

}  // namespace mefa
