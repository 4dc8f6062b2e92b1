// The announcement sections: header copy, body codes and lists, footer totals.

#include "writer/announce_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/errors.h"
#include "common/identification.h"
#include "config/settings.h"
#include "run/run_state.h"
#include "scratch_dir.h"
#include "test_platform.h"

namespace kestrune {
namespace {

using testing::ReadFile;
using testing::ScratchDir;
using testing::TestPlatform;
using testing::WriteFile;

class AnnounceWriterTest : public ::testing::Test {
 protected:
  AnnounceWriterTest() {
    SetDefaultSettings(state.settings);
    state.settings.HEADER = "head.txt";
    state.settings.FOOTER = "foot.txt";
  }

  // Adds an area whose files are named by `files`; file i (from 1) has size 1000 * i, origin
  // "2:240/5" and query line i, whose description is "[i] desc<i>".
  AreaRecord& AddArea(const std::string& name, const std::vector<std::string>& files) {
    AreaRecord& area = state.areaTable.areas.emplace_back();
    area.name = name;
    for (const std::string& file : files) {
      const auto number = static_cast<std::uint32_t>(state.lineStore.lineStarts.size());
      area.entries.push_back(FileEntry{file, 1000 * number, number, "2:240/5"});
      AppendQueueLine(state.lineStore, "Announce " + file + " " + name +
                                           " + 1000 2:240/5 00 00 \"[" + std::to_string(number) +
                                           "] desc" + std::to_string(number) + "\"");
    }
    state.totals.areaCount = static_cast<std::uint32_t>(state.areaTable.areas.size());
    return area;
  }

  // Writes the three sections into a fresh announcement file and returns its content.
  std::string Announcement() {
    TextWriter out(platform);
    out.CreateGuarded("out.txt");
    WriteHeader(state, out);
    WriteAnnounce(state, out);
    WriteFooter(state, out);
    out.Close();
    return ReadFile("out.txt");
  }

  // The body alone for the template `tpl`.
  std::string Body(const std::string& tpl) {
    WriteFile("kestrune.tpl", tpl);
    state.settings.HEADER.clear();
    state.settings.FOOTER.clear();
    return Announcement();
  }

