// One image of an icon or a cursor put in anew, from the file's bytes: the
// file keeps its kind, every entry its place, and the others their bytes.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/replace_entry.h"
#include "core/failures.h"
#include "core/picture.h"
#include "icon/ico_listing.h"
#include "icon/icon_set_writer.h"
#include "support/ico_builder.h"
#include "support/icon_entries.h"
#include "support/png_builder.h"
#include "support/square_pictures.h"

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;

const int kSides[] = {16, 32, 256};

// A 32 x 32 picture other than the set's own.
Picture Replacement() {
  Picture square = test::PatternedSquare(32);
  for (std::uint8_t& byte : square.Row(0)) byte = 255;
  return square;
}

struct KindCase {
  const char* name;
  bool cursor;
};

TEST(IconWithImageReplaced, KeepsTheFilesKindHotspotsAndTheOtherEntries) {
  const std::vector<Picture> squares = test::PatternedSquares(kSides);
  const Hotspot hotspots[] = {{3, 5}, {31, 0}, {128, 200}};
  for (const KindCase c : {KindCase{"icon", false}, KindCase{"cursor", true}}) {
    SCOPED_TRACE(c.name);
    const Bytes before = c.cursor ? WriteCursorSet(squares, hotspots) : WriteIconSet(squares);
    const IcoListing listed_before = ListIco(before);
    const Bytes after = IconWithImageReplaced(before, Replacement());

    const IcoListing listed = ListIco(after);
    EXPECT_EQ(listed.cursor, c.cursor);
    EXPECT_TRUE(listed.warnings.empty());
    ASSERT_EQ(listed.entries.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(listed.entries[i].hotspot_x, listed_before.entries[i].hotspot_x) << i;
      EXPECT_EQ(listed.entries[i].hotspot_y, listed_before.entries[i].hotspot_y) << i;
      EXPECT_TRUE(listed.entries[i].warnings.empty()) << i;
    }
    auto stored_before = test::StoredEntries(before);
    auto stored_after = test::StoredEntries(after);
    EXPECT_EQ(stored_after[16], stored_before[16]);
    EXPECT_EQ(stored_after[256], stored_before[256]);
    EXPECT_NE(stored_after[32], stored_before[32]);
    // The new image's data exactly as a set of it alone holds it.
    const Picture alone[] = {Replacement()};
    const Bytes set = WriteIconSet(alone);
    const IcoListingEntry written = ListIco(set).entries.at(0);
    const IcoListingEntry& now = listed.entries[1];
    EXPECT_EQ(Bytes(after.begin() + now.offset, after.begin() + now.offset + now.bytes),
              Bytes(set.begin() + written.offset, set.begin() + written.offset + written.bytes));
  }
}

// Data not wholly in the file, however its offset and length add up.
TEST(IconWithImageReplaced, AnEntryRunningPastTheFileIsRefused) {
  Bytes cut = WriteIconSet(test::PatternedSquares(kSides));
  cut.resize(cut.size() - 1);
  Bytes past_4_gib = WriteIconSet(test::PatternedSquares(kSides));
  // The second entry at 0xFFFFFFF0 for 0x20 bytes: 0x10 if added in 32 bits.
  past_4_gib[6 + 16 + 8] = 0x20;
  for (int i = 0; i < 3; ++i) past_4_gib[6 + 16 + 8 + 4 + static_cast<std::size_t>(i)] = 0x00;
  past_4_gib[6 + 16 + 12] = 0xF0;
  for (int i = 1; i < 4; ++i) past_4_gib[6 + 16 + 12 + static_cast<std::size_t>(i)] = 0xFF;
  for (const Bytes& icon : {cut, past_4_gib}) {
    for (const bool rewrite : {false, true}) {
      try {
        if (rewrite) {
          IconWithImageReplaced(icon, test::PatternedSquare(16));
        } else {
          IconImagesOf(icon);
        }
        ADD_FAILURE() << "no failure";
      } catch (const InvalidPicture& failure) {
        EXPECT_EQ(failure.Message(), "Icon image is not valid");
      }
    }
  }
}

