// Icons out of programs: a DLL and an executable built here with MinGW's
// resource compiler from icons and cursors we make, and a PE32 laid out
// from the same resources, give back each group byte for byte; damaged
// programs fail with a message and write nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cli_run.h"
#include "support/png_builder.h"
#include "support/temp_dir.h"

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::CliRun;
using test::RunCli;
using test::TempDir;

constexpr const char* kWindres = "/usr/bin/x86_64-w64-mingw32-windres";
constexpr const char* kLinker = "/usr/bin/x86_64-w64-mingw32-ld";

std::uint32_t U32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t U16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The same program with a PE32 optional header: the data directories 16
// bytes earlier, the section table after them, every section where it was.
Bytes AsPe32(const Bytes& pe32_plus) {
  Bytes out = pe32_plus;
  const std::uint32_t pe = U32(out, 0x3C);
  const std::size_t optional = pe + 24;
  EXPECT_EQ(U16(out, optional), 0x20B);
  const std::uint16_t old_size = U16(out, pe + 20);
  const std::uint16_t sections = U16(out, pe + 6);
  out[optional] = 0x0B;
  out[optional + 1] = 0x01;
  // Directories (and their count) from 108 to 92.
  std::memmove(&out[optional + 92], &out[optional + 108], old_size - 108 + 40u * sections);
  const std::uint16_t new_size = static_cast<std::uint16_t>(old_size - 16);
  out[pe + 20] = static_cast<std::uint8_t>(new_size);
  out[pe + 21] = static_cast<std::uint8_t>(new_size >> 8);
  std::memset(&out[optional + new_size + 40u * sections], 0, 16);
  return out;
}

struct Built {
  std::string folder;
  Bytes set_icon, small_icon, cursor;
  Bytes dll, exe;
};

// The icons and the programs, once for every test.
class ProgramIcons : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::filesystem::exists(kWindres) || !std::filesystem::exists(kLinker)) return;
    dir_ = new TempDir();
    const auto& dir = *dir_;
    std::vector<std::uint32_t> pixels(300 * 300);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) | 0xFF;
    const std::string master = dir.Write("master.png", test::RgbaPng(300, 300, pixels));
    ASSERT_EQ(RunCli({"--sizes", "windows", "-o", dir.File("set.ico"), master}).status, 0);
    ASSERT_EQ(RunCli({"--sizes", "16,32", "-o", dir.File("small.ico"), master}).status, 0);
    ASSERT_EQ(RunCli({"--sizes", "cursor", "--hotspot", "30,20", "-o", dir.File("arrow.cur"), master}).status, 0);
    std::ofstream(dir.File("app.rc")) << "1 ICON \"set.ico\"\nAPPICON ICON \"small.ico\"\n7 CURSOR \"arrow.cur\"\n";
    const std::string cd = "cd '" + dir.path().string() + "' && ";
    ASSERT_EQ(std::system((cd + kWindres + " app.rc -O coff -o app.res").c_str()), 0);
    ASSERT_EQ(std::system((cd + kLinker + " -m i386pep --dll -e 0 -o app.dll app.res").c_str()), 0);
    ASSERT_EQ(std::system((cd + kLinker + " -m i386pep -e 0 -o app.exe app.res").c_str()), 0);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (dir_ == nullptr) GTEST_SKIP() << kWindres << " or " << kLinker << " is missing (binutils-mingw-w64-x86-64)";
  }
  static std::string File(const std::string& name) { return dir_->File(name); }
  static Bytes Read(const std::string& name) { return test::ReadFileBytes(File(name)); }
  static TempDir* dir_;
};
TempDir* ProgramIcons::dir_ = nullptr;

