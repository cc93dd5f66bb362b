// The conversion command end to end on real files: dispatch by extension,
// the size limit, output naming, replacement and failures.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include "core/failures.h"
#include "support/bmp_builder.h"
#include "support/gif_builder.h"
#include "support/jpeg_builder.h"
#include "support/png_builder.h"
#include "support/temp_dir.h"
#include "support/system_texts.h"
#include "convert/convert_picture.h"

namespace mefa {
namespace {

using test::ReadFileBytes;
using test::SolidBmp;
using test::TempDir;

// GoogleTest builds a new fixture for each test, so every test starts with its own folder object
// and an empty status list. Failures thrown by the conversion pass through Convert to the test.
class ConversionCommand : public ::testing::Test {
 protected:
  ConversionResult Convert(const std::string& path) {
    // Each reported text is appended as one entry, so tests can check both how many reports came
    // and what they said.
    return ConvertPicture(path, [this](const std::string& text) { status.push_back(text); });
  }

  TempDir dir;
  std::vector<std::string> status;
};

TEST_F(ConversionCommand, WritesTheIconBesideThePictureAndReportsTwoLines) {
  const std::string picture = dir.Write("cat.bmp", SolidBmp(16, 8, 24, 0x336699));
  EXPECT_EQ(Convert(picture), ConversionResult::kConverted);
  const std::string icon = dir.File("cat.ico");
  // The size is asserted first because the next line indexes the list. Both lines of the report
  // arrive as a single text joined by a line break.
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0], "The conversion of the image to an icon file is complete. \r\nThe file is saved in: " + icon);
  const std::vector<std::uint8_t> bytes = ReadFileBytes(icon);
  // 24-bit, 16 × 8: 48-byte rows, 4-byte mask rows.
  EXPECT_EQ(bytes.size(), 22u + 40u + 48u * 8u + 4u * 8u);
  // The icon's first directory entry follows a 6-byte file header and starts with the width, then
  // the height, one byte each.
  EXPECT_EQ(bytes[6], 16);
  EXPECT_EQ(bytes[7], 8);
}

struct SizeCase {
  int width;
  int height;
  bool accepted;
};

TEST_F(ConversionCommand, RefusesPicturesWiderOrTallerThan256) {
  // The limit is inclusive and applies to each side alone: 257 × 1 is refused although it has far
  // fewer pixels than 256 × 256.
  const SizeCase cases[] = {{256, 256, true}, {257, 1, false}, {1, 257, false}, {256, 1, true}, {4000, 3000, false}};
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    // All rounds share one fixture, so the previous round's report must go or the count below
    // would be 2.
    status.clear();
    const std::string picture = dir.Write("p.bmp", SolidBmp(c.width, c.height, 24, 0xFF0000));
    // The rounds also share a file name. An icon left by an accepted round would make the next
    // refused one look as if it had written a file; removing a file that does not exist is no
    // error.
    std::filesystem::remove(dir.File("p.ico"));
    const ConversionResult result = Convert(picture);
    ASSERT_EQ(status.size(), 1u);
    if (c.accepted) {
      EXPECT_EQ(result, ConversionResult::kConverted);
      EXPECT_TRUE(std::filesystem::exists(dir.File("p.ico")));
    } else {
      EXPECT_EQ(result, ConversionResult::kRefused);
      EXPECT_EQ(status[0], kRefusalText);
      EXPECT_FALSE(std::filesystem::exists(dir.File("p.ico")));
    }
  }
}

TEST_F(ConversionCommand, RefusesFromTheHeaderWithoutReadingPixels) {
  // A header that declares 60000 × 60000 with no pixel data behind it.
  test::BmpRecipe recipe;
  recipe.width = 60000;
  recipe.height = 60000;
  recipe.fill_pixels = false;
  const std::string picture = dir.Write("bomb.bmp", test::BuildBmp(recipe));
  // A refusal, not a thrown read failure, shows that the declared size was judged before the
  // absent pixels were needed.
  EXPECT_EQ(Convert(picture), ConversionResult::kRefused);
  EXPECT_EQ(status, std::vector<std::string>{std::string(kRefusalText)});
}

TEST_F(ConversionCommand, HeaderFaultsStillFailBeforeTheRefusal) {
  test::BmpRecipe recipe;
  recipe.width = 60000;
  recipe.height = 60000;
  // The picture now has two grounds for rejection, a bad plane count and an excessive size. The
  // expected exception fixes their order: the header check comes first.
  recipe.planes = 2;
  recipe.fill_pixels = false;
  const std::string picture = dir.Write("bad.bmp", test::BuildBmp(recipe));
  try {
    Convert(picture);
    // This is reached only if Convert returns. An exception of another type is not caught below
    // and fails the test as well.
    FAIL() << "expected a failure";
  } catch (const InvalidPicture& failure) {
    EXPECT_EQ(failure.Message(), "Bitmap image is not valid");
  }
  EXPECT_TRUE(status.empty());
}