// Entries that share their data keep sharing one copy: the icon never
// grows by more than the new image.
TEST(IconWithImageReplaced, DataEntriesShareIsWrittenOnce) {
  const Bytes png48 = test::PatternRgbaPng(48, 48);
  const Bytes bitmap16 = test::IcoBitmap(16);
  struct Row {
    const char* what;
    std::vector<test::SharedData> runs;
    std::size_t replaced;  // the entry the new 16 goes into
  };
  const Row rows[] = {
      {"thirty entries on one PNG, then the 16", {{png48, 30}, {bitmap16, 1}}, 30},
      {"the 16 shares its data with another 16", {{bitmap16, 2}, {png48, 1}}, 0},
  };
  const Picture square = test::PatternedSquare(16);
  const Picture alone[] = {test::PatternedSquare(16)};
  const Bytes set = WriteIconSet(alone);
  const std::size_t new_data = set.size() - 6 - 16;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Bytes before = test::SharedDataIcon(row.runs);
    const IcoListing listed_before = ListIco(before);
    const Bytes after = IconWithImageReplaced(before, square);
    const IcoListing listed = ListIco(after);
    ASSERT_EQ(listed.entries.size(), listed_before.entries.size());
    // The directory, the new image, one copy of each run's data that an
    // entry still points at.
    std::size_t expected = 6 + 16 * listed.entries.size() + new_data;
    std::size_t first = 0;
    for (const test::SharedData& run : row.runs) {
      const bool replaced_alone = run.entries == 1 && first == row.replaced;
      if (!replaced_alone) expected += run.data.size();
      first += run.entries;
    }
    EXPECT_EQ(after.size(), expected);
    std::set<std::uint32_t> offsets_before;
    std::set<std::uint32_t> offsets_after;
    for (std::size_t i = 0; i < listed.entries.size(); ++i) {
      const IcoListingEntry& now = listed.entries[i];
      const IcoListingEntry& was = listed_before.entries[i];
      const Bytes data(after.begin() + now.offset, after.begin() + now.offset + now.bytes);
      if (i == row.replaced) {
        EXPECT_EQ(data, Bytes(set.begin() + 6 + 16, set.end()));
        continue;
      }
      EXPECT_EQ(data, Bytes(before.begin() + was.offset, before.begin() + was.offset + was.bytes)) << i;
      offsets_before.insert(was.offset);
      offsets_after.insert(now.offset);
    }
    // Entries that shared their data still do.
    EXPECT_EQ(offsets_after.size(), offsets_before.size());
  }
}

void SetLe32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
}

// A 16, then two 32s whose data (40 MiB each, padded) starts 1 MiB apart:
// within the bounds as it is (41 MiB), not once each 32 has its own copy.
Bytes OverlappingDataIcon() {
  constexpr std::uint32_t kApart = 1u << 20;
  constexpr std::uint32_t kBytes = 40u << 20;
  const Bytes bitmap32 = test::IcoBitmap(32);
  Bytes icon = test::SharedDataIcon({{test::IcoBitmap(16), 1}, {bitmap32, 2}});
  const auto first = static_cast<std::uint32_t>(icon.size() - bitmap32.size());
  icon.resize(first + kApart + kBytes);
  std::copy(bitmap32.begin(), bitmap32.end(), icon.begin() + first + kApart);
  SetLe32(icon, 6 + 16 + 8, kBytes);
  SetLe32(icon, 6 + 32 + 8, kBytes);
  SetLe32(icon, 6 + 32 + 12, first + kApart);
  return icon;
}

// Icons over a bound of the read-back: neither read nor rewritten, each
// with the bound it passes.
TEST(IconWithImageReplaced, AnIconOverABoundIsRefusedAndSaysWhich) {
  const Bytes png256 = test::PatternRgbaPng(256, 256);
  const Bytes bitmap16 = test::IcoBitmap(16);
  Bytes larger_than_read = test::SharedDataIcon({{bitmap16, 1}});
  larger_than_read.resize(kMaxReadBackBytes + 1);
  struct Row {
    const char* what;
    Bytes icon;
    std::string message;
    bool read_refuses;  // the result alone is over the bound
  };
  const Row rows[] = {
      {"1001 images", test::SharedDataIcon({{bitmap16, 1000}, {png256, 1}}), "The icon holds more than 1000 images",
       true},
      {"more bytes than are read", larger_than_read, "The icon is larger than 64 MiB", true},
      {"an image of 2048 a side", test::SharedDataIcon({{bitmap16, 1}, {test::WithPngSize(png256, 2048, 2048), 1}}),
       "Image 2 of the icon is larger than 1024 pixels a side", true},
      {"999 images on one 1024 x 1024 PNG",
       test::SharedDataIcon({{test::SolidRgbaPng(1024, 1024, 0x336699FF), 999}, {bitmap16, 1}}),
       "The icon's images are more than 16 megapixels in all", true},
      {"overlapping data written twice", OverlappingDataIcon(), "The icon would be larger than 64 MiB with the new image", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    try {
      IconWithImageReplaced(row.icon, test::PatternedSquare(16));
      ADD_FAILURE() << "rewritten";
    } catch (const IconTooLarge& failure) {
      EXPECT_EQ(failure.Message(), row.message);
    }
    if (!row.read_refuses) continue;
    try {
      IconImagesOf(row.icon);
      ADD_FAILURE() << "read";
    } catch (const IconTooLarge& failure) {
      EXPECT_EQ(failure.Message(), row.message);
    }
  }
}

}  // namespace
}  // namespace mefa
