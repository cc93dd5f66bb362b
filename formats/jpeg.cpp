#include "formats/jpeg.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/failures.h"
#include "formats/jpeg_cmyk.h"
#include "formats/jpeg_session.h"
#include "formats/jpeg_source.h"

namespace mefa {
namespace {

// What one library output row holds and how it becomes a bitmap row.
enum class RowKind { kPaletteIndex, kRgb, kCmyk, kInvertedCmyk };

// Handed to the row steps: plain data only, as an error leaves a step by
// longjmp.
struct RowTarget {
  std::uint8_t* row;  // where the next row goes
  RowKind kind;
  JSAMPLE* scratch;  // one row of four-sample pixels, for CMYK
  bool row_read;
};

// Watches the scans as the library reads them. Plain data: it runs inside
// library calls.
struct ScanGuard {
  jpeg_progress_mgr pub;  // first, so the library's pointer is ours too
  std::exception_ptr* parked;
  const JpegSourceFeed* feed;  // for the bytes read so far
  std::uint64_t file_bytes;    // what the feed started with
  bool count_bytes;            // only files of several scans read their data here
  int scans_charged;           // scans whose blocks are already counted
  std::uint64_t visits;        // blocks the scans so far visit
  std::uint64_t budget;
};

[[noreturn]] void StopScans(j_decompress_ptr cinfo, ScanGuard& guard, bool too_many_scans) {
  try {
    *guard.parked = std::make_exception_ptr(too_many_scans ? JpegTooManyScans(kMaxJpegScans) : JpegTooMuchScanWork());
  } catch (...) {
  }
  // Leaves through our error manager; the session raises what was parked.
  ERREXIT(cinfo, JERR_FILE_READ);
  std::abort();  // not reached: the error manager never returns
}

// Called before each step of input (a row of blocks). A new scan number
// means its header is in and its data not yet, so its blocks are charged
// before any is decoded; the data is charged as it is read.
void WatchScans(j_common_ptr common) {
  auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
  auto* guard = reinterpret_cast<ScanGuard*>(cinfo->progress);
  if (cinfo->input_scan_number > guard->scans_charged) {
    guard->scans_charged = cinfo->input_scan_number;
    if (cinfo->input_scan_number > kMaxJpegScans) StopScans(cinfo, *guard, true);
    guard->visits += std::uint64_t{cinfo->MCUs_per_row} * cinfo->MCU_rows_in_scan *
                     static_cast<std::uint64_t>(std::max(cinfo->blocks_in_MCU, 0));
  }
  const std::uint64_t bytes = guard->count_bytes ? guard->file_bytes - guard->feed->left : 0;
  if (guard->visits + bytes > guard->budget) StopScans(cinfo, *guard, false);
}

// What the scans together may cost: per 8 × 8 pixels of the picture.
std::uint64_t ScanWorkBudget(const jpeg_decompress_struct& cinfo) {
  const std::uint64_t areas = (std::uint64_t{cinfo.image_width} + 7) / 8 * ((std::uint64_t{cinfo.image_height} + 7) / 8);
  return kJpegScanWorkPerArea * areas + kJpegScanWorkFloor;
}

// What the library allocates for the coefficients of a file of several
// scans: each component's blocks, rounded up to whole sampling units.
std::uint64_t CoefficientBytes(const jpeg_decompress_struct& cinfo) {
  std::uint64_t bytes = 0;
  for (int i = 0; i < cinfo.num_components; ++i) {
    const jpeg_component_info& component = cinfo.comp_info[i];
    const auto round_up = [](std::uint64_t value, int unit) {
      const std::uint64_t u = static_cast<std::uint64_t>(std::max(unit, 1));
      return (value + u - 1) / u * u;
    };
    bytes += round_up(component.width_in_blocks, component.h_samp_factor) *
             round_up(component.height_in_blocks, component.v_samp_factor) * DCTSIZE2 * sizeof(JCOEF);
  }
  return bytes;
}

void MultipleScansStep(j_decompress_ptr cinfo, void* context) {
  *static_cast<bool*>(context) = jpeg_has_multiple_scans(cinfo) != FALSE;
}

bool HasMultipleScans(JpegSession& session) {
  bool multiple = false;
  session.Run(MultipleScansStep, &multiple);
  return multiple;
}

void CheckCoefficientMemory(const jpeg_decompress_struct& cinfo) {
  const std::uint64_t pixels = std::uint64_t{cinfo.image_width} * cinfo.image_height;
  const std::uint64_t needed = CoefficientBytes(cinfo);
  if (needed > 4 * pixels + kJpegCoefficientSlackBytes) throw JpegProgressiveTooLarge((needed + (1u << 20) - 1) >> 20);
}

void ReadHeaderStep(j_decompress_ptr cinfo, void* context) {
  AttachJpegSource(cinfo, *static_cast<JpegByteFeed*>(context));
  (void)jpeg_read_header(cinfo, TRUE);
}

void CalcOutputStep(j_decompress_ptr cinfo, void*) { jpeg_calc_output_dimensions(cinfo); }
void StartStep(j_decompress_ptr cinfo, void*) { (void)jpeg_start_decompress(cinfo); }

void FinishStep(j_decompress_ptr cinfo, void*) { (void)jpeg_finish_decompress(cinfo); }

void StoreRow(RowKind kind, JSAMPROW library_row, std::uint8_t* bitmap_row, JDIMENSION width) {
  switch (kind) {
    case RowKind::kPaletteIndex: break;  // the library wrote the indices in place
    case RowKind::kRgb:
      for (JDIMENSION x = 0; x < width; ++x) {
        std::uint8_t* pixel = bitmap_row + 3 * static_cast<std::size_t>(x);
        const std::uint8_t red = pixel[0];
        pixel[0] = pixel[2];
        pixel[2] = red;
      }
      break;
    case RowKind::kCmyk:
    case RowKind::kInvertedCmyk: {
      const bool inverted = kind == RowKind::kInvertedCmyk;
      for (JDIMENSION x = 0; x < width; ++x) {
        const Rgb colour = CmykToRgb(library_row + 4 * static_cast<std::size_t>(x), inverted);
        std::uint8_t* pixel = bitmap_row + 3 * static_cast<std::size_t>(x);
        pixel[0] = colour.blue;
        pixel[1] = colour.green;
        pixel[2] = colour.red;
      }
      break;
    }
  }
}

// The next row into the target's row. One row a step, so that a sink can
// take each row between steps, outside the library's calls.
void ReadRowStep(j_decompress_ptr cinfo, void* context) {
  RowTarget& target = *static_cast<RowTarget*>(context);
  JSAMPROW library_row = target.scratch != nullptr ? target.scratch : target.row;
  target.row_read = jpeg_read_scanlines(cinfo, &library_row, 1) == 1;
  if (target.row_read) StoreRow(target.kind, library_row, target.row, cinfo->output_width);
}

// Full size, block smoothing, the floating-point transform; grey output
// through a 236-entry palette.
void ApplyParameters(jpeg_decompress_struct& cinfo, int at_least) {
  cinfo.scale_num = 1;
  cinfo.scale_denom = 1;
  const std::uint64_t longer = std::max(cinfo.image_width, cinfo.image_height);
  for (const unsigned denominator : {8u, 4u, 2u}) {
    if (at_least > 0 && (longer + denominator - 1) / denominator >= static_cast<std::uint64_t>(at_least)) {
      cinfo.scale_denom = denominator;
      break;
    }
  }
  cinfo.do_block_smoothing = TRUE;
  cinfo.dct_method = JDCT_FLOAT;
  if (cinfo.out_color_space == JCS_GRAYSCALE) {
    cinfo.quantize_colors = TRUE;
    cinfo.desired_number_of_colors = 236;
  }
}

RowKind KindOfRows(const jpeg_decompress_struct& cinfo) {
  if (cinfo.quantize_colors) return RowKind::kPaletteIndex;
  if (cinfo.out_color_space == JCS_CMYK) {
    // Adobe's writers store CMYK (and the K of YCCK) inverted.
    return cinfo.saw_Adobe_marker ? RowKind::kInvertedCmyk : RowKind::kCmyk;
  }
  return RowKind::kRgb;
}

int SamplesPerLibraryPixel(RowKind kind) {
  switch (kind) {
    case RowKind::kPaletteIndex: return 1;
    case RowKind::kRgb: return 3;
    case RowKind::kCmyk:
    case RowKind::kInvertedCmyk: return 4;
  }
  return 0;
}

std::vector<PaletteEntry> PaletteOf(const jpeg_decompress_struct& cinfo) {
  if (cinfo.colormap == nullptr) return {};
  const int count = cinfo.actual_number_of_colors;
  std::vector<PaletteEntry> palette(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    PaletteEntry& entry = palette[static_cast<std::size_t>(i)];
    Rgb colour{};
    if (cinfo.out_color_components == 1) {
      colour = Rgb{cinfo.colormap[0][i], cinfo.colormap[0][i], cinfo.colormap[0][i]};
    } else if (cinfo.out_color_components == 3) {
      colour = Rgb{cinfo.colormap[0][i], cinfo.colormap[1][i], cinfo.colormap[2][i]};
    } else {
      const JSAMPLE ink[4] = {cinfo.colormap[0][i], cinfo.colormap[1][i], cinfo.colormap[2][i],
                              cinfo.colormap[3][i]};
      colour = CmykToRgb(ink, cinfo.saw_Adobe_marker != FALSE);
    }
    entry.red = colour.red;
    entry.green = colour.green;
    entry.blue = colour.blue;
  }
  return palette;
}

// Each row, top down, into the picture's row of that number.
void ReadRows(JpegSession& session, RowTarget& target, Picture& picture) {
  for (int y = 0; y < picture.Height(); ++y) {
    target.row = picture.Row(y).data();
    session.Run(ReadRowStep, &target);
    if (!target.row_read) return;  // finishing reports the shortfall
  }
}

// The rows one by one to a sink that took the picture.
void DeliverRows(JpegSession& session, RowTarget& target, int width, int height, RowSink& sink) {
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * (target.kind == RowKind::kPaletteIndex ? 1 : 3));
  target.row = row.data();
  for (int y = 0; y < height; ++y) {
    session.Run(ReadRowStep, &target);
    if (!target.row_read) return;  // finishing reports the shortfall
    sink.Put(y, row, 0, 1);
  }
}

}  // namespace

