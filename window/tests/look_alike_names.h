// Pictures named so that a careless reading of the name converts another
// picture that exists too: the right icon must appear, the wrong one never.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/png_builder.h"
#include "support/temp_dir.h"

namespace mefa::window::test {

struct LookAlike {
  const char* name;
  std::string named;       // the path as given, relative to the folder
  std::string right_icon;  // relative to the folder
  std::string wrong_icon;
};

#ifndef _WIN32
inline std::vector<LookAlike> MakeLookAlikes(const mefa::test::TempDir& folder) {
  namespace fs = std::filesystem;
  const auto picture = mefa::test::SolidRgbaPng(4, 4, 0x336699FF);
  fs::create_directories(folder.path() / "a");
  fs::create_directories(folder.path() / "b" / "sub");
  fs::create_directory_symlink(folder.path() / "b" / "sub", folder.path() / "a" / "link");
  folder.Write("a/pic.png", picture);
  folder.Write("b/pic.png", picture);
  folder.Write("k\xffl.png", picture);
  folder.Write("k\xef\xbf\xbdl.png", picture);  // U+FFFD, what a lossy reading makes of \xff
  return {
      {"dot-dot after a link is the kernel's", "a/link/../pic.png", "b/pic.ico", "a/pic.ico"},
      {"a byte that is not UTF-8", "k\xffl.png", "k\xffl.ico", "k\xef\xbf\xbdl.ico"},
  };
}
#endif

}  // namespace mefa::window::test
