// Tests of the queue record codec and of where it finds the fields of a line that it gives
// back exactly, through the one-pass check of the common shape and through the codec itself.

#include "query/queue_record.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/numbers.h"
#include "common/text.h"
#include "line_generator.h"
#include "model/area_table.h"
#include "query/queue_record_codec.h"

namespace kestrune {
namespace {

QueueRecord Parse(const std::string& line) { return ParseAnnounceLine(line); }

using testing::LineGenerator;
std::string RoundTrip(const std::string& line) { return FormatAnnounceLine(Parse(line)); }

TEST(QueueRecordTest, FormatOfParseWritesTheLineAsTheCodecSeesIt) {
  struct Case {
    const char* line;
    const char* written;
  };
  const Case cases[] = {
      // Unchanged.
      {R"(Announce a.zip AREA + 100 orig 00 00 "A file")", nullptr},
      {R"(Announce a.zip AREA + 100 orig 00 00 "")", nullptr},
      {R"(Announce a.zip AREA + 100 orig 00 00 "say \"hi\" now")", nullptr},
      {R"(Announce a.zip AREA + 100 orig 00 00 "desc" and more)", nullptr},
      {R"(Announce "my ""best"" file.zip" AREA + 100 orig 00 00 "d")", nullptr},
      {R"(Announce "" "" - 0 orig 07 12 "d")", nullptr},
      {R"(Announce a.zip AREA + -5 orig 00 00 "d")", nullptr},
      {R"(Announce a.zip AREA + 9223372036854775807 orig 00 00 "d")", nullptr},
      // Changed by the codec.
      {R"(Announce a.zip AREA + 0100 orig 00 00 "d")",
       R"(Announce a.zip AREA + 100 orig 00 00 "d")"},
      {R"(Announce a.zip AREA x 100 orig 00 00 "d")",
       R"(Announce a.zip AREA - 100 orig 00 00 "d")"},
      {R"(Announce a"b.zip AREA + 1 orig 00 00 "d")",
       R"(Announce a""b.zip AREA + 1 orig 00 00 "d")"},
      {R"(Announce a.zip AREA + 1 orig 7x 00 "d")", R"(Announce a.zip AREA + 1 orig 00 00 "d")"},
      {R"(Announce a.zip AREA + 1 orig 00 00 "d)", R"(Announce a.zip AREA + 1 orig 00 00 "d")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundTrip(c.line), c.written ? c.written : c.line) << c.line;
  }
}

TEST(QueueRecordTest, ParseFillsEveryField) {
  const QueueRecord record =
      Parse(R"(Announce "my ""best"" file.zip" AREA + 4294967296 Origin 07 12 "a \"q\" b" x)");
  EXPECT_EQ(record.fileName, R"("my "best" file.zip")");
  EXPECT_EQ(record.areaName, "AREA");
  EXPECT_TRUE(record.plusMark);
  EXPECT_EQ(record.size, 4294967296);
  EXPECT_EQ(record.origin, "Origin");
  EXPECT_EQ(record.flags, 7);
  EXPECT_EQ(record.statusCode, 12);
  EXPECT_EQ(record.description, R"(a \"q\" b)");
  EXPECT_EQ(record.tail, " x");

  const QueueRecord empty = Parse(R"(Announce "" AREA - 1 o 00 00 "")");
  EXPECT_EQ(empty.fileName, R"("")");
  EXPECT_FALSE(empty.plusMark);
  EXPECT_EQ(empty.description, "");
  EXPECT_EQ(empty.tail, "");
}

TEST(QueueRecordTest, LongValuesAreCutToTheirFields) {
  const std::string name(150, 'n');
  const std::string origin(30, 'o');
  const std::string tail(300, 't');
  const QueueRecord record =
      Parse("Announce " + name + " AREA + 1 " + origin + " 00 00 \"d\"" + tail);
  EXPECT_EQ(record.fileName, name.substr(0, kMaxRecordName));
  EXPECT_EQ(record.origin, origin.substr(0, kMaxOrigin));
  EXPECT_EQ(record.tail, tail.substr(0, kMaxRecordTail));
  // The walk went on behind the cut name.
  EXPECT_EQ(record.areaName, "AREA");

  QueueRecord big;
  big.description.assign(kMaxRecordLine, 'd');
  EXPECT_EQ(FormatAnnounceLine(big).size(), kMaxRecordLine);
}

