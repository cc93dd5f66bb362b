// SVG documents drawn at each size through the run-time module: what the
// module itself draws, the fitting into squares, refused documents, what
// hrefs may reach, a missing module, and start-up without librsvg. The
// drawing program's own behaviour: svg_sandbox_posix_test.cpp.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "convert/icon_from_sources.h"
#include "core/failures.h"
#include "formats/svg_module_loader.h"
#include "formats/svg_renderer.h"
#include "scale/fit_square.h"
#include "support/icon_entries.h"
#include "support/png_builder.h"
#include "support/sanitizers.h"
#include "support/temp_dir.h"

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::TempDir;

#ifdef MEFA_SVG_MODULE_PATH
constexpr bool kHaveModule = true;
constexpr const char* kModulePath = MEFA_SVG_MODULE_PATH;
#else
constexpr bool kHaveModule = false;
constexpr const char* kModulePath = "";
#endif

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

class Svg : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kHaveModule) GTEST_SKIP() << "built without librsvg";
    OverrideSvgModulePath(kModulePath);
  }
  void TearDown() override { OverrideSvgModulePath(std::nullopt); }

  // The set an SVG makes, entry by entry.
  std::map<int, Picture> Set(const std::string& svg, const std::vector<int>& sizes, const std::string& name = "d.svg") {
    const std::string path = dir_.Write(name, Text(svg));
    std::vector<std::string> status;
    const ConversionResult result = ConvertSourcesToIcon({path}, dir_.File("d.ico"), {sizes, false},
                                                         [&](const std::string& text) { status.push_back(text); });
    EXPECT_EQ(result, ConversionResult::kConverted);
    return test::IconEntries(test::ReadFileBytes(dir_.File("d.ico")));
  }

  // What converting `document` fails with ("converted" when it does not);
  // nothing is written either way.
  std::string Refusal(const std::string& document) {
    const std::string path = dir_.Write("bad.svg", Text(document));
    std::string message = "converted";
    try {
      ConvertSourcesToIcon({path}, dir_.File("bad.ico"), {{16, 32}, false}, [](const std::string&) {});
    } catch (const InvalidPicture& failure) {
      message = failure.Message();
    }
    EXPECT_FALSE(std::filesystem::exists(dir_.File("bad.ico")));
    return message;
  }

  // What the module draws at `side` over the whole square, straight alpha.
  static Picture Native(const std::string& svg, int side, const std::string& base) {
    const MefaSvgModule& module = LoadSvgModule();
    const Bytes bytes = Text(svg);
    MefaSvgDocument* document = nullptr;
    double width = 0, height = 0;
    char message[256] = "";
    EXPECT_EQ(module.open(bytes.data(), bytes.size(), base.c_str(), &document, &width, &height, message, sizeof message),
              MEFA_SVG_OK)
        << message;
    Bytes pixels(static_cast<std::size_t>(side) * side * 4);
    EXPECT_EQ(module.render(document, side, 0, 0, side, side, pixels.data(), message, sizeof message), MEFA_SVG_OK);
    module.close(document);
    return StraightFromPremultiplied(pixels, side);
  }

  TempDir dir_;
};

// Thin lines on whole pixels, as icon masters draw them for small sizes.
const std::string kHairlines =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">)"
    R"(<path d="M2.5 1v14M5.5 1v14M8.5 1v14M11.5 1v14M1 3.5h14M1 12.5h14" stroke="#1a3cff" stroke-width="1"/>)"
    R"(<circle cx="8" cy="8" r="2.5" fill="none" stroke="#e02020" stroke-width="1"/></svg>)";

