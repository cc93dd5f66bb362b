#include "convert/extract.h"

#include <map>

#include "core/failures.h"
#include "core/file_source.h"
#include "core/folder.h"
#include "core/limits.h"
#include "core/paths.h"
#include "convert/icon_entry.h"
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

// The path less the extension of its last part, if it has one.
std::string PathLessExtension(const std::string& path) {
  const std::string name = FileNameOf(path);
  const std::size_t extension = ExtensionOf(path).size();
  return extension < name.size() ? path.substr(0, path.size() - extension) : path;
}

}  // namespace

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

ExtractionResult ExtractIcon(const std::string& ico_path, const ExtractionSink& saved, const ExtractionSink& failed) {
  // The PNGs go into the very folder the icon was read from.
  const Folder folder(ico_path);
  FileSource source(folder, ico_path);
  if (source.Size() > kMaxExtractedIcoBytes) ThrowNotAnIconFile();
  const IcoListing listing = ListIco(source);

  std::vector<ExtractedShape> shapes;
  for (const IcoListingEntry& entry : listing.entries) shapes.push_back({entry.width, entry.height, entry.bits_per_pixel});
  const std::vector<std::string> names = ExtractedNames(PathLessExtension(ico_path), shapes);

  ExtractionResult result;
  result.not_taken = listing.more_entries;
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    const IcoListingEntry& entry = listing.entries[i];
    Picture picture;
    try {
      // Only data wholly inside the file is taken, one entry at a time.
      if (entry.bytes == 0 || std::uint64_t{entry.offset} + entry.bytes > source.Size()) ThrowIconImageNotValid();
      source.Seek(entry.offset);
      picture = DecodeIconEntry(source.ReadBytes(entry.bytes));
    } catch (const PictureTooLarge&) {
      failed(Described(i, entry) + " not extracted: larger than " + std::to_string(kIcoEntryLimits.max_side) +
                 " pixels a side",
             {});
      ++result.failed;
      continue;
    } catch (const InvalidPicture& failure) {
      failed(Described(i, entry) + " not extracted: " + failure.Message(), {});
      ++result.failed;
      continue;
    } catch (const ReadFailure& failure) {
      failed(Described(i, entry) + " not extracted: " + failure.Message(), {});
      ++result.failed;
      continue;
    }
    ReplaceFileContents(folder, names[i], EncodePngEntry(picture));
    saved(Described(i, entry) + " saved in: " + names[i], {names[i]});
    ++result.written;
  }
  return result;
}

}  // namespace mefa
