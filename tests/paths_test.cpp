// Extension, folder and output naming of chosen paths.
#include <gtest/gtest.h>

#include "core/paths.h"
#include "convert/convert_picture.h"

namespace mefa {
namespace {

// Both functions are held against one row: chosen goes in, and extension and output are the exact
// strings expected back, separators and letter case included.
struct NamingCase {
  const char* chosen;
  const char* extension;
  const char* output;
};

// The extension is sought in the file name alone, so the dot in /pics.d counts for nothing. With
// no extension, the expected output still gives up the last four characters of the path: noext
// keeps only its n.
TEST(PathNaming, ExtensionAndOutputPath) {
  const NamingCase cases[] = {
      {"/pics/cat.png", ".png", "/pics/cat.ico"},
      {"/pics/cat.bmp", ".bmp", "/pics/cat.ico"},
      {"/pics/PHOTO.JPG", ".JPG", "/pics/PHOTO.ico"},
      {"/pics/.png", ".png", "/pics/.ico"},
      {"/pics/archive.tar.gif", ".gif", "/pics/archive.tar.ico"},
      {"/pics.d/noext", "", "/pics.d/n.ico"},
      {"cat.jpg", ".jpg", "cat.ico"},
#ifndef _WIN32
      // On Linux a backslash or a colon is part of a file name.
      {"/pics/a\\b.bmp", ".bmp", "/pics/a\\b.ico"},
      {"/pics/c:d.bmp", ".bmp", "/pics/c:d.ico"},
      {"/pics/x.y\\z", ".y\\z", "/pics/x.ico"},
#else
      {"C:\\pics\\cat.png", ".png", "C:\\pics\\cat.ico"},
      {"C:cat.bmp", ".bmp", "C:cat.ico"},
      {"C:\\pics.d\\noext", "", "C:\\pics.d\\n.ico"},
#endif
  };
  for (const NamingCase& c : cases) {
    // The path is streamed because the loop gives no other hint of which row failed.
    EXPECT_EQ(ExtensionOf(c.chosen), c.extension) << c.chosen;
    EXPECT_EQ(OutputPathFor(c.chosen), c.output) << c.chosen;
  }
}

TEST(PathNaming, FolderAndFileName) {
  EXPECT_EQ(FolderOf("/pics/cat.png"), "/pics/");
  EXPECT_EQ(FileNameOf("/pics/cat.png"), "cat.png");
  // The folder keeps its trailing slash, so folder plus name spells the path again; a bare name
  // has an empty folder.
  EXPECT_EQ(FolderOf("cat.png"), "");
  EXPECT_EQ(FileNameOf("cat.png"), "cat.png");
}

TEST(PathNaming, SuccessTextIsTwoLinesEndingInThePath) {
  EXPECT_EQ(SuccessText("/pics/cat.ico"),
            "The conversion of the image to an icon file is complete. \r\nThe file is saved in: /pics/cat.ico");
}

}  // namespace
}  // namespace mefa
