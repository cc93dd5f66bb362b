/*
 * Encodes JPEGs in memory with libjpeg, makes sample data for them, and finds or repeats parts of
 * the finished byte stream. MakeJpeg checks the input, owns all buffers and calls Compress, which
 * configures the library through SetUp and feeds it rows. A library error jumps back into Compress
 * by longjmp, and MakeJpeg throws only after it has cleaned up. WithLastScanRepeated builds on
 * ScanOffsets, which walks the segments, while FindMarker is a plain byte search.
 */
#include "support/jpeg_builder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <jpeglib.h>

namespace mefa::test {
namespace {

// pub must stay the first member: the library knows only its address, and LeaveCompressor casts
// that back to the whole struct.
struct BuilderErrors {
  jpeg_error_mgr pub;
  std::jmp_buf landing;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return. The message is formatted before the jump,
// while the compressor still holds the error's details.
void LeaveCompressor(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<BuilderErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->landing, 1);
}

int ComponentsOf(JpegCoding coding) {
  switch (coding) {
    case JpegCoding::kGrey: return 1;
    case JpegCoding::kCmyk:
    case JpegCoding::kAdobeCmyk:
    case JpegCoding::kYcck: return 4;
    default: return 3;
  }
}

// These two codings store ink values inverted, so a caller's 0 is written as 255. Callers pass
// plain CMYK for all four-component codings.
bool StoredInverted(JpegCoding coding) {
  return coding == JpegCoding::kAdobeCmyk || coding == JpegCoding::kYcck;
}

// Borrows everything from MakeJpeg, so Compress has no object whose destructor a longjmp would
// skip. out and out_size are pointers to MakeJpeg's variables because the library sets them.
struct CompressJob {
  jpeg_compress_struct* cinfo;
  int width;
  int height;
  const std::vector<std::uint8_t>* samples;
  const JpegOptions* options;
  unsigned char* row;  // room for one row of samples
  unsigned char** out;
  unsigned long* out_size;
};

// The order matters: jpeg_set_defaults needs the input colour space and overwrites other settings,
// and jpeg_set_colorspace resets the sampling factors, so each override comes after the call that
// would undo it.
void SetUp(const CompressJob& job) {
  jpeg_compress_struct& cinfo = *job.cinfo;
  const JpegOptions& options = *job.options;
  cinfo.image_width = static_cast<JDIMENSION>(job.width);
  cinfo.image_height = static_cast<JDIMENSION>(job.height);
  cinfo.input_components = ComponentsOf(options.coding);
  cinfo.in_color_space = cinfo.input_components == 1 ? JCS_GRAYSCALE
                         : cinfo.input_components == 4 ? JCS_CMYK
                                                       : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  switch (options.coding) {
    case JpegCoding::kRgb: jpeg_set_colorspace(&cinfo, JCS_RGB); break;
    case JpegCoding::kCmyk:
      jpeg_set_colorspace(&cinfo, JCS_CMYK);
      // jpeg_set_colorspace turns the Adobe marker on for CMYK, so it is switched off afterwards
      // to tell this coding from kAdobeCmyk.
      cinfo.write_Adobe_marker = FALSE;
      break;
    case JpegCoding::kAdobeCmyk: jpeg_set_colorspace(&cinfo, JCS_CMYK); break;
    case JpegCoding::kYcck: jpeg_set_colorspace(&cinfo, JCS_YCCK); break;
    // The defaults stand here: grey input stays grey, and RGB input is stored as YCbCr.
    default: break;
  }
  jpeg_set_quality(&cinfo, options.quality, TRUE);
  if (!options.subsample) {
    for (int c = 0; c < cinfo.num_components; ++c) {
      cinfo.comp_info[c].h_samp_factor = 1;
      cinfo.comp_info[c].v_samp_factor = 1;
    }
  }
  cinfo.arith_code = options.arithmetic ? TRUE : FALSE;
  cinfo.restart_in_rows = static_cast<int>(options.restart_rows);
  // The scan script depends on the component count and colour space, so it is made once those are
  // final.
  if (options.progressive) jpeg_simple_progression(&cinfo);
}

// Runs with plain data only: a library error leaves by longjmp.
bool Compress(const CompressJob& job, BuilderErrors& errors) {
  jpeg_compress_struct& cinfo = *job.cinfo;
  // Set before the first library call, since creating the compressor can fail too. LeaveCompressor
  // lands here with a nonzero value.
  if (setjmp(errors.landing) != 0) return false;
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, job.out, job.out_size);
  SetUp(job);
  jpeg_start_compress(&cinfo, TRUE);
  const std::size_t row_length = static_cast<std::size_t>(job.width) * static_cast<std::size_t>(cinfo.input_components);
  const bool inverted = StoredInverted(job.options->coding);
  unsigned char* const row = job.row;
  // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
  while (cinfo.next_scanline < cinfo.image_height) {
    const std::uint8_t* source = job.samples->data() + cinfo.next_scanline * row_length;
    for (std::size_t i = 0; i < row_length; ++i) row[i] = inverted ? static_cast<unsigned char>(255 - source[i]) : source[i];
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  return true;
}

}  // namespace

std::vector<std::uint8_t> MakeJpeg(int width, int height, const std::vector<std::uint8_t>& samples,
                                   const JpegOptions& options) {
  const std::size_t expected =
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(ComponentsOf(options.coding));
  if (width <= 0 || height <= 0 || samples.size() != expected) {
    throw std::invalid_argument("MakeJpeg: samples do not match the size and coding");
  }
  // Zeroed so that jpeg_destroy_compress can be called even if creation failed early.
  jpeg_compress_struct cinfo{};
  BuilderErrors errors{};
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = LeaveCompressor;
  // A null buffer makes jpeg_mem_dest allocate one, which jpeg_destroy_compress leaves to the
  // caller.
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * static_cast<std::size_t>(ComponentsOf(options.coding)));
  const CompressJob job{&cinfo, width, height, &samples, &options, row.data(), &out, &out_size};
  const bool done = Compress(job, errors);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> jpeg;
  if (done) jpeg.assign(out, out + out_size);
  std::free(out);
  if (!done) throw std::runtime_error(std::string("MakeJpeg: ") + errors.message);
  return jpeg;
}

