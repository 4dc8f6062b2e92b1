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

}  // namespace
}  // namespace kestrune
