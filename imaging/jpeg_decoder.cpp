/*
 * Turns a JPEG held in memory into a new DIB store by driving libjpeg through a run of small
 * steps. DecodeJpeg hands each step to the session, and they all work on its one decompress
 * struct, so what one step leaves there the next one reads. The order matters: reading the header
 * fills in default parameters, the settings override them, the output size follows from both, and
 * only then can the store be made and filled. Rows and colour maps are converted to the bitmap's
 * own layout on the way.
 */
#include "imaging/jpeg_decoder.h"

#include <new>
#include <vector>

#include "imaging/errors.h"
#include "imaging/jpeg_memory_source.h"
#include "imaging/jpeg_session.h"
#include "imaging/jpeg_to_rgb.h"

namespace mefa {
namespace {

// What one library output row holds and how it becomes a bitmap row.
enum class RowKind { kPaletteIndex, kRgb, kCmyk, kInvertedCmyk };

// Handed to the row step: plain data only, as an error leaves the step by
// longjmp.
struct RowTarget {
  // Borrowed from the HBITMAP in DecodeJpeg, which outlives the row steps.
  PixelStore* store;
  RowKind kind;
  // Null for the other kinds, whose rows the library writes straight into the bitmap.
  JSAMPLE* scratch;  // one row of four-sample pixels, for CMYK
};

struct HeaderStepContext {
  JpegByteFeed feed;
  bool multiple_scans;
};

// Has to run before ApplyParameters, since jpeg_read_header sets the decompression parameters to
// their defaults. With TRUE, a file that holds tables but no image is an error.
void ReadHeaderStep(j_decompress_ptr cinfo, void* context) {
  auto* step = static_cast<HeaderStepContext*>(context);
  AttachJpegMemorySource(cinfo, step->feed);
  (void)jpeg_read_header(cinfo, TRUE);
  step->multiple_scans = jpeg_has_multiple_scans(cinfo) != FALSE;
}

void CalcOutputStep(j_decompress_ptr cinfo, void*) { jpeg_calc_output_dimensions(cinfo); }
void StartStep(j_decompress_ptr cinfo, void*) { (void)jpeg_start_decompress(cinfo); }
void StartOutputStep(j_decompress_ptr cinfo, void*) { (void)jpeg_start_output(cinfo, cinfo->input_scan_number); }

// jpeg_finish_output reads on to the next scan or the end of the image, so the flag stored after
// it tells DecodeJpeg whether another pass is due.
void FinishOutputStep(j_decompress_ptr cinfo, void* context) {
  (void)jpeg_finish_output(cinfo);
  *static_cast<bool*>(context) = jpeg_input_complete(cinfo) != FALSE;
}

void FinishStep(j_decompress_ptr cinfo, void*) { (void)jpeg_finish_decompress(cinfo); }

void StoreRow(const RowTarget& target, JSAMPROW library_row, std::uint8_t* bitmap_row, JDIMENSION width) {
  switch (target.kind) {
    case RowKind::kPaletteIndex: break;  // the library wrote the indices in place
    case RowKind::kRgb:
      // The library put red, green, blue into the bitmap row itself, so swapping the outer bytes
      // is enough: 10, 20, 30 becomes 30, 20, 10.
      for (JDIMENSION x = 0; x < width; ++x) {
        std::uint8_t* pixel = bitmap_row + 3 * static_cast<std::size_t>(x);
        const std::uint8_t red = pixel[0];
        pixel[0] = pixel[2];
        pixel[2] = red;
      }
      break;
    case RowKind::kCmyk:
    case RowKind::kInvertedCmyk: {
      const bool inverted = target.kind == RowKind::kInvertedCmyk;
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

// One row per call, each into the bitmap row of the same number from the top.
void ReadRowsStep(j_decompress_ptr cinfo, void* context) {
  const RowTarget& target = *static_cast<RowTarget*>(context);
  while (cinfo->output_scanline < cinfo->output_height) {
    // jpeg_read_scanlines advances output_scanline, so the row pointer is taken before the call,
    // and the loop needs no counter of its own.
    std::uint8_t* const bitmap_row = target.store->RowFromTop(static_cast<int>(cinfo->output_scanline)).data();
    JSAMPROW library_row = target.scratch != nullptr ? target.scratch : bitmap_row;
    if (jpeg_read_scanlines(cinfo, &library_row, 1) != 1) return;  // finishing reports the shortfall
    StoreRow(target, library_row, bitmap_row, cinfo->output_width);
  }
}

void ApplyParameters(jpeg_decompress_struct& cinfo, const JpegSettings& settings) {
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned int>(ScaleDenominator(settings.Scale));
  cinfo.do_block_smoothing = settings.Smoothing ? TRUE : FALSE;
  // Comes before the test below, so that a colour file shown in grey is quantised to a palette
  // just like a file that is grey already.
  if (settings.Grayscale) cinfo.out_color_space = JCS_GRAYSCALE;
  if (settings.PixelFormat == TJPEGPixelFormat::jf8Bit || cinfo.out_color_space == JCS_GRAYSCALE) {
    cinfo.quantize_colors = TRUE;
    cinfo.desired_number_of_colors = 236;
  }
  if (settings.Performance == TJPEGPerformance::jpBestSpeed) {
    cinfo.dct_method = JDCT_IFAST;
    cinfo.two_pass_quantize = FALSE;
    cinfo.dither_mode = JDITHER_ORDERED;
  } else {
    // two_pass_quantize and dither_mode keep the defaults set by jpeg_read_header.
    cinfo.dct_method = JDCT_FLOAT;
  }
}

RowKind KindOfRows(const jpeg_decompress_struct& cinfo) {
  // Tested before the colour space, because a quantised row holds one index per pixel even when
  // the colours are CMYK.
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

// The positive height makes the DIB bottom-up. A failed allocation and a null store both end as
// EOutOfMemory.
HBITMAP CreateStore(JDIMENSION width, JDIMENSION height, int bits_per_pixel) {
  BitmapInfoHeader header;
  header.biWidth = static_cast<std::int32_t>(width);
  header.biHeight = static_cast<std::int32_t>(height);
  header.biBitCount = static_cast<std::uint16_t>(bits_per_pixel);
  HBITMAP store;
  try {
    store = CreateDibSection(header);
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  }
  if (!store) ThrowOutOfMemory();
  return store;
}

void TakeColourTable(const jpeg_decompress_struct& cinfo, PixelStore& store) {
  if (cinfo.colormap == nullptr) return;
  const int count = cinfo.actual_number_of_colors;
  store.colour_table.assign(static_cast<std::size_t>(count), RgbQuad{});
  for (int i = 0; i < count; ++i) {
    RgbQuad& entry = store.colour_table[static_cast<std::size_t>(i)];
    Rgb colour{};
    // out_color_components counts the planes of the map, whereas output_components is 1 for
    // quantised rows. A single plane's level of 128 becomes the grey 128, 128, 128; four planes
    // hold inks and need the same conversion as unquantised CMYK pixels.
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
  // Left at 0, biClrUsed would stand for a full 256-entry table in an 8-bit DIB, and the map can
  // be shorter.
  store.header.biClrUsed = static_cast<std::uint32_t>(count);
}

}  // namespace

HBITMAP DecodeJpeg(std::span<const std::uint8_t> bytes, const JpegSettings& settings) {
  JpegSession session;
  jpeg_decompress_struct& cinfo = *session.cinfo();
  JpegSpanFeed span{bytes.data(), bytes.size(), 0};
  HeaderStepContext header{FeedFrom(span), false};
  session.Run(ReadHeaderStep, &header);

  ApplyParameters(cinfo, settings);
  // Two or five to ten components: no colours to show them as.
  if (cinfo.out_color_space == JCS_UNKNOWN) throw JpegError(JERR_CONVERSION_NOTIMPL);
  const bool buffered = settings.ProgressiveDisplay && header.multiple_scans;
  // The library must know of buffered mode before StartStep, as it decides there whether to keep
  // whole scans for repeated output.
  if (buffered) cinfo.buffered_image = TRUE;
  // Repeats the condition that turns quantising on in ApplyParameters, so palette indices get an
  // 8-bit store and colours a 24-bit one.
  const bool eight_bit = settings.PixelFormat == TJPEGPixelFormat::jf8Bit || cinfo.out_color_space == JCS_GRAYSCALE;

  // The store is made before the library's work buffers, so a picture too
  // large to hold fails before the library spends memory on it.
  session.Run(CalcOutputStep, nullptr);
  HBITMAP store = CreateStore(cinfo.output_width, cinfo.output_height, eight_bit ? 8 : 24);

  session.Run(StartStep, nullptr);
  const RowKind kind = KindOfRows(cinfo);
  if (cinfo.output_components != SamplesPerLibraryPixel(kind) || (kind == RowKind::kPaletteIndex) != eight_bit) {
    // A row of another shape would not fit the bitmap's.
    throw JpegError(JERR_CONVERSION_NOTIMPL);
  }
  std::vector<JSAMPLE> scratch;
  if (kind == RowKind::kCmyk || kind == RowKind::kInvertedCmyk) {
    // Four samples per pixel would overrun a 24-bit row: 100 pixels take 400 samples against 300
    // bytes of colour.
    scratch.resize(static_cast<std::size_t>(cinfo.output_width) * 4);
  }
  RowTarget target{store.get(), kind, scratch.empty() ? nullptr : scratch.data()};

  if (buffered) {
    // Every scan is shown in turn; the last pass holds the whole picture.
    bool input_complete = false;
    while (!input_complete) {
      session.Run(StartOutputStep, nullptr);
      // In buffered mode a two-pass quantiser has its map only once the output pass has started,
      // so the table is taken here and not after StartStep.
      TakeColourTable(cinfo, *store);
      session.Run(ReadRowsStep, &target);
      session.Run(FinishOutputStep, &input_complete);
    }
  } else {
    TakeColourTable(cinfo, *store);
    session.Run(ReadRowsStep, &target);
  }
  session.Run(FinishStep, nullptr);
  return store;
}

}  // namespace mefa