TEST_F(Svg, EachSizeIsWhatTheModuleDrawsThereNotAReducedLargeDrawing) {
  const std::map<int, Picture> set = Set(kHairlines, {16, 32, 256});
  ASSERT_EQ(set.size(), 3u);
  for (const int side : {16, 32, 256}) {
    EXPECT_LE(test::LargestDifference(set.at(side), Native(kHairlines, side, dir_.File("d.svg"))), 1) << side;
  }
  // Drawn at 256 and reduced, the lines smear over their neighbours.
  const Picture large = Native(kHairlines, 256, dir_.File("d.svg"));
  SquareFitter fitter(large);
  for (const int side : {16, 32}) {
    const Picture reduced = fitter.Fit(side);
    EXPECT_GE(test::LargestDifference(set.at(side), reduced), 64) << side;
  }
}

TEST_F(Svg, ViewportFittedCentredAndTransparentAround) {
  struct Case {
    const char* what;
    std::string size_attributes;
    int side;
    int left, top, width, height;  // the opaque part
  };
  const Case cases[] = {
      {"square", R"(width="48" height="48")", 32, 0, 0, 32, 32},
      {"wide", R"(width="64" height="32")", 16, 0, 4, 16, 8},
      {"tall", R"(width="32" height="64")", 20, 5, 0, 10, 20},
      {"viewBox only", R"(viewBox="0 0 40 10")", 16, 0, 6, 16, 4},
      {"units", R"(width="1in" height="0.5in")", 32, 0, 8, 32, 16},
      {"percent and viewBox", R"(width="100%" height="100%" viewBox="0 0 10 20")", 24, 6, 0, 12, 24},
      {"viewBox differs from the size", R"(width="40" height="20" viewBox="0 0 10 10")", 16, 0, 4, 16, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Red over far more than the viewport: only the viewport may show.
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" )" + c.size_attributes +
                            R"( preserveAspectRatio="none"><rect x="-1000" y="-1000" width="3000" height="3000" fill="red"/></svg>)";
    const Picture square = std::move(Set(svg, {c.side}).at(c.side));
    for (int y = 0; y < c.side; ++y) {
      for (int x = 0; x < c.side; ++x) {
        const std::uint8_t* p = square.Row(y).data() + 4 * x;
        const bool inside = x >= c.left && x < c.left + c.width && y >= c.top && y < c.top + c.height;
        const std::vector<int> want = inside ? std::vector<int>{0, 0, 255, 255} : std::vector<int>{0, 0, 0, 0};
        ASSERT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), want) << "at " << x << ", " << y;
      }
    }
  }
}

TEST_F(Svg, RefusedDocumentsSayWhyAndWriteNothing) {
  const std::string entities =
      R"(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">)"
      R"(<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">)"
      R"(<!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;"><!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">)"
      R"(<!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;"><!ENTITY g "&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;">]>)"
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><text>&g;</text></svg>)";
  struct Case {
    const char* what;
    std::string document;
    const char* message;
  };
  const Case cases[] = {
      {"no size at all", R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="9" height="9"/></svg>)",
       "SVG error: the document has no usable size"},
      {"relative size, no viewBox", R"(<svg xmlns="http://www.w3.org/2000/svg" width="50%" height="50%"/>)",
       "SVG error: the document has no usable size"},
      {"empty viewBox", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 0 10"/>)",
       "SVG error: the document has no usable size"},
      {"zero size", R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="10"/>)",
       "SVG error: the document has no usable size"},
      {"not XML", "just some words", "SVG error: "},
      {"cut short", R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect)", "SVG error: "},
      {"not SVG", R"(<html xmlns="http://www.w3.org/1999/xhtml"/>)", "SVG error: "},
      {"entities expanding to gigabytes", entities, "SVG error: "},
      {"over the file size cap", std::string(kMaxSvgFileBytes + 1, ' '), "SVG error: the file is larger than 8 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string message = Refusal(c.document);
    EXPECT_TRUE(message.starts_with(c.message)) << message;
  }
}

