// Whole runs of group configurations (ANNOUNCEAREAS, SKIPAREAS) on one query file, and of
// dated announcements ("@D", DATEFORMAT, HEADERCODES) with the test platform's clock.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/identification.h"
#include "memory_platform.h"
#include "run/run.h"
#include "test_platform.h"

namespace kestrune {
namespace {

using testing::MemoryPlatform;
using testing::TestPlatform;

// Games and nodelist areas, a new area, bad lines of both groups, a line announced before,
// a line whose fields are shifted, and lines that are no Announce lines.
constexpr char kQuery[] =
    "Received from 2:240/1\r\n"
    "Announce tetris.zip GAMES.DOS + 58211 node1 00 00 \"    Falling blocks\"\r\n"
    "Announce nodelist.123 NODELIST + 400000 node2 00 00 \"    Weekly nodelist\"\r\n"
    "Announce doom.zip games.win + 2400000 node1 08 00 \"    Lower case area tag\"\r\n"
    "Announce broken.zip GAMES.DOS + 1200 node9 00 03 \"    CRC error\"\r\n"
    "Announce fake.arc NODEDIFF - 999 node9 00 00 \"    Wrong mark\"\r\n"
    "Announce welcome.txt <NEW> + 2048 node3 00 00 \"    A new area\"\r\n"
    "Announce old.zip GAMES.DOS + 4096 node1 01 00 \"    Announced before\"\r\n"
    "Announce nodediff.123 NODEDIFF + 3000 node2 64 00 \"    Daily diff\"\r\n"
    "  Announce shifted.zip GAMES.DOS + 1 node1 00 00 \"    Fields shift\"\r\n"
    "Announce\r\n"
    "Announce chess.zip GAMES.DOS + 7000 node1 00 00 \"    Board game\"\r\n";

// Each area as "=" and its name on a line, then each of its files as "-" and its name.
constexpr char kTemplate[] = "=@a\r\n@l(-@f)\r\n";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

class AreaGroupsTest : public ::testing::TestWithParam<bool> {
 protected:
  AreaGroupsTest() {
    memory.files["kestrune.tpl"] = kTemplate;
    memory.files["qiv.que"] = kQuery;
  }

  // Runs `configuration` (with the shared settings in front) and returns its announcement.
  std::vector<std::string> Announce(const std::string& configuration) {
    const std::string common = std::string("BADAREANAME BAD\r\nCREATEFLAGIFNEW new.flg\r\n") +
                               (GetParam() ? "" : "SHOWNEWAREA NO\r\n");
    memory.files["group.cfg"] = common + configuration;
    memory.files.erase("new.flg");
    TestPlatform platform(memory);
    EXPECT_EQ(RunKestrune(platform, platform, {"kestrune", "group.cfg"}), 0);
    // The one warning a run may give: the lines 10 and 11, which no mark could set, are
    // left out.
    for (const std::string& line : platform.consoleLines) {
      if (line.starts_with(" ? Line 10 cannot be marked") ||
          line.starts_with(" ? Line 11 cannot be marked")) {
        continue;
      }
      EXPECT_EQ(line.find('?'), std::string::npos) << line;
    }
    newAreaFlags += memory.files.count("new.flg");
    return AnnouncedFiles(memory.files["kestrune.out"]);
  }

  // "<area>/<file>" for every file of an announcement written with kTemplate.
  static std::vector<std::string> AnnouncedFiles(const std::string& announcement) {
    std::vector<std::string> files;
    std::string area;
    for (const std::string& line : Lines(announcement)) {
      if (line.rfind('=', 0) == 0) area = line.substr(1);
      if (line.rfind('-', 0) == 0) files.push_back(area + "/" + line.substr(1));
    }
    return files;
  }