  ScratchDir dir;
  TestPlatform platform;
  RunState state{platform};
};

TEST_F(AnnounceWriterTest, AreaCodesAndAListLinePerFile) {
  AddArea("UTILS", {"A.ZIP", "B.ZIP", "C.ZIP"});
  EXPECT_EQ(Body("Area @a has @t files, @T,,,S bytes\r\n@l(@f)\r\n"),
            "Area UTILS has 3 files, 6,000 bytes\r\nA.ZIP\r\nB.ZIP\r\nC.ZIP\r\n");
}

TEST_F(AnnounceWriterTest, TextAroundAListAndAPatternRenderedThroughItsLastCharacter) {
  AddArea("UTILS", {"A", "B"});
  EXPECT_EQ(Body("Files: @l([@f]) end\r\n"), "Files: [A]\r\n[B] end\r\n");
  // A list without ")" runs to the end of its line.
  EXPECT_EQ(Body("<@l(@f\r\n"), "<A\r\nB\r\n");
}

TEST_F(AnnounceWriterTest, AtPairsThatAreNoCode) {
  AddArea("UTILS", {"A"});
  WriteFile("foot.txt", "@@ @x @V,10 @\r\n");
  EXPECT_EQ(Body("mail@@host @x @l(@@@x@f) @\r\n"), "mail@host x A \r\n");
  state.settings.FOOTER = "foot.txt";
  EXPECT_EQ(Announcement(), "mail@host x A \r\n  " + IdentificationLine() + ",10 \r\n");
}

TEST_F(AnnounceWriterTest, OptionCommasAfterCodeLetters) {
  AddArea("UTILS", {"A.ZIP"});
  EXPECT_EQ(Body("[@a,R] [@a,8,c] [@a,300] @l([@f, ])\r\n"),
            "[UTILSR] [ UTILS  ] [UTILS" + std::string(39, ' ') + "] [A.ZIP ]\r\n");
}

TEST_F(AnnounceWriterTest, LineEndsOfTheNCode) {
  AddArea("UTILS", {"A", "B"});
  EXPECT_EQ(Body("@l(@f@n)\r\n"), "A\r\n\r\nB\r\n\r\n");
  EXPECT_EQ(Body("@l(@f@n,3)\r\n"), "A\r\n\r\n\r\n\r\nB\r\n\r\n\r\n\r\n");
  EXPECT_EQ(Body("@l(@f@n,0)\r\n"), "A\r\n\r\nB\r\n\r\n");
}

TEST_F(AnnounceWriterTest, ListColumnIndentsDescriptions) {
  AddArea("UTILS", {"A.ZIP", "LONGNAME.ZIP"});
  // Column: field of 8, blank, field of 6, blank = 16 for both files, the second name cut.
  const std::string sixteen(16, ' ');
  EXPECT_EQ(
      Body("@l(@f,8 @s,6,r @d,4)\r\n"),
      "A.ZIP      1000 des\r\n" + sixteen + "c1\r\nLONGNAME   2000 des\r\n" + sixteen + "c2\r\n");
  // Width 0 fields advance by their own length; the origin too.
  EXPECT_EQ(Body("@l(@f:@O:@d,3)\r\n"),
            "A.ZIP:2:240/5:de\r\n              sc\r\n              "
            "1\r\nLONGNAME.ZIP:2:240/5:de\r\n" +
                std::string(21, ' ') + "sc\r\n" + std::string(21, ' ') + "2\r\n");
}

TEST_F(AnnounceWriterTest, FileNameRegister) {
  AddArea("UTILS", {"MiXed.Zip"});
  const std::pair<std::string, std::string> cases[] = {
      {"UP", "MIXED.ZIP"}, {"DOWN", "mixed.zip"}, {"MIXED", "MiXed.Zip"}};
  for (const auto& [reg, expected] : cases) {
    state.settings.FILENAMEREGISTER = reg;
    EXPECT_EQ(Body("@l(@f)\r\n"), expected + "\r\n") << reg;
  }
}

TEST_F(AnnounceWriterTest, NewAreaShowsOnlyDescriptions) {
  AddArea("<NEW>", {"A.ZIP"});
  // Nothing for name, size and origin, their options consumed; only the two blanks and the
  // bar advance the column.
  EXPECT_EQ(Body("@a @t: @l(@f,12 @s,8,r,S @O,5|@d,4)\r\n"), "<NEW> 1:   |des\r\n   c1\r\n");
}

TEST_F(AnnounceWriterTest, BadAreaUnderItsConfiguredName) {
  AddArea("<BAD>", {"X.ZIP"});
  state.settings.BADAREANAME = " Bad files";
  EXPECT_EQ(Body("@a:\r\n@l(@f @d)\r\n"), " Bad files:\r\nX.ZIP <BAD> \r\n");
}

TEST_F(AnnounceWriterTest, BadAreaWithoutANameIsLeftOutButCounted) {
  AddArea("UTILS", {"A.ZIP"});
  AddArea("<BAD>", {"X.ZIP", "Y.ZIP"});
  AddArea("GAMES", {"G.ZIP"});
  WriteFile("kestrune.tpl", "== @a\r\n");
  WriteFile("head.txt", "");
  WriteFile("foot.txt", "@A areas, @F files, @s bytes, @S,,,K again, @F\r\n");
  EXPECT_EQ(Announcement(),
            "== UTILS\r\n== GAMES\r\n3 areas, 4 files, 10000 bytes, 10K again, 4\r\n");
  EXPECT_EQ(state.totals.totalBytes, 10000);
  EXPECT_EQ(state.totals.totalFiles, 4u);
}

TEST_F(AnnounceWriterTest, TemplateReadAfreshForEveryAreaAndCutAt255) {
  AddArea("ONE", {"A"});
  AddArea("TWO", {"B", "C"});
  const std::string longLine = std::string(254, '-') + "@a";
  EXPECT_EQ(Body("[@a]\r\n@l(@f)\r\n" + longLine + "\r\n"),
            "[ONE]\r\nA\r\n" + std::string(254, '-') + "\r\n[TWO]\r\nB\r\nC\r\n" +
                std::string(254, '-') + "\r\n");
}

TEST_F(AnnounceWriterTest, MissingTemplateIsFatalOnlyWithAnArea) {
  WriteFile("head.txt", "H\r\n");
  WriteFile("foot.txt", "F @A @s @F\r\n");
  EXPECT_EQ(Announcement(), "H\r\nF 0 0 0\r\n");
  AddArea("UTILS", {"A"});
  try {
    Announcement();
    FAIL() << "no fatal end";
  } catch (const FatalEnd& end) {
    EXPECT_EQ(end.message, " ! Template file not found. Exiting");
    EXPECT_EQ(end.status, 3);
  }
}

TEST_F(AnnounceWriterTest, HeaderCopiedUnchangedAndMissingSectionsWarn) {
  AddArea("UTILS", {"A"});
  WriteFile("kestrune.tpl", "@a\r\n");
  WriteFile("head.txt", "Hello @a @@ \t\r\n\r\nlast without line end");
  EXPECT_EQ(Announcement(), "Hello @a @@ \t\r\n\r\nlast without line end\r\nUTILS\r\n");
  EXPECT_EQ(platform.consoleLines,
            (std::vector<std::string>{" - Writing header.", " - Writing announce.",
                                      " - Writing footer.", " ? Footer not found."}));
  platform.consoleLines.clear();
  state.settings.HEADER = "missing.txt";
  WriteFile("foot.txt", "@F\r\n");
  EXPECT_EQ(Announcement(), "UTILS\r\n1\r\n");
  EXPECT_EQ(platform.consoleLines[1], " ? Header not found.");
}

TEST_F(AnnounceWriterTest, TotalsBeyondThirtyTwoBits) {
  AreaRecord& area = AddArea("ISO", {"A.ISO", "B.ISO"});
  area.entries[0].size = 3'000'000'000;
  area.entries[1].size = 2'000'000'000;
  WriteFile("kestrune.tpl", "@T,,,S @l(@s,,,k)\r\n");
  WriteFile("head.txt", "");
  WriteFile("foot.txt", "@s,,,S\r\n");
  EXPECT_EQ(Announcement(), "5,000,000,000 2929688K\r\n1953125K\r\n5,000,000,000\r\n");
}

}  // namespace
}  // namespace kestrune
