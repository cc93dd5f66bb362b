// The loose-file sets: the favicon set (every file at its size, opaque
// where it must be, the maskable picture inside the safe zone, a manifest
// and <link> lines naming only files that exist) and the icon theme
// folders; a folder that cannot be made; a set refused part way leaves the
// old set whole.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "core/failures.h"
#include "save/replace_file.h"
#include "convert/web_and_desktop.h"
#include "core/byte_source.h"
#include "core/limits.h"
#include "formats/png.h"
#include "formats/svg_module_loader.h"
#include "support/cli_run.h"
#include "support/icon_entries.h"
#include "support/png_builder.h"
#include "support/temp_dir.h"

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::TempDir;

using test::CliRun;
using test::RunCli;

// Width x height: a transparent field with an opaque disc in the middle.
Bytes Disc(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint32_t> rgba(static_cast<std::size_t>(width) * height, 0);
  const double r = std::min(width, height) * 0.45;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      if (std::hypot(x + 0.5 - width / 2.0, y + 0.5 - height / 2.0) < r) rgba[y * width + x] = 0x2080C0FF;
    }
  }
  return test::RgbaPng(width, height, rgba);
}

Picture ReadPng(const std::string& path) {
  const Bytes bytes = test::ReadFileBytes(path);
  MemorySource source(bytes);
  return DecodePng(source, kIconSetLimits);
}

bool AllOpaque(const Picture& p) {
  for (int y = 0; y < p.Height(); ++y) {
    for (int x = 0; x < p.Width(); ++x) {
      if (p.Row(y)[4 * static_cast<std::size_t>(x) + 3] != 255) return false;
    }
  }
  return true;
}

