// The index of area names: every name added is found with what is kept for it, names that
// differ in one character or in length are told apart, and what is kept stays in place.

#include "query/area_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrune {
namespace {

TEST(AreaNamesTest, FindsEveryNameAddedAndNoOther) {
  constexpr std::size_t kCapacity = 1060;
  AreaNames names(kCapacity);
  std::vector<AreaIndex*> kept;
  for (std::uint32_t i = 0; i < kCapacity; ++i) {
    const std::string name = "AREA" + std::to_string(i);
    EXPECT_EQ(names.Find(name), nullptr) << name;
    AreaIndex& index = names.Add(name);
    index.slot = i;
    kept.push_back(&index);
  }
  EXPECT_EQ(names.size(), kCapacity);
  for (std::uint32_t i = 0; i < kCapacity; ++i) {
    const std::string name = "AREA" + std::to_string(i);
    ASSERT_EQ(names.Find(name), kept[i]) << name;
    EXPECT_EQ(kept[i]->slot, i);
  }
  for (const std::string other : {"AREA", "AREA00", "area1", "AREA1 ", "", "AREA1060"}) {
    EXPECT_EQ(names.Find(other), nullptr) << other;
  }
}

// Names of every length up to a long one, and each with one character changed at every
// place: the hash and the comparison take a name in pieces of its length, and miss none.
TEST(AreaNamesTest, TellsApartNamesOfEveryLengthAtEveryCharacter) {
  constexpr std::size_t kLongest = 40;
  AreaNames names(kLongest + 1);
  std::vector<std::string> added;
  for (std::size_t length = 0; length <= kLongest; ++length) {
    std::string name;
    for (std::size_t i = 0; i < length; ++i) name += static_cast<char>('a' + (i * 7 + length) % 26);
    names.Add(name).slot = static_cast<std::uint32_t>(length);
    added.push_back(name);
  }
  for (const std::string& name : added) {
    ASSERT_NE(names.Find(name), nullptr) << name;
    EXPECT_EQ(names.Find(name)->slot, name.size()) << name;
    for (std::size_t at = 0; at < name.size(); ++at) {
      std::string changed = name;
      changed[at] = '#';
      EXPECT_EQ(names.Find(changed), nullptr) << changed;
    }
  }
}

}  // namespace
}  // namespace kestrune
