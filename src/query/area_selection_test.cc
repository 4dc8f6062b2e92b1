// Area masks: "*", "?", letter case, the special area names, and the two lists together.

#include "query/area_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrune {
namespace {

struct MaskCase {
  std::string mask;
  std::string name;
  bool matches;
};

TEST(AreaMaskTest, MatchesWholeNames) {
  const std::vector<MaskCase> cases = {
      {"GAMES", "GAMES", true},
      {"GAMES", "games", true},  // letters in either case
      {"games", "GaMeS", true},
      {"GAMES", "GAMES2", false},  // the whole name, not a beginning
      {"GAMES", "XGAMES", false},
      {"GAMES", "", false},
      {"", "", true},
      {"", "A", false},
      {"*", "", true},
      {"*", "ANYTHING", true},
      {"GAMES*", "GAMES", true},  // a star may take nothing
      {"GAMES*", "GAMES.DOS", true},
      {"games*", "GAMES.DOS", true},
      {"GAMES*", "GAME", false},
      {"*.DOS", "GAMES.DOS", true},
      {"*.DOS", "GAMES.DOSX", false},
      {"G*S", "GS", true},
      {"G*S", "GAMES", true},
      {"G*S", "GAMESX", false},
      {"*A*B*", "xxAyyBzz", true},
      {"*A*B*", "xxByyAzz", false},
      {"*AB", "AAB", true},  // the star must take back what it gave up
      {"*ABC", "ABABC", true},
      {"A*B*C", "AXBXBXC", true},
      {"***", "X", true},
      {"NODE?", "NODE1", true},
      {"NODE?", "NODE", false},  // "?" takes exactly one character
      {"NODE?", "NODE12", false},
      {"????", "ABCD", true},
      {"?*", "", false},
      {"?*", "A", true},
      {"<NEW>", "<NEW>", true},  // the special names are names like any other
      {"<new>", "<NEW>", true},
      {"<NEW>", "NEW", false},
      {"<BAD>", "<BAD>", true},
      {"<*>", "<NEW>", true},
      {"<*>", "<BAD>", true},
      {"*", "<NEW>", true},
      {"\"MY*", "\"MY", true},         // a quoted area field keeps its quote
      {"\xC4RGER", "\xC4RGER", true},  // bytes beyond ASCII compare as they are
      {"\xC4RGER", "\xE4RGER", false},
      {"[AB]", "A", false},  // brackets are ordinary characters
      {"[AB]", "[ab]", true},
  };
  for (const MaskCase& c : cases) {
    EXPECT_EQ(MatchesMask(c.mask, c.name), c.matches) << c.mask << " / " << c.name;
  }
}

TEST(AreaMaskTest, SelectionTakesAnnouncedAreasWithoutSkippedOnes) {
  const AreaSelection everything;
  EXPECT_TRUE(IsAreaSelected(everything, "GAMES"));
  EXPECT_TRUE(IsAreaSelected(everything, ""));

  const AreaSelection games{{"GAMES*", "<NEW>"}, {"GAMES.OLD"}};
  EXPECT_TRUE(IsAreaSelected(games, "GAMES.DOS"));
  EXPECT_TRUE(IsAreaSelected(games, "<new>"));
  EXPECT_FALSE(IsAreaSelected(games, "GAMES.OLD"));  // skipped, though announced
  EXPECT_FALSE(IsAreaSelected(games, "NODELIST"));
  EXPECT_FALSE(IsAreaSelected(games, "<BAD>"));

  const AreaSelection allButGames{{}, {"GAMES*", "<NEW>"}};
  EXPECT_FALSE(IsAreaSelected(allButGames, "games.win"));
  EXPECT_FALSE(IsAreaSelected(allButGames, "<NEW>"));
  EXPECT_TRUE(IsAreaSelected(allButGames, "NODELIST"));
  EXPECT_TRUE(IsAreaSelected(allButGames, ""));
}

TEST(AreaMaskTest, WellFormedMasksArePrintable) {
  EXPECT_TRUE(IsWellFormedMask("GAMES*"));
  EXPECT_TRUE(IsWellFormedMask("<NEW>"));
  EXPECT_TRUE(IsWellFormedMask("?"));
  EXPECT_TRUE(IsWellFormedMask("\xC4RGER"));
  EXPECT_FALSE(IsWellFormedMask(""));
  EXPECT_FALSE(IsWellFormedMask("GA MES"));
  EXPECT_FALSE(IsWellFormedMask("GAMES\t"));
  EXPECT_FALSE(IsWellFormedMask("GAMES\x01"));
  EXPECT_FALSE(IsWellFormedMask("GAMES\x7F"));
}

}  // namespace
}  // namespace kestrune
