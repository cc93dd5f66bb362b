#include "convert/icon_from_sources.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "convert/cursor_hotspot.h"
#include "convert/failure_text.h"
#include "convert/picture_kind.h"
#include "core/failures.h"
#include "core/file_source.h"
#include "core/folder.h"
#include "core/limits.h"
#include "core/paths.h"
#include "core/straight_bgra.h"
#include "formats/svg_renderer.h"
#include "scale/fit_square.h"
#include "icon/icon_set_writer.h"
#include "scale/framing.h"
#include "save/replace_file.h"

namespace mefa {
namespace {

struct Source {
  SourceShape shape;
  int width = 0;
  int height = 0;
  Picture picture;              // a picture's pixels, while they may be used
  std::unique_ptr<SquareFitter> fitter;  // over them, or over a large one reduced while decoded
  bool reduced = false;
  std::vector<Picture> drawn;   // the first SVG: one square per size asked for, less its margin
  // The pixels a hotspot counts: the picture's own, whatever it was
  // decoded at (an SVG's: its square at the largest size).
  PictureSize own;
  int denominator = 1;          // own pixels a side per decoded pixel
};

// The side an SVG is drawn at for a square of side `size`: the square less
// its margin.
int InnerSide(int size, const Framing& framing) { return std::max(1, size - 2 * PadPixels(size, framing.pad_percent)); }

// An SVG to be trimmed is drawn once this large, its border found, and
// each size reduced from it.
constexpr int kTrimmedSvgSide = 1024;

std::string SizeList(const std::vector<int>& sizes) {
  std::string text;
  for (const int size : sizes) text += (text.empty() ? "" : ", ") + std::to_string(size);
  return text;
}

// Why a source was not taken, or nothing when it was read.
struct Refusal {
  ConversionResult result;
  std::string text;
};

std::optional<Refusal> ReadSource(OpenSource& file, const std::string& path, const IconSetRequest& request,
                                  bool first_svg, int jpeg_at_least, int largest_size, Source& source) {
  if (IsSvgPath(path)) {
    source.shape.svg = true;
    // One byte past the cap is enough to refuse a larger file.
    const std::vector<std::uint8_t> document =
        file.bytes.ReadBytes(std::min(file.bytes.Size(), kMaxSvgFileBytes + 1));
    // Later SVGs give no size, but are checked all the same.
    std::vector<int> sides;
    if (first_svg && request.framing.trim) {
      sides.push_back(kTrimmedSvgSide);
    } else if (first_svg) {
      for (const int size : request.sizes) sides.push_back(InnerSide(size, request.framing));
    }
    source.drawn = file.draw(document, sides);
    source.width = source.height = request.sizes.empty() ? 0 : request.sizes.back();
    if (first_svg && request.framing.trim) {
      source.picture = std::move(source.drawn.front());
      source.drawn.clear();
      source.width = source.height = kTrimmedSvgSide;
      source.fitter = std::make_unique<SquareFitter>(source.picture);
      if (!source.fitter->TrimTransparentBorder()) throw InvalidPicture(std::string(kNothingToTrimText));
    }
    source.own = {source.width, source.height};
    return std::nullopt;
  }
  const PictureKind kind = SetKindOf(path, file.bytes);
  if (kind == PictureKind::kUnknown) return Refusal{ConversionResult::kUnsupportedType, std::string(kSetUnsupportedTypeText)};
  // A picture far larger than every size is only ever reduced, so it is
  // reduced while it is decoded and never held.
  ReducingSink rows(largest_size);
  DecodedScale scale;
  try {
    source.picture = DecodeKind(kind, file.bytes, kIconSetLimits, jpeg_at_least, &rows, &scale);
  } catch (const PictureTooLarge&) {
    return Refusal{ConversionResult::kRefused, std::string(kSetRefusalText)};
  }
  if (rows.Taken()) {
    source.fitter = std::make_unique<SquareFitter>(rows);
    source.reduced = true;
  } else {
    if (source.picture.Empty()) ThrowIconImageNotValid();
    source.fitter = std::make_unique<SquareFitter>(source.picture);
  }
  source.width = source.fitter->Width();
  source.height = source.fitter->Height();
  source.shape.longer = std::max(source.width, source.height);
  source.denominator = scale.denominator;
  source.reduced = source.reduced || scale.denominator > 1;
  source.own = scale.denominator > 1 ? scale.own : PictureSize{source.width, source.height};
  if (request.framing.trim && !source.fitter->TrimTransparentBorder()) {
    throw InvalidPicture(std::string(kNothingToTrimText));
  }
  return std::nullopt;
}

void Forget(Source& source) {
  source.fitter.reset();
  source.picture = Picture();
}

}  // namespace

namespace {

std::string LowerExtension(const std::string& path) {
  std::string extension = ExtensionOf(path);
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension;
}

}  // namespace

Picture UnscaledSquare(const Picture& picture, int size) {
  const Picture straight = ToStraightBgra(picture);
  Picture square(size, size, PixelLayout::kBgra32);
  const int left = (size - straight.Width()) / 2;
  const int top = (size - straight.Height()) / 2;
  for (int y = 0; y < straight.Height(); ++y) {
    const std::uint8_t* in = straight.Row(y).data();
    std::uint8_t* out = square.Row(top + y).data() + static_cast<std::size_t>(left) * 4;
    for (int x = 0; x < straight.Width(); ++x, in += 4, out += 4) {
      if (in[3] != 0) std::memcpy(out, in, 4);  // fully transparent stays 0, 0, 0, 0
    }
  }
  return square;
}

bool IsSvgPath(const std::string& path) { return LowerExtension(path) == ".svg"; }

bool IsSetsOnlyPath(const std::string& path) {
  const std::string extension = LowerExtension(path);
  return extension == ".svg" || extension == ".webp";
}

std::vector<std::optional<std::size_t>> ChooseSources(std::span<const SourceShape> sources,
                                                      std::span<const int> sizes, bool upscale) {
  std::vector<std::optional<std::size_t>> chosen;
  for (const int size : sizes) {
    std::optional<std::size_t> exact, svg, smallest_larger, largest;
    for (std::size_t i = 0; i < sources.size(); ++i) {
      const SourceShape& s = sources[i];
      if (s.svg) {
        if (!svg) svg = i;
        continue;
      }
      if (s.longer == size && !exact) exact = i;
      if (s.longer > size && (!smallest_larger || s.longer < sources[*smallest_larger].longer)) smallest_larger = i;
      if (!largest || s.longer > sources[*largest].longer) largest = i;
    }
    if (exact) {
      chosen.push_back(exact);
    } else if (svg) {
      chosen.push_back(svg);
    } else if (smallest_larger) {
      chosen.push_back(smallest_larger);
    } else if (upscale && largest) {
      chosen.push_back(largest);
    } else {
      chosen.push_back(std::nullopt);
    }
  }
  return chosen;
}

ConversionResult ConvertSourcesToIcon(const std::vector<std::string>& source_paths, const std::string& output_path,
                                      const IconSetRequest& request, const StatusSink& append_status) {
  // Sources are read before the icon is written, but a picture replaced by
  // its own icon would be lost, whatever name or link led to it.
  KeptSources kept{{}, kIconWouldReplaceSource};
  const SourceOpener files = [&](std::size_t index, const std::function<void(OpenSource&)>& read) {
    FileSource file(source_paths[index]);
    kept.files.push_back(file.Id());
    OpenSource opened{file, [&file](std::span<const std::uint8_t> document, std::span<const int> sides) {
                        return RenderSvgSquares(document, file.Stream(), sides);
                      }};
    read(opened);
  };
  const MadeIcon icon = IconFromSources(source_paths, files, request, append_status);
  if (icon.result != ConversionResult::kConverted) return icon.result;
  ReplaceFileContents(Folder(output_path), output_path, icon.bytes, kept);
  append_status(SuccessText(output_path));
  return ConversionResult::kConverted;
}

MadeIcon IconFromSources(const std::vector<std::string>& source_paths, const SourceOpener& open,
                         const IconSetRequest& request, const StatusSink& append_status) {
  // One picture alone is framed as it is without -o: the rule for pictures
  // drawn for a size is about choosing among several.
  if (source_paths.size() == 1 && !IsSvgPath(source_paths.front())) {
    MadeIcon icon;
    open(0, [&](OpenSource& file) { icon = IconSetOf(file.bytes, source_paths.front(), request, append_status); });
    return icon;
  }
  const bool several = source_paths.size() > 1;
  const bool cursor = request.form == IconForm::kCur;
  const int largest_size = request.sizes.empty() ? kLargestSetSize : request.sizes.back();
  const std::size_t pictures = static_cast<std::size_t>(
      std::count_if(source_paths.begin(), source_paths.end(), [](const std::string& p) { return !IsSvgPath(p); }));
  // A lone JPEG may be decoded reduced (never below twice the largest size,
  // as for one picture); among several, the choice needs true sizes.
  const int jpeg_at_least = pictures == 1 ? 2 * largest_size : 0;

  std::vector<Source> sources(source_paths.size());
  CursorHotspots hotspot_of(request.hotspot);
  std::optional<std::size_t> svg_seen;
  std::optional<std::size_t> large_kept;  // the one picture over 256 that can still be chosen
  for (std::size_t i = 0; i < source_paths.size(); ++i) {
    const std::string& path = source_paths[i];
    std::optional<Refusal> refusal;
    try {
      open(i, [&](OpenSource& file) {
        refusal = ReadSource(file, path, request, !svg_seen, jpeg_at_least, largest_size, sources[i]);
      });
    } catch (...) {
      const std::optional<std::string> message = FailureMessage(std::current_exception());
      if (!several || !message) throw;
      throw Failure(path + ": " + *message);
    }
    if (refusal) {
      append_status(several ? path + ": " + refusal->text : refusal->text);
      return {refusal->result, {}};
    }
    if (cursor) hotspot_of.Add(path, sources[i].own);
    if (sources[i].shape.svg) {
      if (!svg_seen) svg_seen = i;
      continue;
    }
    // Of the pictures larger than every size only the smallest (first named
    // on a tie) can be chosen, so at most one of them is held.
    if (sources[i].shape.longer > largest_size) {
      if (large_kept && sources[*large_kept].shape.longer <= sources[i].shape.longer) {
        Forget(sources[i]);
      } else {
        if (large_kept) Forget(sources[*large_kept]);
        large_kept = i;
      }
    }
  }

  std::vector<SourceShape> shapes;
  for (const Source& source : sources) shapes.push_back(source.shape);
  const std::vector<std::optional<std::size_t>> chosen = ChooseSources(shapes, request.sizes, request.upscale);

  std::vector<int> left_out;
  std::vector<std::pair<int, std::size_t>> plan;  // size, source
  for (std::size_t k = 0; k < request.sizes.size(); ++k) {
    if (chosen[k]) {
      plan.emplace_back(request.sizes[k], *chosen[k]);
    } else {
      left_out.push_back(request.sizes[k]);
    }
  }
  if (!left_out.empty()) {
    // Only pictures leave sizes out (an SVG gives every size); never an
    // empty icon: the largest picture at its own size instead.
    std::size_t largest = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
      if (sources[i].shape.longer > sources[largest].shape.longer) largest = i;
    }
    std::optional<int> instead;
    if (plan.empty()) {
      instead = InsteadSize(request.form, sources[largest].shape.longer);
      plan.emplace_back(*instead, largest);
    }
    if (several) {
      std::string text = "Left out, as larger than every picture: " + SizeList(left_out) + ".";
      if (instead) text += " Written instead: " + std::to_string(*instead) + ".";
      append_status(text);
    } else {
      append_status(LeftOutText(sources[0].width, sources[0].height, left_out, instead));
    }
  }

