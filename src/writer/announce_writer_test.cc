// The announcement sections: header copy, body codes and lists, footer totals.

#include "writer/announce_writer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/identification.h"
#include "config/settings.h"
#include "created_file.h"
#include "memory_platform.h"
#include "query/line_reading.h"
#include "test_platform.h"
#include "writer/template_codes.h"

namespace kestrune {
namespace {

using testing::CreateForWriting;
using testing::MemoryPlatform;
using testing::TestPlatform;

class AnnounceWriterTest : public ::testing::Test {
 protected:
  AnnounceWriterTest() {
    settings.headerFileName = "head.txt";
    settings.footerFileName = "foot.txt";
  }

  void WriteFile(const std::string& name, const std::string& content) {
    memory.files[name] = content;
  }

  // Adds an area whose files are named by `files`; file i (from 1) has size 1000 * i, origin
  // "mirror5" and query line i, whose description is "[i] desc<i>".
  AreaRecord& AddArea(const std::string& name, const std::vector<std::string>& files) {
    AreaRecord& area = table.areas.emplace_back();
    area.name = name;
    for (const std::string& file : files) {
      const auto number = static_cast<std::uint32_t>(store.lines.size() + 1);
      const std::string n = std::to_string(number);
      const std::string line =
          "Announce " + file + " " + name + " + 1000 mirror5 00 00 \"[" + n + "] desc" + n + "\"";
      const LineReading reading = ReadQueryLineInFull(line, line.size());
      const FieldSpan shown = name == kBadAreaName ? reading.badEntry : reading.description;
      const std::uint32_t storedAt = AppendQueueLine(
          store, line.substr(0, reading.flagsDigitAt + 1), line.substr(shown.at, shown.length));
      area.entries.push_back(FileEntry{file, 1000 * number, number, "mirror5", storedAt});
    }
    return area;
  }

  // Writes the three sections into a fresh announcement file and returns its content.
  std::string Announcement() {
    TextWriter out;
    EXPECT_EQ(CreateForWriting(platform, "out.txt", out), 0);
    const RunTotals totals = CountRunTotals(table, false);
    const std::string headerWarning = WriteHeader(platform, settings, totals, dateText, out);
    const std::string bodyWarning =
        WriteBody(platform, settings, {table, store}, conversion, dateText, out);
    const std::string footerWarning = WriteFooter(platform, settings, totals, dateText, out);
    out.Close();
    for (const std::string& warning : {headerWarning, bodyWarning, footerWarning}) {
      if (!warning.empty()) warnings.push_back(warning);
    }
    return memory.files["out.txt"];
  }

  // The body alone for the template `tpl`.
  std::string Body(const std::string& tpl) {
    WriteFile("kestrune.tpl", tpl);
    settings.headerFileName.clear();
    settings.footerFileName.clear();
    return Announcement();
  }