// Every prefix of a line stops the walk at the line's end; a string of exactly that length
// lets the address sanitizer see any read behind it.
TEST(QueueRecordTest, DamagedLinesAreWalkedWithinTheirEnd) {
  const std::string full = R"(Announce "a ""b"" c" "AR EA" + 123 orig 01 00 "de\"sc" tail)";
  for (std::size_t length = 0; length <= full.size(); ++length) {
    const std::string line = full.substr(0, length);
    const QueueRecord record = Parse(line);
    EXPECT_LE(FormatAnnounceLine(record).size(), kMaxRecordLine);
    ExactFields fields;
    EXPECT_EQ(FindExactFields(line, fields), length > full.find("\" tail")) << line;
  }
}

std::string_view SpanOf(std::string_view line, FieldSpan span) {
  return line.substr(span.at, span.length);
}

bool operator==(FieldSpan a, FieldSpan b) { return a.at == b.at && a.length == b.length; }

::testing::AssertionResult SameFields(const ExactFields& a, const ExactFields& b) {
  const FieldSpan ExactFields::*const spans[] = {&ExactFields::fileName, &ExactFields::areaName,
                                                 &ExactFields::mark,     &ExactFields::size,
                                                 &ExactFields::origin,   &ExactFields::flags,
                                                 &ExactFields::status,   &ExactFields::description};
  for (const auto span : spans) {
    if (!(a.*span == b.*span)) {
      return ::testing::AssertionFailure()
             << "a field at " << (a.*span).at << "+" << (a.*span).length << " against "
             << (b.*span).at << "+" << (b.*span).length;
    }
  }
  return ::testing::AssertionSuccess();
}

// The fields of an exact line where the codec writes them, told from the record alone: each
// span holds what formatting the record writes for its field, and a change of the flags or of
// the status in the record changes the formatted line in that span only.
::testing::AssertionResult FieldsWhereTheCodecWritesThem(const std::string& line,
                                                         const ExactFields& fields) {
  const QueueRecord record = Parse(line);
  const auto fail = [&](const char* what) {
    return ::testing::AssertionFailure() << what << " misplaced in " << line;
  };
  if (NameValue(SpanOf(line, fields.fileName)) != record.fileName) return fail("file name");
  if (NameValue(SpanOf(line, fields.areaName)) != record.areaName) return fail("area");
  if (fields.fileName.at != kAnnouncePrefixLength ||
      fields.areaName.at != fields.fileName.at + fields.fileName.length + 1) {
    return fail("a name");
  }
  if (SpanOf(line, fields.mark) != (record.plusMark ? "+" : "-")) return fail("mark");
  if (SpanOf(line, fields.size) != DecimalText(record.size)) return fail("size");
  if (SpanOf(line, fields.origin) != record.origin) return fail("origin");
  if (SpanOf(line, fields.description) != record.description ||
      line[fields.description.at - 1] != '"' ||
      line[fields.description.at + fields.description.length] != '"') {
    return fail("description");
  }
  for (const bool flags : {true, false}) {
    QueueRecord changed = record;
    std::uint16_t& value = flags ? changed.flags : changed.statusCode;
    value = static_cast<std::uint16_t>(value == 42 ? 24 : 42);
    const std::string written = FormatAnnounceLine(changed);
    const FieldSpan span = flags ? fields.flags : fields.status;
    if (written.size() != line.size() || written.compare(0, span.at, line, 0, span.at) != 0 ||
        written.compare(span.at + 2, std::string::npos, line, span.at + 2) != 0 ||
        written.substr(span.at, 2) != DecimalText(value)) {
      return fail(flags ? "flags" : "status");
    }
  }
  return ::testing::AssertionSuccess();
}

