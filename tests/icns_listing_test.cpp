// Listing and extracting .icns files of many elements: memory stays within
// the listing's bound however many there are, and the table of contents is
// still held against every element.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "core/byte_source.h"
#include "icon/icns_listing.h"
#include "icon/icns_writer.h"
#include "icon/ico_listing.h"
#include "support/ico_builder.h"
#include "support/largest_allocation.h"
#include "support/square_pictures.h"
#include "support/temp_dir.h"

namespace mefa {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The largest file a listing reads, all of it 8-byte elements.
constexpr std::size_t kWorstBytes = 64u << 20;
constexpr std::size_t kBound = 16u << 20;

const char kTableWarning[] = "the table of contents does not match the elements";

IcnsListing Listed(const Bytes& file) {
  MemorySource source(file);
  return ListIcns(source);
}

TEST(IcnsListing, MillionsOfTinyElementsListInBoundedMemory) {
  struct Row {
    const char* what;
    bool table;
    std::size_t elements;
  };
  const Row rows[] = {
      {"no table", false, (kWorstBytes - 8) / 8},
      // The table names all the elements after it, so it matches.
      {"a table of half the file", true, 1 + (kWorstBytes - 16) / 16},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Bytes file = test::TinyElementsIcns(kWorstBytes, row.table);
    IcnsListing listing;
    std::vector<std::string> lines;
    const std::size_t peak = testing::PeakHeldDuring([&] {
      listing = Listed(file);
      lines = IcnsListingLines(listing);
    });
    ASSERT_EQ(listing.elements.size(), kMaxListedEntries);
    EXPECT_EQ(listing.more_elements, row.elements - kMaxListedEntries);
    EXPECT_TRUE(listing.warnings.empty()) << listing.warnings.at(0);
    EXPECT_EQ(lines.back(), std::to_string(row.elements - kMaxListedEntries) + " more elements not listed");
    if (testing::LargestAllocationAvailable()) {
      EXPECT_LT(peak, kBound);
    }
  }
}

// Both commands read such a file within the bound, and say what they left.
TEST(IcnsListing, TheCommandsListAndExtractTinyElementsInBoundedMemory) {
  const test::TempDir dir;
  const std::string path = dir.Write("tiny.icns", test::TinyElementsIcns(kWorstBytes, false));
  const std::string left = std::to_string((kWorstBytes - 8) / 8 - kMaxListedEntries);
  struct Row {
    const char* option;
    int status;
    std::string printed;  // a part of standard output
    std::string errors;   // a part of standard error
  };
  const Row rows[] = {
      {"--list", kExitAllConverted, "\n  " + left + " more elements not listed\n", ""},
      {"--extract", kExitSomeNotConverted, "", left + " more entries not extracted\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.option);
    std::string printed;
    std::string errors;
    int status = -1;
    const std::size_t peak = testing::PeakHeldDuring([&] {
      status = RunConvertCli({row.option, path}, [&](std::string_view text) { printed += text; },
                             [&](std::string_view text) { errors += text; });
    });
    EXPECT_EQ(status, row.status);
    EXPECT_LT(printed.size(), 1u << 20);
    EXPECT_NE(printed.find(row.printed), std::string::npos) << printed.substr(printed.size() - 200);
    EXPECT_NE(errors.find(row.errors), std::string::npos) << errors;
    if (testing::LargestAllocationAvailable()) {
      EXPECT_LT(peak, kBound);
    }
  }
}

// The table is held against the elements wherever it stands, and however
// it differs from them.
TEST(IcnsListing, TheTableOfContentsIsHeldAgainstEveryOtherElement) {
  const Bytes set = WriteIcns(test::PatternedSquares(std::vector<int>{16, 128}));
  // Header 8, then the table (8 + 16), then ic04 and ic07.
  const Bytes header(set.begin(), set.begin() + 8);
  const Bytes table(set.begin() + 8, set.begin() + 32);
  const std::ptrdiff_t ic07_at = 32 + (set[38] << 8 | set[39]);
  const Bytes ic04(set.begin() + 32, set.begin() + ic07_at);
  const Bytes ic07(set.begin() + ic07_at, set.end());
  const Bytes extra{'a', 'b', 'c', 'd', 0, 0, 0, 8};
  const auto join = [&](std::initializer_list<const Bytes*> parts) {
    Bytes file = header;
    for (const Bytes* part : parts) file.insert(file.end(), part->begin(), part->end());
    return file;
  };
  Bytes wrong_type = table;
  wrong_type[11] = '5';  // names ic04 as ic05
  struct Row {
    const char* what;
    Bytes file;
    bool warned;
  };
  const Row rows[] = {
      {"first, as written", set, false},
      {"after the elements it names", join({&ic04, &table, &ic07}), false},
      {"last", join({&ic04, &ic07, &table}), false},
      {"naming one more than there is", join({&table, &ic04}), true},
      {"naming one fewer than there is", join({&table, &ic04, &ic07, &extra}), true},
      {"naming one before it as another type", join({&ic04, &wrong_type, &ic07}), true},
      {"a second table is one more element", join({&table, &ic04, &ic07, &table}), true},
  };
  for (const Row& row : rows) {
    const IcnsListing listing = Listed(row.file);
    const bool warned = !listing.warnings.empty() && listing.warnings.back() == kTableWarning;
    EXPECT_EQ(warned, row.warned) << row.what << ::testing::PrintToString(IcnsListingLines(listing));
  }
}

}  // namespace
}  // namespace mefa