  MemoryPlatform memory;
  std::size_t newAreaFlags = 0;
};

// Two groups that split the areas between them announce, one after the other, exactly what
// one configuration without masks announces, each file once, and leave the query file as
// that one run leaves it.
TEST_P(AreaGroupsTest, TwoGroupsAnnounceWhatOneConfigurationWould) {
  const std::vector<std::string> whole = Announce("");
  const std::string markedOnce = memory.files["qiv.que"];
  const std::size_t wholeFlags = std::exchange(newAreaFlags, 0);

  memory.files["qiv.que"] = kQuery;
  const std::vector<std::string> games = Announce("ANNOUNCEAREAS GAMES* <new>\r\n");
  const std::vector<std::string> rest = Announce("SKIPAREAS games*\r\nSKIPAREAS <NEW>\r\n");
  EXPECT_EQ(memory.files["qiv.que"], markedOnce);
  EXPECT_EQ(newAreaFlags, wholeFlags);

  std::multiset<std::string> together(games.begin(), games.end());
  together.insert(rest.begin(), rest.end());
  EXPECT_EQ(together, std::multiset<std::string>(whole.begin(), whole.end()));
  EXPECT_EQ(together.size(), std::set<std::string>(together.begin(), together.end()).size());

  std::vector<std::string> expectedGames = {"GAMES.DOS/tetris.zip", "GAMES.DOS/chess.zip",
                                            "games.win/doom.zip", " BAD/broken.zip"};
  if (GetParam()) expectedGames.push_back("<NEW>/");  // the "<NEW>" area writes no file names
  EXPECT_EQ(std::multiset<std::string>(games.begin(), games.end()),
            std::multiset<std::string>(expectedGames.begin(), expectedGames.end()));

  // Once both have run, nothing is announced again: the lines that no mark could set (one
  // with its fields shifted, one without fields) are left out by every run, as by the one.
  const std::vector<std::string> again = Announce("");
  EXPECT_TRUE(again.empty());
  EXPECT_EQ(memory.files["qiv.que"], markedOnce);
  EXPECT_TRUE(Announce("ANNOUNCEAREAS GAMES* <NEW>\r\n").empty());
  EXPECT_EQ(Announce("SKIPAREAS GAMES* <NEW>\r\n"), again);
}

// A line that no configuration selects stays due, untouched, run after run.
TEST_P(AreaGroupsTest, LinesNoGroupSelectsStayDue) {
  Announce("ANNOUNCEAREAS GAMES.*\r\n");
  const std::string marked =
      "Received from 2:240/1\r\n"
      "Announce tetris.zip GAMES.DOS + 58211 node1 01 00 \"    Falling blocks\"\r\n"
      "Announce nodelist.123 NODELIST + 400000 node2 00 00 \"    Weekly nodelist\"\r\n"
      "Announce doom.zip games.win + 2400000 node1 09 00 \"    Lower case area tag\"\r\n"
      "Announce broken.zip GAMES.DOS + 1200 node9 01 03 \"    CRC error\"\r\n"
      "Announce fake.arc NODEDIFF - 999 node9 00 00 \"    Wrong mark\"\r\n"
      "Announce welcome.txt <NEW> + 2048 node3 00 00 \"    A new area\"\r\n"
      "Announce old.zip GAMES.DOS + 4096 node1 01 00 \"    Announced before\"\r\n"
      "Announce nodediff.123 NODEDIFF + 3000 node2 64 00 \"    Daily diff\"\r\n"
      "  Announce shifted.zip GAMES.DOS + 1 node1 00 00 \"    Fields shift\"\r\n"
      "Announce\r\n"
      "Announce chess.zip GAMES.DOS + 7000 node1 01 00 \"    Board game\"\r\n";
  EXPECT_EQ(memory.files["qiv.que"], marked);
  EXPECT_TRUE(Announce("ANNOUNCEAREAS GAMES.*\r\n").empty());
  EXPECT_TRUE(Announce("ANNOUNCEAREAS NOSUCH\r\n").empty());
  EXPECT_EQ(memory.files["qiv.que"], marked);
}

INSTANTIATE_TEST_SUITE_P(NewAreas, AreaGroupsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Shown" : "NotShown";
                         });

// Dated announcements: the test platform's clock shows Sunday, 3 March 2024, 14:05:09 CET.
class DatedRunTest : public ::testing::Test {
 protected:
  DatedRunTest() {
    memory.files["kestrune.tpl"] = "@a on @D\r\n";
    memory.files["head.txt"] = "Posted @D,24,R by @V: @F files\r\n";
    memory.files["foot.txt"] = "[@D] [@D,14,c] [@D,4] [@D,,R]\r\n";
  }

  // The announcement of a run over two due files with `configuration` added.
  std::string Announcement(const std::string& configuration) {
    memory.files["qiv.que"] =
        "Announce a.zip UTIL + 1000 node1 00 00 \"    A\"\r\n"
        "Announce b.zip DOCS + 2000 node1 00 00 \"    B\"\r\n";
    memory.files["kestrune.cfg"] = "HEADER head.txt\r\nFOOTER foot.txt\r\n" + configuration;
    EXPECT_EQ(RunKestrune(platform, platform, {"kestrune"}), 0);
    return memory.files["kestrune.out"];
  }

  MemoryPlatform memory;
  TestPlatform platform{memory};
};

TEST_F(DatedRunTest, DefaultFormatAndFieldOptions) {
  EXPECT_EQ(Announcement(""),
            "Posted @D,24,R by @V: @F files\r\n"  // the header is copied
            "UTIL on 2024-03-03\r\n"
            "DOCS on 2024-03-03\r\n"
            "[2024-03-03] [  2024-03-03  ] [2024] [2024-03-03]\r\n");
  EXPECT_EQ(platform.clockReadings, 1) << "one moment for every @D of the run";
}

TEST_F(DatedRunTest, CustomFormatAndHeaderCodes) {
  EXPECT_EQ(Announcement("DATEFORMAT %a %e.%m. %H:%M %Z\r\nHEADERCODES YES\r\n"),
            "Posted     Sun  3.03. 14:05 CET by " + IdentificationLine() +
                ": 2 files\r\n"
                "UTIL on Sun  3.03. 14:05 CET\r\n"
                "DOCS on Sun  3.03. 14:05 CET\r\n"
                "[Sun  3.03. 14:05 CET] [Sun  3.03. 14:] [Sun ] [Sun  3.03. 14:05 CET]\r\n");
  EXPECT_EQ(platform.clockReadings, 1);
}

// Every run reads the platform's clock again.
TEST_F(DatedRunTest, EachRunReadsTheClock) {
  memory.files["foot.txt"] = "@D\r\n";
  platform.now = LocalTime{1999, 12, 31, 23, 59, 59, 0, "UTC"};
  EXPECT_EQ(Lines(Announcement("DATEFORMAT %c\r\n")).back(), "Fri Dec 31 23:59:59 1999");
  platform.now = LocalTime{2000, 1, 1, 0, 0, 0, 0, "UTC"};
  EXPECT_EQ(Lines(Announcement("DATEFORMAT %c\r\n")).back(), "Sat Jan  1 00:00:00 2000");
  EXPECT_EQ(platform.clockReadings, 2);
}

}  // namespace
}  // namespace kestrune