TEST_F(ProgramIcons, EveryGroupOfADllAnExecutableAndAPe32ComesBackByteForByte) {
  TempDir out;
  const std::string pe32 = out.Write("old.dll", AsPe32(Read("app.dll")));
  for (const std::string& program : {out.Write("app.DLL", Read("app.dll")), out.Write("tool.exe", Read("app.exe")),
                                     pe32, out.Write("named.cpl", Read("app.dll"))}) {
    const std::string base = program.substr(0, program.rfind('.'));
    const CliRun run = RunCli({"--extract", program});
    ASSERT_EQ(run.status, 0) << program << run.err;
    EXPECT_EQ(test::ReadFileBytes(base + "-1.ico"), Read("set.ico")) << program;
    EXPECT_EQ(test::ReadFileBytes(base + "-APPICON.ico"), Read("small.ico")) << program;
    EXPECT_EQ(test::ReadFileBytes(base + "-7.cur"), Read("arrow.cur")) << program;
    EXPECT_NE(run.out.find("Cursor group 7 (5 images) saved in: " + base + "-7.cur"), std::string::npos) << run.out;
  }
  // The listing names each group, then its images as the icon's own listing does.
  const CliRun listed = RunCli({"--list", pe32});
  ASSERT_EQ(listed.status, 0) << listed.err;
  const CliRun icon = RunCli({"--list", File("arrow.cur")});
  const std::string images = icon.out.substr(icon.out.find('\n') + 1);
  const std::size_t group = listed.out.find("  cursor group 7 (5 images):\n");
  ASSERT_NE(group, std::string::npos) << listed.out;
  std::string indented;
  for (std::size_t at = 0; at < images.size();) {
    const std::size_t end = images.find('\n', at);
    indented += "  " + images.substr(at, end + 1 - at);
    at = end + 1;
  }
  EXPECT_EQ(listed.out.substr(group + 29), indented);
  EXPECT_NE(listed.out.find("  icon group APPICON (2 images):\n"), std::string::npos);
}

TEST_F(ProgramIcons, DamagedProgramsFailWithAMessageAndWriteNothing) {
  const Bytes dll = Read("app.dll");
  const std::uint32_t pe = U32(dll, 0x3C);
  const std::size_t table = pe + 24 + U16(dll, pe + 20);
  std::size_t rsrc = 0;
  for (std::size_t i = 0; i < U16(dll, pe + 6); ++i) {
    if (std::memcmp(&dll[table + 40 * i], ".rsrc", 5) == 0) rsrc = U32(dll, table + 40 * i + 20);
  }
  ASSERT_NE(rsrc, 0u);
  // The first type's directory, its first name's, and that name's language's data entry.
  const std::size_t type_dir = rsrc + (U32(dll, rsrc + 16 + 4) & 0x7FFFFFFF);
  const std::size_t name_dir = rsrc + (U32(dll, type_dir + 16 + 4) & 0x7FFFFFFF);
  const std::size_t data_entry = rsrc + U32(dll, name_dir + 16 + 4);
  // The last type (the icon groups) and its first name.
  const std::size_t types = U16(dll, rsrc + 12) + U16(dll, rsrc + 14);
  const std::size_t groups_dir = rsrc + (U32(dll, rsrc + 16 + 8 * (types - 1) + 4) & 0x7FFFFFFF);

  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* message;
  };
  const Case cases[] = {
      {"cut in the headers", [](Bytes& b) { b.resize(0x50); }, "Not an icon file"},
      {"cut in the resource tree", [&](Bytes& b) { b.resize(type_dir + 8); }, "past"},
      {"cut in the images", [&](Bytes& b) { b.resize(b.size() - 4000); }, "past"},
      {"a looping resource tree", [&](Bytes& b) { Put32(b, name_dir + 16 + 4, 0x80000000u | static_cast<std::uint32_t>(type_dir - rsrc)); }, "the resource tree loops"},
      {"the tree pointing back at its root", [&](Bytes& b) { Put32(b, type_dir + 16 + 4, 0x80000000u); }, "the resource tree loops"},
      {"a size past the end", [&](Bytes& b) { Put32(b, data_entry + 4, 0x7FFFFFF0u); }, "runs past its section"},
      {"an address outside every section", [&](Bytes& b) { Put32(b, data_entry, 0x7FFF0000u); }, "outside every section"},
      {"a name past the tree", [&](Bytes& b) { Put32(b, groups_dir + 16, 0x80FFFFF0u); }, "points past its end"},
      // The first cursor image renumbered: its group names one that is not there.
      {"a group naming an image it lacks", [&](Bytes& b) { Put32(b, type_dir + 16, 99); }, "which the program does not hold"},
      {"no PE signature", [&](Bytes& b) { b[pe] = 'X'; }, "Not an icon file"},
      {"the signature's offset past the end", [&](Bytes& b) { Put32(b, 0x3C, 0xFFFFFFF0u); }, "Not an icon file"},
  };
  for (const Case& c : cases) {
    TempDir out;
    Bytes damaged = dll;
    c.damage(damaged);
    const std::string path = out.File("bad.dll");
    WriteBytes(path, damaged);
    for (const char* option : {"--extract", "--list"}) {
      const CliRun run = RunCli({option, path});
      EXPECT_EQ(run.status, 1) << c.name << " " << option;
      EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << " " << option << ": " << run.err;
    }
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out.path())) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u) << c.name << ": only the program itself";
  }
}

}  // namespace
}  // namespace mefa