Picture DecodeJpeg(ByteSource& source, const PictureLimits& limits, int at_least, RowSink* sink,
                   DecodedScale* scale) {
  JpegSession session;
  jpeg_decompress_struct& cinfo = *session.cinfo();
  const std::uint64_t file_bytes = source.Remaining();
  JpegSourceFeed source_feed{&source, file_bytes, &session.parked_failure()};
  JpegByteFeed feed = FeedFrom(source_feed);
  session.Run(ReadHeaderStep, &feed);
  limits.Check({cinfo.image_width, cinfo.image_height});

  ApplyParameters(cinfo, at_least);
  if (scale != nullptr) {
    *scale = {{cinfo.image_width, cinfo.image_height}, static_cast<int>(cinfo.scale_denom)};
  }
  // Two or five to ten components: no colours to show them as.
  if (cinfo.out_color_space == JCS_UNKNOWN) throw JpegError(JERR_CONVERSION_NOTIMPL);
  const bool indexed = cinfo.out_color_space == JCS_GRAYSCALE;
  const bool multiple = HasMultipleScans(session);
  if (multiple) CheckCoefficientMemory(cinfo);
  ScanGuard guard{{}, &session.parked_failure(), &source_feed, file_bytes, multiple, 0, 0, ScanWorkBudget(cinfo)};
  guard.pub.progress_monitor = WatchScans;
  cinfo.progress = &guard.pub;

  // The picture is made before the library's work buffers, so a picture
  // too large to hold fails before the library spends memory on it. One
  // offered to a sink is made only if the sink declines it, and is then
  // small.
  session.Run(CalcOutputStep, nullptr);
  const int width = static_cast<int>(cinfo.output_width);
  const int height = static_cast<int>(cinfo.output_height);
  const PixelLayout layout = indexed ? PixelLayout::kIndexed8 : PixelLayout::kBgr24;
  Picture picture;
  if (sink == nullptr) picture = Picture(width, height, layout);

  session.Run(StartStep, nullptr);
  const RowKind kind = KindOfRows(cinfo);
  if (cinfo.output_components != SamplesPerLibraryPixel(kind) || (kind == RowKind::kPaletteIndex) != indexed) {
    // A row of another shape would not fit the picture's.
    throw JpegError(JERR_CONVERSION_NOTIMPL);
  }
  std::vector<JSAMPLE> scratch;
  if (kind == RowKind::kCmyk || kind == RowKind::kInvertedCmyk) {
    scratch.resize(static_cast<std::size_t>(cinfo.output_width) * 4);
  }
  RowTarget target{nullptr, kind, scratch.empty() ? nullptr : scratch.data(), false};
  std::vector<PaletteEntry> palette = PaletteOf(cinfo);
  if (sink != nullptr && sink->Begin({width, height, layout, palette, false})) {
    DeliverRows(session, target, width, height, *sink);
    session.Run(FinishStep, nullptr);
    return {};
  }
  if (picture.Empty()) picture = Picture(width, height, layout);
  picture.Palette() = std::move(palette);
  ReadRows(session, target, picture);
  session.Run(FinishStep, nullptr);
  return picture;
}

}  // namespace mefa