// The common shape's edges on either side, each line judged by FindExactFields, whose
// one-pass check must give what the codec alone gives, and by the codec alone.
TEST(ExactFieldsTest, EdgesOfTheCommonShape) {
  const std::string name100(kMaxRecordName, 'n');
  // Quoted names of 100 and 101 characters, the quotes counted.
  std::string quoted100(kMaxRecordName, 'q');
  quoted100.front() = quoted100.back() = '"';
  std::string quoted101(kMaxRecordName + 1, 'q');
  quoted101.front() = quoted101.back() = '"';
  const std::string origin23(kMaxOrigin, 'o');
  const std::string tail255(kMaxRecordTail, 't');
  const auto line = [](const std::string& name, const std::string& area, const std::string& mark,
                       const std::string& size, const std::string& origin,
                       const std::string& rest) {
    return "Announce " + name + " " + area + " " + mark + " " + size + " " + origin + " " + rest;
  };
  const std::string head = "Announce a b + 1 o 00 00 \"";
  const struct {
    std::string line;
    bool exact;
  } rows[] = {
      {line("a", "b", "+", "1", "o", "00 00 \"d\""), true},
      {line("a", "b", "-", "0", "o", "98 07 \"\""), true},
      // An empty field.
      {"Announce  b + 1 o 00 00 \"d\"", false},
      {"Announce a  + 1 o 00 00 \"d\"", false},
      {line("a", "b", "+", "", "o", "00 00 \"d\""), false},
      {line("a", "b", "+", "1", "", "00 00 \"d\""), true},  // the origin may be empty
      // The size: digits without a leading zero.
      {line("a", "b", "+", "01", "o", "00 00 \"d\""), false},
      {line("a", "b", "+", "00", "o", "00 00 \"d\""), false},
      {line("a", "b", "+", "-1", "o", "00 00 \"d\""), true},  // codec only
      {line("a", "b", "+", "+1", "o", "00 00 \"d\""), false},
      {line("a", "b", "+", "999999999999999999", "o", "00 00 \"d\""), true},
      {line("a", "b", "+", "9223372036854775807", "o", "00 00 \"d\""), true},
      {line("a", "b", "+", "9223372036854775808", "o", "00 00 \"d\""), false},
      // The mark and the blank behind it.
      {"Announce a b +1 o 00 00 \"d\"", false},
      {"Announce a b +x1 o 00 00 \"d\"", false},
      {"Announce a b +  1 o 00 00 \"d\"", false},
      {line("a", "b", "*", "1", "o", "00 00 \"d\""), false},
      // Names within the codec's width, plain or quoted.
      {line(name100, "b", "+", "1", "o", "00 00 \"d\""), true},
      {line(name100 + "n", "b", "+", "1", "o", "00 00 \"d\""), false},
      {line("a", name100, "+", "1", "o", "00 00 \"d\""), true},
      {line("a", name100 + "n", "+", "1", "o", "00 00 \"d\""), false},
      {line(quoted100, "b", "+", "1", "o", "00 00 \"d\""), true},
      {line(quoted101, "b", "+", "1", "o", "00 00 \"d\""), false},
      {line("\"a b\"", "\"my area\"", "+", "1", "o", "00 00 \"d\""), true},
      {line("\"a \"\"b\"\" c\"", "\"\"", "+", "1", "o", "00 00 \"d\""), true},
      {line("\"a b", "c\"", "+", "1", "o", "00 00 \"d\""), false},
      {line("a\tb", "c\td", "+", "1", "o", "00 00 \"d\""), true},
      {line("ab\"", "c", "+", "1", "o", "00 00 \"d\""), true},
      {line("a\"b", "c", "+", "1", "o", "00 00 \"d\""), false},
      {"Announce d.zip  GAMES + 1 o 00 00 \"d\"", true},  // the area begins with a blank
      // The origin within its width.
      {line("a", "b", "+", "1", origin23, "00 00 \"d\""), true},
      {line("a", "b", "+", "1", origin23 + "o", "00 00 \"d\""), false},
      {line("a", "b", "+", "1", "o\"", "00 00 \"d\""), true},
      // Two decimal digits of flags and status, and the blanks and quote behind them.
      {line("a", "b", "+", "1", "o", "7x 00 \"d\""), false},
      {line("a", "b", "+", "1", "o", "7 00 \"d\""), false},
      {line("a", "b", "+", "1", "o", "007 00 \"d\""), false},
      {line("a", "b", "+", "1", "o", "00 0 \"d\""), false},
      {line("a", "b", "+", "1", "o", "00  00 \"d\""), false},
      {line("a", "b", "+", "1", "o", "00 00 d\""), false},
      {line("a", "b", "+", "1", "o", "00 00"), false},
      // The description closed by a quote that no backslash precedes; the tail within its
      // width.
      {line("a", "b", "+", "1", "o", "00 00 \"d\\\"e\" tail"), true},
      {line("a", "b", "+", "1", "o", "00 00 \"d\\\""), false},
      {line("a", "b", "+", "1", "o", "00 00 \"d"), false},
      {line("a", "b", "+", "1", "o", "00 00 \"d\"" + tail255), true},
      {line("a", "b", "+", "1", "o", "00 00 \"d\"" + tail255 + "t"), false},
      {line("a", "b", "+", "1", "o", "00 00 \"d\"\"e\""), true},
      // The whole line within the codec's length.
      {head + std::string(kMaxRecordLine - head.size() - 1, 'd') + "\"", true},
      {head + std::string(kMaxRecordLine - head.size(), 'd') + "\"", false},
      // Cut by the codec's length, the formatted line would equal this one; it still holds
      // no closing quote.
      {head + std::string(kMaxRecordLine - head.size(), 'd'), false},
      // Not the start of a well-formed line.
      {"Announce\ta b + 1 o 00 00 \"d\"", false},
      {" Announce a b + 1 o 00 00 \"d\"", false},
      {"Announce", false},
      {"", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line.substr(0, 120));
    ExactFields quick;
    ExactFields codec;
    ASSERT_EQ(FindExactFields(row.line, quick), row.exact);
    ASSERT_EQ(FindExactFieldsThroughCodec(row.line, codec), row.exact);
    if (!row.exact) continue;
    EXPECT_TRUE(SameFields(quick, codec));
    EXPECT_TRUE(FieldsWhereTheCodecWritesThem(row.line, quick));
    EXPECT_EQ(FormatAnnounceLine(Parse(row.line)), row.line);
  }
}

// On every line, well-formed, damaged or arbitrary, the one-pass check gives what the codec
// alone gives, and a line is exact when the codec gives it back exactly.
TEST(ExactFieldsTest, AgreesWithTheCodecOnEveryLine) {
  LineGenerator generator(31337);
  for (int i = 0; i < 6000; ++i) {
    const std::string line = i % 3 == 0   ? generator.WellFormedLine()
                             : i % 3 == 1 ? generator.DamagedLine()
                                          : generator.ArbitraryLine();
    SCOPED_TRACE(line.substr(0, 200));
    ExactFields quick;
    ExactFields codec;
    const bool exact = FindExactFields(line, quick);
    ASSERT_EQ(FindExactFieldsThroughCodec(line, codec), exact);
    const bool roundTrip = line.size() <= kMaxRecordLine && RoundTrip(line) == line;
    // Only the codec's cut makes a line of exactly its length come back without being exact.
    ASSERT_TRUE(exact == roundTrip || (roundTrip && line.size() == kMaxRecordLine));
    if (!exact) continue;
    ASSERT_TRUE(SameFields(quick, codec));
    ASSERT_TRUE(FieldsWhereTheCodecWritesThem(line, quick));
  }
}

}  // namespace
}  // namespace kestrune
