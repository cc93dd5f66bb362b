// Writes the 256 x 256 sample pictures that bench/memory.sh measures.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/bmp_builder.h"
#include "support/gif_builder.h"
#include "support/jpeg_builder.h"
#include "support/png_builder.h"

namespace {

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // Binary mode keeps newline bytes in the picture data from being translated. An existing file is
  // replaced; the folder must already be there, since a stream creates none.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  // Once this check has passed, argc alone tells the modes apart: 2 is the plain samples, 3 is
  // --large and 4 is --many.
  if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--many") &&
      !(argc == 3 && std::string(argv[2]) == "--large")) {
    std::fprintf(stderr, "usage: make_bench_pictures FOLDER [--many N | --large]\n");
    return 2;
  }
  const std::string folder = argv[1];
  if (argc == 3) {
    // Sources for icon sets: a 1024 x 1024 RGBA PNG, a 4000 x 3000 photo and
    // an 8000 x 8000 RGBA PNG whose whole pixels would take 256 MB.
    WriteFile(folder + "/large.png", mefa::test::PatternRgbaPng(1024, 1024));
    WriteFile(folder + "/photo.jpg", mefa::test::MakeJpeg(4000, 3000, mefa::test::GradientRgb(4000, 3000)));
    WriteFile(folder + "/huge.png", mefa::test::PatternRgbaPng(8000, 8000));
    return 0;
  }
  if (argc == 4) {
    // N different 256 x 256 RGBA PNGs, for batch timings.
    const int count = std::stoi(argv[3]);
    for (int n = 0; n < count; ++n) {
      std::vector<std::uint32_t> rgba(256 * 256);
      for (std::uint32_t y = 0; y < 256; ++y) {
        for (std::uint32_t x = 0; x < 256; ++x) {
          // Counts from 1, since a k of 0 would leave the first and third bytes of every pixel at
          // zero.
          const std::uint32_t k = static_cast<std::uint32_t>(n) + 1;
          // Four values, each masked to a byte, packed from the top byte down. For n = 0, x = 2, y
          // = 3: k is 1, the bytes are 2, 16, 1 and 12, and the pixel is 0x0210010C.
          rgba[y * 256 + x] = ((x * k) & 0xFF) << 24 | ((y * 5 + k) & 0xFF) << 16 | (((x ^ y) * k) & 0xFF) << 8 |
                              ((x + y + k) * 2 & 0xFF);
        }
      }
      char name[32];
      // Padded to three digits, so 7 gives /many007.png and names up to 999 sort in number order.
      std::snprintf(name, sizeof name, "/many%03d.png", n);
      WriteFile(folder + name, mefa::test::RgbaPng(256, 256, rgba));
    }
    return 0;
  }
  // The two BMPs share size and colour and differ only in bit depth.
  WriteFile(folder + "/sample24.bmp", mefa::test::SolidBmp(256, 256, 24, 0x336699));
  WriteFile(folder + "/sample32.bmp", mefa::test::SolidBmp(256, 256, 32, 0x336699));
  WriteFile(folder + "/sample.jpg", mefa::test::MakeJpeg(256, 256, mefa::test::GradientRgb(256, 256)));
  WriteFile(folder + "/sample.png", mefa::test::PatternRgbaPng(256, 256));
  WriteFile(folder + "/sample.gif", mefa::test::PatternGif(256, 256));
  return 0;
}
