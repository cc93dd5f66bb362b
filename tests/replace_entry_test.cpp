// One image of an icon or a cursor put in anew, from the file's bytes: the
// file keeps its kind, every entry its place, and the others their bytes.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "convert/replace_entry.h"
#include "core/failures.h"
#include "core/picture.h"
#include "icon/ico_listing.h"
#include "icon/icon_set_writer.h"
#include "support/icon_entries.h"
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

TEST(IconWithImageReplaced, AnEntryRunningPastTheFileIsRefused) {
  Bytes cut = WriteIconSet(test::PatternedSquares(kSides));
  cut.resize(cut.size() - 1);
  try {
    IconWithImageReplaced(cut, test::PatternedSquare(16));
    ADD_FAILURE() << "no failure";
  } catch (const InvalidPicture& failure) {
    EXPECT_EQ(failure.Message(), "Icon image is not valid");
  }
}

}  // namespace
}  // namespace mefa
