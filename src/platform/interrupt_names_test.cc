// The bookkeeping of the files an interrupt removes: what is kept, what is refused, and that
// the handler's walk sees exactly the kept files, each in its directory.

#include "platform/interrupt_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kestrune {
namespace {

// The directory of the files in these cases, unless a case names another.
constexpr std::intptr_t kHere = 3;

// What ForEach visits, gathered through the plain function pointer it takes: the names,
// each behind its directory's number and a slash when that is not kHere.
std::set<std::string>* visited = nullptr;

std::set<std::string> Visited(const InterruptNames& names) {
  std::set<std::string> seen;
  visited = &seen;
  names.ForEach([](std::intptr_t directory, const char* name) {
    visited->insert(directory == kHere ? std::string(name)
                                       : std::to_string(directory) + "/" + name);
  });
  visited = nullptr;
  return seen;
}

TEST(InterruptNamesTest, KeepsEachNameOnceUntilItIsTakenOff) {
  InterruptNames names;
  EXPECT_TRUE(names.Add(kHere, "qiv.bsy"));
  EXPECT_TRUE(names.Add(kHere, "qiv.que.kestrune-a1b2c3"));
  EXPECT_TRUE(names.Add(kHere, "qiv.bsy"));
  EXPECT_EQ(Visited(names), (std::set<std::string>{"qiv.bsy", "qiv.que.kestrune-a1b2c3"}));
  names.Remove(kHere, "qiv.bsy");  // added twice, kept once: one removal takes it off
  EXPECT_FALSE(names.Contains(kHere, "qiv.bsy"));
  EXPECT_EQ(Visited(names), std::set<std::string>{"qiv.que.kestrune-a1b2c3"});
  names.Remove(kHere, "never-added");
  names.Remove(kHere, "kestrune.tm");  // only the whole name matches
  EXPECT_EQ(Visited(names), std::set<std::string>{"qiv.que.kestrune-a1b2c3"});
  names.Remove(kHere, "qiv.que.kestrune-a1b2c3");
  EXPECT_TRUE(Visited(names).empty());
}

// The same name in two directories is two files: each is kept, and taken off, on its own.
TEST(InterruptNamesTest, AFileIsItsDirectoryAndItsName) {
  InterruptNames names;
  constexpr std::intptr_t kOther = 7;
  EXPECT_TRUE(names.Add(kHere, "kestrune.out.kestrune-a1b2c3"));
  EXPECT_TRUE(names.Add(kOther, "kestrune.out.kestrune-a1b2c3"));
  EXPECT_EQ(Visited(names), (std::set<std::string>{"kestrune.out.kestrune-a1b2c3",
                                                   "7/kestrune.out.kestrune-a1b2c3"}));
  names.Remove(kOther, "kestrune.out.kestrune-a1b2c3");
  EXPECT_TRUE(names.Contains(kHere, "kestrune.out.kestrune-a1b2c3"));
  EXPECT_FALSE(names.Contains(kOther, "kestrune.out.kestrune-a1b2c3"));
}

TEST(InterruptNamesTest, RefusesNamesItCannotHandBackWhole) {
  InterruptNames names;
  EXPECT_FALSE(names.Add(kHere, ""));
  EXPECT_FALSE(names.Add(kHere, std::string("qiv.bsy\0other", 13)));  // would remove "qiv.bsy"
  EXPECT_FALSE(names.Add(kHere, std::string(InterruptNames::kMaxNameBytes + 1, 'x')));
  EXPECT_TRUE(Visited(names).empty());
  const std::string longest(InterruptNames::kMaxNameBytes, 'y');
  EXPECT_TRUE(names.Add(kHere, longest));
  EXPECT_EQ(Visited(names), std::set<std::string>{longest});
}

TEST(InterruptNamesTest, AFullTableRefusesUntilAPlaceIsFree) {
  InterruptNames names;
  for (std::size_t i = 0; i < InterruptNames::kCapacity; ++i) {
    EXPECT_TRUE(names.Add(kHere, "file" + std::to_string(i)));
  }
  EXPECT_FALSE(names.Add(kHere, "one-more"));
  EXPECT_TRUE(names.Add(kHere, "file0"));  // kept already
  names.Remove(kHere, "file3");
  EXPECT_TRUE(names.Add(kHere, "one-more"));
  EXPECT_TRUE(names.Contains(kHere, "one-more"));
  EXPECT_FALSE(names.Contains(kHere, "file3"));
  EXPECT_EQ(Visited(names).size(), InterruptNames::kCapacity);
}

TEST(InterruptNamesTest, AShorterNameInAPlaceOnceLongerEndsWhereItEnds) {
  InterruptNames names;
  EXPECT_TRUE(names.Add(kHere, "a-long-name-of-a-flag.bsy"));
  names.Remove(kHere, "a-long-name-of-a-flag.bsy");
  EXPECT_TRUE(names.Add(kHere, "q.bsy"));
  EXPECT_EQ(Visited(names), std::set<std::string>{"q.bsy"});
}

}  // namespace
}  // namespace kestrune
