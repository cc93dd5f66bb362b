#include "convert/extract.h"

#include <array>
#include <functional>
#include <map>

#include "core/failures.h"
#include "core/file_source.h"
#include "core/folder.h"
#include "core/limits.h"
#include "core/paths.h"
#include "convert/cursor_hotspot.h"
#include "convert/icon_entry.h"
#include "convert/program_icons.h"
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
    if (shape.hotspot) name += HotspotNameSuffix(*shape.hotspot);
    names.push_back(base + "-" + name + ".png");
  }
  return names;
}

namespace {

std::vector<ExtractableImage> IcoExtractables(ByteSource& source, std::size_t& not_taken) {
  const IcoListing listing = ListIco(source);
  not_taken = listing.more_entries;
  std::vector<ExtractableImage> items;
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    const IcoListingEntry& entry = listing.entries[i];
    std::optional<Hotspot> hotspot;
    if (listing.cursor) hotspot = Hotspot{entry.hotspot_x, entry.hotspot_y};
    items.push_back({Described(i, entry), {entry.width, entry.height, entry.bits_per_pixel, hotspot}, entry.offset,
                     entry.bytes,
                     [](std::span<const std::uint8_t> data) { return DecodeIconEntry(data); }});
  }
  return items;
}

// The PNG elements and the ARGB ones of the modern types; the others (the
// table of contents, older kinds of data) hold no picture we read.
std::vector<ExtractableImage> IcnsExtractables(ByteSource& source, std::size_t& not_taken) {
  const IcnsListing listing = ListIcns(source);
  not_taken = listing.more_elements;
  std::vector<ExtractableImage> items;
  for (std::size_t i = 0; i < listing.elements.size(); ++i) {
    const IcnsListingElement& element = listing.elements[i];
    const bool argb = element.kind == "ARGB" && element.known != nullptr;
    if (element.kind != "PNG" && !argb) continue;
    std::string described = "Element " + std::to_string(i + 1) + " (" + element.type + ", " +
                            std::to_string(element.width) + "x" + std::to_string(element.height) + " " +
                            element.kind + ")";
    const int side = argb ? element.known->side : 0;
    items.push_back({std::move(described), {element.width, element.height, 32, std::nullopt}, element.offset, element.bytes,
                     [side](std::span<const std::uint8_t> data) {
                       if (side != 0) return DecodeIcnsArgb(data, side);
                       MemorySource png(data);
                       return DecodePng(png, kIcoEntryLimits);
                     }});
  }
  return items;
}

}  // namespace

ExtractableImages ListExtractableImages(ByteSource& icon) {
  if (icon.Size() > kMaxExtractedIcoBytes) ThrowNotAnIconFile();
  std::array<std::uint8_t, 4> head{};
  icon.Seek(0);
  icon.Read(head);
  ExtractableImages found;
  found.images = IsIcnsStart(head) ? IcnsExtractables(icon, found.not_taken) : IcoExtractables(icon, found.not_taken);
  return found;
}

std::optional<Picture> DecodeExtractableImage(ByteSource& icon, const ExtractableImage& image, std::string& failure) {
  try {
    // Only data wholly inside the file is taken, one entry at a time.
    if (image.bytes == 0 || std::uint64_t{image.offset} + image.bytes > icon.Size()) ThrowIconImageNotValid();
    icon.Seek(image.offset);
    return image.decode(icon.ReadBytes(image.bytes));
  } catch (const PictureTooLarge&) {
    failure = image.described + " not extracted: larger than " + std::to_string(kIcoEntryLimits.max_side) +
              " pixels a side";
  } catch (const InvalidPicture& error) {
    failure = image.described + " not extracted: " + error.Message();
  } catch (const ReadFailure& error) {
    failure = image.described + " not extracted: " + error.Message();
  }
  return std::nullopt;
}

ExtractionResult ExtractIcon(const std::string& ico_path, const ExtractionSink& saved, const ExtractionSink& failed) {
  // The PNGs go into the very folder the icon was read from.
  const Folder folder(ico_path);
  FileSource source(folder, ico_path);
  if (LooksLikeProgram(source)) return ExtractProgramIcons(folder, ico_path, source, {source.Id()}, saved);
  const ExtractableImages found = ListExtractableImages(source);
  ExtractionResult result;
  result.not_taken = found.not_taken;
  const KeptSources icon_itself{{source.Id()}, kImageWouldReplaceIcon};

  // An .icns of only a table of contents or older kinds of data: say so
  // rather than write nothing and succeed.
  if (found.images.empty() && found.not_taken == 0) {
    failed(kNothingToExtract, {});
    ++result.failed;
    return result;
  }

  std::vector<ExtractedShape> shapes;
  for (const ExtractableImage& image : found.images) shapes.push_back(image.shape);
  const std::vector<std::string> names = ExtractedNames(PathLessExtension(ico_path), shapes);

  for (std::size_t i = 0; i < found.images.size(); ++i) {
    std::string failure;
    const std::optional<Picture> picture = DecodeExtractableImage(source, found.images[i], failure);
    if (!picture) {
      failed(failure, {});
      ++result.failed;
      continue;
    }
    ReplaceFileContents(folder, names[i], EncodePngEntry(*picture), icon_itself);
    saved(found.images[i].described + " saved in: " + names[i], {names[i]});
    ++result.written;
  }
  return result;
}

}  // namespace mefa