TEST(FaviconSet, EveryFileAtItsSizeOpaqueWhereStatedAndNamedByTheManifestAndLinks) {
  TempDir dir;
  const std::string master = dir.Write("logo.png", Disc(600, 400));
  const std::string site = dir.File("site");
  const CliRun run = RunCli({"--favicon", site, master});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto file = [&](const std::string& name) { return site + "/" + name; };

  struct Png {
    const char* name;
    int side;
    bool opaque;
  };
  for (const Png& png : {Png{"apple-touch-icon.png", 180, true}, Png{"icon-192.png", 192, false},
                         Png{"icon-512.png", 512, false}, Png{"icon-maskable-512.png", 512, true}}) {
    const Picture picture = ReadPng(file(png.name));
    EXPECT_EQ(picture.Width(), png.side) << png.name;
    EXPECT_EQ(picture.Height(), png.side) << png.name;
    EXPECT_EQ(AllOpaque(picture), png.opaque) << png.name;
  }
  const auto ico = test::IconEntries(test::ReadFileBytes(file("favicon.ico")));
  EXPECT_EQ(ico.size(), 3u);
  for (const int side : {16, 32, 48}) EXPECT_EQ(ico.count(side), 1u) << side;
  EXPECT_FALSE(std::filesystem::exists(file("icon.svg"))) << "only from an SVG";

  // Outside the central circle of 80 % the maskable icon is the background alone.
  const Picture maskable = ReadPng(file("icon-maskable-512.png"));
  for (int y = 0; y < 512; ++y) {
    for (int x = 0; x < 512; ++x) {
      if (std::hypot(x + 0.5 - 256, y + 0.5 - 256) <= 0.4 * 512) continue;
      const std::uint8_t* pixel = maskable.Row(y).data() + 4 * x;
      ASSERT_TRUE(pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255) << x << "," << y;
    }
  }

  // The manifest and the <link> lines name only files that exist.
  const Bytes manifest = test::ReadFileBytes(file("site.webmanifest"));
  const std::string json(manifest.begin(), manifest.end());
  const std::regex src(R"re("src": "([^"]+)")re");
  int named = 0;
  for (auto m = std::sregex_iterator(json.begin(), json.end(), src); m != std::sregex_iterator(); ++m, ++named) {
    EXPECT_TRUE(std::filesystem::exists(file((*m)[1]))) << (*m)[1];
  }
  EXPECT_EQ(named, 3);
  EXPECT_NE(json.find(R"("purpose": "maskable")"), std::string::npos);
  const std::regex href(R"re(<link rel="[a-z-]+" href="/([^"]+)")re");
  int links = 0;
  for (auto m = std::sregex_iterator(run.out.begin(), run.out.end(), href); m != std::sregex_iterator(); ++m, ++links) {
    EXPECT_TRUE(std::filesystem::exists(file((*m)[1]))) << (*m)[1];
  }
  EXPECT_EQ(links, 3) << run.out;
}

TEST(FaviconSet, ASmallPictureIsEnlargedAndSaysSo) {
  TempDir dir;
  const std::string master = dir.Write("small.png", Disc(40, 40));
  const CliRun run = RunCli({"--favicon", dir.File("site"), "--background", "navy", "--pad", "5", master});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Enlarged, as larger than the picture (40 x 40): 48, 180, 192, 512."), std::string::npos)
      << run.out;
  // The background fills the corners of every PNG, the margin included.
  const Picture icon = ReadPng(dir.File("site/icon-192.png"));
  EXPECT_EQ(std::vector<std::uint8_t>(icon.Row(0).begin(), icon.Row(0).begin() + 4),
            (std::vector<std::uint8_t>{0x80, 0, 0, 255}));
}

TEST(FaviconSet, AFolderThatCannotBeMadeIsSaid) {
  TempDir dir;
  const std::string master = dir.Write("logo.png", Disc(64, 64));
  dir.Write("taken", {1});
  const CliRun run = RunCli({"--favicon", dir.File("taken") + "/site", master});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Cannot create file \"" + dir.File("taken") + "\""), std::string::npos) << run.err;
}

TEST(HicolorFolders, EachSizeInItsFolderAndWhatThePictureCannotGiveLeftOut) {
  struct Case {
    std::uint32_t side;
    std::vector<std::string> extra;
    std::vector<int> sizes;
    std::string status;
  };
  const Case cases[] = {
      {300, {}, {16, 22, 24, 32, 48, 64, 128, 256}, ""},
      {40, {}, {16, 22, 24, 32}, "Left out, as larger than the picture (40 x 40): 48, 64, 128, 256."},
      {40, {"--upscale"}, {16, 22, 24, 32, 48, 64, 128, 256}, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string master = dir.Write("My App.png", Disc(c.side, c.side));
    std::vector<std::string> arguments{"--hicolor", dir.File("share/icons")};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    arguments.push_back(master);
    const CliRun run = RunCli(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    if (!c.status.empty()) {
      EXPECT_NE(run.out.find(c.status), std::string::npos) << run.out;
    }
    std::vector<int> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path() / "share")) {
      if (!entry.is_regular_file()) continue;
      const std::string relative = std::filesystem::relative(entry.path(), dir.path() / "share/icons/hicolor").generic_string();
      int side = 0;
      ASSERT_EQ(std::sscanf(relative.c_str(), "%dx", &side), 1) << relative;
      EXPECT_EQ(relative, std::to_string(side) + "x" + std::to_string(side) + "/apps/My App.png");
      EXPECT_EQ(ReadPng(entry.path().string()).Width(), side) << relative;
      found.push_back(side);
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.sizes) << c.side;
  }
}

#ifdef MEFA_SVG_MODULE_PATH
// An SVG master is published as it is (icon.svg, scalable/apps/NAME.svg)
// only when nothing in it would run in a browser that opens the file from
// the site.
class SvgMaster : public ::testing::Test {
 protected:
  void SetUp() override { OverrideSvgModulePath(MEFA_SVG_MODULE_PATH); }
  void TearDown() override { OverrideSvgModulePath(std::nullopt); }

  struct Published {
    CliRun favicon;
    CliRun hicolor;
  };
  // Both forms from `document`, in a folder of their own.
  Published Publish(const std::string& document) {
    svg_ = dir_.Write("logo.svg", Bytes(document.begin(), document.end()));
    std::filesystem::remove_all(dir_.path() / "site");
    std::filesystem::remove_all(dir_.path() / "share");
    return {RunCli({"--favicon", dir_.File("site"), svg_}), RunCli({"--hicolor", dir_.File("share"), svg_})};
  }
  std::string Manifest() {
    const Bytes bytes = test::ReadFileBytes(dir_.File("site/site.webmanifest"));
    return std::string(bytes.begin(), bytes.end());
  }

  TempDir dir_;
  std::string svg_;
};

const std::string kHead =
    R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="16" height="16">)";
const std::string kSquare = R"(<rect width="16" height="16" fill="#2080c0"/>)";
std::string Drawing(const std::string& inside) { return kHead + inside + kSquare + "</svg>"; }

TEST_F(SvgMaster, ScriptingKeepsTheCopyOutOfEachFormAndSaysWhy) {
  const std::string script = "the SVG holds scripting (a script element)";
  const std::string event = "the SVG holds scripting (an event attribute)";
  const std::string link = "the SVG holds scripting (a javascript: link)";
  std::string long_text = R"(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY b ")" + std::string(100000, 'x') + R"(">]>)";
  long_text += Drawing("<title>" + [] { std::string uses; for (int i = 0; i < 120; ++i) uses += "&b;"; return uses; }() + "</title>");
  const struct {
    const char* what;
    std::string document;
    std::string why;
  } cases[] = {
      {"a script element", Drawing("<script>alert(1)</script>"), script},
      {"in capitals, its text in CDATA", Drawing("<SCRIPT><![CDATA[alert(1)]]></SCRIPT>"), script},
      {"under a prefix of its own",
       R"(<s:svg xmlns:s="http://www.w3.org/2000/svg" width="16" height="16"><s:script>alert(1)</s:script>)"
       R"(<s:rect width="16" height="16"/></s:svg>)",
       script},
      {"an HTML script", Drawing(R"(<h:script xmlns:h="http://www.w3.org/1999/xhtml">alert(1)</h:script>)"), script},
      {"a handler element", Drawing(R"(<handler type="application/ecmascript">alert(1)</handler>)"), script},
      {"an event attribute on the root",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" onload="alert(1);">)" + kSquare + "</svg>",
       event},
      {"in capitals, in another namespace", Drawing(R"(<g xmlns:e="urn:e" e:ONCLICK="alert(1);"/>)"), event},
      {"brought by an entity",
       R"(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY e "<g onclick='alert(1)'/>">]>)" + Drawing("&e;"), event},
      {"a default of the document's own DTD",
       R"(<?xml version="1.0"?><!DOCTYPE svg [<!ATTLIST svg onload CDATA "alert(1);">]>)" + Drawing(""), event},
      {"set by an animation", Drawing(R"(<g><set attributeName="onclick" to="alert(1);"/></g>)"), event},
      {"a javascript: link", Drawing(R"(<a xlink:href="javascript:alert(1);"><text>x</text></a>)"), link},
      {"with case, white space and character references",
       Drawing(R"(<a href=" Java&#x09;&#83;cript:alert(1);"><text>x</text></a>)"), link},
      {"among an animation's values", Drawing(R"(<a><animate attributeName="href" values="#a;javascript:alert(1);"/></a>)"),
       link},
      {"a foreignObject", Drawing(R"(<foreignObject width="9" height="9"><p>x</p></foreignObject>)"),
       "the SVG holds scripting (a foreignObject element)"},
      {"an HTML element", Drawing(R"(<iframe xmlns="http://www.w3.org/1999/xhtml" src="/"/>)"),
       "the SVG holds scripting (an HTML element)"},
      {"an XSLT style sheet", R"(<?xml version="1.0"?><?xml-stylesheet type="text/xsl" href="x.xsl"?>)" + Drawing(""),
       "the SVG holds scripting (an xml-stylesheet instruction)"},
      // librsvg reads it; the check keeps the XML parser's limits.
      {"text past the XML parser's limits", long_text, "the SVG cannot be checked for scripting"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Published published = Publish(c.document);
    const CliRun& favicon = published.favicon;
    ASSERT_EQ(favicon.status, 0) << favicon.err;
    EXPECT_NE(favicon.out.find("Left out, as " + c.why + ": icon.svg.\n"), std::string::npos) << favicon.out;
    EXPECT_FALSE(std::filesystem::exists(dir_.File("site/icon.svg")));
    EXPECT_EQ(favicon.out.find("/icon.svg"), std::string::npos) << favicon.out;
    EXPECT_EQ(Manifest().find("icon.svg"), std::string::npos);
    for (const char* drawn : {"favicon.ico", "apple-touch-icon.png", "icon-192.png", "icon-512.png", "icon-maskable-512.png"}) {
      EXPECT_TRUE(std::filesystem::exists(dir_.File("site/") + drawn)) << drawn;
    }
    const CliRun& hicolor = published.hicolor;
    ASSERT_EQ(hicolor.status, 0) << hicolor.err;
    EXPECT_NE(hicolor.out.find("Left out, as " + c.why + ": the SVG in scalable.\n"), std::string::npos) << hicolor.out;
    EXPECT_FALSE(std::filesystem::exists(dir_.File("share/hicolor/scalable")));
    EXPECT_NE(hicolor.out.find("(logo.png at 16, 22, 24, 32, 48, 64, 128, 256, 512)."), std::string::npos) << hicolor.out;
    EXPECT_TRUE(std::filesystem::exists(dir_.File("share/hicolor/512x512/apps/logo.png")));
  }
}

TEST_F(SvgMaster, AMasterWithoutScriptingIsCopiedByteForByte) {
  const struct {
    const char* what;
    std::string document;
  } cases[] = {
      {"plain", Drawing("")},
      {"the words in a comment, a title and text, a link and a class",
       Drawing(R"(<!-- <script>alert(1)</script> onload= --><title>onload, javascript: &lt;script&gt;</title>)"
               R"(<text>javascript:alert(1)</text><a xlink:href="https://example.org/javascript"><g class="one"/></a>)"
               R"(<style><![CDATA[rect { opacity: 0.9 }]]></style>)")},
      {"the SVG 1.1 DTD named, not loaded",
       R"(<?xml version="1.0" standalone="no"?><!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" )"
       R"("http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">)" + Drawing("")},
      {"namespaces from entities, as some editors write them",
       R"(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY ns_svg "http://www.w3.org/2000/svg">]>)"
       R"(<svg xmlns="&ns_svg;" width="16" height="16">)" + kSquare + "</svg>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Published published = Publish(c.document);
    const Bytes source = test::ReadFileBytes(svg_);
    ASSERT_EQ(published.favicon.status, 0) << published.favicon.err;
    EXPECT_EQ(published.favicon.out.find("Left out"), std::string::npos) << published.favicon.out;
    EXPECT_EQ(test::ReadFileBytes(dir_.File("site/icon.svg")), source);
    EXPECT_NE(published.favicon.out.find(R"(<link rel="icon" href="/icon.svg" type="image/svg+xml">)"), std::string::npos);
    EXPECT_NE(Manifest().find(R"("src": "icon.svg")"), std::string::npos);
    ASSERT_EQ(published.hicolor.status, 0) << published.hicolor.err;
    EXPECT_EQ(test::ReadFileBytes(dir_.File("share/hicolor/scalable/apps/logo.svg")), source);
    EXPECT_NE(published.hicolor.out.find("; logo.svg in scalable)."), std::string::npos) << published.hicolor.out;
  }
}
#endif

// Every name in the folder, below it too, with its bytes.
std::vector<std::pair<std::string, Bytes>> Contents(const std::filesystem::path& folder) {
  std::vector<std::pair<std::string, Bytes>> contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = std::filesystem::relative(entry.path(), folder).generic_string();
    contents.emplace_back(name, entry.is_regular_file() ? test::ReadFileBytes(entry.path().string()) : Bytes{});
  }
  std::sort(contents.begin(), contents.end());
  return contents;
}

// A set that cannot be written whole: what stops it is found before any
// file is replaced, so every old file stays byte for byte and no new file
// is left behind, whichever file of the set it concerns.
struct WholeOrNothing {
  const char* name;
  const char* form;
  // The old set's files, relative to the folder given to the form.
  std::vector<std::string> old_set;
  // Where the source lies, relative to that folder (beside it when empty),
  // a folder put where a file goes, and a file where a folder goes.
  const char* source;
  const char* folder_instead;
  const char* file_instead;
  std::string_view message;
};

void PrintTo(const WholeOrNothing& row, std::ostream* os) { *os << row.name; }

const std::vector<std::string> kOldFavicon = {"favicon.ico", "apple-touch-icon.png", "icon-192.png", "icon-512.png",
                                              "icon-maskable-512.png", "site.webmanifest"};
const std::vector<std::string> kOldHicolor = {"hicolor/64x64/apps/logo.png", "hicolor/48x48/apps/logo.png",
                                              "hicolor/32x32/apps/logo.png", "hicolor/24x24/apps/logo.png",
                                              "hicolor/22x22/apps/logo.png"};

const WholeOrNothing kWholeOrNothing[] = {
    // The set would replace its source after three other files.
    {"FaviconFromItsOwnIcon512", "--favicon", kOldFavicon, "icon-512.png", "", "", kIconWouldReplaceSource},
    {"FaviconWithAFolderWhereTheManifestGoes", "--favicon", {kOldFavicon.begin(), kOldFavicon.end() - 1}, "",
     "site.webmanifest", "", "Is a directory"},
    // Written largest first, so 16 comes last.
    {"HicolorFromItsOwnSize16", "--hicolor", kOldHicolor, "hicolor/16x16/apps/logo.png", "", "",
     kIconWouldReplaceSource},
    {"HicolorWithAFolderWhereSize16Goes", "--hicolor", kOldHicolor, "", "hicolor/16x16/apps/logo.png", "",
     "Is a directory"},
    // The system's words differ: the message names the folder.
    {"HicolorWithAFileWhereSize16sFolderGoes", "--hicolor", kOldHicolor, "", "", "hicolor/16x16",
     "16x16\". "},
};

class SetRefusedPartWay : public testing::TestWithParam<WholeOrNothing> {};

TEST_P(SetRefusedPartWay, LeavesTheOldSetWhole) {
  const WholeOrNothing& row = GetParam();
  TempDir dir;
  const std::filesystem::path folder = dir.path() / "out";
  for (const std::string& name : row.old_set) {
    std::filesystem::create_directories((folder / name).parent_path());
    dir.Write("out/" + name, Bytes(name.begin(), name.end()));
  }
  const Bytes picture = Disc(64, 64);
  std::string source = dir.Write("logo.png", picture);
  if (*row.source != '\0') {
    std::filesystem::create_directories((folder / row.source).parent_path());
    source = dir.Write("out/" + std::string(row.source), picture);
  }
  if (*row.folder_instead != '\0') std::filesystem::create_directories(folder / row.folder_instead);
  if (*row.file_instead != '\0') dir.Write("out/" + std::string(row.file_instead), {1});
  const auto before = Contents(folder);

  const CliRun run = RunCli({row.form, folder.string(), source});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("saved in"), std::string::npos) << run.out;
  EXPECT_EQ(Contents(folder), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetRefusedPartWay, testing::ValuesIn(kWholeOrNothing),
                         [](const testing::TestParamInfo<WholeOrNothing>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mefa
