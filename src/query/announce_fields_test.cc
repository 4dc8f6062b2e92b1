// The one reading of an Announce line: which lines are read by their fields and which by
// words, what each reading takes, and that marking the digit it names changes nothing else
// and leaves the same reading.

#include "query/announce_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "line_generator.h"
#include "query/queue_record.h"

namespace kestrune {
namespace {

AnnounceFields Read(std::string_view line) { return ReadAnnounceFields(line, line.size()); }

std::string_view SpanOf(std::string_view line, FieldSpan span) {
  return line.substr(span.at, span.length);
}

// The line with the digit that the reading names marked.
std::string Marked(const std::string& line) {
  std::string marked = line;
  const std::size_t at = Read(line).flagsDigitAt;
  if (at != kNoFlagsDigit) marked[at] = MarkedDigit(line[at]);
  return marked;
}

TEST(AnnounceFieldsTest, ReadsByFieldsOrByWords) {
  const std::string longName(3000, 'n');
  const struct {
    std::string line;
    bool byFields;
    std::string fileName;
    std::string areaTag;
    std::string flags;  // the two characters the reading takes for the flags, or "" for none
    std::string description = "";  // by fields
  } rows[] = {
      {R"(Announce a.zip UTIL + 1 o 02 00 "    d" tail)", true, "a.zip", "UTIL", "02", "    d"},
      // Quoted names keep their quotes and blanks; a doubled quote inside counts once.
      {R"(Announce "a b c.txt" UTIL + 1 node1 00 00 "...")", true, R"("a b c.txt")", "UTIL", "00",
       "..."},
      {R"(Announce "x y.txt" UTIL + 10 node1 01 00 "...")", true, R"("x y.txt")", "UTIL", "01",
       "..."},
      {R"(Announce "say ""hi"".txt" "MY AREA" + 1 o 08 00 "d")", true, R"("say "hi".txt")",
       R"("MY AREA")", "08", "d"},
      {"Announce \"tab\there\" UTIL + 1 o 00 00 \"d\"", true, "\"tab\there\"", "UTIL", "00", "d"},
      // A tab is no blank: an unquoted name may hold one.
      {"Announce a\tb.zip UTIL + 1 o 00 00 \"d\"", true, "a\tb.zip", "UTIL", "00", "d"},
      {R"(Announce "" "" - 0 o 64 07 "")", true, R"("")", R"("")", "64", ""},
      // A name that would begin with a blank: by words.
      {R"(Announce d.zip  GAMES + 1 o 00 00 "d")", false, "d.zip", "GAMES", "00"},
      // Lines the codec does not give back exactly: by words, quotes meaning nothing.
      {R"(Announce "a b" UTIL + 01 o 00 00 "d")", false, "\"a", "b\"", ""},
      {R"(Announce a UTIL + 1 o 02 00 "no end)", false, "a", "UTIL", "02"},
      {"Announce\ta UTIL + 1 o 00 00 \"d\"", false, "a", "UTIL", "00"},
      {R"(  Announce x UTIL + 1 o 00 00 "d")", false, "e", "x", ""},
      {R"(Announce a UTIL + 1 o 7 00 "d")", false, "a", "UTIL", ""},
      {"Announce", false, "", "", ""},
      // Too long to be held whole: by words in the first 255 characters.
      {"Announce a UTIL + 1 o 00 00 \"" + std::string(3000, 'd') + "\"", false, "a", "UTIL", "00"},
      {"Announce " + longName + " UTIL + 1 o 00 00 \"d\"", false, longName.substr(0, 246), "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line.substr(0, 80));
    const AnnounceFields fields = Read(row.line);
    EXPECT_EQ(fields.byFields, row.byFields);
    EXPECT_EQ(fields.fileName, row.fileName);
    EXPECT_EQ(fields.areaTag, row.areaTag);
    if (row.flags.empty()) {
      EXPECT_EQ(fields.flagsDigitAt, kNoFlagsDigit);
    } else {
      ASSERT_NE(fields.flagsDigitAt, kNoFlagsDigit);
      EXPECT_EQ(row.line.substr(fields.flagsDigitAt - 1, 2), row.flags);
      EXPECT_EQ(fields.flags, std::stoi(row.flags));
    }
    if (row.byFields) {
      EXPECT_EQ(SpanOf(row.line, fields.description), row.description);
      EXPECT_EQ(SpanOf(row.line, fields.areaField).find(row.areaTag.substr(0, 3)), 0u);
    }
  }
}

TEST(AnnounceFieldsTest, TakesEveryFieldOfEitherReading) {
  const AnnounceFields byFields = Read(R"(Announce "a b" <NEW> - 123 origin 00 00 "d")");
  EXPECT_TRUE(byFields.newArea);
  EXPECT_FALSE(byFields.plusMark);
  EXPECT_TRUE(byFields.statusZero);
  EXPECT_EQ(byFields.size, 123);
  EXPECT_EQ(byFields.origin, "origin");
  EXPECT_FALSE(Read(R"(Announce a "<NEW>" + 1 o 00 00 "d")").newArea);

  const AnnounceFields byWords = Read("Announce\ta <NEW> + $10 " + std::string(30, 'o') + " 00 07");
  EXPECT_FALSE(byWords.byFields);
  EXPECT_TRUE(byWords.newArea);
  EXPECT_TRUE(byWords.plusMark);
  EXPECT_FALSE(byWords.statusZero);
  EXPECT_EQ(byWords.size, 16);
  EXPECT_EQ(byWords.origin, std::string(23, 'o'));
  // By words the new-area rule looks at the third word of the whole line.
  EXPECT_TRUE(Read("  Announce a <NEW> + 1 o 00 00").newArea);
  EXPECT_EQ(Read("  Announce a <NEW> + 1 o 00 00").areaTag, "a");
}

// Marking the digit that the reading names changes one two-digit decimal field, from v to v
// with bit 0 set, and nothing else; and the marked line is read the same way, with the flags
// marked. On every line: well-formed, damaged, arbitrary.
TEST(AnnounceFieldsTest, MarkingChangesOnlyTheFlagsAndKeepsTheReading) {
  testing::LineGenerator generator(7);
  for (int i = 0; i < 6000; ++i) {
    const std::string line = i % 3 == 0   ? generator.WellFormedLine()
                             : i % 3 == 1 ? generator.DamagedLine()
                                          : generator.ArbitraryLine();
    SCOPED_TRACE(line.substr(0, 200));
    const AnnounceFields before = Read(line);
    const std::string marked = Marked(line);
    const AnnounceFields after = Read(marked);
    const std::size_t at = before.flagsDigitAt;
    if (at == kNoFlagsDigit) {
      ASSERT_EQ(marked, line);
      continue;
    }
    ASSERT_TRUE(at >= 1 && at < line.size());
    ASSERT_EQ(marked.substr(0, at), line.substr(0, at));
    ASSERT_EQ(marked.substr(at + 1), line.substr(at + 1));
    ASSERT_EQ(after.flags, before.flags | 1);
    ASSERT_EQ(after.byFields, before.byFields);
    ASSERT_EQ(after.flagsDigitAt, at);
    ASSERT_EQ(after.fileName, before.fileName);
    ASSERT_EQ(after.areaTag, before.areaTag);
    ASSERT_EQ(after.size, before.size);
    ASSERT_EQ(after.statusZero, before.statusZero);
  }
}

// The quick reading agrees with the full reading of the line as the reader holds it (its
// first kMaxRecordLine characters) wherever it says it does: the same flags on the same digit,
// and the same filing key.
void ExpectQuickReadingAgrees(std::string_view line, const QuickFields& quick) {
  const AnnounceFields full = ReadAnnounceFields(line.substr(0, kMaxRecordLine), line.size());
  if (quick.flagsAlike) {
    EXPECT_EQ(quick.flags, full.flags);
    EXPECT_EQ(quick.flagsDigitAt, full.flagsDigitAt);
  }
  if (quick.filingAlike) {
    const FilingKey key = KeyOf(full);
    EXPECT_EQ(quick.key.flags, key.flags);
    EXPECT_EQ(quick.key.areaTag, key.areaTag);
    EXPECT_EQ(quick.key.newArea, key.newArea);
    EXPECT_EQ(quick.key.plusMark, key.plusMark);
    EXPECT_EQ(quick.key.statusZero, key.statusZero);
  }
}

TEST(AnnounceFieldsTest, QuickReadingTakesThePlainShapeOnly) {
  const std::string name(64, 'n');
  const std::string longDescription(3000, 'd');
  const struct {
    std::string line;
    bool flagsAlike;
    bool filingAlike;
  } rows[] = {
      {R"(Announce a.zip UTIL + 1 o 01 00 "d")", true, true},
      {R"(Announce a.zip <NEW> - 1 o 64 07 "d" tail)", true, true},
      {R"(Announce a.zip UTIL + 1 o 65 00 no description)", true, true},
      {"Announce FILE1.ZIP UTILS.1 + 12345678 node-123 00 00 \"" + longDescription + "\"", true,
       true},
      // Fields that the codec would not give back exactly: both readings find them where the
      // words are all the same.
      {R"(Announce a"b UTIL x 0012 o"o 01 00 "d)", true, true},
      {R"(Announce a.zip UTIL + 1 o 05 00)", true, false},  // no blank behind the status
      {R"(Announce a.zip UTIL + 1 o 05 000 "d")", true, false},
      {R"(Announce a.zip UTIL + 1 o 01)", false, false},  // no blank behind the flags
      {R"(Announce a.zip UTIL + 1 o 1 00 "d")", false, false},
      {R"(Announce a.zip UTIL + 1 o 001 00 "d")", false, false},
      {R"(Announce a.zip UTIL + 1 o +1 00 "d")", false, false},
      // Words and fields part: left to the full reading.
      {R"(Announce "a b" UTIL + 1 o 01 00 "d")", false, false},
      // By words the flags read 01; by its fields, which the codec gives back exactly, the
      // line's flags are 00 and it is due.
      {R"(Announce "a b" + - 1 01 00 00 "d")", false, false},
      {R"(Announce a "MY AREA" + 1 o 01 00 "d")", false, false},
      {R"(Announce a.zip  UTIL + 1 o 01 00 "d")", false, false},
      {R"(Announce  a.zip UTIL + 1 o 01 00 "d")", false, false},
      {R"(Announce a.zip UTIL + 1  01 00 "d")", false, false},
      {R"(Announce a.zip UTIL ++ 1 o 01 00 "d")", false, false},
      {"Announce a.zip UTIL + 1 o\t1 01 00 \"d\"", false, false},
      {"Announce a\tb UTIL + 1 o 01 00 \"d\"", false, false},
      {"Announce\ta.zip UTIL + 1 o 01 00 \"d\"", false, false},
      // Any control character among the characters scanned leaves the line to the full
      // reading.
      {"Announce a.zip UTIL + 1 o\ro 01 00 \"d\"", false, false},
      {"Announce a.zip UTIL + 1 o 01 00 \"\x1a\"", false, false},
      {R"( Announce a.zip UTIL + 1 o 01 00 "d")", false, false},
      {R"(announce a.zip UTIL + 1 o 01 00 "d")", false, false},
      // The status must end within the 64 characters behind "Announce ".
      {"Announce " + name.substr(0, 49) + " A + 1 o 01 00 \"d\"", true, true},
      {"Announce " + name.substr(0, 50) + " A + 1 o 01 00 \"d\"", true, false},
      {"Announce " + name.substr(0, 53) + " A + 1 o 01 00 \"d\"", false, false},
      {"Announce", false, false},
      {"", false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line.substr(0, 100));
    const QuickFields quick = ReadQuickFields(row.line);
    EXPECT_EQ(quick.flagsAlike, row.flagsAlike);
    EXPECT_EQ(quick.filingAlike, row.filingAlike);
    ExpectQuickReadingAgrees(row.line, quick);
  }
}

// On lines of every shape, and on lines of the common shape with a blank, tab or quote put
// anywhere in front of the description, the quick reading agrees with the full reading
// wherever it says it does. And it does take the common shape, so that the reader's quick
// way is the usual one.
TEST(AnnounceFieldsTest, QuickReadingAgreesWithTheFullReading) {
  testing::LineGenerator generator(11);
  int alike = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string line;
    switch (i % 4) {
      case 0:
        line = generator.WellFormedLine();
        break;
      case 1:
        line = generator.DamagedLine();
        break;
      case 2:
        line = generator.ArbitraryLine();
        break;
      default:
        line = "Announce F" + generator.Digits(1 + generator.Below(8)) + ".ZIP " +
               generator.Area() + " " + (generator.Below(2) ? "+" : "-") + " " +
               generator.Digits(1 + generator.Below(9)) + " n" + generator.Digits(3) + " " +
               generator.Flags() + " " + (generator.Below(2) ? "00" : generator.Digits(2)) +
               " \"d\"";
        if (generator.Below(2) == 0) {
          line.insert(generator.Below(line.find('"') + 1), 1, generator.Text(1, " \t\"")[0]);
        }
    }
    SCOPED_TRACE(line.substr(0, 200));
    const QuickFields quick = ReadQuickFields(line);
    if (quick.filingAlike) ++alike;
    ExpectQuickReadingAgrees(line, quick);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(alike, 1000);
}

}  // namespace
}  // namespace kestrune
