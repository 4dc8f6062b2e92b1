// The query reader: which lines are due, where each is filed, what its entry holds, how
// lines are numbered, and what happens when the table is full.

#include "query/query_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "memory_platform.h"
#include "query/line_store.h"
#include "scratch_dir.h"
#include "test_platform.h"

namespace kestrune {
namespace {

// The fields of one Announce line, well-formed unless a test changes them.
struct Fields {
  std::string fileName = "file.zip";
  std::string area = "AREA";
  std::string mark = "+";
  std::string size = "100";
  std::string origin = "mirror1";
  std::string flags = "00";
  std::string status = "00";
};

std::string Announce(const Fields& f) {
  return "Announce " + f.fileName + " " + f.area + " " + f.mark + " " + f.size + " " + f.origin +
         " " + f.flags + " " + f.status + " \"A description\" tail";
}

Fields InArea(std::string area, std::string fileName = "file.zip") {
  Fields f;
  f.area = std::move(area);
  f.fileName = std::move(fileName);
  return f;
}

class QueryReaderTest : public ::testing::Test {
 protected:
  void Read(const std::string& content) {
    testing::WriteFile("qiv.que", content);
    scan = ReadQueryFile(platform, "qiv.que", showNewArea, selection);
  }
  void ReadLines(const std::vector<std::string>& lines) {
    std::string content;
    for (const std::string& line : lines) content += line + "\r\n";
    Read(content);
  }

  // Area names in slot order.
  std::vector<std::string> AreaNames() const {
    std::vector<std::string> names;
    for (const AreaRecord& area : scan.areaTable.areas) names.push_back(area.name);
    return names;
  }
  const AreaRecord& Area(std::size_t slot) const { return scan.areaTable.areas.at(slot); }

  // The numbers of the lines that got a mark.
  std::vector<std::uint32_t> MarkedLines() const {
    std::vector<std::uint32_t> numbers;
    for (const QueueMark& mark : scan.marks) numbers.push_back(mark.lineNumber);
    return numbers;
  }