TEST_F(Svg, ACrashIsSaidAsOneAndNotAsALimit) {
  // 8 GB of text from 340 KB: librsvg asks for more than the limit allows
  // and aborts, as it does when a panic stops it.
  std::string quadratic = R"(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY b ")" + std::string(100000, 'x') +
                          R"(">]><svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><text y="20">)";
  for (int i = 0; i < 80000; ++i) quadratic += "&b;";
  quadratic += "</text></svg>";
  struct Case {
    const char* what;
    std::string document;
    const char* message;
  };
  std::vector<Case> cases{{"a panic in librsvg (a failed assertion on text)",
                           R"(<svg viewBox="0 0 1 40"><text font-size="1e8">M</text></svg>)",
                           "SVG error: the SVG cannot be drawn"}};
  if (!test::kAddressSanitized) {
    cases.push_back({"more memory than the limit", quadratic,
                     "SVG error: the drawing cannot be rendered within 512 MiB and 4 seconds"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Refusal(c.document), c.message);
  }
}

// A socket that would see any connection made to it.
class Listener {
 public:
  Listener() {
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(socket_, 4) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no loopback socket";
    }
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { close(socket_); }
  int Port() const { return port_; }
  bool Connected() const {
    const int client = accept(socket_, nullptr, nullptr);
    if (client >= 0) close(client);
    return client >= 0;
  }

 private:
  int socket_ = -1;
  int port_ = 0;
};

TEST_F(Svg, HrefsReachOnlyTheDocumentsFolderAndNeverTheNetwork) {
  // Green inside the folder, red outside it; each image fills the square.
  std::filesystem::create_directory(dir_.path() / "art");
  dir_.Write("art/inside.png", test::SolidRgbaPng(4, 4, 0x00ff00ff));
  const std::string outside = dir_.Write("outside.png", test::SolidRgbaPng(4, 4, 0xff0000ff));
  std::filesystem::create_symlink("../outside.png", dir_.path() / "art" / "link.png");
  const Listener listener;
  const std::string image =
      R"(<image x="0" y="0" width="16" height="16" preserveAspectRatio="none" xmlns:xlink="http://www.w3.org/1999/xlink" xlink:href=")";
  struct Case {
    const char* what;
    std::string href;
    bool shown;
  };
  const Case cases[] = {
      {"beside the document", "inside.png", true},
      {"beside, as a file URL", "file://" + dir_.File("art/inside.png"), true},
      {"the parent folder", "../outside.png", false},
      {"an absolute path outside", "file://" + outside, false},
      {"a link inside that leads outside", "link.png", false},
      {"the network", "http://127.0.0.1:" + std::to_string(listener.Port()) + "/inside.png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)" + image + c.href +
                            R"("/></svg>)";
    const Picture square = std::move(Set(svg, {16}, "art/d.svg").at(16));
    const std::uint8_t* middle = square.Row(8).data() + 4 * 8;
    if (c.shown) {
      EXPECT_EQ((std::vector<int>{middle[0], middle[1], middle[2], middle[3]}), (std::vector<int>{0, 255, 0, 255}));
    } else {
      EXPECT_EQ(middle[3], 0) << "the image was read";
    }
  }
  EXPECT_FALSE(listener.Connected());
}

TEST_F(Svg, MissingModuleIsSaidPlainlyAndPicturesStillConvert) {
  OverrideSvgModulePath(dir_.File("nowhere/mefa-pix-svg.so"));
  const std::string svg = dir_.Write("d.svg", Text(kHairlines));
  try {
    ConvertSourcesToIcon({svg}, dir_.File("d.ico"), {{16}, false}, [](const std::string&) {});
    ADD_FAILURE() << "converted";
  } catch (const InvalidPicture& failure) {
    EXPECT_EQ(failure.Message(), "SVG drawings need the SVG module (mefa-pix-svg.so), which is not installed; "
                                 "looked for it in: " + dir_.File("nowhere/mefa-pix-svg.so"));
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.File("d.ico")));
  const std::string png = dir_.Write("p.png", test::SolidRgbaPng(16, 16, 0x102030ff));
  EXPECT_EQ(ConvertSourcesToIcon({png}, dir_.File("p.ico"), {{16}, false}, [](const std::string&) {}),
            ConversionResult::kConverted);
}

