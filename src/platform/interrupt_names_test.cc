// The bookkeeping of the names an interrupt removes: what is kept, what is refused, and that
// the handler's walk sees exactly the kept names.

#include "platform/interrupt_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kestrune {
namespace {

// What ForEach visits, gathered through the plain function pointer it takes.
std::set<std::string>* visited = nullptr;

std::set<std::string> Visited(const InterruptNames& names) {
  std::set<std::string> seen;
  visited = &seen;
  names.ForEach([](const char* name) { visited->insert(name); });
  visited = nullptr;
  return seen;
}

TEST(InterruptNamesTest, KeepsEachNameOnceUntilItIsTakenOff) {
  InterruptNames names;
  EXPECT_TRUE(names.Add("qiv.bsy"));
  EXPECT_TRUE(names.Add("qiv.que.kestrune-a1b2c3"));
  EXPECT_TRUE(names.Add("qiv.bsy"));
  EXPECT_EQ(Visited(names), (std::set<std::string>{"qiv.bsy", "qiv.que.kestrune-a1b2c3"}));
  names.Remove("qiv.bsy");  // added twice, kept once: one removal takes it off
  EXPECT_FALSE(names.Contains("qiv.bsy"));
  EXPECT_EQ(Visited(names), std::set<std::string>{"qiv.que.kestrune-a1b2c3"});
  names.Remove("never-added");
  names.Remove("kestrune.tm");  // only the whole name matches
  EXPECT_EQ(Visited(names), std::set<std::string>{"qiv.que.kestrune-a1b2c3"});
  names.Remove("qiv.que.kestrune-a1b2c3");
  EXPECT_TRUE(Visited(names).empty());
}

TEST(InterruptNamesTest, RefusesNamesItCannotHandBackWhole) {
  InterruptNames names;
  EXPECT_FALSE(names.Add(""));
  EXPECT_FALSE(names.Add(std::string("qiv.bsy\0other", 13)));  // would remove "qiv.bsy"
  EXPECT_FALSE(names.Add(std::string(InterruptNames::kMaxNameBytes + 1, 'x')));
  EXPECT_TRUE(Visited(names).empty());
  const std::string longest(InterruptNames::kMaxNameBytes, 'y');
  EXPECT_TRUE(names.Add(longest));
  EXPECT_EQ(Visited(names), std::set<std::string>{longest});
}

TEST(InterruptNamesTest, AFullTableRefusesUntilAPlaceIsFree) {
  InterruptNames names;
  for (std::size_t i = 0; i < InterruptNames::kCapacity; ++i) {
    EXPECT_TRUE(names.Add("file" + std::to_string(i)));
  }
  EXPECT_FALSE(names.Add("one-more"));
  EXPECT_TRUE(names.Add("file0"));  // kept already
  names.Remove("file3");
  EXPECT_TRUE(names.Add("one-more"));
  EXPECT_TRUE(names.Contains("one-more"));
  EXPECT_FALSE(names.Contains("file3"));
  EXPECT_EQ(Visited(names).size(), InterruptNames::kCapacity);
}

TEST(InterruptNamesTest, AShorterNameInAPlaceOnceLongerEndsWhereItEnds) {
  InterruptNames names;
  EXPECT_TRUE(names.Add("a-long-name-of-a-flag.bsy"));
  names.Remove("a-long-name-of-a-flag.bsy");
  EXPECT_TRUE(names.Add("q.bsy"));
  EXPECT_EQ(Visited(names), std::set<std::string>{"q.bsy"});
}

}  // namespace
}  // namespace kestrune