  std::vector<Picture> entries;
  std::vector<Hotspot> hotspots;
  {
    // Largest first: each fitter then reads its picture once.
    std::sort(plan.begin(), plan.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [size, index] : plan) {
      Source& source = sources[index];
      // Drawn for this size: no trim, no margin, but the background.
      const bool unscaled = !source.reduced && !source.shape.svg && source.shape.longer == size;
      if (cursor && unscaled) {
        hotspots.push_back(UnscaledHotspot(hotspot_of.Of(index), source.width, source.height, size));
      } else if (cursor) {
        const PixelRect crop = source.fitter ? source.fitter->Crop() : PixelRect{0, 0, source.width, source.height};
        hotspots.push_back(FittedHotspot(hotspot_of.Of(index), {source.own, source.denominator, crop}, size,
                                         request.framing.pad_percent));
      }
      if (source.shape.svg && !source.fitter) {
        const auto at = std::find(request.sizes.begin(), request.sizes.end(), size);
        entries.push_back(Framed(std::move(source.drawn[static_cast<std::size_t>(at - request.sizes.begin())]), size));
        if (request.framing.background) PutOnBackground(entries.back(), *request.framing.background);
        continue;
      }
      if (!source.fitter) ThrowIconImageNotValid();
      if (unscaled) {
        entries.push_back(UnscaledSquare(source.picture, size));
        if (request.framing.background) PutOnBackground(entries.back(), *request.framing.background);
        continue;
      }
      entries.push_back(FitFramed(*source.fitter, size, request.framing));
    }
  }

  if (several) {
    std::string text = "Sizes by source:";
    for (std::size_t i = 0; i < sources.size(); ++i) {
      std::vector<int> given;
      for (const auto& [size, index] : plan) {
        if (index == i) given.push_back(size);
      }
      std::sort(given.begin(), given.end());
      text += (i == 0 ? " " : "; ") + source_paths[i] + ": " + (given.empty() ? "none" : SizeList(given));
    }
    append_status(text + ".");
  }
  return {ConversionResult::kConverted, WriteForm(request.form, entries, hotspots)};
}

ConversionResult ConvertSetBeside(const std::string& path, const IconSetRequest& request,
                                  const StatusSink& append_status) {
  if (IsSvgPath(path)) return ConvertSourcesToIcon({path}, SetPathFor(path, request.form), request, append_status);
  return ConvertToIconSet(path, request, append_status);
}

}  // namespace mefa