  MemoryPlatform memory;
  TestPlatform platform{memory};
  // The warnings that the sections returned, of every announcement written.
  std::vector<std::string> warnings;
  Settings settings;
  AreaTable table;
  LineStore store;
  std::string dateText = "2024-03-03";  // what "@D" writes
  TextConversion conversion;            // none, unless a test sets one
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
  settings.footerFileName = "foot.txt";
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
            "A.ZIP:mirror5:de\r\n              sc\r\n              "
            "1\r\nLONGNAME.ZIP:mirror5:de\r\n" +
                std::string(21, ' ') + "sc\r\n" + std::string(21, ' ') + "2\r\n");
}

TEST_F(AnnounceWriterTest, FileNameRegister) {
  AddArea("UTILS", {"MiXed.Zip"});
  const std::pair<FileNameRegister, std::string> cases[] = {
      {FileNameRegister::kUp, "MIXED.ZIP"},
      {FileNameRegister::kDown, "mixed.zip"},
      {FileNameRegister::kMixed, "MiXed.Zip"}};
  for (const auto& [reg, expected] : cases) {
    settings.fileNameRegister = reg;
    EXPECT_EQ(Body("@l(@f)\r\n"), expected + "\r\n");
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
  settings.badAreaName = " Bad files";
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
}

TEST_F(AnnounceWriterTest, TemplateReadAfreshForEveryAreaAndCutAt255) {
  AddArea("ONE", {"A"});
  AddArea("TWO", {"B", "C"});
  const std::string longLine = std::string(254, '-') + "@a";
  EXPECT_EQ(Body("[@a]\r\n@l(@f)\r\n" + longLine + "\r\n"),
            "[ONE]\r\nA\r\n" + std::string(254, '-') + "\r\n[TWO]\r\nB\r\nC\r\n" +
                std::string(254, '-') + "\r\n");
}

// Also when the only area is a "<BAD>" area that the announcement leaves out.
TEST_F(AnnounceWriterTest, MissingTemplateIsFatalOnlyWithAnArea) {
  WriteFile("head.txt", "H\r\n");
  WriteFile("foot.txt", "F @A @s @F\r\n");
  EXPECT_EQ(Announcement(), "H\r\nF 0 0 0\r\n");
  settings.badAreaName.clear();
  AddArea(kBadAreaName, {"A"});
  for (int areas = 1; areas <= 2; ++areas) {
    SCOPED_TRACE(areas);
    try {
      Announcement();
      FAIL() << "no fatal end";
    } catch (const FatalEnd& end) {
      EXPECT_EQ(end.message, " ! Template file not found. Exiting");
      EXPECT_EQ(end.status, ExitStatus::kTemplateMissing);
    }
    AddArea("UTILS", {"B"});
  }
}

TEST_F(AnnounceWriterTest, HeaderCopiedUnchangedAndMissingSectionsWarn) {
  AddArea("UTILS", {"A"});
  WriteFile("kestrune.tpl", "@a\r\n");
  WriteFile("head.txt", "Hello @a @@ \t\r\n\r\nlast without line end");
  EXPECT_EQ(Announcement(), "Hello @a @@ \t\r\n\r\nlast without line end\r\nUTILS\r\n");
  EXPECT_EQ(warnings, std::vector<std::string>{" ? Footer not found."});
  warnings.clear();
  settings.headerFileName = "missing.txt";
  WriteFile("foot.txt", "@F\r\n");
  EXPECT_EQ(Announcement(), "UTILS\r\n1\r\n");
  EXPECT_EQ(warnings, std::vector<std::string>{" ? Header not found."});
}

// "@D" in body and footer lines is a text field of the run's date; in a list pattern it is
// no code.
TEST_F(AnnounceWriterTest, DateCodeInBodyAndFooter) {
  AddArea("UTILS", {"A"});
  dateText = "Sun, 3 March";
  WriteFile("kestrune.tpl", "[@D] [@D,14,R] [@D,14,c] [@D,5] [@D,R] @l([@D])\r\n");
  WriteFile("head.txt", "");
  WriteFile("foot.txt", "[@D,,r] [@D,14] @D@D\r\n");
  EXPECT_EQ(Announcement(),
            "[Sun, 3 March] [  Sun, 3 March] [ Sun, 3 March ] [Sun, ] [Sun, 3 MarchR] []\r\n"
            "[Sun, 3 March] [Sun, 3 March  ] Sun, 3 MarchSun, 3 March\r\n");
  dateText = std::string(300, 'd');  // a field holds at most 255 characters
  EXPECT_EQ(Body("@D\r\n"), std::string(255, 'd') + "\r\n");
}

// With HEADERCODES the header is rendered with the footer's codes; without it, it is copied.
TEST_F(AnnounceWriterTest, HeaderCodesRenderTheHeaderLikeAFooter) {
  AddArea("UTILS", {"A", "B"});
  dateText = "2024-03-03";
  WriteFile("kestrune.tpl", "");
  WriteFile("foot.txt", "");
  const std::string header = "@F files in @A,3,R areas, @s,,,S bytes (@D) @@ @a @V\r\n";
  WriteFile("head.txt", header);
  EXPECT_EQ(Announcement(), header);
  settings.headerCodes = true;
  EXPECT_EQ(Announcement(),
            "2 files in   1 areas, 3,000 bytes (2024-03-03)   " + IdentificationLine() + "\r\n");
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

namespace kestrune {
namespace {

// The code letters of a list of codes such as {"@a", "@l("}, "@@" left out.
std::set<char> CodeLetters(const auto& codes) {
  std::set<char> letters;
  for (const TemplateCode& code : codes) {
    if (code.text != "@@") letters.insert(code.text[1]);
  }
  return letters;
}

// The published lists of codes (which the user guide's reference is checked against) name
// exactly the letters that each section acts on: every other letter behaves as no code.
TEST_F(AnnounceWriterTest, CodeListsNameEveryCodeTheWriterKnows) {
  AddArea("UTILS", {"A.ZIP"});
  std::set<char> body;
  std::set<char> list;
  std::set<char> footer;
  for (int value = 1; value < 256; ++value) {
    const char c = static_cast<char>(value);
    if (c == '\r' || c == '\n' || c == '\x1a' || c == ')')
      continue;  // line end, text end, list end
    const std::string code = std::string("@") + c;
    if (Body(code + "x)\r\n") != std::string(1, c) + "x)\r\n") body.insert(c);
    if (Body("@l(" + code + ")\r\n") != "\r\n") list.insert(c);
    WriteFile("foot.txt", code + "\r\n");
    settings.footerFileName = "foot.txt";
    const AreaTable areas = std::exchange(table, {});  // the footer alone
    if (Announcement() != "\r\n") footer.insert(c);
    table = areas;
  }
  EXPECT_EQ(body, CodeLetters(kBodyCodes));
  EXPECT_EQ(list, CodeLetters(kListCodes));
  EXPECT_EQ(footer, CodeLetters(kFooterCodes));
}

}  // namespace
}  // namespace kestrune
