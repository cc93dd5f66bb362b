// One file is one file however it is spelled: an icon never replaces one
// of its sources, and jobs on the same file run in the order given, so
// -j N gives what -j 1 gives.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "cli/job_keys.h"
#include "core/paths.h"
#include "save/replace_file.h"
#include "support/cli_run.h"
#include "support/png_builder.h"
#include "support/temp_dir.h"

namespace mefa {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::TempDir;

using test::CliRun;
using test::RunCli;

bool MakeLink(const fs::path& target, const fs::path& link) {
  std::error_code error;
  fs::create_symlink(target, link, error);
  return !error;
}

std::vector<std::string> TemporaryFilesIn(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".mefa-")) found.push_back(entry.path().string());
  }
  return found;
}

// Each row names a source and an icon that is that very source.
struct OwnSourceCase {
  const char* what;
  // Makes the scene in the folder; false when this system cannot.
  bool (*prepare)(const TempDir& dir);
  std::vector<std::string> arguments;  // "@" + name: that file in the folder
  std::string icon;                    // as named in the message
  std::string source;                  // the file that must stay as it was
};

std::vector<std::string> InFolder(const TempDir& dir, const std::vector<std::string>& arguments) {
  std::vector<std::string> expanded;
  for (const std::string& argument : arguments) {
    expanded.push_back(argument.starts_with("@") ? dir.File(argument.substr(1)) : argument);
  }
  return expanded;
}

bool LinkOutIco(const TempDir& dir) { return MakeLink("pic.png", dir.path() / "out.ico"); }
bool LinkPicIco(const TempDir& dir) { return MakeLink("pic.png", dir.path() / "pic.ico"); }
bool HardLinkOutIco(const TempDir& dir) {
  std::error_code error;
  fs::create_hard_link(dir.File("pic.png"), dir.path() / "out.ico", error);
  return !error;
}
bool PngNamedIco(const TempDir& dir) {
  fs::copy_file(dir.File("pic.png"), dir.path() / "favicon.ico");
  return true;
}
bool SubFolderAndPngNamedIco(const TempDir& dir) {
  return PngNamedIco(dir) && fs::create_directory(dir.path() / "sub");
}

TEST(OwnSource, AnIconThatWouldReplaceOneOfItsSourcesIsRefusedInEveryMode) {
  const OwnSourceCase cases[] = {
      {"-o: the source through ..", SubFolderAndPngNamedIco,
       {"--sizes", "16,32", "-o", "@sub/../favicon.ico", "@favicon.ico", "@pic16.png"}, "sub/../favicon.ico",
       "favicon.ico"},
      {"-o: the user's link to the source", LinkOutIco, {"--sizes", "16,32", "-o", "@out.ico", "@pic.png"}, "out.ico",
       "pic.png"},
      {"-o: a second name of the source", HardLinkOutIco, {"--sizes", "16", "-o", "@out.ico", "@pic16.png", "@pic.png"},
       "out.ico", "pic.png"},
      {"a set: a PNG named .ico", PngNamedIco, {"--sizes", "16,32", "@favicon.ico"}, "favicon.ico", "favicon.ico"},
      {"one image: the icon's name is a link to the picture", LinkPicIco, {"@pic.png"}, "pic.ico", "pic.png"},
      {"a set: the icon's name is a link to the picture", LinkPicIco, {"--sizes", "16", "@pic.png"}, "pic.ico",
       "pic.png"},
#ifdef _WIN32
      {"-o: the source in other case", PngNamedIco, {"--sizes", "16", "-o", "@FAVICON.ICO", "@favicon.ico"},
       "FAVICON.ICO", "favicon.ico"},
#endif
  };
  for (const OwnSourceCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("pic.png", test::SolidRgbaPng(64, 64, 0xff0000ffu));
    dir.Write("pic16.png", test::SolidRgbaPng(16, 16, 0x0000ffffu));
    // Windows under Wine makes no symbolic links; Linux runs those rows.
    if (!c.prepare(dir)) continue;
    const Bytes before = test::ReadFileBytes(dir.File(c.source));
    const CliRun run = RunCli(InFolder(dir, c.arguments));
    EXPECT_EQ(run.status, kExitSomeNotConverted);
    EXPECT_EQ(run.err, "mefa-pix-convert: " + std::string(kIconWouldReplaceSource) +
                           AbsolutePathText(dir.File(c.icon)) + ".\n");
    EXPECT_EQ(test::ReadFileBytes(dir.File(c.source)), before);
    EXPECT_EQ(TemporaryFilesIn(dir.path()), std::vector<std::string>{});
  }
}

TEST(OwnSource, AnExtractedImageThatWouldReplaceItsIconIsRefused) {
  TempDir dir;
  dir.Write("a.png", test::SolidRgbaPng(16, 16, 0x00ff00ffu));
  ASSERT_EQ(RunCli({"--sizes", "16", dir.File("a.png")}).status, kExitAllConverted);
  const std::string icon = dir.File("a.ico");
  if (!MakeLink("a.ico", dir.path() / "a-16.png")) GTEST_SKIP() << "no symbolic links here";
  const Bytes before = test::ReadFileBytes(icon);
  const CliRun run = RunCli({"--extract", icon});
  EXPECT_EQ(run.status, kExitSomeNotConverted);
  EXPECT_NE(run.err.find(std::string(kImageWouldReplaceIcon) + AbsolutePathText(dir.File("a-16.png"))),
            std::string::npos)
      << run.err;
  EXPECT_EQ(test::ReadFileBytes(icon), before);
}

