// The one reading of a query line: which lines are read by their fields and which by words,
// what each reading takes, that marking the digit it names changes nothing else and leaves
// the same reading, and that the quick way of the usual shape reads every line as the whole
// reading does.

#include "query/line_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/numbers.h"
#include "line_generator.h"
#include "query/queue_record.h"

namespace kestrune {
namespace {

using line_reading_detail::IsAnnouncedAtSight;
using line_reading_detail::ReadUsualShape;

LineReading Read(std::string_view line) { return ReadQueryLineInFull(line, line.size()); }

std::string_view SpanOf(std::string_view line, FieldSpan span) {
  return line.substr(span.at, span.length);
}

// The value of a name field as the reading takes it.
std::string NameOf(std::string_view line, const LineReading& reading, FieldSpan field) {
  std::string unquoted;
  return std::string(NameValueOf(line, reading, field, unquoted));
}

// The line with the digit that the reading names marked.
std::string Marked(const std::string& line) {
  std::string marked = line;
  const std::size_t at = Read(line).flagsDigitAt;
  if (at != kNoFlagsDigit) marked[at] = MarkedDigit(line[at]);
  return marked;
}

TEST(LineReadingTest, ReadsByFieldsOrByWords) {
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
      // Leading blanks and tabs shift the words behind the nine characters removed; the
      // flags are whatever word 6 is, wherever the keyword stands.
      {R"(     Announce x UTIL + 1 o 00 00 "d")", false, "unce", "x", ""},
      {"\tAnnounce x UTIL + 1 o 00 00 \"d\"", false, "x", "UTIL", "00"},
      {"\t\tAnnounce x UTIL + 1 11 22 00 \"d\"", false, "e", "x", "11"},
      {std::string(25, ' ') + "Announce x + 1 o 00 00 \"d\"", false, "Announce", "x", "00"},
      // Too long to be held whole: by words in the first 255 characters.
      {"Announce a UTIL + 1 o 00 00 \"" + std::string(3000, 'd') + "\"", false, "a", "UTIL", "00"},
      {"Announce " + longName + " UTIL + 1 o 00 00 \"d\"", false, longName.substr(0, 246), "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line.substr(0, 80));
    const LineReading fields = Read(row.line);
    EXPECT_EQ(fields.kind, row.byFields ? LineKind::kByFields : LineKind::kByWords);
    EXPECT_EQ(NameOf(row.line, fields, fields.fileName), row.fileName);
    EXPECT_EQ(NameOf(row.line, fields, fields.areaTag), row.areaTag);
    if (row.flags.empty()) {
      EXPECT_EQ(fields.flagsDigitAt, kNoFlagsDigit);
    } else {
      ASSERT_NE(fields.flagsDigitAt, kNoFlagsDigit);
      EXPECT_EQ(row.line.substr(fields.flagsDigitAt - 1, 2), row.flags);
      EXPECT_EQ(fields.flags, std::stoi(row.flags));
    }
    if (row.byFields) {
      // The description shown behind its first four characters, the area field whole with
      // the character behind it.
      EXPECT_EQ(SpanOf(row.line, fields.description),
                row.description.substr(std::min<std::size_t>(4, row.description.size())));
      EXPECT_EQ(SpanOf(row.line, fields.badEntry).find(row.areaTag.substr(0, 3)), 0u);
    }
  }
}

TEST(LineReadingTest, TakesEveryFieldOfEitherReading) {
  const std::string fieldLine = R"(Announce "a b" <NEW> - 123 origin 00 00 "d")";
  const LineReading byFields = Read(fieldLine);
  EXPECT_TRUE(byFields.newArea);
  EXPECT_FALSE(byFields.plusMark);
  EXPECT_TRUE(byFields.statusZero);
  EXPECT_EQ(byFields.size, 123);
  EXPECT_EQ(SpanOf(fieldLine, byFields.origin), "origin");
  EXPECT_FALSE(Read(R"(Announce a "<NEW>" + 1 o 00 00 "d")").newArea);
  // Sizes by fields as the codec writes them, negative ones and the extremes included.
  for (const std::string size : {"0", "-5", "9223372036854775807", "-9223372036854775808"}) {
    const LineReading sized = Read("Announce a b + " + size + " o 00 00 \"d\"");
    EXPECT_EQ(sized.kind, LineKind::kByFields) << size;
    EXPECT_EQ(sized.size, ReadNumber64(size)) << size;
  }

  const std::string wordLine = "Announce\ta <NEW> + $10 " + std::string(30, 'o') + " 00 07";
  const LineReading byWords = Read(wordLine);
  EXPECT_EQ(byWords.kind, LineKind::kByWords);
  EXPECT_TRUE(byWords.newArea);
  EXPECT_TRUE(byWords.plusMark);
  EXPECT_FALSE(byWords.statusZero);
  EXPECT_EQ(byWords.size, 16);
  EXPECT_EQ(SpanOf(wordLine, byWords.origin), std::string(23, 'o'));
  // By words the new-area rule looks at the third word of the whole line.
  const std::string shifted = "  Announce a <NEW> + 1 o 00 00";
  EXPECT_TRUE(Read(shifted).newArea);
  EXPECT_EQ(NameOf(shifted, Read(shifted), Read(shifted).areaTag), "a");
  // A line whose first word is not the keyword is no Announce line.
  for (const std::string other :
       {"announce a b + 1 o 00 00 \"d\"", "; Announce", "", "Announced"}) {
    EXPECT_EQ(Read(other).kind, LineKind::kOther) << other;
  }
}

// Marking the digit that the reading names changes one two-digit decimal field, from v to v
// with bit 0 set, and nothing else; and the marked line is read the same way, with the flags
// marked. On every line: well-formed, damaged, arbitrary.
TEST(LineReadingTest, MarkingChangesOnlyTheFlagsAndKeepsTheReading) {
  testing::LineGenerator generator(7);
  for (int i = 0; i < 6000; ++i) {
    const std::string line = i % 3 == 0   ? generator.WellFormedLine()
                             : i % 3 == 1 ? generator.DamagedLine()
                                          : generator.ArbitraryLine();
    SCOPED_TRACE(line.substr(0, 200));
    const LineReading before = Read(line);
    const std::string marked = Marked(line);
    const LineReading after = Read(marked);
    const std::size_t at = before.flagsDigitAt;
    if (at == kNoFlagsDigit) {
      ASSERT_EQ(marked, line);
      continue;
    }
    ASSERT_TRUE(at >= 1 && at < line.size());
    ASSERT_EQ(marked.substr(0, at), line.substr(0, at));
    ASSERT_EQ(marked.substr(at + 1), line.substr(at + 1));
    ASSERT_EQ(after.flags, before.flags | 1);
    ASSERT_EQ(after.kind, before.kind);
    ASSERT_EQ(after.flagsDigitAt, at);
    ASSERT_EQ(NameOf(marked, after, after.fileName), NameOf(line, before, before.fileName));
    ASSERT_EQ(NameOf(marked, after, after.areaTag), NameOf(line, before, before.areaTag));
    ASSERT_EQ(after.size, before.size);
    ASSERT_EQ(after.statusZero, before.statusZero);
    ASSERT_EQ(SpanOf(marked, after.description), SpanOf(line, before.description));
  }
}

// The parts that `reading` took of `line` are those of `full`: what the filing needs, and
// with `whole` also the kind, the size and what the description shows.
void ExpectSameParts(std::string_view line, const LineReading& reading, const LineReading& full,
                     bool whole) {
  const auto same = [&](FieldSpan a, FieldSpan b) {
    EXPECT_EQ(SpanOf(line, a), SpanOf(line, b));
    EXPECT_EQ(a.at, b.at);
  };
  EXPECT_EQ(reading.flags, full.flags);
  EXPECT_EQ(reading.flagsDigitAt, full.flagsDigitAt);
  same(reading.fileName, full.fileName);
  same(reading.areaTag, full.areaTag);
  EXPECT_EQ(reading.newArea, full.newArea);
  EXPECT_EQ(reading.plusMark, full.plusMark);
  EXPECT_EQ(reading.statusZero, full.statusZero);
  same(reading.origin, full.origin);
  if (!whole) return;
  EXPECT_EQ(reading.size, full.size);
  EXPECT_EQ(reading.kind, full.kind);
  same(reading.description, full.description);
  same(reading.badEntry, full.badEntry);
}

// Every scan of the window (the wide one where this processor has it) gives the same look
// at `text`.
FirstLook LookWithEveryScan(std::string_view text) {
  const FirstLook look = LookAtLine<ScanLineWindow>(text);
  std::vector<FirstLook> others = {LookAtLine<ScanLineWindowByWords>(text)};
  if (HasWideWindowScan()) others.push_back(LookAtLine<ScanLineWindowWide>(text));
  for (const FirstLook other : others) {
    EXPECT_EQ(other.announcedBefore(), look.announcedBefore());
    EXPECT_EQ(other.usual(), look.usual());
    EXPECT_EQ(other.blanks(), look.blanks());
  }
  return look;
}

// The reader's first look at `held`, the first characters of a line, as the reader takes
// it: with the CR of its line end, or ahead of its end with whatever follows it in the
// block, looked at anew where the line holds no more than the look read. `follower` follows
// the line end.
FirstLook ReadersLook(std::string_view held, std::string_view follower) {
  const std::string withLineEnd = std::string(held) + "\r";
  const std::string ahead = withLineEnd + "\n" + std::string(follower);
  const FirstLook onItsOwn = LookWithEveryScan(withLineEnd);
  if (ahead.size() <= kLookedAt) return onItsOwn;
  const FirstLook lookedAhead = LookWithEveryScan(ahead);
  if (lookedAhead.announcedBefore() || lookedAhead.usual()) {
    // A look ahead that tells anything read the line's own characters only.
    EXPECT_GE(held.size(), kLookedAt);
    EXPECT_EQ(lookedAhead.announcedBefore(), onItsOwn.announcedBefore());
    EXPECT_EQ(lookedAhead.blanks(), onItsOwn.blanks());
  }
  return held.size() + 1 <= kLookedAt ? onItsOwn : lookedAhead;
}

// ReadQueryLine, with the quick way of the usual shape, reads the line as the reader holds it
// (its first kMaxRecordLine characters) as the whole reading does: with ReadingDepth::kDueLines
// to its kind, flags and digit where it says the line was announced before, in what the
// filing needs where it leaves the rest to FinishQueryLine, and in every part after that;
// with ReadingDepth::kWhole in every part at once. The first look tells a line announced
// before only where the whole reading takes its flags for such, and every line of the usual
// shape whose flags say so.
void ExpectReadingAgrees(std::string_view line) {
  const std::string_view held = line.substr(0, kMaxRecordLine);
  const LineReading full = ReadQueryLineInFull(held, line.size());
  LineReading reading;
  const bool atSight = IsAnnouncedAtSight(held);
  // The look takes the line alike with the CR of its line end, and ahead of it.
  for (const std::string_view follower :
       {"", "Announce a UTIL + 1 o 01 00 \"d\"", "\t\t\t\t", "                  \r\n"}) {
    EXPECT_EQ(ReadersLook(held, follower).announcedBefore(), atSight) << follower;
  }
  if (atSight) {
    EXPECT_NE(full.kind, LineKind::kOther);
    EXPECT_TRUE(IsAnnouncedBefore(full.flags));
  }
  const LineKind due = ReadQueryLine(held, line.size(), ReadingDepth::kDueLines, reading);
  // The reader's way: the first look, then a line it did not tell announced before read with
  // what the look found.
  const FirstLook look = ReadersLook(held, "x");
  if (!look.announcedBefore()) {
    LineReading looked;
    EXPECT_EQ(ReadQueryLine(held, line.size(), ReadingDepth::kDueLines, look, looked), due);
    if (due != LineKind::kOther) ExpectSameParts(held, looked, reading, true);
  }
  if (due == LineKind::kAnnouncedBefore) {
    EXPECT_TRUE(atSight);
    EXPECT_NE(full.kind, LineKind::kOther);
    EXPECT_TRUE(IsAnnouncedBefore(full.flags));
    EXPECT_EQ(reading.flags, full.flags);
    EXPECT_EQ(reading.flagsDigitAt, full.flagsDigitAt);
  } else {
    EXPECT_FALSE(full.kind != LineKind::kOther && IsAnnouncedBefore(full.flags) &&
                 ReadUsualShape(held).found)
        << "a line of the usual shape announced before is told so";
    if (due == LineKind::kDueToFinish) {
      EXPECT_FALSE(IsAnnouncedBefore(full.flags));
      ExpectSameParts(held, reading, full, false);
      FinishQueryLine(held, line.size(), reading);
      EXPECT_NE(reading.kind, LineKind::kDueToFinish);
    }
    if (full.kind != LineKind::kOther) ExpectSameParts(held, reading, full, true);
  }
  reading = {};
  ReadQueryLine(held, line.size(), ReadingDepth::kWhole, reading);
  EXPECT_EQ(reading.kind, full.kind);
  if (full.kind != LineKind::kOther) ExpectSameParts(held, reading, full, true);
}

TEST(LineReadingTest, TheUsualShapeIsThePlainOneOnly) {
  const std::string name(64, 'n');
  const std::string longDescription(3000, 'd');
  const struct {
    std::string line;
    bool usual;
  } rows[] = {
      {R"(Announce a.zip UTIL + 1 o 01 00 "d")", true},
      {R"(Announce a.zip <NEW> - 1 o 64 07 "d" tail)", true},
      {R"(Announce a.zip UTIL + 1 o 65 00 no description)", true},
      {"Announce FILE1.ZIP UTILS.1 + 12345678 node-123 00 00 \"" + longDescription + "\"", true},
      // Fields that the codec would not give back exactly: both readings find them where the
      // words are all the same.
      {R"(Announce a"b UTIL x 0012 o"o 01 00 "d)", true},
      {R"(Announce a.zip UTIL + 1 o 05 00)", true},
      {R"(Announce a.zip UTIL + 1 o 01)", false},  // no blank behind the flags
      {R"(Announce a.zip UTIL + 1 o 1 00 "d")", false},
      {R"(Announce a.zip UTIL + 1 o 001 00 "d")", false},
      {R"(Announce a.zip UTIL + 1 o +1 00 "d")", false},
      // Words and fields part: left to the whole reading.
      {R"(Announce "a b" UTIL + 1 o 01 00 "d")", false},
      // By words the flags read 01; by its fields, which the codec gives back exactly, the
      // line's flags are 00 and it is due.
      {R"(Announce "a b" + - 1 01 00 00 "d")", false},
      {R"(Announce a "b c" - 1 01 00 00 "d")", false},
      {R"(Announce a "MY AREA" + 1 o 01 00 "d")", false},
      {R"(Announce a.zip  UTIL + 1 o 01 00 "d")", false},
      {R"(Announce  a.zip UTIL + 1 o 01 00 "d")", false},
      // By words the flags read 00, behind the blank that begins the line's words.
      {R"(Announce  a UTIL + 1 01 00 00 "d")", false},
      {R"(Announce a.zip UTIL + 1  01 00 "d")", false},
      {R"(Announce a.zip UTIL ++ 1 o 01 00 "d")", false},
      {"Announce a.zip UTIL + 1 o\t1 01 00 \"d\"", false},
      {"Announce a\tb UTIL + 1 o 01 00 \"d\"", false},
      {"Announce\ta.zip UTIL + 1 o 01 00 \"d\"", false},
      // Any control character among the characters scanned leaves the line to the whole
      // reading.
      {"Announce a.zip UTIL + 1 o\ro 01 00 \"d\"", false},
      {"Announce a.zip UTIL + 1 o 01 00 \"\x1a\"", false},
      {R"( Announce a.zip UTIL + 1 o 01 00 "d")", false},
      {R"(     Announce a.zip UTIL + 1 o 01 00 "d")", false},
      {R"(announce a.zip UTIL + 1 o 01 00 "d")", false},
      // The blank behind the flags must stand within the 64 characters behind "Announce ".
      {"Announce " + name.substr(0, 50) + " A + 1 o 01 00 \"d\"", true},
      {"Announce " + name.substr(0, 53) + " A + 1 o 01 00 \"d\"", false},
      {"Announce", false},
      {"", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line.substr(0, 100));
    EXPECT_EQ(ReadUsualShape(row.line).found, row.usual);
    ExpectReadingAgrees(row.line);
  }
}

// On lines of every shape, and on lines of the usual shape with a blank, tab or quote put
// anywhere in front of the description, with leading blanks or tabs, ReadQueryLine reads as
// the whole reading does. And it does take the usual shape, so that the reader's quick way
// is the usual one.
TEST(LineReadingTest, TheQuickWayReadsAsTheWholeReadingDoes) {
  testing::LineGenerator generator(11);
  int usual = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string line;
    switch (i % 5) {
      case 0:
        line = generator.WellFormedLine();
        break;
      case 1:
        line = generator.DamagedLine();
        break;
      case 2:
        line = generator.ArbitraryLine();
        break;
      case 3:
        line = std::string(generator.Below(31), generator.Below(3) == 0 ? '\t' : ' ') +
               generator.WellFormedLine();
        break;
      default:
        line = "Announce F" + generator.Digits(1 + generator.Below(8)) + ".ZIP " +
               generator.Area() + " " + (generator.Below(2) ? "+" : "-") + " " +
               generator.Digits(1 + generator.Below(9)) + " n" + generator.Digits(3) + " " +
               generator.Flags() + " " + (generator.Below(2) ? "00" : generator.Digits(2)) +
               " \"    d\\\"e\"" + (generator.Below(2) ? "" : " tail");
        if (generator.Below(2) == 0) {
          line.insert(generator.Below(line.find('"') + 1), 1, generator.Text(1, " \t\"")[0]);
        }
    }
    SCOPED_TRACE(line.substr(0, 200));
    if (ReadUsualShape(line).found) ++usual;
    ExpectReadingAgrees(line);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(usual, 1000);
}

}  // namespace
}  // namespace kestrune
