// The run totals counted from the area table.

#include "model/area_table.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestrune {
namespace {

// Builds small area tables from lists of file sizes, has CountRunTotals count them and compares
// each figure with the one expected. Only the sizes and the number of files matter here, so every
// file gets the same name and line number.
AreaRecord Area(const char* name, std::initializer_list<std::int64_t> sizes) {
  AreaRecord area{name, {}};
  for (const std::int64_t size : sizes) area.entries.push_back({"f", size, 1, ""});
  return area;
}

TEST(RunTotalsTest, CountEveryAreaAndHoldAtTheEndsOfTheRange) {
  // Two files of this size must still total kMax, since the sum is held and does not wrap.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const struct {
    const char* label;
    AreaTable table;
    RunTotals expected;
  } cases[] = {
      {"empty table", {}, {true, 0, 0, 0}},
      {"bad and new areas count like any other",
       {{Area("UTILS", {1000}), Area("<BAD>", {2000, 3000}), Area("<NEW>", {4000})}},
       {true, 3, 10000, 4}},
      {"beyond 32 bits",
       {{Area("ISO", {3'000'000'000, 2'000'000'000})}},
       {true, 1, 5'000'000'000, 2}},
      {"held at the top", {{Area("A", {kMax}), Area("B", {kMax})}}, {true, 2, kMax, 2}},
  };
  for (const auto& row : cases) {
    // The flag is true even for the empty table: it is passed through, not derived from the areas.
    const RunTotals totals = CountRunTotals(row.table, true);
    EXPECT_EQ(totals.newAreaSeen, row.expected.newAreaSeen) << row.label;
    EXPECT_EQ(totals.areaCount, row.expected.areaCount) << row.label;
    EXPECT_EQ(totals.totalBytes, row.expected.totalBytes) << row.label;
    EXPECT_EQ(totals.totalFiles, row.expected.totalFiles) << row.label;
  }
}

}  // namespace
}  // namespace kestrune
