// The area ordering: the exchange procedure's results, equal keys included, for every key.

#include "model/area_order.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "config/settings.h"

namespace kestrune {
namespace {

// An area given by its name and the sizes of its files.
struct AreaShape {
  // Also the stem of the names of the area's files, which lets OrderOf check where each file ended
  // up.
  std::string name;
  // One file is made for each size, in this order.
  std::vector<std::int64_t> sizes;
};

// Every file has size 1, so areas differ only in their count. The round brackets matter: they ask
// for `count` elements of value 1, where braces would list two elements. The count must not be
// negative, as the cast would turn it into a huge number.
AreaShape Files(std::string name, int count) {
  return {std::move(name), std::vector<std::int64_t>(static_cast<std::size_t>(count), 1)};
}

// For rows ordered by name, where the files play no part in the key.
AreaShape Named(std::string name) { return Files(std::move(name), 1); }

// One row: the areas in their starting order and the names in the order wanted afterwards.
struct OrderCase {
  const char* label;
  SortMethod method;
  bool reversed;
  std::vector<AreaShape> areas;
  std::vector<std::string> expected;
};

// Builds the table a row describes, orders it and returns the area names from first to last.
std::vector<std::string> OrderOf(const OrderCase& row) {
  AreaTable table;
  for (const AreaShape& shape : row.areas) {
    // The reference points into the vector and holds only until the next emplace_back, so it is
    // used within this round alone.
    AreaRecord& area = table.areas.emplace_back();
    area.name = shape.name;
    for (std::int64_t size : shape.sizes)
      area.entries.push_back({shape.name + ".zip", size, 1, ""});
  }
  // OrderAreas takes the table by value, so `table` itself keeps its starting order.
  const AreaTable ordered = OrderAreas(table, row.method, row.reversed);
  std::vector<std::string> names;
  for (const AreaRecord& area : ordered.areas) {
    // Each area moves as a whole, its files with it.
    for (const FileEntry& entry : area.entries) EXPECT_EQ(entry.fileName, area.name + ".zip");
    names.push_back(area.name);
  }
  return names;
}

// Adding 1 to this total must hold it here; a wrapped sum would turn negative and put "Max" behind
// "A".
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();

// With the reverse mark, equal keys change places at every comparison, so the number of passes
// decides the result. For P, Q, R with 1, 1 and 2 files, the three passes leave Q P R, then P Q R,
// then Q P R; two equal areas get two passes and end as they began.
TEST(OrderAreasTest, ExchangeProcedureGivesTheseOrders) {
  // Name rows rest on byte values: "b" (98) is greater than "G" (71), "<" (60) lies between "9"
  // (57) and "A" (65), and \xC4 (196) is above "Z" (90) only when bytes compare as unsigned.
  const std::vector<OrderCase> cases = {
      {"name descending",
       SortMethod::kName,
       false,
       {Named("Alpha"), Named("beta"), Named("Gamma")},
       {"beta", "Gamma", "Alpha"}},
      {"name ascending",
       SortMethod::kName,
       true,
       {Named("Alpha"), Named("beta"), Named("Gamma")},
       {"Alpha", "Gamma", "beta"}},
      {"longer name greater", SortMethod::kName, false, {Named("AB"), Named("ABC")}, {"ABC", "AB"}},
      {"shorter name first reversed",
       SortMethod::kName,
       true,
       {Named("ABC"), Named("AB")},
       {"AB", "ABC"}},
      {"bytes are unsigned",
       SortMethod::kName,
       false,
       {Named("Zebra"), Named("\xC4rger")},
       {"\xC4rger", "Zebra"}},
      {"special names between digits and capitals",
       SortMethod::kName,
       true,
       {Named("Ax"), Named("<BAD>"), Named("9x")},
       {"9x", "<BAD>", "Ax"}},
      {"most files first, equals keep order",
       SortMethod::kFiles,
       false,
       {Files("P", 1), Files("Q", 3), Files("R", 1)},
       {"Q", "P", "R"}},
      {"fewest files first",
       SortMethod::kFiles,
       true,
       {Files("P", 1), Files("Q", 3), Files("R", 1)},
       {"P", "R", "Q"}},
      {"two equal areas exchanged twice",
       SortMethod::kFiles,
       true,
       {Files("P", 1), Files("Q", 1)},
       {"P", "Q"}},
      {"three passes over equals",
       SortMethod::kFiles,
       true,
       {Files("P", 1), Files("Q", 1), Files("R", 2)},
       {"Q", "P", "R"}},
      // 5 GB would wrap to about 0.7 GB in 32 bits and fall behind 4 GB.
      {"largest 64-bit total first",
       SortMethod::kSize,
       false,
       {{"A", {10}}, {"C", {4'000'000'000}}, {"B", {2'500'000'000, 2'500'000'000}}},
       {"B", "C", "A"}},
      {"saturated total is the largest",
       SortMethod::kSize,
       false,
       {{"A", {3'000'000'000}}, {"Max", {kMax64, 1}}},
       {"Max", "A"}},
      {"negative total is smallest",
       SortMethod::kSize,
       false,
       {{"Neg", {-5}}, {"Zero", {0}}},
       {"Zero", "Neg"}},
      {"smallest total first",
       SortMethod::kSize,
       true,
       {{"B", {2'500'000'000, 2'500'000'000}}, {"A", {10}}, {"C", {4'000'000'000}}},
       {"A", "C", "B"}},
      {"no method keeps file order",
       SortMethod::kNone,
       false,
       {Named("b"), Named("a"), Named("c")},
       {"b", "a", "c"}},
      {"no method, reverse mark alone",
       SortMethod::kNone,
       true,
       {Named("b"), Named("a"), Named("c")},
       {"b", "a", "c"}},
      {"empty table", SortMethod::kName, false, {}, {}},
  };
  // The label tells which row failed, and the remaining rows still run.
  for (const OrderCase& row : cases) EXPECT_EQ(OrderOf(row), row.expected) << row.label;
}

TEST(OrderAreasTest, OrdersAllSixtySlots) {
  // The expected list stays empty because this test checks the returned order itself.
  OrderCase row{"sixty", SortMethod::kFiles, false, {}, {}};
  // The file counts run 1 to 7 over and over, so A6, A13, A20 and others tie at 7. Without the
  // reverse mark equals never pass each other, which keeps A6 ahead.
  for (int i = 0; i < 60; ++i)
    row.areas.push_back(Files(std::string("A").append(std::to_string(i)), 1 + i % 7));
  const std::vector<std::string> order = OrderOf(row);
  // Must hold before front() is called, which needs a list that is not empty.
  ASSERT_EQ(order.size(), 60u);
  EXPECT_EQ(order.front(), "A6");  // the first area with 7 files
}

}  // namespace
}  // namespace kestrune
