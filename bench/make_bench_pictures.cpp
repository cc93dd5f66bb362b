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
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_bench_pictures FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  WriteFile(folder + "/sample24.bmp", mefa::test::SolidBmp(256, 256, 24, 0x336699));
  WriteFile(folder + "/sample32.bmp", mefa::test::SolidBmp(256, 256, 32, 0x336699));
  WriteFile(folder + "/sample.jpg", mefa::test::MakeJpeg(256, 256, mefa::test::GradientRgb(256, 256)));
  WriteFile(folder + "/sample.png", mefa::test::PatternRgbaPng(256, 256));
  WriteFile(folder + "/sample.gif", mefa::test::PatternGif(256, 256));
  return 0;
}
