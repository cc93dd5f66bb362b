// The conversion command on .jpg files: converted, refused from the header
// alone, and failing in the phase the picture fails in.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/errors.h"
#include "support/jpeg_builder.h"
#include "support/temp_dir.h"
#include "convert/convert_picture.h"

namespace mefa {
namespace {

using test::GradientRgb;
using test::MakeJpeg;
using test::TempDir;

// GoogleTest makes a new fixture for each test, so the directory and the status texts are never
// shared between tests.
class JpegConversion : public ::testing::Test {
 protected:
  // Failures are not caught here and reach the test as exceptions. The callback holds this, and
  // collects each text in order.
  ConversionResult Convert(const std::string& path) {
    return ConvertPicture(path, [this](const std::string& text) { status.push_back(text); });
  }

  TempDir dir;
  std::vector<std::string> status;
};

TEST_F(JpegConversion, ConvertsAColourPictureToAnIconOfItsSize) {
  const std::string path = dir.Write("photo.jpg", MakeJpeg(48, 40, GradientRgb(48, 40)));
  EXPECT_EQ(Convert(path), ConversionResult::kConverted);
  const std::vector<std::uint8_t> icon = test::ReadFileBytes(dir.File("photo.ico"));
  // 6 bytes of header, 16 of directory and 40 of bitmap header. Bytes 6 and 7 are the first
  // entry's width and height, so the picture stays 48 by 40 and is not made square.
  ASSERT_GE(icon.size(), 22u + 40u);
  EXPECT_EQ(icon[6], 48);
  EXPECT_EQ(icon[7], 40);
}

TEST_F(JpegConversion, RefusesLargePicturesFromTheHeader) {
  // Only the header is real: the pixels are never looked at.
  std::vector<std::uint8_t> jpeg = MakeJpeg(257, 8, GradientRgb(257, 8));
  const long scan = test::FindMarker(jpeg, 0xDA);
  // Keeps the 2-byte marker and the 12-byte scan header of three components, and drops the data
  // after it.
  jpeg.resize(static_cast<std::size_t>(scan) + 14);
  EXPECT_EQ(Convert(dir.Write("wide.jpg", jpeg)), ConversionResult::kRefused);
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0], kRefusalText);
}

// Unlike a refusal, which returns a result and one status text, these inputs throw and must leave
// status empty.
TEST_F(JpegConversion, FailuresLeaveTheCommandWithTheirNumber) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"png.jpg", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, "JPEG error #53"},
      {"empty.jpg", {}, "JPEG error #42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Convert(dir.Write(c.name, c.bytes));
      ADD_FAILURE() << "no failure";
    } catch (const EJPEG& failure) {
      EXPECT_EQ(failure.Message(), c.message);
    }
  }
  EXPECT_TRUE(status.empty());
}

}  // namespace
}  // namespace mefa
