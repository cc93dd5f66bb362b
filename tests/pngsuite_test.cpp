// The public PNG conformance suite, when it sits beside the checkout: every
// valid file decodes to the reference pixels, straight (0, 0, 0, 0 where
// alpha is 0), every broken one ("x…") fails with "Invalid image".
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/failures.h"
#include "core/file_source.h"
#include "core/limits.h"
#include "core/picture.h"
#include "formats/gif_or_png.h"

namespace mefa {
namespace {

namespace fs = std::filesystem;

// The fallback is relative to the working directory of the test run, not to this source file.
fs::path SuiteFolder() {
  const char* configured = std::getenv("MEFA_PNGSUITE_DIR");
  return configured != nullptr ? fs::path(configured) : fs::path("../shared/pngsuite");
}

std::vector<fs::path> SuiteFiles() {
  std::vector<fs::path> files;
  std::error_code error;
  // With the error_code overload a missing folder gives an empty loop instead of an exception, and
  // SuiteAbsent relies on that. Directory order is unspecified, hence the sort below.
  for (const auto& entry : fs::directory_iterator(SuiteFolder() / "png", error)) {
    if (entry.path().extension() == ".png") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Every number in a flat JSON array.
std::vector<long> ReadNumbers(const fs::path& json) {
  std::ifstream stream(json);
  const std::string text((std::istreambuf_iterator<char>(stream)), {});
  std::vector<long> numbers;
  // Each turn skips one non-digit or takes a whole run of digits. In "[12, 7]" the run from 1 to 3
  // gives 12 and the scan resumes at 3. A minus sign or decimal point is only a separator, so the
  // arrays must hold plain non-negative integers. A file that cannot be opened gives no numbers.
  for (std::size_t i = 0; i < text.size();) {
    if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) != 0) ++end;
    numbers.push_back(std::stol(text.substr(i, end - i)));
    i = end;
  }
  return numbers;
}

// Four values per pixel in the order red, green, blue, alpha, row after row; tolerance is the
// largest difference allowed per channel.
struct Reference {
  std::vector<int> rgba;  // 8-bit, straight
  int tolerance = 0;
};

// The 8-bit reference: the "_to8" variant where one exists, else the plain
// array, reduced from 16 bits when it holds 16-bit samples.
Reference ReferenceFor(const std::string& stem) {
  const fs::path folder = SuiteFolder() / "json";
  // The bit depth is read from the last two characters of the name, as in basn0g16.
  const bool sixteen_bit = stem.size() >= 2 && stem.substr(stem.size() - 2) == "16";
  Reference reference;
  // Reducing 16 bits to 8 can round either way, so such files may differ by one; all others must
  // match exactly.
  reference.tolerance = sixteen_bit ? 1 : 0;
  const fs::path to8 = folder / (stem + "_to8.json");
  const bool has_to8 = fs::exists(to8);
  for (const long value : ReadNumbers(has_to8 ? to8 : folder / (stem + ".json"))) {
    // Adding 32767, half the divisor, rounds to the nearest value: 32768 becomes 8388607 / 65535 =
    // 128, where plain division would give 127. A "_to8" array is already reduced and must not be
    // scaled again.
    const long reduced = sixteen_bit && !has_to8 ? (value * 255 + 32767) / 65535 : value;
    reference.rgba.push_back(static_cast<int>(reduced));
  }
  return reference;
}

// Files named .png go through content sniffing, as the command takes them.
Picture Load(const fs::path& file, const PictureLimits& limits = kIconPictureLimits) {
  FileSource source(file.string());
  return DecodeGifOrPng(source, limits);
}

// The size given when no picture is allowed, as the command is refused.
PictureSize RefusedSize(const fs::path& file) {
  try {
    // Limits of zero leave no room for any picture, so the decoder has to refuse and report the
    // size it read. Other exceptions pass through to the test.
    Load(file, PictureLimits{0, 0});
  } catch (const PictureTooLarge& refusal) {
    return refusal.Size();
  }
  ADD_FAILURE() << "not refused";
  return {};
}

bool SuiteAbsent() { return SuiteFiles().empty(); }

constexpr const char* kAbsentMessage =
    "PNG suite not found (set MEFA_PNGSUITE_DIR or place it at ../shared/pngsuite); skipped";

TEST(PngSuite, ValidFilesGiveTheReferencePixelsStraight) {
  if (SuiteAbsent()) GTEST_SKIP() << kAbsentMessage;
  int checked = 0;
  for (const fs::path& file : SuiteFiles()) {
    const std::string stem = file.stem().string();
    if (stem[0] == 'x') continue;
    SCOPED_TRACE(stem);
    const Reference reference = ReferenceFor(stem);
    Picture picture;
    try {
      picture = Load(file);
    } catch (const Failure& failure) {
      ADD_FAILURE() << "failed: " << failure.Message();
      // One undecodable file is recorded and the rest are still compared; it does not count as
      // checked.
      continue;
    }
    const std::size_t pixels = static_cast<std::size_t>(picture.Width()) * static_cast<std::size_t>(picture.Height());
    // Guards the indexing below, and also catches a reference file that was missing and came back
    // empty.
    ASSERT_EQ(reference.rgba.size(), pixels * 4);
    ASSERT_EQ(picture.Layout(), PixelLayout::kBgra32);
    // The size named in a refusal must be that of the picture actually decoded.
    EXPECT_EQ(RefusedSize(file), (PictureSize{picture.Width(), picture.Height()}));

    int mismatches = 0;
    // Stops after three bad pixels, so a wholly wrong file does not flood the log.
    for (int y = 0; y < picture.Height() && mismatches < 3; ++y) {
      const auto row = picture.Row(y);
      for (int x = 0; x < picture.Width() && mismatches < 3; ++x) {
        const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.Width()) +
                                static_cast<std::size_t>(x)) * 4;
        // Colour under alpha 0 means nothing and is cleared.
        const bool clear = reference.rgba[at + 3] == 0;
        // Reorders the reference to the picture's BGRA: 10, 20, 30, 255 becomes 30, 20, 10, 255,
        // while 10, 20, 30, 0 becomes four zeros.
        const int expected[4] = {clear ? 0 : reference.rgba[at + 2], clear ? 0 : reference.rgba[at + 1],
                                 clear ? 0 : reference.rgba[at], reference.rgba[at + 3]};
        for (int c = 0; c < 4; ++c) {
          const int actual = row[static_cast<std::size_t>(x) * 4 + static_cast<std::size_t>(c)];
          if (std::abs(actual - expected[c]) > reference.tolerance) {
            ADD_FAILURE() << "pixel " << x << "," << y << " byte " << c << ": " << actual << " vs " << expected[c];
            ++mismatches;
            // Leaves the channel loop, so a pixel is reported once, by its first wrong byte.
            break;
          }
        }
      }
    }
    ++checked;
  }
  EXPECT_GE(checked, 150) << "most of the suite should have been compared";
}

TEST(PngSuite, BrokenFilesFailWithInvalidImage) {
  if (SuiteAbsent()) GTEST_SKIP() << kAbsentMessage;
  int checked = 0;
  for (const fs::path& file : SuiteFiles()) {
    const std::string stem = file.stem().string();
    if (stem[0] != 'x') continue;
    SCOPED_TRACE(stem);
    try {
      // Returning at all is the failure here. Only InvalidPicture is caught; any other exception
      // ends the test as failed.
      Load(file);
      ADD_FAILURE() << "loaded";
    } catch (const InvalidPicture& failure) {
      EXPECT_EQ(failure.Message(), "Invalid image");
    }
    ++checked;
  }
  // Without a minimum, a suite folder with no "x" files would pass with nothing tested.
  EXPECT_GE(checked, 10);
}

}  // namespace
}  // namespace mefa
