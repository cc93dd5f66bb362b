#include "convert/extract.h"

#include <array>
#include <functional>
#include <map>

#include "core/failures.h"
#include "core/file_source.h"
#include "core/folder.h"
#include "core/limits.h"
#include "core/paths.h"
#include "convert/icon_entry.h"
#include "formats/png.h"
#include "icon/icns_argb.h"
#include "icon/icns_listing.h"
#include "icon/ico_listing.h"
#include "icon/icon_set_writer.h"
#include "save/replace_file.h"

namespace mefa {
namespace {

std::string SizeName(const ExtractedShape& shape) {
  if (shape.width == shape.height) return std::to_string(shape.width);
  return std::to_string(shape.width) + "x" + std::to_string(shape.height);
}

std::string DepthName(const ExtractedShape& shape) {
  return SizeName(shape) + "-" + std::to_string(shape.bits_per_pixel) + "bpp";
}

std::string Described(std::size_t index, const IcoListingEntry& entry) {
  return "Entry " + std::to_string(index + 1) + " (" + std::to_string(entry.width) + "x" +
         std::to_string(entry.height) + ", " + std::to_string(entry.bits_per_pixel) + " bpp " +
         (entry.png ? "PNG" : "BMP") + ")";
}

}  // namespace

std::string PathLessExtension(const std::string& path) {
  const std::string name = FileNameOf(path);
  const std::size_t extension = ExtensionOf(path).size();
  return extension < name.size() ? path.substr(0, path.size() - extension) : path;
}

std::vector<std::string> ExtractedNames(const std::string& base, const std::vector<ExtractedShape>& shapes) {
  std::map<std::string, std::size_t> by_size;
  std::map<std::string, std::size_t> by_depth;
  for (const ExtractedShape& shape : shapes) {
    ++by_size[SizeName(shape)];
    ++by_depth[DepthName(shape)];
  }
  std::map<std::string, std::size_t> numbered;
  std::vector<std::string> names;
  for (const ExtractedShape& shape : shapes) {
    std::string name = SizeName(shape);
    if (by_size[name] > 1) {
      name = DepthName(shape);
      if (by_depth[name] > 1) {
        const std::size_t number = ++numbered[name];
        name += '-';
        name += std::to_string(number);
      }
    }
    names.push_back(base + "-" + name + ".png");
  }
  return names;
}

namespace {

// One image to take out: what it is called in messages, its shape for
// its name, where its data lies, and how to decode that data.
struct Extractable {
  std::string described;
  ExtractedShape shape;
  std::uint32_t offset = 0;
  std::uint32_t bytes = 0;
  std::function<Picture(std::span<const std::uint8_t>)> decode;
};

std::vector<Extractable> IcoExtractables(ByteSource& source, std::size_t& not_taken) {
  const IcoListing listing = ListIco(source);
  not_taken = listing.more_entries;
  std::vector<Extractable> items;
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    const IcoListingEntry& entry = listing.entries[i];
    items.push_back({Described(i, entry), {entry.width, entry.height, entry.bits_per_pixel}, entry.offset, entry.bytes,
                     [](std::span<const std::uint8_t> data) { return DecodeIconEntry(data); }});
  }
  return items;
}

// The PNG elements and the ARGB ones of the modern types; the others (the
// table of contents, older kinds of data) hold no picture we read.
std::vector<Extractable> IcnsExtractables(ByteSource& source, std::size_t& not_taken) {
  const IcnsListing listing = ListIcns(source);
  not_taken = listing.more_elements;
  std::vector<Extractable> items;
  for (std::size_t i = 0; i < listing.elements.size(); ++i) {
    const IcnsListingElement& element = listing.elements[i];
    const bool argb = element.kind == "ARGB" && element.known != nullptr;
    if (element.kind != "PNG" && !argb) continue;
    std::string described = "Element " + std::to_string(i + 1) + " (" + element.type + ", " +
                            std::to_string(element.width) + "x" + std::to_string(element.height) + " " +
                            element.kind + ")";
    const int side = argb ? element.known->side : 0;
    items.push_back({std::move(described), {element.width, element.height, 32}, element.offset, element.bytes,
                     [side](std::span<const std::uint8_t> data) {
                       if (side != 0) return DecodeIcnsArgb(data, side);
                       MemorySource png(data);
                       return DecodePng(png, kIcoEntryLimits);
                     }});
  }
  return items;
}

}  // namespace

ExtractionResult ExtractIcon(const std::string& ico_path, const ExtractionSink& saved, const ExtractionSink& failed) {
  // The PNGs go into the very folder the icon was read from.
  const Folder folder(ico_path);
  FileSource source(folder, ico_path);
  if (source.Size() > kMaxExtractedIcoBytes) ThrowNotAnIconFile();
  std::array<std::uint8_t, 4> head{};
  source.Read(head);
  ExtractionResult result;
  const std::vector<Extractable> items =
      IsIcnsStart(head) ? IcnsExtractables(source, result.not_taken) : IcoExtractables(source, result.not_taken);
  const KeptSources icon_itself{{source.Id()}, kImageWouldReplaceIcon};

  std::vector<ExtractedShape> shapes;
  for (const Extractable& item : items) shapes.push_back(item.shape);
  const std::vector<std::string> names = ExtractedNames(PathLessExtension(ico_path), shapes);

  for (std::size_t i = 0; i < items.size(); ++i) {
    const Extractable& item = items[i];
    Picture picture;
    try {
      // Only data wholly inside the file is taken, one entry at a time.
      if (item.bytes == 0 || std::uint64_t{item.offset} + item.bytes > source.Size()) ThrowIconImageNotValid();
      source.Seek(item.offset);
      picture = item.decode(source.ReadBytes(item.bytes));
    } catch (const PictureTooLarge&) {
      failed(item.described + " not extracted: larger than " + std::to_string(kIcoEntryLimits.max_side) +
                 " pixels a side",
             {});
      ++result.failed;
      continue;
    } catch (const InvalidPicture& failure) {
      failed(item.described + " not extracted: " + failure.Message(), {});
      ++result.failed;
      continue;
    } catch (const ReadFailure& failure) {
      failed(item.described + " not extracted: " + failure.Message(), {});
      ++result.failed;
      continue;
    }
    ReplaceFileContents(folder, names[i], EncodePngEntry(picture), icon_itself);
    saved(item.described + " saved in: " + names[i], {names[i]});
    ++result.written;
  }
  return result;
}

}  // namespace mefa
