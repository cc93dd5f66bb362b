// Listing .ico files: a written set lists cleanly; each mistake strict
// readers reject gives exactly its warning; non-icons fail; damaged and
// cut-short files never read outside their bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/failures.h"
#include "icon/ico_listing.h"
#include "icon/icon_set_writer.h"
#include "support/ico_builder.h"
#include "support/largest_allocation.h"
#include "support/png_builder.h"
#include "support/square_pictures.h"
#include "support/temp_dir.h"

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;

// at() throws on a wrong offset instead of reading past the vector. Each byte is widened before
// the shift, because a byte promoted to int and shifted by 24 could reach the sign bit.
std::uint32_t Le32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b.at(at)) | static_cast<std::uint32_t>(b.at(at + 1)) << 8 |
         static_cast<std::uint32_t>(b.at(at + 2)) << 16 | static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}
// Writes the low byte first and throws through at() if the field lies outside the file, so a
// mistaken patch cannot pass silently.
void SetLe16(Bytes& b, std::size_t at, std::uint16_t v) {
  b.at(at) = static_cast<std::uint8_t>(v);
  b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}
void SetLe32(Bytes& b, std::size_t at, std::uint32_t v) {
  SetLe16(b, at, static_cast<std::uint16_t>(v));
  SetLe16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// Directory fields of entry i (0-based).
std::size_t DirAt(std::size_t i) { return 6 + 16 * i; }
// Within a 16-byte entry the data size is at 8 and the data offset at 12. For entry 2 the offset
// field is therefore at 6 + 32 + 12 = 50.
std::size_t BytesAt(std::size_t i) { return DirAt(i) + 8; }
std::size_t OffsetAt(std::size_t i) { return DirAt(i) + 12; }

// The sides may come in any order: the clean listing test passes them shuffled and still finds the
// 256 entry last in the directory.
Bytes WrittenSet(const std::vector<int>& sides) { return WriteIconSet(test::PatternedSquares(sides)); }

// 16, 32 (bitmaps) and 256 (PNG, all transparent so that it packs into
// a few hundred bytes): small enough to damage byte by byte.
const Bytes& SmallSet() {
  // Built once and shared, since the damage tests go through it byte by byte. Callers get a const
  // reference and must copy it before changing anything. Tests rely on the entry order: 0 is
  // 16x16, 1 is 32x32 and 2 is the PNG.
  static const Bytes file = [] {
    std::vector<Picture> pictures = test::PatternedSquares(std::vector<int>{16, 32});
    pictures.emplace_back(256, 256, PixelLayout::kBgra32);
    return WriteIconSet(pictures);
  }();
  return file;
}

// The last entry's data replaced, its directory size with it.
Bytes WithLastEntry(Bytes file, std::size_t last, const Bytes& data) {
  // Cutting at the last entry's offset removes its data and nothing else, provided that data is
  // stored last in the file. The offset itself stays valid, so only the size field needs updating.
  file.resize(Le32(file, OffsetAt(last)));
  file.insert(file.end(), data.begin(), data.end());
  SetLe32(file, BytesAt(last), static_cast<std::uint32_t>(data.size()));
  return file;
}

// Gathers the file's own warnings first and then each entry's, in directory order. Tests use it to
// show that nothing beyond the expected was reported.
std::vector<std::string> AllWarnings(const IcoListing& listing) {
  std::vector<std::string> all = listing.warnings;
  for (const IcoListingEntry& entry : listing.entries) {
    all.insert(all.end(), entry.warnings.begin(), entry.warnings.end());
  }
  return all;
}

TEST(IcoListing, WrittenSetListsCleanly) {
  const Bytes file = WrittenSet({48, 256, 16, 96, 20, 64, 32, 40, 24});
  const IcoListing listing = ListIco(file);
  std::vector<std::string> expected;
  for (const int side : {16, 20, 24, 32, 40, 48, 64, 96}) {
    // The mask has one bit per pixel, with rows padded to 4 bytes: side 16 gives 47 / 32 * 4 = 4,
    // and side 48 gives 79 / 32 * 4 = 8. A 16x16 bitmap then takes 40 + 1024 + 64 = 1128 bytes.
    const int mask_row = (side + 31) / 32 * 4;
    expected.push_back(std::to_string(side) + "x" + std::to_string(side) + " 32 bpp BMP " +
                       std::to_string(40 + side * side * 4 + side * mask_row) + " bytes");
  }
  // The PNG's size depends on compression, so it is read back from the directory. Of the nine
  // entries, index 8 is the last.
  expected.push_back("256x256 32 bpp PNG " + std::to_string(Le32(file, BytesAt(8))) + " bytes");
  EXPECT_EQ(ListingLines(listing), expected);
  EXPECT_TRUE(AllWarnings(listing).empty());
}

TEST(IcoListing, WarningsGoUnderTheirEntryThenTheFile) {
  IcoListing listing;
  // Fields left out keep their defaults, so this entry is listed as BMP while the next one sets
  // png.
  listing.entries.push_back({.width = 16, .height = 16, .bits_per_pixel = 32, .bytes = 1128, .warnings = {"first", "second"}});
  listing.entries.push_back({.width = 256, .height = 256, .bits_per_pixel = 8, .png = true, .bytes = 99});
  listing.warnings.push_back("whole");
  EXPECT_EQ(ListingLines(listing),
            (std::vector<std::string>{"16x16 32 bpp BMP 1128 bytes", "  warning: first", "  warning: second",
                                      "256x256 8 bpp PNG 99 bytes", "warning: whole"}));
}

// entry counts from 0, but the warning texts number entries from 1, so "entry 1's" means index 0.
// An empty line means the entry's own line is not checked.
struct BrokenCase {
  const char* name;
  std::function<Bytes()> make;
  int entry;  // 0-based; -1 for the file as a whole
  std::vector<std::string> warnings;
  std::string line;  // the entry's line, when the break shows there too
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class IcoListingWarns : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(IcoListingWarns, ExactlyItsWarning) {
  const BrokenCase& c = GetParam();
  const IcoListing listing = ListIco(c.make());
  // The entries are indexed below, so a wrong count has to stop the test here.
  ASSERT_EQ(listing.entries.size(), 3u);
  const std::vector<std::string>& where =
      c.entry < 0 ? listing.warnings : listing.entries[static_cast<std::size_t>(c.entry)].warnings;
  EXPECT_EQ(where, c.warnings);
  // The total over the whole listing must equal the expected count, so an extra warning under
  // another entry or for the file also fails the case.
  EXPECT_EQ(AllWarnings(listing).size(), c.warnings.size()) << "nothing else warned about";
  if (!c.line.empty()) {
    EXPECT_EQ(ListingLines(listing)[static_cast<std::size_t>(c.entry)], c.line);
  }
}

// Patches a copy, leaving the shared set intact for the other cases.
Bytes Patched(const std::function<void(Bytes&)>& patch) {
  Bytes file = SmallSet();
  patch(file);
  return file;
}

// Each break is kept small enough to set off just the warnings listed. A bitmap's header height
// covers picture and mask, so 66 reads as 33 rows, while the byte count still comes from the
// directory. Enlarging entry 0 by 4 makes it reach into entry 1, and the later entry gets the
// warning. An offset of 0xFFFFFFF0 plus the data size would wrap around in 32 bits. Twenty bytes
// of PNG end just before the height field.
INSTANTIATE_TEST_SUITE_P(
    Cases, IcoListingWarns,
    ::testing::Values(
        BrokenCase{"DirectorySizeDiffers", [] { return Patched([](Bytes& f) { f[DirAt(0)] = 20; }); }, 0,
                   {"the image is 16x16 but the directory says 20x16"}, "16x16 32 bpp BMP 1128 bytes"},
        BrokenCase{"BitmapSizeDiffers",
                   [] { return Patched([](Bytes& f) { SetLe32(f, Le32(f, OffsetAt(1)) + 8, 66); }); }, 1,
                   {"the image is 32x33 but the directory says 32x32"}, "32x33 32 bpp BMP 4264 bytes"},
        BrokenCase{"PngSizeDiffers", [] { return Patched([](Bytes& f) { f[DirAt(2) + 1] = 128; }); }, 2,
                   {"the image is 256x256 but the directory says 256x128"}, ""},
        BrokenCase{"DirectoryPlanesZero", [] { return Patched([](Bytes& f) { SetLe16(f, DirAt(1) + 4, 0); }); }, 1,
                   {"the directory gives 0 planes, not 1"}, ""},
        BrokenCase{"BitmapPlanesTwo",
                   [] { return Patched([](Bytes& f) { SetLe16(f, Le32(f, OffsetAt(0)) + 12, 2); }); }, 0,
                   {"the bitmap header gives 2 planes, not 1"}, ""},
        BrokenCase{"256WrittenAs255", [] { return Patched([](Bytes& f) { f[DirAt(2)] = f[DirAt(2) + 1] = 255; }); },
                   2, {"the directory gives 256 as 255"},
                   "256x256 32 bpp PNG " + std::to_string(Le32(SmallSet(), BytesAt(2))) + " bytes"},
        BrokenCase{"PngWithPalette",
                   [] {
                     // The replacement keeps the 256x256 of the directory, so the size check stays
                     // quiet and the colour type alone is reported.
                     test::PngRecipe png{256, 256, test::kPngPalette, 8, false, {}, {0x336699}, {}, {}};
                     return WithLastEntry(SmallSet(), 2, test::BuildPng(png));
                   },
                   2, {"the PNG image is not 8-bit RGBA (colour type 3, bit depth 8)"}, ""},
        BrokenCase{"Png16Bit",
                   [] {
                     // The colour type is the accepted one here; the bit depth of 16 is what
                     // causes the warning.
                     test::PngRecipe png{256, 256, test::kPngRgba, 16, false, {}, {}, {}, {}};
                     return WithLastEntry(SmallSet(), 2, test::BuildPng(png));
                   },
                   2, {"the PNG image is not 8-bit RGBA (colour type 6, bit depth 16)"}, ""},
        BrokenCase{"PngRgbNoAlpha",
                   [] {
                     test::PngRecipe png{256, 256, test::kPngRgb, 8, false, {}, {}, {}, {}};
                     return WithLastEntry(SmallSet(), 2, test::BuildPng(png));
                   },
                   2, {"the PNG image is not 8-bit RGBA (colour type 2, bit depth 8)"}, ""},
        BrokenCase{"EntriesOverlap",
                   [] { return Patched([](Bytes& f) { SetLe32(f, BytesAt(0), Le32(f, BytesAt(0)) + 4); }); }, 1,
                   {"the data overlaps entry 1's"}, ""},
        BrokenCase{"DataPastTheEnd",
                   [] {
                     // The PNG's data ends the file, so losing one byte makes that entry run over
                     // by one. Its header is still readable, and no second warning appears.
                     Bytes f = SmallSet();
                     f.pop_back();
                     return f;
                   },
                   2, {"the data runs past the end of the file"}, ""},
        BrokenCase{"OffsetPastTheEnd",
                   [] { return Patched([](Bytes& f) { SetLe32(f, OffsetAt(2), 0xFFFFFFF0u); }); }, 2,
                   {"the data runs past the end of the file", "the image header cannot be read"}, ""},
        // The directory read as a bitmap header: its own offset low word as
        // planes, planes and bit count as the width, its size as the height.
        BrokenCase{"DataOverlapsTheDirectory", [] { return Patched([](Bytes& f) { SetLe32(f, OffsetAt(0), 6); }); },
                   0,
                   {"the data overlaps the header or the directory", "the bitmap header gives 6 planes, not 1",
                    "the image is 2097153x564 but the directory says 16x16"},
                   ""},
        BrokenCase{"NoData", [] { return Patched([](Bytes& f) { SetLe32(f, BytesAt(0), 0); }); }, 0,
                   {"the entry has no data"}, ""},
        BrokenCase{"PngHeaderCutShort", [] { return Patched([](Bytes& f) { SetLe32(f, BytesAt(2), 20); }); }, 2,
                   {"the image header cannot be read"}, ""},
        BrokenCase{"SameSizeTwice",
                   [] {
                     return Patched([](Bytes& f) {
                       // Directory and bitmap header are changed together, with 32 as the doubled
                       // height of 16. Otherwise a size mismatch would be reported as well as the
                       // duplicate.
                       f[DirAt(1)] = f[DirAt(1) + 1] = 16;
                       SetLe32(f, Le32(f, OffsetAt(1)) + 4, 16);
                       SetLe32(f, Le32(f, OffsetAt(1)) + 8, 32);
                     });
                   },
                   -1, {"2 entries are 16x16 at 32 bpp"}, ""}),
    [](const ::testing::TestParamInfo<BrokenCase>& param_info) { return std::string(param_info.param.name); });


struct NotIconCase {
  const char* name;
  std::function<Bytes()> make;
};

void PrintTo(const NotIconCase& c, std::ostream* os) { *os << c.name; }

class IcoListingNotAnIcon : public ::testing::TestWithParam<NotIconCase> {};

// Unlike the warning cases, these files must produce no listing at all, and each must fail with
// the same message.
TEST_P(IcoListingNotAnIcon, Fails) {
  const Bytes file = GetParam().make();
  try {
    ListIco(file);
    ADD_FAILURE() << "no failure";
  } catch (const InvalidPicture& e) {
    EXPECT_EQ(e.Message(), kNotAnIconFile);
  }
}

// The cases cover each part of the header: too few bytes, a wrong reserved word, a wrong type and
// a count of zero. A count of 65535 would need 6 + 16 * 65535 = 1048566 bytes of header and
// directory, far more than the small set has.
INSTANTIATE_TEST_SUITE_P(
    Cases, IcoListingNotAnIcon,
    ::testing::Values(
        NotIconCase{"Empty", [] { return Bytes{}; }},
        NotIconCase{"ShorterThanTheHeader", [] { return Bytes{0, 0, 1, 0, 1}; }},
        NotIconCase{"PngFile", [] { return test::SolidRgbaPng(4, 4, 0x11223344); }},
        NotIconCase{"NeitherIconNorCursor", [] { return Patched([](Bytes& f) { SetLe16(f, 2, 3); }); }},
        NotIconCase{"ReservedNotZero", [] { return Patched([](Bytes& f) { SetLe16(f, 0, 1); }); }},
        NotIconCase{"NoEntries", [] { return Bytes{0, 0, 1, 0, 0, 0}; }},
        NotIconCase{"DirectoryPastTheEnd",
                    [] {
                      Bytes f = SmallSet();
                      // Three entries need 54 bytes; 53 leave the last one a byte short.
                      f.resize(6 + 16 * 3 - 1);
                      return f;
                    }},
        NotIconCase{"MoreEntriesThanTheFileHolds", [] { return Patched([](Bytes& f) { SetLe16(f, 4, 0xFFFF); }); }}),
    [](const ::testing::TestParamInfo<NotIconCase>& param_info) { return std::string(param_info.param.name); });

// The largest directory the header can declare, every entry on the same
// last byte: each overlap is found without comparing every pair, every
// entry counts towards the duplicates, and the first 1000 are listed.
TEST(IcoListing, LargestDirectory) {
  constexpr std::size_t kCount = 0xFFFF;
  // Everything is zero except what is set below. Zero width and height bytes mean 256, and a zero
  // bit count is listed as 0 bpp. The extra byte at the end is the data that all entries share.
  Bytes file(6 + 16 * kCount + 1, 0);
  SetLe16(file, 2, 1);
  SetLe16(file, 4, 0xFFFF);
  for (std::size_t i = 0; i < kCount; ++i) {
    // One plane keeps the planes warning away, leaving just the unreadable header and the overlap.
    SetLe16(file, DirAt(i) + 4, 1);
    SetLe32(file, BytesAt(i), 1);
    SetLe32(file, OffsetAt(i), static_cast<std::uint32_t>(file.size() - 1));
  }
  const IcoListing listing = ListIco(file);
  ASSERT_EQ(listing.entries.size(), kMaxListedEntries);
  EXPECT_EQ(listing.more_entries, kCount - kMaxListedEntries);
  EXPECT_EQ(listing.entries[0].warnings, (std::vector<std::string>{"the image header cannot be read"}));
  // The first entry has nothing before it to overlap. The last listed entry names entry 1 as the
  // one it overlaps, although it also shares its byte with all those in between.
  EXPECT_EQ(listing.entries[kMaxListedEntries - 1].warnings,
            (std::vector<std::string>{"the image header cannot be read", "the data overlaps entry 1's"}));
  // The duplicate count covers the entries that are not listed too.
  EXPECT_EQ(listing.warnings, (std::vector<std::string>{"65535 entries are 256x256 at 0 bpp"}));
}

TEST(IcoListing, AHugeDirectoryListsItsFirstThousandEntriesInBoundedMemory) {
  const Bytes file = test::OverlappingEntriesIcon();
  IcoListing listing;
  std::vector<std::string> lines;
  // The results are declared outside the lambda, so both the listing and its lines are still held
  // when the peak is measured.
  const std::size_t peak = testing::PeakHeldDuring([&] {
    listing = ListIco(file);
    lines = ListingLines(listing);
  });
  ASSERT_EQ(listing.entries.size(), kMaxListedEntries);
  EXPECT_EQ(listing.entries[1].warnings.size(), 5u);
  // An entry with five warnings takes 6 lines, about 6000 for a thousand entries. The limit of
  // 7000 leaves room for the two closing lines.
  EXPECT_LT(lines.size(), 7 * kMaxListedEntries);
  EXPECT_EQ(lines[lines.size() - 2], "64535 more entries not listed");
  EXPECT_EQ(lines.back(), "warning: 65535 entries are 300x300 at 16 bpp");
  // The memory bound of 16 MiB is checked only where allocations can be measured; the other checks
  // run everywhere.
  if (testing::LargestAllocationAvailable()) {
    EXPECT_LT(peak, 16u << 20);
  }
}

// The command reads the file as it lists, so its whole run stays within
// the bound too, and so does what it prints.
TEST(IcoListing, TheCommandListsAHugeDirectoryInBoundedMemory) {
  const test::TempDir dir;
  const std::string path = dir.Write("worst.ico", test::OverlappingEntriesIcon());
  std::string printed;
  std::string errors;
  int status = -1;
  const std::size_t peak = testing::PeakHeldDuring([&] {
    // The callbacks append to strings held by the test, so the printed text counts towards the
    // measured peak as well.
    status = RunConvertCli({"--list", path}, [&](std::string_view text) { printed += text; },
                           [&](std::string_view text) { errors += text; });
  });
  // Warnings in the listing do not change the exit status, and nothing goes to the error output.
  EXPECT_EQ(status, kExitAllConverted);
  EXPECT_EQ(errors, "");
  EXPECT_LT(printed.size(), 1u << 20);
  // The command indents the listing's lines by two spaces, which ListingLines itself does not do.
  EXPECT_NE(printed.find("\n  64535 more entries not listed\n"), std::string::npos);
  if (testing::LargestAllocationAvailable()) {
    EXPECT_LT(peak, 16u << 20);
  }
}

TEST(IcoListing, WhatIsNotListedIsCountedAfterItsKind) {
  IcoListing listing;
  listing.entries.push_back({.width = 16, .height = 16, .bits_per_pixel = 32, .bytes = 1128, .warnings = {"first"}});
  // The count of unlisted entries comes straight after the entries, before the file's warnings.
  // The count of unlisted warnings comes last and carries the warning prefix itself. While a
  // counter is zero its line is left out.
  listing.more_entries = 7;
  listing.warnings.push_back("whole");
  listing.more_warnings = 3;
  EXPECT_EQ(ListingLines(listing),
            (std::vector<std::string>{"16x16 32 bpp BMP 1128 bytes", "  warning: first", "7 more entries not listed",
                                      "warning: whole", "warning: 3 more warnings not listed"}));
}

// Every byte of a small set damaged in turn, and every length cut short:
// the listing either lists or fails as not an icon. Each copy is exactly
// its length, so that the sanitizer build sees any read past it.
void ListOrRefuse(const Bytes& file) {
  try {
    const IcoListing listing = ListIco(file);
    // The lines are built and dropped, because formatting a damaged listing must not fail either.
    ListingLines(listing);
  } catch (const InvalidPicture& e) {
    // An ASSERT in a helper leaves only the helper, so the callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop their loops. Any other exception type escapes and fails the
    // test.
    ASSERT_EQ(e.Message(), kNotAnIconFile);
  }
}

TEST(IcoListing, DamagedBytesNeverReadOutside) {
  const Bytes& original = SmallSet();
  for (std::size_t at = 0; at < original.size(); ++at) {
    // Flips the lowest and the highest bit, then tries both extremes: 0x20 becomes 0x21, 0xA0,
    // 0x00 and 0xFF. Where the byte already is 0x00 or 0xFF, one of the four leaves the file
    // unchanged.
    for (const std::uint8_t value : {std::uint8_t(original[at] ^ 0x01), std::uint8_t(original[at] ^ 0x80),
                                     std::uint8_t(0x00), std::uint8_t(0xFF)}) {
      // A fresh copy for each value, so that only one byte is ever damaged at a time.
      Bytes file = original;
      file[at] = value;
      ASSERT_NO_FATAL_FAILURE(ListOrRefuse(file)) << "byte " << at << " = " << int{value};
    }
  }
}

TEST(IcoListing, CutShortNeverReadsOutside) {
  const Bytes& original = SmallSet();
  // Both ends are included: the empty file and the complete one. Below 54 bytes the directory is
  // incomplete and the file is refused.
  for (std::size_t length = 0; length <= original.size(); ++length) {
    const Bytes file(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(length));
    ASSERT_NO_FATAL_FAILURE(ListOrRefuse(file)) << "length " << length;
  }
}

TEST(IcoListing, ExtremeOffsetsAndSizesNeverReadOutside) {
  const Bytes& original = SmallSet();
  const std::uint32_t size = static_cast<std::uint32_t>(original.size());
  for (std::size_t entry = 0; entry < 3; ++entry) {
    for (const std::size_t field : {BytesAt(entry), OffsetAt(entry)}) {
      // The values lie around the limits that range checks depend on: zero, the end of the 6-byte
      // header, one byte either side of the file size, and the largest signed and unsigned 32-bit
      // numbers. With an offset of 0xFFFFFFFF, adding any non-zero size in 32 bits would wrap to a
      // small number and seem to fit.
      for (const std::uint32_t value : {0u, 1u, 6u, size - 1, size, size + 1, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        Bytes file = original;
        SetLe32(file, field, value);
        ASSERT_NO_FATAL_FAILURE(ListOrRefuse(file)) << "entry " << entry << " field " << field << " = " << value;
      }
    }
  }
}

}  // namespace
}  // namespace mefa