#ifdef MEFA_CLI_PATH
// What the dynamic loader reports opening while the program runs, in the
// program and in what it starts (a file each, in `folder`: the drawing
// program's standard error is /dev/null), with the program's own output.
std::string LoadedFiles(const std::string& arguments, const std::filesystem::path& folder) {
  const std::filesystem::path reports = folder / "loaded";
  std::filesystem::create_directory(reports);
  const std::string command = "LD_DEBUG=files LD_DEBUG_OUTPUT='" + (reports / "ld").string() + "' " +
                              std::string(MEFA_CLI_PATH) + " " + arguments + " 2>&1";
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (const std::size_t got = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, got);
    pclose(pipe);
  }
  for (const auto& report : std::filesystem::directory_iterator(reports)) {
    std::ifstream in(report.path(), std::ios::binary);
    text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove_all(reports);
  return text;
}

TEST_F(Svg, ProgramMapsLibrsvgOnlyForAnSvg) {
  dir_.Write("p.png", test::SolidRgbaPng(256, 256, 0x102030ff));
  dir_.Write("d.svg", Text(kHairlines));
  const std::string folder = dir_.path().string();
  for (const std::string& arguments : {std::string("--version"), "'" + folder + "/p.png'",
                                       "--sizes windows '" + folder + "/p.png'"}) {
    SCOPED_TRACE(arguments);
    const std::string loaded = LoadedFiles(arguments, dir_.path());
    EXPECT_NE(loaded.find("libc.so"), std::string::npos) << "LD_DEBUG not honoured:\n" << loaded;
    EXPECT_EQ(loaded.find("librsvg"), std::string::npos) << loaded;
    EXPECT_EQ(loaded.find("libcairo"), std::string::npos) << loaded;
    EXPECT_EQ(loaded.find("mefa-pix-svg"), std::string::npos) << loaded;
  }
  const std::string loaded = LoadedFiles("--sizes 16 '" + folder + "/d.svg'", dir_.path());
  EXPECT_NE(loaded.find("librsvg-2.so"), std::string::npos) << loaded;
  EXPECT_TRUE(std::filesystem::exists(dir_.File("d.ico")));
}

#ifdef MEFA_BUILD_DIR
std::string ShellOutput(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    while (const std::size_t got = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, got);
    pclose(pipe);
  }
  return text;
}

TEST_F(Svg, InstalledProgramFindsTheInstalledModule) {
  const std::string prefix = dir_.File("prefix");
  ShellOutput("'" MEFA_CMAKE_COMMAND "' --install '" MEFA_BUILD_DIR "' --prefix '" + prefix + "'");
  const std::string module = prefix + "/" MEFA_SVG_MODULE_DIR "/mefa-pix-svg.so";
  ASSERT_TRUE(std::filesystem::exists(module));
  ASSERT_TRUE(std::filesystem::exists(prefix + "/" MEFA_SVG_MODULE_DIR "/mefa-pix-svg-draw"));
  dir_.Write("d.svg", Text(kHairlines));
  const std::string convert = "'" + prefix + "/bin/mefa-pix-convert' --sizes 16 '" + dir_.File("d.svg") + "'";
  EXPECT_EQ(ShellOutput(convert), std::string(kSuccessTextFirstLine) + "\n" + std::string(kSuccessTextSecondLine) + dir_.File("d.ico") + "\n");
  std::filesystem::remove(module);
  EXPECT_EQ(ShellOutput(convert), "mefa-pix-convert: SVG drawings need the SVG module (mefa-pix-svg.so), which is not "
                          "installed; looked for it in: " + prefix + "/bin/../" MEFA_SVG_MODULE_DIR
                          "/mefa-pix-svg.so, " + prefix + "/bin/mefa-pix-svg.so.\n");
}
#endif
#endif

}  // namespace
}  // namespace mefa