// Spellings of one file share a key; another file shares none.
TEST(JobKeys, SpellingsOfOneFileShareAKey) {
  TempDir dir;
  fs::create_directory(dir.path() / "sub");
  dir.Write("a.ico", Bytes{1});
  const bool links = MakeLink(".", dir.path() / "lnk") && MakeLink("a.ico", dir.path() / "other.ico");
  const auto shares_key = [](const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (const std::string& key : a) {
      if (std::find(b.begin(), b.end(), key) != b.end()) return true;
    }
    return false;
  };
  const std::vector<std::string> keys = WrittenFileKeys(dir.File("a.ico"));
  std::vector<std::string> same = {dir.File("sub/../a.ico"), dir.File("./a.ico"), dir.File("A.ICO")};
  if (links) same.insert(same.end(), {dir.File("lnk/a.ico"), dir.File("other.ico"), dir.File("lnk/A.ico")});
  for (const std::string& spelling : same) EXPECT_TRUE(shares_key(keys, WrittenFileKeys(spelling))) << spelling;
  // A new name too, which only its folder and name can identify.
  const std::vector<std::string> fresh = WrittenFileKeys(dir.File("new.ico"));
  EXPECT_TRUE(shares_key(fresh, WrittenFileKeys(dir.File("sub/../NEW.ico"))));
  EXPECT_FALSE(shares_key(keys, fresh));
  EXPECT_FALSE(shares_key(keys, WrittenFileKeys(dir.File("sub/a.ico"))));
  // What a job reads meets what another writes.
  EXPECT_TRUE(shares_key(keys, ReadFileKeys(dir.File("sub/../a.ico"))));
  // The PNGs taken out of a.ico and of A.ICO.
  EXPECT_EQ(WrittenFamilyKeys(dir.File("a")), WrittenFamilyKeys(dir.File("sub/../A")));
}

// Each batch is run at -j 1, then several times at -j 4: the same files,
// bytes and lines every time.
void ExpectEveryJobCountGivesTheSame(const TempDir& dir, const std::vector<std::string>& arguments,
                                     const std::vector<std::string>& written) {
  const auto outcome = [&](const std::string& jobs) {
    std::vector<std::string> with_jobs = {"-j", jobs};
    with_jobs.insert(with_jobs.end(), arguments.begin(), arguments.end());
    const CliRun run = RunCli(with_jobs);
    std::string result = std::to_string(run.status) + "\n" + run.out + run.err;
    for (const std::string& name : written) {
      const Bytes bytes = test::ReadFileBytes(dir.File(name));
      result += name + ": " + std::string(bytes.begin(), bytes.end()) + "\n";
      fs::remove(dir.File(name));
    }
    return result;
  };
  const std::string one_at_a_time = outcome("1");
  for (int round = 0; round < 3; ++round) EXPECT_EQ(outcome("4"), one_at_a_time) << "round " << round;
}

// A large picture, then a small one whose icon is the same file under
// another spelling: the one named last gives the icon, at any -j.
TEST(JobOrder, TwoSpellingsOfOneIconGiveWhatOneAtATimeGives) {
  TempDir dir;
  fs::create_directory(dir.path() / "sub");
  dir.Write("a.png", test::SolidRgbaPng(1500, 1500, 0xff0000ffu));
  dir.Write("a.PNG", test::SolidRgbaPng(64, 64, 0x0000ffffu));
  if (fs::equivalent(dir.path() / "a.png", dir.path() / "a.PNG")) GTEST_SKIP() << "names here fold case";
  std::vector<std::string> arguments = {"--sizes", "16,32", dir.File("a.png"), dir.File("sub/../a.PNG")};
  if (MakeLink(".", dir.path() / "lnk")) arguments.push_back(dir.File("lnk/a.PNG"));
  ExpectEveryJobCountGivesTheSame(dir, arguments, {"a.ico"});
}

// a.ico, a.ICO, a.Ico and a.iCO all write a-16.png and a-32.png.
TEST(JobOrder, IconsTakenApartIntoTheSameNamesGiveWhatOneAtATimeGives) {
  TempDir dir;
  const std::vector<std::string> spellings = {"a.ico", "a.ICO", "a.Ico", "a.iCO"};
  std::vector<std::string> arguments = {"--extract"};
  for (std::size_t i = 0; i < spellings.size(); ++i) {
    dir.Write("p.png", i == 0 ? test::PatternRgbaPng(256, 256) : test::SolidRgbaPng(32, 32, 0x00ff00ffu + (i << 24)));
    ASSERT_EQ(RunCli({"--sizes", i == 0 ? "16,32,256" : "16,32", dir.File("p.png")}).status, kExitAllConverted);
    fs::rename(dir.File("p.ico"), dir.File(spellings[i]));
    arguments.push_back(dir.File(spellings[i]));
  }
  if (!fs::exists(dir.path() / "a.ico") || fs::equivalent(dir.path() / "a.ico", dir.path() / "a.ICO")) {
    GTEST_SKIP() << "names here fold case";
  }
  ExpectEveryJobCountGivesTheSame(dir, arguments, {"a-16.png", "a-32.png"});
}

}  // namespace
}  // namespace mefa