TEST_F(ConversionCommand, ReplacesAnExistingIconOfTheSameName) {
  // The old file is much longer than the new icon, so overwriting it without cutting it would
  // leave a tail that the size check catches.
  const std::vector<std::uint8_t> old_contents(5000, 0xAB);
  dir.Write("cat.ico", old_contents);
  const std::string picture = dir.Write("cat.bmp", SolidBmp(2, 2, 32, 0x00FF00));
  EXPECT_EQ(Convert(picture), ConversionResult::kConverted);
  // 22 bytes of icon headers, 40 of bitmap header, 16 of pixels (2 × 2 × 4) and 8 of mask (two
  // 4-byte rows) make 86.
  EXPECT_EQ(ReadFileBytes(dir.File("cat.ico")).size(), 86u);
}

TEST_F(ConversionCommand, AFailedSaveLeavesTheOldFileUntouched) {
  const std::vector<std::uint8_t> old_contents{1, 2, 3, 4, 5};
  const std::string old_icon = dir.Write("cat.ico", old_contents);
  // Taking away all three write permissions makes the existing icon read-only, which is what the
  // save has to run into.
  std::filesystem::permissions(old_icon, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                             std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  const std::string picture = dir.Write("cat.bmp", SolidBmp(4, 4, 24, 0x123456));
  EXPECT_THROW(Convert(picture), CreateFailure);
  EXPECT_TRUE(status.empty());
  EXPECT_EQ(ReadFileBytes(old_icon), old_contents);
  // Nothing but the picture and the old icon remains in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST_F(ConversionCommand, AnOutputNameTakenByAFolderFailsWithCreateError) {
  std::filesystem::create_directory(dir.File("cat.ico"));
  const std::string picture = dir.Write("cat.bmp", SolidBmp(4, 4, 24, 0x123456));
  try {
    Convert(picture);
    FAIL() << "expected a failure";
  } catch (const CreateFailure& failure) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The system's own text after the prefix is left open.
    EXPECT_EQ(failure.Message().rfind("Cannot create file \"" + dir.File("cat.ico") + "\". ", 0), 0u)
        << failure.Message();
  }
  // The folder must survive: replacing an existing icon does not extend to removing a directory of
  // that name.
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("cat.ico")));
}

TEST_F(ConversionCommand, UnknownOrUpperCaseExtensionsConvertNothing) {
  // Each file holds a valid bitmap, so only the name can cause the rejection. "cat.Bmp" shows that
  // the match is case-sensitive.
  for (const char* name : {"PHOTO.JPG", "picture.tiff", "noextension", "cat.Bmp"}) {
    SCOPED_TRACE(name);
    status.clear();
    const std::string picture = dir.Write(name, SolidBmp(2, 2, 24, 0));
    EXPECT_EQ(Convert(picture), ConversionResult::kUnsupportedType);
    EXPECT_EQ(status, std::vector<std::string>{std::string(kUnsupportedTypeText)});
  }
  // Four pictures were written under different names, so a count of four means no icon was added.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4);
}

TEST_F(ConversionCommand, ExtensionOnlyNameWritesDotIco) {
  // std::filesystem treats a name like ".bmp" as a stem with no extension. The converter must
  // instead see an extension with an empty stem, and so write ".ico".
  const std::string picture = dir.Write(".bmp", SolidBmp(3, 3, 24, 0xFFFFFF));
  EXPECT_EQ(Convert(picture), ConversionResult::kConverted);
  EXPECT_TRUE(std::filesystem::exists(dir.File(".ico")));
}

TEST_F(ConversionCommand, EmptyBmpFailsAtTheSaveWithIconImageNotValid) {
  const std::string picture = dir.Write("empty.bmp", {});
  try {
    Convert(picture);
    FAIL() << "expected a failure";
  } catch (const InvalidPicture& failure) {
    // This is the icon message, not the "Bitmap image is not valid" that a faulty header gives in
    // the test above.
    EXPECT_EQ(failure.Message(), "Icon image is not valid");
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("empty.ico")));
  EXPECT_TRUE(status.empty());
}

TEST_F(ConversionCommand, MissingFileFailsWithOpenError) {
  // Only the path is formed here and no file is written. The system part of the message comes from
  // a helper, not from a literal.
  const std::string picture = dir.File("gone.bmp");
  try {
    Convert(picture);
    FAIL() << "expected a failure";
  } catch (const OpenFailure& failure) {
    EXPECT_EQ(failure.Message(), "Cannot open file \"" + picture + "\". " + test::FileNotFoundText());
  }
}

