// Whole runs over query files of every shape: quoted names with blanks, names with tabs, a
// quoted area, a tail behind the description, a carriage return inside a line, mixed line
// ends, a last line without a line end, a final Ctrl-Z, CR line ends, keywords behind blanks
// and tabs, flags that no mark could set. Each run leaves the query file with nothing
// changed but the flags digits that its reading took, announces every due line as its one
// reading gives it and marks every line it announced; the next run announces nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_platform.h"
#include "run/run.h"
#include "test_platform.h"

namespace kestrune {
namespace {

using testing::MemoryPlatform;
using testing::TestPlatform;

// Each area as "=" and its name on a line, then each of its files as "-", its name, "|" and
// its description, each followed by an empty line.
constexpr char kTemplate[] = "=@a\r\n@l(-@f|@d,250@n)\r\n";
constexpr char kConfiguration[] = "TPLFILENAME kestrune.tpl\r\nBADAREANAME BAD\r\n";

struct RunResult {
  std::string query;         // the query file after the run
  std::string announcement;  // the announcement, CR LF between its lines
  std::vector<std::string> warnings;
};

RunResult RunOn(const std::string& query, bool readOnly) {
  MemoryPlatform memory;
  memory.files["kestrune.cfg"] = kConfiguration;
  memory.files["kestrune.tpl"] = kTemplate;
  memory.files["qiv.que"] = query;
  if (readOnly) memory.readOnly.insert("qiv.que");
  TestPlatform platform(memory);
  EXPECT_EQ(RunKestrune(platform, platform, {"kestrune"}), 0);
  EXPECT_TRUE(platform.errorLines.empty());
  EXPECT_EQ(memory.files.size(), 4u) << "a file left behind";
  std::vector<std::string> warnings;
  for (const std::string& line : platform.consoleLines) {
    if (line.starts_with(" ? ")) warnings.push_back(line);
  }
  return {memory.files["qiv.que"], memory.files["kestrune.out"], warnings};
}

TEST(QueryShapesTest, EachShapeIsAnnouncedAndMarkedInItsFlagsOnly) {
  const struct {
    const char* what;
    std::string query;
    std::string marked;
    std::string announcement;
    std::vector<std::string> warnings = {};
  } cases[] = {
      {"quoted names with blanks, one announced before",
       "Announce \"a b c.txt\" UTIL + 1 node1 00 00 \"    Three words.\"\r\n"
       "Announce \"x y.txt\" UTIL + 10 node1 01 00 \"    Announced before.\"\r\n",
       "Announce \"a b c.txt\" UTIL + 1 node1 01 00 \"    Three words.\"\r\n"
       "Announce \"x y.txt\" UTIL + 10 node1 01 00 \"    Announced before.\"\r\n",
       "=UTIL\r\n-\"a b c.txt\"|Three words.\r\n\r\n"},
      {"names with a tab, plain and quoted, and a doubled quote",
       "Announce a\tb.zip UTIL + 1 n 00 00 \"    Plain tab.\"\r\n"
       "Announce \"c\td \"\"e\"\".zip\" UTIL + 1 n 08 00 \"    Quoted tab.\"\r\n",
       "Announce a\tb.zip UTIL + 1 n 01 00 \"    Plain tab.\"\r\n"
       "Announce \"c\td \"\"e\"\".zip\" UTIL + 1 n 09 00 \"    Quoted tab.\"\r\n",
       "=UTIL\r\n-a\tb.zip|Plain tab.\r\n\r\n-\"c\td \"e\".zip\"|Quoted tab.\r\n\r\n"},
      {"a quoted area, and a bad line of it that shows its area field",
       "Announce a.zip \"MY AREA\" + 1 n 00 00 \"    Good.\"\r\n"
       "Announce b.zip \"MY AREA\" - 1 n 02 00 \"    Bad mark.\"\r\n",
       "Announce a.zip \"MY AREA\" + 1 n 01 00 \"    Good.\"\r\n"
       "Announce b.zip \"MY AREA\" - 1 n 03 00 \"    Bad mark.\"\r\n",
       "=\"MY AREA\"\r\n-a.zip|Good.\r\n\r\n= BAD\r\n-b.zip|\"MY AREA\" \r\n\r\n"},
      {"a tail behind the description",
       "Announce a.zip UTIL + 1 n 00 00 \"    Description.\" and a tail\r\n",
       "Announce a.zip UTIL + 1 n 01 00 \"    Description.\" and a tail\r\n",
       "=UTIL\r\n-a.zip|Description.\r\n\r\n"},
      {"a carriage return in a description of an LF file",
       "Announce a.zip UTIL + 1 n 00 00 \"    Cut\rhere.\"\nAnnounce b.zip UTIL + 2 n 00 00 "
       "\"    After.\"\n",
       "Announce a.zip UTIL + 1 n 01 00 \"    Cut\rhere.\"\nAnnounce b.zip UTIL + 2 n 01 00 "
       "\"    After.\"\n",
       "=UTIL\r\n-a.zip|Cut\rhere.\r\n\r\n-b.zip|After.\r\n\r\n"},
      {"a carriage return in a description of a CR LF file",
       "Announce a.zip UTIL + 1 n 00 00 \"    Cut\rhere.\"\r\n",
       "Announce a.zip UTIL + 1 n 01 00 \"    Cut\rhere.\"\r\n",
       "=UTIL\r\n-a.zip|Cut\rhere.\r\n\r\n"},
      {"CR LF lines with LF lines appended, the last without a line end",
       "Announce a.zip UTIL + 1 n 00 00 \"    One.\"\r\nAnnounce b.zip UTIL + 2 n 00 00 "
       "\"    Two.\"\nAnnounce c.zip UTIL + 3 n 00 00 \"    Three.\"",
       "Announce a.zip UTIL + 1 n 01 00 \"    One.\"\r\nAnnounce b.zip UTIL + 2 n 01 00 "
       "\"    Two.\"\nAnnounce c.zip UTIL + 3 n 01 00 \"    Three.\"",
       "=UTIL\r\n-a.zip|One.\r\n\r\n-b.zip|Two.\r\n\r\n-c.zip|Three.\r\n\r\n"},
      {"a final Ctrl-Z", "Announce a.zip UTIL + 1 n 00 00 \"    One.\"\r\n\x1a",
       "Announce a.zip UTIL + 1 n 01 00 \"    One.\"\r\n\x1a", "=UTIL\r\n-a.zip|One.\r\n\r\n"},
      {"CR line ends",
       "Announce a.zip UTIL + 1 n 00 00 \"    One.\"\rAnnounce b.zip UTIL + 2 n 00 00 "
       "\"    Two.\"\r",
       "Announce a.zip UTIL + 1 n 01 00 \"    One.\"\rAnnounce b.zip UTIL + 2 n 01 00 "
       "\"    Two.\"\r",
       "=UTIL\r\n-a.zip|One.\r\n\r\n-b.zip|Two.\r\n\r\n"},
      // Read by words, as the codec would begin the area with a blank: the description is
      // found by counting blanks, one too many here, and shows three of its hidden blanks.
      {"a second blank before the area", "Announce a.zip  UTIL + 1 n 00 00 \"    Words.\"\r\n",
       "Announce a.zip  UTIL + 1 n 01 00 \"    Words.\"\r\n", "=UTIL\r\n-a.zip|   Words.\r\n\r\n"},
      // Read by words behind the first nine characters, whatever they are: a tab and the
      // keyword, or blanks and part of the keyword; the description behind the eighth blank
      // after the first character, the keyword's and the leading blanks counted.
      {"a tab before the keyword", "\tAnnounce a.zip UTIL + 1 n 00 00 \"    Tab.\"\r\n",
       "\tAnnounce a.zip UTIL + 1 n 01 00 \"    Tab.\"\r\n", "=UTIL\r\n-a.zip|Tab.\r\n\r\n"},
      {"two blanks before the keyword, the flags shifted onto the status",
       "  Announce a.zip UTIL + 1 00 00 \"    Shifted.\"\r\n",
       "  Announce a.zip UTIL + 1 01 00 \"    Shifted.\"\r\n", "= BAD\r\n-e|a.zip \r\n\r\n"},
      {"the keyword past the 20th character",
       std::string(25, ' ') + "Announce a.zip + 1 n 00 00 \"    Far.\"\r\n",
       std::string(25, ' ') + "Announce a.zip + 1 n 01 00 \"    Far.\"\r\n",
       "=a.zip\r\n-Announce|" + std::string(11, ' ') +
           "Announce a.zip + 1 n 00 00 \"    Far.\r\n\r\n"},
      // Flags that no mark could set: the line is left out, with a warning, and the lines
      // around it are announced and marked.
      {"five blanks before the keyword, no flags behind the nine characters",
       "Announce a.zip UTIL + 1 n 00 00 \"    One.\"\r\n"
       "     Announce b.zip UTIL + 1 n 00 00 \"    Five.\"\r\n",
       "Announce a.zip UTIL + 1 n 01 00 \"    One.\"\r\n"
       "     Announce b.zip UTIL + 1 n 00 00 \"    Five.\"\r\n",
       "=UTIL\r\n-a.zip|One.\r\n\r\n",
       {" ? Line 2 cannot be marked (its flags are not two digits with bit 0 clear), so it is not "
        "announced."}},
      {"odd flags",
       "Announce a.zip UTIL + 1 n 05 00 \"    Odd.\"\r\n",
       "Announce a.zip UTIL + 1 n 05 00 \"    Odd.\"\r\n",
       "",
       {" ? Line 1 cannot be marked (its flags are not two digits with bit 0 clear), so it is not "
        "announced."}},
  };
  for (const auto& c : cases) {
    for (const bool readOnly : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (readOnly ? ", rewritten" : ", in place"));
      const RunResult result = RunOn(c.query, readOnly);
      EXPECT_EQ(result.query, c.marked);
      EXPECT_EQ(result.announcement, c.announcement);
      EXPECT_EQ(result.warnings, c.warnings);
      const RunResult next = RunOn(result.query, readOnly);
      EXPECT_EQ(next.query, result.query);
      EXPECT_EQ(next.announcement, "") << "announced on two runs";
      EXPECT_EQ(next.warnings, c.warnings);
    }
  }
}

}  // namespace
}  // namespace kestrune