// The length of pixel sets the component count, so it has to match the coding later given to
// MakeJpeg.
std::vector<std::uint8_t> SolidSamples(int width, int height, const std::vector<std::uint8_t>& pixel) {
  std::vector<std::uint8_t> samples;
  samples.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * pixel.size());
  for (long i = 0; i < static_cast<long>(width) * height; ++i) samples.insert(samples.end(), pixel.begin(), pixel.end());
  return samples;
}

// Red rises from left to right, green from top to bottom and blue along the diagonal, each from 0
// to 255. With width 3, the middle column has red 127. A side of 1 would divide by zero, so it
// gives 0 instead.
std::vector<std::uint8_t> GradientRgb(int width, int height) {
  std::vector<std::uint8_t> samples;
  samples.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      samples.push_back(static_cast<std::uint8_t>(width > 1 ? x * 255 / (width - 1) : 0));
      samples.push_back(static_cast<std::uint8_t>(height > 1 ? y * 255 / (height - 1) : 0));
      samples.push_back(static_cast<std::uint8_t>((x + y) * 255 / (width + height > 2 ? width + height - 2 : 1)));
    }
  }
  return samples;
}

// Returns the offset of the first 0xFF followed by code, or -1. Segment lengths are ignored, so a
// matching pair inside a segment's data counts as well.
long FindMarker(const std::vector<std::uint8_t>& jpeg, std::uint8_t code) {
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return static_cast<long>(i);
  }
  return -1;
}

std::vector<std::size_t> ScanOffsets(const std::vector<std::uint8_t>& jpeg) {
  std::vector<std::size_t> scans;
  // Skips the start-of-image marker, which has no length field.
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xD9) {
    const std::uint8_t marker = jpeg[at + 1];
    const std::size_t length = static_cast<std::size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3];
    if (marker == 0xDA) scans.push_back(at);
    // The stored length counts its own two bytes but not the marker's: a length of 12 moves on by
    // 14.
    at += 2 + length;
    if (marker != 0xDA) continue;
    // Data runs to the next marker that is neither a stuffed zero nor a restart.
    while (at + 1 < jpeg.size() &&
           !(jpeg[at] == 0xFF && jpeg[at + 1] != 0 && (jpeg[at + 1] < 0xD0 || jpeg[at + 1] > 0xD7))) {
      ++at;
    }
  }
  return scans;
}

// The input needs at least one scan and must end with the end-of-image marker. If the last scan
// starts at 600 in a 1000-byte file, it is 398 bytes long, and two extra copies give 1796 bytes.
std::vector<std::uint8_t> WithLastScanRepeated(const std::vector<std::uint8_t>& jpeg, std::size_t extra) {
  const std::size_t last = ScanOffsets(jpeg).back();
  const std::vector<std::uint8_t> scan(jpeg.begin() + static_cast<long>(last), jpeg.end() - 2);
  std::vector<std::uint8_t> bytes(jpeg.begin(), jpeg.end() - 2);  // up to the end-of-image marker
  for (std::size_t i = 0; i < extra; ++i) bytes.insert(bytes.end(), scan.begin(), scan.end());
  bytes.push_back(0xFF);
  bytes.push_back(0xD9);
  return bytes;
}

}  // namespace mefa::test