#ifndef _WIN32
// Bytes this process has read from files so far.
std::uint64_t BytesReadSoFar() {
  // Linux lists this process's counters here as pairs of a key and a number, which the loop reads
  // two at a time.
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    // This counter grows with every byte returned by read calls, cached or not, so reading through
    // a hole in a sparse file shows up too.
    if (key == "rchar:") return value;
  }
  return 0;
}

TEST_F(ConversionCommand, FifoFailsAtOnceInsteadOfWaiting) {
  const std::string fifo = dir.File("pipe.png");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Nobody ever writes to the FIFO: a blocking open would never return.
  auto run = std::async(std::launch::async, [&] {
    try {
      Convert(fifo);
    } catch (const OpenFailure& failure) {
      return failure.Message();
    }
    // The explicit std::string keeps the lambda's return type the same on both paths. Exceptions
    // other than OpenFailure are stored and rethrown by get.
    return std::string("no failure");
  });
  ASSERT_EQ(run.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the open blocked";
  EXPECT_EQ(run.get(), "Cannot open file \"" + fifo + "\". Not a regular file");
  EXPECT_FALSE(std::filesystem::exists(dir.File("pipe.ico")));
}

TEST_F(ConversionCommand, FolderNamedLikeAPictureFailsToOpen) {
  std::filesystem::create_directory(dir.File("folder.png"));
  try {
    Convert(dir.File("folder.png"));
    FAIL() << "expected a failure";
  } catch (const OpenFailure& failure) {
    // A folder gets its own wording, distinct from the "Not a regular file" given for a FIFO.
    EXPECT_EQ(failure.Message(), "Cannot open file \"" + dir.File("folder.png") + "\". Is a directory");
  }
}

// Sparse files: a small picture followed by a huge hole. Whatever the
// format, the file is read only as far as its picture goes, and one larger
// than any picture we take is refused before anything is read.
struct PaddedCase {
  // The name only labels failures; the extension in file_name is what selects the reader.
  const char* name;
  const char* file_name;
  std::vector<std::uint8_t> picture;
};

std::vector<std::uint8_t> RunLengthWithHugeImageSize() {
  test::BmpRecipe recipe;
  recipe.width = 2;
  recipe.height = 2;
  recipe.bit_count = 8;
  recipe.compression = test::BI_RLE8;
  // The header claims almost 4 GiB of pixel data while only 8 bytes follow. The end-of-bitmap
  // marker, not this field, must tell the reader where to stop.
  recipe.size_image = 0xFFFFFFF0u;
  recipe.clr_used = 1;
  recipe.palette = {{1, 2, 3, 0}};
  // Two rows of two pixels, then end of bitmap.
  recipe.pixels = {2, 0, 0, 0, 2, 0, 0, 1};
  return test::BuildBmp(recipe);
}

TEST_F(ConversionCommand, SparseFilesAreReadOnlyAsFarAsThePicture) {
  const PaddedCase cases[] = {
      {"png", "padded.png", test::SolidRgbaPng(2, 2, 0x10203040)},
      {"gif", "padded.gif", test::BuildGif(test::GifRecipe{2, 2, {0xFF0000, 0x00FF00}, {test::GifFrameRecipe{0, 0, 2, 2, false, {}, {0, 1, 1, 0}, -1}}})},
      {"jpeg", "padded.jpg", test::MakeJpeg(8, 8, test::SolidSamples(8, 8, {200, 100, 50}))},
      {"run-length bmp", "padded.bmp", RunLengthWithHugeImageSize()},
  };
  for (const PaddedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write(c.file_name, c.picture);
    // Growing the file adds zeros after the picture, here up to 209,715,200 bytes in all.
    std::filesystem::resize_file(path, 200ull << 20);  // within the cap: converted
    // The counter covers the whole process, so it is sampled after the file is prepared and only
    // the difference is judged.
    const std::uint64_t before = BytesReadSoFar();
    EXPECT_EQ(Convert(path), ConversionResult::kConverted);
    // The allowance is 1 MiB, ample for these tiny pictures and the icon work but far below the
    // 200 MiB on disk.
    EXPECT_LT(BytesReadSoFar() - before, 1u << 20) << "read far past the picture";

    std::filesystem::resize_file(path, 1ull << 30);  // past the cap: refused unread
    try {
      Convert(path);
      // ADD_FAILURE records the fault and lets the loop go on to the other formats, where FAIL
      // would leave the test.
      ADD_FAILURE() << "a 1 GiB file was taken";
    } catch (const OpenFailure& failure) {
      EXPECT_EQ(failure.Message(), "Cannot open file \"" + path + "\". File too large");
    }
  }
}
#endif

}  // namespace
}  // namespace mefa