  testing::ScratchDir dir;
  testing::TestPlatform platform;
  bool showNewArea = true;
  AreaSelection selection;
  QueryScan scan;
};

TEST_F(QueryReaderTest, MissingQueryFileIsFatal) {
  try {
    scan = ReadQueryFile(platform, "qiv.que", true);
    FAIL() << "expected a fatal end";
  } catch (const FatalEnd& end) {
    EXPECT_EQ(end.message, "QIV/tz sourcefile not found");
    EXPECT_EQ(end.status, ExitStatus::kQueryFileMissing);
  }
  EXPECT_TRUE(scan.areaTable.areas.empty());
}

TEST_F(QueryReaderTest, ReadFailureStopsTheRun) {
  testing::WriteFile("qiv.que", Announce({}) + "\r\n");
  platform.failAt = 2;  // the first read after the open
  platform.failError = 5;
  EXPECT_THROW(ReadQueryFile(platform, "qiv.que", true), IoErrorStop);
}

TEST_F(QueryReaderTest, OnlyTheExactKeywordSelectsALine) {
  const std::string rest = " f.zip AREA + 1 o 00 00 \"d\"";
  const struct {
    std::string line;
    bool selected;
  } cases[] = {
      {"Announce" + rest, true},    {"announce" + rest, false},
      {"ANNOUNCE" + rest, false},   {"Announced" + rest, false},
      {"XAnnounce" + rest, false},  {"Announce\t" + rest.substr(1), true},
      {"; Announce" + rest, false},
  };
  for (const auto& row : cases) {
    ReadLines({row.line});
    EXPECT_EQ(scan.areaTable.areas.size(), row.selected ? 1u : 0u) << row.line;
  }
}

TEST_F(QueryReaderTest, NineCharactersAreRemovedWhateverTheyAre) {
  ReadLines({"Announce\tf.zip AREA + 7 o 00 00 \"d\"", "  Announce g.zip AREA + 8 12 00 00 \"d\""});
  ASSERT_EQ(AreaNames(), (std::vector<std::string>{"AREA", "<BAD>"}));
  EXPECT_EQ(Area(0).entries.at(0).fileName, "f.zip");
  EXPECT_EQ(Area(0).entries.at(0).size, 7);
  // The leading blanks shift the fields: "e" is taken for the file name, "8" for the origin,
  // "12" for the flags, which mark the line.
  EXPECT_EQ(Area(1).entries.at(0).fileName, "e");
  EXPECT_EQ(Area(1).entries.at(0).origin, "8");
  EXPECT_EQ(MarkedLines(), (std::vector<std::uint32_t>{1, 2}));
}

// Flags that say a line was announced before pass it over; of the due lines, those whose
// flags no mark could set (not two digits, or their units digit odd already) are left out,
// since every run would announce them again.
TEST_F(QueryReaderTest, AnnouncedFlagsSkipTheLineAndUnmarkableOnesAreLeftOut) {
  enum Outcome { kPassedOver, kFiled, kLeftOut };
  const struct {
    std::string flags;
    Outcome outcome;
  } cases[] = {
      {"00", kFiled},   {"01", kPassedOver}, {"02", kFiled},       {"03", kPassedOver},
      {"05", kLeftOut}, {"07", kLeftOut},    {"08", kFiled},       {"09", kPassedOver},
      {"64", kFiled},   {"65", kPassedOver}, {"$41", kPassedOver}, {"xx", kLeftOut},
      {"11", kLeftOut}, {"-1", kLeftOut},    {"000", kLeftOut},
  };
  std::vector<std::string> lines;
  std::vector<std::string> filed;
  std::vector<std::uint32_t> leftOut;
  for (const auto& row : cases) {
    Fields f = InArea("F" + row.flags);
    f.flags = row.flags;
    lines.push_back(Announce(f));
    if (row.outcome == kFiled) filed.push_back("F" + row.flags);
    if (row.outcome == kLeftOut) leftOut.push_back(static_cast<std::uint32_t>(lines.size()));
  }
  ReadLines(lines);
  EXPECT_EQ(AreaNames(), filed);
  EXPECT_EQ(MarkedLines().size(), filed.size());
  EXPECT_EQ(scan.unmarkable.firstLines, leftOut);
  EXPECT_EQ(scan.unmarkable.count, leftOut.size());
}

// The warnings name the first ten lines left out that way, and count the rest.
TEST_F(QueryReaderTest, UnmarkableLinesAreNamedThenCounted) {
  std::vector<std::string> lines;
  Fields odd;
  odd.flags = "07";
  for (int i = 0; i < 13; ++i) lines.push_back(Announce(odd));
  ReadLines(lines);
  const std::vector<std::string> warnings = UnmarkableWarnings(scan.unmarkable);
  ASSERT_EQ(warnings.size(), 11u);
  EXPECT_EQ(warnings[0],
            " ? Line 1 cannot be marked (its flags are not two digits with bit 0 clear), so it is "
            "not announced.");
  EXPECT_EQ(warnings[10], " ? 3 more lines cannot be marked, so they are not announced.");
  EXPECT_TRUE(scan.areaTable.areas.empty());
  EXPECT_TRUE(UnmarkableWarnings({}).empty());
}

TEST_F(QueryReaderTest, GoodLinesGoToTheirAreaOthersToBad) {
  const struct {
    std::string mark, status, area;
  } cases[] = {
      {"+", "00", "GOOD"}, {"-", "00", "<BAD>"},  {"+", "01", "<BAD>"},  {"*", "00", "<BAD>"},
      {"+", "0", "<BAD>"}, {"+", "000", "<BAD>"}, {"++", "00", "<BAD>"},
  };
  for (const auto& row : cases) {
    Fields f = InArea("GOOD");
    f.mark = row.mark;
    f.status = row.status;
    ReadLines({Announce(f)});
    EXPECT_EQ(AreaNames(), std::vector<std::string>{row.area}) << row.mark << " " << row.status;
  }
}

TEST_F(QueryReaderTest, NewAreaLines) {
  Fields plus = InArea("<NEW>", "a.zip");
  Fields minus = InArea("<NEW>", "b.zip");
  minus.mark = "-";
  Fields failed = InArea("<NEW>", "c.zip");
  failed.status = "05";
  const std::vector<std::string> lines = {Announce(plus), Announce(minus), Announce(failed)};

  showNewArea = false;
  ReadLines(lines);
  EXPECT_TRUE(scan.areaTable.areas.empty()) << "dropped, not even filed under <BAD>";
  EXPECT_FALSE(scan.newAreaSeen);

  showNewArea = true;
  ReadLines(lines);
  ASSERT_EQ(AreaNames(), (std::vector<std::string>{"<NEW>", "<BAD>"}));
  ASSERT_EQ(Area(0).entries.size(), 2u);
  EXPECT_EQ(Area(0).entries[1].fileName, "b.zip");
  EXPECT_EQ(Area(1).entries.at(0).fileName, "c.zip");
  EXPECT_TRUE(scan.newAreaSeen);

  ReadLines({Announce(failed)});
  EXPECT_EQ(AreaNames(), std::vector<std::string>{"<BAD>"});
  EXPECT_FALSE(scan.newAreaSeen) << "a bad <NEW> line does not count as new";
}

// A line of a bad shape is filed under "<BAD>" as long as its flags can be marked; the lone
// keyword has none.
TEST_F(QueryReaderTest, BadLinesAreFiledWhereTheyCanBeMarked) {
  ReadLines({"Announce", "Announce a b c d e 04 f"});
  ASSERT_EQ(AreaNames(), std::vector<std::string>{"<BAD>"});
  const FileEntry& entry = Area(0).entries.at(0);
  EXPECT_EQ(entry.fileName, "a");
  EXPECT_EQ(entry.origin, "e");
  EXPECT_EQ(entry.size, 0);
  EXPECT_EQ(entry.queueLine, 2u);
  EXPECT_EQ(scan.unmarkable.firstLines, std::vector<std::uint32_t>{1});
}

// A line that the codec gives back exactly is read by its fields, quoted names whole; any
// other line by words, where quotes mean nothing.
TEST_F(QueryReaderTest, QuotedNamesAreReadWholeWhereTheLineIsWellFormed) {
  ReadLines({Announce(InArea("AREA", "\"my file.zip\"")),
             Announce(InArea("\"MY AREA\"", "\"say \"\"hi\"\".zip\"")),
             "Announce \"my file.zip\" AREA + 01 02 00 00 \"leading zero\""});
  ASSERT_EQ(AreaNames(), (std::vector<std::string>{"AREA", "\"MY AREA\"", "<BAD>"}));
  EXPECT_EQ(Area(0).entries.at(0).fileName, "\"my file.zip\"");
  EXPECT_EQ(Area(1).entries.at(0).fileName, "\"say \"hi\".zip\"");
  // The fields shift: "\"my" is taken for the file name, the size "01" for the origin.
  EXPECT_EQ(Area(2).entries.at(0).fileName, "\"my");
  EXPECT_EQ(Area(2).entries.at(0).origin, "01");
}

TEST_F(QueryReaderTest, SizesAre64Bit) {
  const struct {
    std::string size;
    std::int64_t expected;
  } cases[] = {
      {"3000000000", 3'000'000'000},
      {"-5", -5},
      {"$FF", 255},
      {"abc", 0},
      {"1e3", 0},
      {"9223372036854775807", 9'223'372'036'854'775'807},
      {"9223372036854775808", 0},
  };
  std::vector<std::string> lines;
  for (const auto& row : cases) {
    Fields f;
    f.size = row.size;
    lines.push_back(Announce(f));
  }
  ReadLines(lines);
  ASSERT_EQ(Area(0).entries.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Area(0).entries[i].size, cases[i].expected) << cases[i].size;
  }
}

TEST_F(QueryReaderTest, AreaTotalsDoNotWrap) {
  Fields f;
  f.size = "1500000000";
  ReadLines({Announce(f), Announce(f)});
  EXPECT_EQ(AreaByteTotal(Area(0)), 3'000'000'000);
}

TEST_F(QueryReaderTest, OriginsAreCutTo23) {
  Fields f;
  f.origin = std::string(30, 'o');
  ReadLines({Announce(f)});
  EXPECT_EQ(Area(0).entries.at(0).origin, std::string(23, 'o'));
}

TEST_F(QueryReaderTest, AreaNamesMatchWhole) {
  const std::string tag80(80, 'T');
  const std::string tag81 = tag80 + "X";
  ReadLines({Announce(InArea(tag80)), Announce(InArea(tag81)), Announce(InArea(tag81)),
             Announce(InArea(tag80)), Announce(InArea("Area")), Announce(InArea("AREA"))});
  ASSERT_EQ(AreaNames(), (std::vector<std::string>{tag80, tag80, tag80, "Area", "AREA"}));
  EXPECT_EQ(Area(0).entries.size(), 2u);  // the 80-character tag finds its slot again
  EXPECT_EQ(Area(1).entries.size(), 1u);  // each 81-character line claims a new slot
  EXPECT_EQ(Area(2).entries.size(), 1u);
}

TEST_F(QueryReaderTest, SlotsFollowFirstFilesAndFilesKeepFileOrder) {
  Fields bad = InArea("A", "bad.zip");
  bad.status = "99";
  ReadLines({Announce(InArea("B", "b1")), Announce(bad), Announce(InArea("A", "a1")),
             Announce(InArea("B", "b2"))});
  ASSERT_EQ(AreaNames(), (std::vector<std::string>{"B", "<BAD>", "A"}));
  ASSERT_EQ(Area(0).entries.size(), 2u);
  EXPECT_EQ(Area(0).entries[0].fileName, "b1");
  EXPECT_EQ(Area(0).entries[1].fileName, "b2");
}

TEST_F(QueryReaderTest, WordsPastThe255thCharacterAreNotSeen) {
  // The status code stands beyond the 255th character: the line is bad.
  Fields late = InArea("AREA", std::string(223, 'n'));
  // The file name runs past the 255th character and is cut there; so are the flags, and
  // the line cannot be marked.
  Fields cut = InArea("AREA", std::string(300, 'c'));
  ReadLines({Announce(late), Announce(cut), Announce(InArea("AREA", "after"))});
  ASSERT_EQ(AreaNames(), (std::vector<std::string>{"<BAD>", "AREA"}));
  ASSERT_EQ(Area(0).entries.size(), 1u);
  EXPECT_EQ(Area(0).entries[0].fileName, std::string(223, 'n'));
  EXPECT_EQ(Area(1).entries.at(0).queueLine, 3u);
  EXPECT_EQ(scan.unmarkable.firstLines, std::vector<std::uint32_t>{2});
}

// Empty lines count, of either line end; a lone CR in a file with LF ends no line.
TEST_F(QueryReaderTest, EveryLineCountsInTheNumbering) {
  Read("; comment\r\n\r\n\n\r\n" + std::string(400, 'x') + "\n" + Announce(InArea("A", "one")) +
       "\r" + std::string(400, 'x') + "\r\n" + Announce(InArea("A", "two")) + "\r\n" +
       Announce(InArea("A", "last")));
  const AreaRecord& area = Area(0);
  ASSERT_EQ(area.entries.size(), 3u);
  EXPECT_EQ(area.entries[0].queueLine, 6u);
  EXPECT_EQ(area.entries[1].queueLine, 7u);
  EXPECT_EQ(area.entries[2].queueLine, 8u);
}

// Which lines the marking will set, and where: the units digit of the flags that the reading
// took, for every filed line and every "<NEW>" line passed over, wherever its keyword stands.
// A due line whose reading took no such digit, or an odd one, is not filed.
TEST_F(QueryReaderTest, NotesTheMarkOfEveryAnnounceLineToMark) {
  Fields announced = InArea("A", "old.zip");
  announced.flags = "01";
  Fields odd = InArea("A", "odd.zip");
  odd.flags = "05";
  Fields fresh = InArea("<NEW>", "new.zip");
  // The quoted name is read whole: the flags are "02", not the origin "01".
  const std::string quoted = "Announce \"my file.zip\" A + 1 01 02 00 \"d\"";
  const std::string content = Announce(InArea("A")) + "\r\n" +          // 1: filed
                              Announce(announced) + "\r\n" +            // 2: set already
                              Announce(odd) + "\r\n" +                  // 3: 05 stays odd
                              quoted + "\n" +                           // 4: filed
                              "  Announce x A + 1 o 00 00 \"d\"\r\n" +  // 5: no flags
                              "Received x A + 1 o 00 00\r\n" +          // 6: no Announce line
                              Announce(fresh) + "\r\n" +  // 7: passed over, still marked
                              std::string(24, ' ') + "Announce x + 1 o 02 00\r\n";  // 8: filed
  showNewArea = false;
  Read(content);
  EXPECT_EQ(MarkedLines(), (std::vector<std::uint32_t>{1, 4, 7, 8}));
  EXPECT_EQ(scan.unmarkable.firstLines, (std::vector<std::uint32_t>{3, 5}));
  for (const QueueMark& mark : scan.marks) {
    SCOPED_TRACE(mark.lineNumber);
    const std::string_view asRead = MarkAsRead(FileAsRead(scan), mark);
    EXPECT_EQ(content.substr(static_cast<std::size_t>(mark.lineStart), asRead.size()), asRead);
    EXPECT_NE(asRead.find("Announce"), std::string_view::npos);
    EXPECT_EQ(asRead.back(), DigitAsRead(mark));
  }
  EXPECT_EQ(DigitOffset(scan.marks[1]) - scan.marks[1].lineStart, quoted.find("02") + 1);
  EXPECT_EQ(DigitAsRead(scan.marks[1]), '2');
  // What the filed lines show and what their marks compare is kept, and only that.
  ASSERT_EQ(scan.lineStore.lines.size(), 3u);
  EXPECT_EQ(scan.lineStore.lines[1].markText, quoted.substr(0, quoted.find("02") + 2));
  EXPECT_EQ(scan.lineStore.lines[1].shown, "");
  EXPECT_EQ(scan.lineStore.lines[0].shown, "scription");
}

// Lines announced before are told in a short scan; lines that only look so, because the
// reader counts their words otherwise, must still be read in full.
TEST_F(QueryReaderTest, LinesThatOnlyLookAnnouncedAreReadInFull) {
  const struct {
    std::string line;
    bool filed;
    bool marked;
  } cases[] = {
      {"Announce a A + 1 o 01 00 \"d\"", false, false},
      {"Announce a A + 1 o 65 00 \"d\" tail", false, false},
      {"Announce a A + 1 o 02 00 \"d\"", true, true},
      // A tab in the name and an empty origin would move the flags word; read by fields,
      // such lines are announced before.
      {"Announce a\tb A + 1 o 01 00 \"d\"", false, false},
      {"Announce a A + 1  01 00 \"d\"", false, false},
      {"Announce a\tb A + 1 o 00 00 \"d\"", true, true},
      // Read by words, the same lines take other flags, "o" here, which no mark can set.
      {"Announce a\tb A + 1 o 01 00 \"no end", false, false},
      {"Announce a A + 1  01 00 \"no end", true, true},
      // Flags beyond the reader's 255 characters read as 0, and cannot be marked.
      {"Announce " + std::string(250, 'n') + " A + 1 o 01 00 \"d\"", false, false},
      {"Announce " + std::string(100, 'n') + " " + std::string(100, 'a') + " + " +
           std::string(18, '9') + " " + std::string(23, 'o') + " 01 00 \"no end",
       false, false},
      {"Announce a A + 1 o 01 00 \"d\"" + std::string(4000, 'x'), false, false},
  };
  for (const auto& row : cases) {
    ReadLines({row.line});
    EXPECT_EQ(scan.lineStore.lines.size(), row.filed ? 1u : 0u) << row.line.substr(0, 60);
    EXPECT_EQ(scan.marks.size(), row.marked ? 1u : 0u) << row.line.substr(0, 60);
  }
}

// The reader looks at a line's first characters ahead of its end where the block holds more:
// lines around the length that look reads, announced before and due, each followed by
// another, are read alike in the middle of the file and at its end, with either line end.
TEST_F(QueryReaderTest, LinesAroundTheLengthOfTheFirstLookAreReadAlike) {
  const auto line = [](std::size_t length, const char* flags) {
    std::string text = std::string("Announce f.zip A + 1 o ") + flags + " 00 \"";
    text += std::string(length - text.size() - 1, 'd') + "\"";
    return text;
  };
  for (const std::string_view lineEnd : {"\r\n", "\n"}) {
    std::string middle;
    std::string end;
    std::vector<std::uint32_t> due;
    std::uint32_t number = 0;
    for (std::size_t length = 60; length <= 90; ++length) {
      for (const std::string& text : {line(length, "01"), line(length, "00"), std::string("x")}) {
        middle += text + std::string(lineEnd);
        if (text.find(" 00 00 ") != std::string::npos) due.push_back(number + 1);
        ++number;
      }
    }
    const std::string filler = Announce(InArea("Z")) + std::string(lineEnd);
    SCOPED_TRACE(lineEnd == "\n" ? "LF" : "CR LF");
    Read(middle + filler);
    EXPECT_EQ(MarkedLines().size(), due.size() + 1);
    EXPECT_TRUE(std::equal(due.begin(), due.end(), MarkedLines().begin()));
    for (std::size_t length = 60; length <= 90; ++length) {
      end = filler + line(length, "01") + std::string(lineEnd) + line(length, "00");
      Read(end);
      EXPECT_EQ(MarkedLines(), (std::vector<std::uint32_t>{1, 3})) << length;
      Read(end + std::string(lineEnd));
      EXPECT_EQ(MarkedLines(), (std::vector<std::uint32_t>{1, 3})) << length;
    }
  }
}

// Every line end is read alike: CR LF and LF lines mixed, and a lone CR in such a file is a
// character of its line, which hides no line behind it; only in a file without any LF does a
// CR end a line.
TEST_F(QueryReaderTest, EveryLineEndIsReadAlike) {
  const std::string a = Announce(InArea("A", "a.zip"));
  const std::string b = Announce(InArea("B", "b.zip"));
  const std::string withCr = "Announce c.zip C + 1 o 00 00 \"from an \r uploader\"";
  const struct {
    const char* what;
    std::string content;
    std::vector<std::string> areas;
    std::vector<std::uint32_t> marked;
  } cases[] = {
      {"CR LF with LF lines appended", a + "\r\n" + b + "\n" + b + "\n", {"A", "B"}, {1, 2, 3}},
      {"a CR in a description of an LF file",
       withCr + "\n" + a + "\n" + b,
       {"C", "A", "B"},
       {1, 2, 3}},
      {"a CR in a description of a CR LF file",
       a + "\r\n" + withCr + "\r\n" + b + "\r\n",
       {"A", "C", "B"},
       {1, 2, 3}},
      {"CR line ends", a + "\r" + b + "\r" + a, {"A", "B"}, {1, 2, 3}},
      {"a final Ctrl-Z", a + "\n" + b + "\x1a", {"A", "B"}, {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Read(c.content);
    EXPECT_EQ(AreaNames(), c.areas);
    EXPECT_EQ(MarkedLines(), c.marked);
    for (const QueueMark& mark : scan.marks) {
      const std::string_view asRead = MarkAsRead(FileAsRead(scan), mark);
      EXPECT_EQ(c.content.substr(static_cast<std::size_t>(mark.lineStart), asRead.size()), asRead);
    }
  }
  Read(withCr + "\n");
  EXPECT_EQ(scan.lineStore.lines.at(0).shown, " an \r uploader");
}

// Ends every read at `cut`, as a system may end a short read anywhere: the reader's block
// ends there, and the next one begins there.
class ReadsEndAt : public testing::TestPlatform {
 public:
  explicit ReadsEndAt(std::uint64_t cut) : cut_(cut) {}
  int ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size,
             std::size_t& got) override {
    if (offset < cut_) size = std::min<std::size_t>(size, static_cast<std::size_t>(cut_ - offset));
    return TestPlatform::ReadAt(file, offset, buffer, size, got);
  }

 private:
  std::uint64_t cut_;
};

// A block that ends in a CR LF line end, or right behind it, changes no line. Each Announce
// line ends in its status code, so that a line that kept its CR, or lost its last character,
// would have no status "00" and go to "<BAD>": neither the line before the boundary nor the
// one behind it, which begins a block.
TEST_F(QueryReaderTest, ABlockEndingAtALineEndChangesNoLine) {
  const std::string content =
      "; a comment\r\n"
      "Announce a.zip A + 1 o 00 00\r\n"
      "Announce b.zip B + 2 o 00 00\r\n";
  const std::size_t cr = content.find("\r\n", content.find("a.zip"));
  const struct {
    const char* what;
    std::size_t cut;
  } cases[] = {
      {"right before the CR", cr},
      {"between the CR and the LF", cr + 1},
      {"right behind the LF", cr + 2},
  };
  testing::WriteFile("qiv.que", content);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReadsEndAt cutReads(c.cut);
    scan = ReadQueryFile(cutReads, "qiv.que", showNewArea);
    ASSERT_EQ(AreaNames(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Area(0).entries.at(0).fileName, "a.zip");
    EXPECT_EQ(Area(1).entries.at(0).fileName, "b.zip");
    EXPECT_EQ(MarkedLines(), (std::vector<std::uint32_t>{2, 3}));
  }
}

// A query file written with LF line ends is read line by line, like its CR LF twin.
TEST_F(QueryReaderTest, ReadsAnLfFileLikeItsCrLfTwin) {
  const std::vector<std::string> lines = {Announce(InArea("A", "a.zip")), "Poll x",
                                          Announce(InArea("B", "b.zip"))};
  ReadLines(lines);
  const std::vector<std::string> names = AreaNames();
  const std::vector<std::uint32_t> marked = MarkedLines();
  std::string lf;
  for (const std::string& l : lines) lf += l + "\n";
  Read(lf);
  EXPECT_EQ(AreaNames(), names);
  EXPECT_EQ(MarkedLines(), marked);
  EXPECT_EQ(Area(1).entries.at(0).queueLine, 3u);
}

// A Ctrl-Z is an ordinary character of the query file, unless it is the file's last byte:
// an uploader's description cannot hide the lines behind it.
TEST_F(QueryReaderTest, OnlyAFinalCtrlZEndsTheQueryFile) {
  Fields hostile = InArea("A", "z.zip");
  Read(Announce(hostile) + "\x1a tail\r\n\x1a" + Announce(InArea("B")) + "\r\n" +
       Announce(InArea("C")) + "\x1a");
  EXPECT_EQ(AreaNames(), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(MarkedLines(), (std::vector<std::uint32_t>{1, 3}));
}

// The warnings of the lines left out, one per area and reason, as the run shows them.
std::vector<std::string> NoRoomWarnings(const QueryScan& scan) {
  std::vector<std::string> warnings;
  for (const LeftOutLines& left : scan.leftOut) warnings.push_back(NoRoomWarning(left));
  return warnings;
}

TEST_F(QueryReaderTest, FullTableLeavesLinesForALaterRun) {
  std::vector<std::string> lines;
  for (int a = 0; a < 60; ++a) {
    for (int f = 0; f < 150; ++f) {
      lines.push_back(Announce(InArea(std::string("A").append(std::to_string(a)),
                                      std::string("f").append(std::to_string(f)))));
    }
  }
  Fields bad = InArea("A0", "bad.zip");
  bad.mark = "-";
  lines.push_back(Announce(InArea("A60", "new.zip")));   // line 9001: a 61st area
  lines.push_back(Announce(InArea("A7", "more.zip")));   // line 9002: a 151st file
  lines.push_back(Announce(bad));                        // line 9003: "<BAD>" needs a slot
  lines.push_back(Announce(InArea("A7", "most.zip")));   // line 9004
  lines.push_back(Announce(InArea("A60", "next.zip")));  // line 9005
  lines.push_back(Announce(InArea("A7", "last.zip")));   // line 9006
  ReadLines(lines);

  ASSERT_EQ(scan.areaTable.areas.size(), 60u);
  for (const AreaRecord& area : scan.areaTable.areas) EXPECT_EQ(area.entries.size(), 150u);
  EXPECT_EQ(Area(59).entries.back().queueLine, 9000u);
  // The lines left out keep their flags, so that a later run announces them.
  const std::vector<std::uint32_t> marked = MarkedLines();
  ASSERT_EQ(marked.size(), 9000u);
  EXPECT_EQ(marked.back(), 9000u);
  // One warning per area and reason, in the order of each one's first line, left to the
  // caller to show.
  EXPECT_EQ(NoRoomWarnings(scan),
            (std::vector<std::string>{
                " ? No room for 2 lines in area A60 (60 areas already), left for a later run.",
                " ? No room for 3 lines in area A7 (150 files already), left for a later run.",
                " ? No room for 1 line in area <BAD> (60 areas already), left for a later run."}));
}

// The areas beyond the table are counted by name up to a bound, so that no query file can
// take the run's memory; the lines of every further area are counted together.
TEST_F(QueryReaderTest, AreasBeyondTheNamedOnesAreCountedTogether) {
  std::vector<std::string> lines;
  for (int a = 0; a < 60; ++a) lines.push_back(Announce(InArea("IN" + std::to_string(a))));
  for (std::size_t a = 0; a < kMaxNamedLeftOutAreas; ++a) {
    lines.push_back(Announce(InArea("OUT" + std::to_string(a))));
  }
  lines.push_back(Announce(InArea("FURTHER1")));
  lines.push_back(Announce(InArea("OUT7")));  // named before the bound: counted by its name
  lines.push_back(Announce(InArea("FURTHER2")));
  lines.push_back(Announce(InArea("FURTHER1")));
  ReadLines(lines);

  const std::vector<std::string> warnings = NoRoomWarnings(scan);
  ASSERT_EQ(warnings.size(), kMaxNamedLeftOutAreas + 1);
  EXPECT_EQ(warnings[7],
            " ? No room for 2 lines in area OUT7 (60 areas already), left for a later run.");
  EXPECT_EQ(warnings[8],
            " ? No room for 1 line in area OUT8 (60 areas already), left for a later run.");
  EXPECT_EQ(warnings.back(),
            " ? No room for 3 lines in other areas (60 areas already), left for a later run.");
  EXPECT_EQ(MarkedLines().size(), 60u);
}

// The marks of lines that announce nothing ("<NEW>" lines passed over) fill their bound to
// the byte: the mark that reaches it exactly is kept, the first that goes beyond it waits, and
// the warning names that line, whatever waits behind it.
TEST_F(QueryReaderTest, UnfiledMarksFillTheirBoundToTheByte) {
  // A mark holds sizeof(QueueMark) and its line's characters up to the units digit of its
  // flags: with names of this length each holds 128 bytes, and kFit of them fill the bound.
  constexpr std::size_t kMarkBytes = 128;
  constexpr std::size_t kFit = kMaxMarkBytesOfUnfiledLines / kMarkBytes;
  static_assert(kFit * kMarkBytes == kMaxMarkBytesOfUnfiledLines);
  const std::string_view keyword = "Announce ";
  const std::string_view rest = " <NEW> + 1 o 00 00 \"new\"\r\n";
  const std::size_t throughDigit = rest.find(" 00 00") + 3;
  const std::size_t nameLength = kMarkBytes - sizeof(QueueMark) - keyword.size() - throughDigit;
  const struct {
    const char* what;
    std::size_t lines;
    std::size_t longerName;  // the line whose name is a character longer, counted from 1
    std::uint32_t waitFrom;  // 0: every line is marked
  } cases[] = {
      {"exactly the bound", kFit, 0, 0},
      {"exactly the bound, then a line more", kFit + 1, 0, kFit + 1},
      {"a byte beyond the bound", kFit + 1, 1, kFit},
  };
  showNewArea = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::MemoryPlatform files;
    std::string& query = files.files["qiv.que"];
    query.reserve(c.lines * (keyword.size() + nameLength + rest.size()) + 1);
    for (std::size_t line = 1; line <= c.lines; ++line) {
      query.append(keyword).append(nameLength + (line == c.longerName ? 1 : 0), 'n').append(rest);
    }
    scan = ReadQueryFile(files, "qiv.que", showNewArea);
    EXPECT_EQ(scan.unfiledMarksWaitFrom, c.waitFrom);
    const std::size_t marked = c.waitFrom == 0 ? c.lines : c.waitFrom - 1;
    EXPECT_EQ(scan.marks.size(), marked);
    ASSERT_FALSE(scan.marks.empty());
    EXPECT_EQ(scan.marks.back().lineNumber, marked);
  }
}

TEST_F(QueryReaderTest, FullAreaStillLetsOtherAreasFill) {
  std::vector<std::string> lines;
  for (int f = 0; f < 151; ++f) lines.push_back(Announce(InArea("FULL")));
  lines.push_back(Announce(InArea("OTHER")));
  ReadLines(lines);
  ASSERT_EQ(AreaNames(), (std::vector<std::string>{"FULL", "OTHER"}));
  EXPECT_EQ(Area(0).entries.size(), 150u);
  EXPECT_EQ(Area(1).entries.at(0).queueLine, 152u);
  const std::vector<std::uint32_t> marked = MarkedLines();
  EXPECT_EQ(marked.size(), 151u);
  EXPECT_EQ(std::count(marked.begin(), marked.end(), 151u), 0);
}

// The area field behind the first nine characters decides, for bad lines too; a line that
// is not selected is only left out: no area, no warning, no "<NEW>" seen.
TEST_F(QueryReaderTest, UnselectedLinesAreOnlyLeftOut) {
  Fields badGame = InArea("GAMES.DOS", "bad.zip");
  badGame.status = "03";
  Fields badNode = InArea("NODELIST", "bad.arc");
  badNode.mark = "-";
  Fields announcedNode = InArea("NODELIST", "old.arc");
  announcedNode.flags = "01";
  selection.announceAreas = {"games*", "<NEW>"};
  selection.skipAreas = {"GAMES.OLD"};
  ReadLines({
      Announce(InArea("GAMES.DOS", "a.zip")),          // 1
      Announce(InArea("NODELIST", "b.arc")),           // 2: not announced here
      Announce(badGame),                               // 3: bad, but of a games area
      Announce(badNode),                               // 4: bad, of another area
      Announce(InArea("GAMES.OLD", "c.zip")),          // 5: skipped
      Announce(announcedNode),                         // 6: not due at all
      "Announce",                                      // 7: no area field
      "  Announce d.zip GAMES.DOS + 1 o 00 00 \"d\"",  // 8: the fields shift to "d.zip"
      Announce(InArea("<NEW>", "e.zip")),              // 9
  });
  ASSERT_EQ(AreaNames(), (std::vector<std::string>{"GAMES.DOS", "<BAD>", "<NEW>"}));
  EXPECT_EQ(Area(1).entries.at(0).fileName, "bad.zip");
  EXPECT_EQ(Area(1).entries.size(), 1u);
  EXPECT_TRUE(scan.newAreaSeen);
  EXPECT_EQ(MarkedLines(), (std::vector<std::uint32_t>{1, 3, 9}));
}

// An unselected line takes no room: the table fills with the selected lines alone, and only
// they are marked.
TEST_F(QueryReaderTest, UnselectedLinesTakeNoRoom) {
  selection.skipAreas = {"OTHER*"};
  std::vector<std::string> lines;
  for (int a = 0; a < 61; ++a) {
    lines.push_back(Announce(InArea(std::string("OTHER").append(std::to_string(a)))));
    if (a < 60) lines.push_back(Announce(InArea(std::string("A").append(std::to_string(a)))));
  }
  for (int f = 0; f < 150; ++f) lines.push_back(Announce(InArea("A0")));
  lines.push_back(Announce(InArea("OTHER")));
  ReadLines(lines);
  ASSERT_EQ(scan.areaTable.areas.size(), 60u);
  EXPECT_EQ(Area(0).entries.size(), 150u);
  EXPECT_EQ(NoRoomWarnings(scan),
            std::vector<std::string>{" ? No room for 1 line in area A0 (150 "
                                     "files already), left for a later run."});
  std::vector<std::uint32_t> expected;
  for (std::uint32_t line = 2; line <= 120; line += 2) expected.push_back(line);  // A0 to A59
  for (std::uint32_t line = 122; line < 122 + 149; ++line) expected.push_back(line);
  EXPECT_EQ(MarkedLines(), expected);  // not line 271, the 151st file of A0
}

// With SHOWNEWAREA off a "<NEW>" line of this configuration is dropped (and later marked);
// one that the masks leave to another configuration is only left out, so that a
// configuration that takes "<NEW>" still finds it due.
TEST_F(QueryReaderTest, UnselectedNewLinesAreLeftOutEvenWhenNewAreasAreOff) {
  showNewArea = false;
  const std::vector<std::string> lines = {Announce(InArea("<NEW>")), Announce(InArea("GAMES"))};
  selection.announceAreas = {"GAMES"};
  ReadLines(lines);
  EXPECT_EQ(AreaNames(), std::vector<std::string>{"GAMES"});
  EXPECT_EQ(MarkedLines(), std::vector<std::uint32_t>{2});

  selection.announceAreas = {"GAMES", "<NEW>"};
  ReadLines(lines);
  EXPECT_EQ(AreaNames(), std::vector<std::string>{"GAMES"});
  EXPECT_EQ(MarkedLines(), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_FALSE(scan.newAreaSeen);
}

// Beyond 65535 lines the reader still numbers every line right, and each entry names its own
// line in the store.
TEST_F(QueryReaderTest, LongFileEntriesKeepTheirNumbersAndStoredLines) {
  std::string content;
  std::vector<std::uint32_t> announceLines = {65535, 65536, 65537, 69999, 70000};
  std::size_t next = 0;
  for (std::uint32_t n = 1; n <= 70000; ++n) {
    if (next < announceLines.size() && announceLines[next] == n) {
      content += Announce(InArea("A", "file" + std::to_string(n)));
      ++next;
    } else {
      content += "; line " + std::to_string(n);
    }
    if (n < 70000) content += "\r\n";
  }
  Read(content);
  const LineStore& store = scan.lineStore;

  const AreaRecord& area = Area(0);
  ASSERT_EQ(area.entries.size(), announceLines.size());
  for (std::size_t i = 0; i < announceLines.size(); ++i) {
    const FileEntry& entry = area.entries[i];
    EXPECT_EQ(entry.queueLine, announceLines[i]);
    const QueueLine& line = store.lines.at(entry.storedAt);
    EXPECT_TRUE(Announce(InArea("A", entry.fileName)).starts_with(line.markText));
  }
}

}  // namespace
}  // namespace kestrune
