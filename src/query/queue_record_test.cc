// Tests of the queue record codec and of marking one Announce line.

#include "query/queue_record.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/text.h"
#include "model/area_table.h"
#include "query/queue_record_codec.h"

namespace kestrune {
namespace {

QueueRecord Parse(const std::string& line) { return ParseAnnounceLine(line); }

// The line as marking leaves it.
std::string Marked(const std::string& line) {
  std::string marked = line;
  const std::size_t at = MarkedDigitOf(line);
  if (at != kLineUnchanged) marked[at] = MarkedDigit(line[at]);
  return marked;
}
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
    const std::string marked = Marked(line);
    EXPECT_EQ(marked.size(), line.size());
  }
  const char* const damaged[] = {"Announce",   "Announce \"",          "Announce \"\"",
                                 "Announce a", "Announce a b + 1 o 0", "Announce a b + 1 o 0\t00"};
  for (const char* line : damaged) EXPECT_EQ(Marked(line), line) << line;
}

TEST(QueueRecordTest, MarkSetsBitZeroAndKeepsEveryOtherCharacter) {
  struct Case {
    std::string line;
    std::string marked;
  };
  const std::string longDescription(4000, 'x');
  const std::string longTail(300, ' ');
  const std::string longName(120, 'n');
  const std::vector<Case> cases = {
      {R"(Announce a b + 1 o 00 00 "d")", R"(Announce a b + 1 o 01 00 "d")"},
      {R"(Announce a b + 1 o 64 00 "d")", R"(Announce a b + 1 o 65 00 "d")"},
      {R"(Announce a b + 1 o 99 00 "d")", R"(Announce a b + 1 o 99 00 "d")"},
      // A quoted name with blanks: the codec finds the flags.
      {R"(Announce "a b c d" b + 1 o 08 00 "d")", R"(Announce "a b c d" b + 1 o 09 00 "d")"},
      // Not well-formed: only the flags word as the query reader sees it changes.
      {"Announce a b + 1 o 02 00 \"no end", "Announce a b + 1 o 03 00 \"no end"},
      {"Announce\ta  b\t+ 0001 o 02 00 \"d\"", "Announce\ta  b\t+ 0001 o 03 00 \"d\""},
      {R"(Announce a"b c + 1 o 00 00 "d")", R"(Announce a"b c + 1 o 01 00 "d")"},
      {"Announce a b + 1 o 00 00 \"" + longDescription + "\"",
       "Announce a b + 1 o 01 00 \"" + longDescription + "\""},
      {"Announce a b + 1 o 00 00 \"d\"" + longTail, "Announce a b + 1 o 01 00 \"d\"" + longTail},
      {"Announce " + longName + " b + 1 o 00 00 \"d\"",
       "Announce " + longName + " b + 1 o 01 00 \"d\""},
      // No two-digit flags word: unchanged.
      {R"(Announce a b + 1 o 7 00 "d")", R"(Announce a b + 1 o 7 00 "d")"},
      {"Announce a  b + 1 o 00 00 \"d\"", "Announce a  b + 1 o 01 00 \"d\""},
      {R"(Announce "a b" c + 1 o 0x 00 "d)", R"(Announce "a b" c + 1 o 0x 00 "d)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Marked(c.line), c.marked) << c.line;
}

// Generators for the property tests. Lines never hold a carriage return or a Ctrl-Z: the
// text-file rules end a line or the text there.
class LineGenerator {
 public:
  explicit LineGenerator(unsigned seed) : random_(seed) {}

  std::size_t Below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }

  char AnyCharacter() {
    for (;;) {
      const char c = static_cast<char>(Below(256));
      if (c != '\r' && c != '\x1a') return c;
    }
  }

  // Characters from `alphabet` or, now and then, any byte.
  std::string Text(std::size_t length, std::string_view alphabet) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
      text.push_back(Below(8) == 0 ? AnyCharacter() : alphabet[Below(alphabet.size())]);
    }
    return text;
  }

  std::string PlainName() {
    std::string name;
    const std::size_t length = 1 + Below(kMaxRecordName);
    while (name.size() < length) {
      const char c = AnyCharacter();
      if (c != ' ' && c != '"') name.push_back(c);
    }
    return name;
  }

  std::string QuotedName() {
    const std::string value = Text(Below(kMaxRecordName - 1), "ab \"\t");
    std::string written = "\"";
    for (char c : value) written += c == '"' ? std::string("\"\"") : std::string(1, c);
    return written + "\"";
  }

  std::string Name() { return Below(2) == 0 ? PlainName() : QuotedName(); }

  std::string Digits(std::size_t count) {
    std::string digits;
    for (std::size_t i = 0; i < count; ++i) digits.push_back(static_cast<char>('0' + Below(10)));
    return digits;
  }

  std::string Size() {
    const std::uint64_t value = std::uniform_int_distribution<std::uint64_t>(
        0, std::numeric_limits<std::int64_t>::max() >> (Below(4) * 16))(random_);
    return std::to_string(value);
  }

  // A description whose every quote follows a backslash and that does not end in one.
  std::string Description() {
    std::string text = Text(Below(400), "ab \\\"r");
    std::string kept;
    for (char c : text) {
      if (c == '"' && (kept.empty() || kept.back() != '\\')) kept.push_back('\\');
      kept.push_back(c);
    }
    while (!kept.empty() && kept.back() == '\\') kept.pop_back();
    return kept;
  }

  std::string WellFormedLine() {
    const std::string origin = Text(1 + Below(kMaxOrigin), "Oo1-");
    std::string plainOrigin;
    for (char c : origin) plainOrigin.push_back(c == ' ' ? '_' : c);
    return "Announce " + Name() + " " + Name() + " " + (Below(2) ? "+" : "-") + " " + Size() + " " +
           plainOrigin + " " + Digits(2) + " " + Digits(2) + " \"" + Description() + "\"" +
           Text(Below(kMaxRecordTail + 1), "t \"");
  }

  // Random bytes, blanks, quotes and digits behind the keyword, up to 10,000 characters.
  std::string ArbitraryLine() {
    std::string line = Below(4) == 0 ? "" : "Announce ";
    return line + Text(Below(10001 - line.size()), "  \"\"0123456789ab\t\\+-");
  }

  // A well-formed line with a few characters replaced, inserted or removed.
  std::string DamagedLine() {
    std::string line = WellFormedLine();
    for (std::size_t edits = 1 + Below(3); edits > 0; --edits) {
      const std::size_t at = Below(line.size());
      switch (Below(3)) {
        case 0:
          line[at] = Text(1, " \"\t0")[0];
          break;
        case 1:
          line.insert(at, 1, Text(1, " \"\t0")[0]);
          break;
        default:
          line.erase(at, 1);
      }
    }
    return line;
  }

 private:
  std::mt19937 random_;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True when `marked` is `line` with one two-digit decimal field changed from a value v to v
// with bit 0 set, or unchanged.
::testing::AssertionResult DiffersOnlyInFlags(const std::string& line, const std::string& marked) {
  if (line.size() != marked.size()) return ::testing::AssertionFailure() << "length changed";
  std::size_t first = 0;
  while (first < line.size() && line[first] == marked[first]) ++first;
  if (first == line.size()) return ::testing::AssertionSuccess();
  for (std::size_t at : {first - 1, first}) {
    if (first == 0 && at != first) continue;
    if (at + 2 > line.size() || line.compare(at + 2, std::string::npos, marked, at + 2) != 0) {
      continue;
    }
    if (!IsDigit(line[at]) || !IsDigit(line[at + 1])) continue;
    const int before = (line[at] - '0') * 10 + (line[at + 1] - '0');
    const int after = (marked[at] - '0') * 10 + (marked[at + 1] - '0');
    if (IsDigit(marked[at]) && IsDigit(marked[at + 1]) && after == (before | 1)) {
      return ::testing::AssertionSuccess();
    }
  }
  return ::testing::AssertionFailure() << "changed outside a flags field at " << first;
}

TEST(QueueRecordPropertyTest, WellFormedLinesComeBackExactly) {
  LineGenerator generator(20240501);
  for (int i = 0; i < 3000; ++i) {
    const std::string line = generator.WellFormedLine();
    ASSERT_EQ(RoundTrip(line), line);
    const std::string marked = Marked(line);
    ASSERT_TRUE(DiffersOnlyInFlags(line, marked)) << line;
    ASSERT_EQ(Parse(marked).flags, Parse(line).flags | 1) << line;
  }
}

TEST(QueueRecordPropertyTest, ArbitraryLinesKeepEveryCharacterButTheFlags) {
  LineGenerator generator(7);
  for (int i = 0; i < 3000; ++i) {
    const std::string line = i % 2 == 0 ? generator.ArbitraryLine() : generator.DamagedLine();
    ASSERT_TRUE(DiffersOnlyInFlags(line, Marked(line))) << line;
  }
}

// Marking takes shortcuts. On every line the codec gives back exactly, it must give what the
// codec gives with bit 0 set; on any other line it may change only a flags field. Lines at
// the codec's length limit whose description has no closing quote come back exactly only
// through the cut.
TEST(QueueRecordPropertyTest, MarkAgreesWithTheCodec) {
  LineGenerator generator(31337);
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i) {
    lines.push_back(i % 3 == 0   ? generator.WellFormedLine()
                    : i % 3 == 1 ? generator.DamagedLine()
                                 : generator.ArbitraryLine());
  }
  const std::string head = R"(Announce "a b.zip" AREA + 1 orig 04 00 ")";
  for (std::size_t length : {kMaxRecordLine - 1, kMaxRecordLine, kMaxRecordLine + 1}) {
    lines.push_back(head + std::string(length - head.size(), 'd'));
    lines.push_back(head + std::string(length - head.size() - 1, 'd') + "\"");
  }
  // Lines on either side of the edges of the common shape the quick check knows. The tab in
  // the first name moves the query reader's words, so that a line the codec does not give
  // back exactly is marked elsewhere, or not at all.
  const std::string name100 = "a\t" + std::string(kMaxRecordName - 2, 'n');
  const std::string origin23(kMaxOrigin, 'o');
  const std::string tail255(kMaxRecordTail, 't');
  for (const std::string flags : {"00", "01", "98"}) {
    const auto shaped = [&](const std::string& name, const std::string& size,
                            const std::string& origin, const std::string& rest) {
      return "Announce " + name + " AREA + " + size + " " + origin + " " + flags + rest;
    };
    for (const std::string& line : std::vector<std::string>{
             shaped(name100, "1", "o", " 00 \"d\""),
             shaped(name100 + "n", "1", "o", " 00 \"d\""),
             shaped("a\t\"b", "1", "o", " 00 \"d\""),
             shaped("a\t\"", "1", "o", " 00 \"d\""),
             shaped("a\tb", "1", "o", " 00 \"d\""),
             shaped("a\tb", "0", "o", " 00 \"d\""),
             shaped("a\tb", "01", "o", " 00 \"d\""),
             shaped("a\tb", "999999999999999999", "o", " 00 \"d\""),
             shaped("a\tb", "9223372036854775807", "o", " 00 \"d\""),
             shaped("a\tb", "9999999999999999999", "o", " 00 \"d\""),
             shaped("a\tb", "+1", "o", " 00 \"d\""),
             shaped("a\tb", "1", origin23, " 00 \"d\""),
             shaped("a\tb", "1", origin23 + "o", " 00 \"d\""),
             shaped("a\tb", "1", "", " 00 \"d\""),
             shaped("a\tb", "1", "o\"", " 00 \"d\""),
             shaped("a\tb", "1", "o", " 00 \"\""),
             shaped("a\tb", "1", "o", " 00 \"d\\\"e\" tail"),
             shaped("a\tb", "1", "o", " 00 \"d\\\""),
             shaped("a\tb", "1", "o", " 00 \"d\"" + tail255),
             shaped("a\tb", "1", "o", " 00 \"d\"" + tail255 + "t"),
             shaped("a\tb", "1", "o", " 0 \"d\""),
             shaped("a\tb", "1", "o", " 00 d\""),
             shaped("a\tb", "1", "o", "  00 \"d\""),
             shaped("a\tb", "1", "o", " 00"),
             "Announce a AREA * 1 o " + flags + " 00 \"d\"",
             "Announce a AREA +",
             "Announce  a AREA + 1 o " + flags + " 00 \"d\"",
             "Announce\ta AREA + 1 o " + flags + " 00 \"d\"",
         }) {
      lines.push_back(line);
    }
  }
  const std::string plainHead = "Announce a AREA + 1 o 02 00 \"";
  for (std::size_t length : {kMaxRecordLine - 1, kMaxRecordLine, kMaxRecordLine + 1}) {
    lines.push_back(plainHead + std::string(length - plainHead.size() - 1, 'd') + "\"");
  }
  for (const std::string& line : lines) {
    const std::string marked = Marked(line);
    if (line.size() <= kMaxRecordLine && RoundTrip(line) == line) {
      QueueRecord record = Parse(line);
      record.flags |= 1;
      ASSERT_EQ(marked, FormatAnnounceLine(record)) << line;
    } else {
      ASSERT_TRUE(DiffersOnlyInFlags(line, marked)) << line;
    }
    ASSERT_EQ(MarkedDigitOf(line) == kLineUnchanged, marked == line) << line;
  }
}

}  // namespace
}  // namespace kestrune

namespace kestrune {
namespace {

// Lines too long to be held whole are marked by their flags word, which the finder must find
// however the line is cut into pieces: the same word that NthWord finds in the whole line.
TEST(FlagsWordFinderTest, FindsTheFlagsWordAcrossPieces) {
  std::mt19937 random(99);
  const std::string words[] = {"Announce", "a", "bb", "00", "01", "64", "7", "x\ty", "", "  "};
  for (int i = 0; i < 2000; ++i) {
    std::string line;
    while (line.size() < 3100 || random() % 4 != 0) {
      line += words[random() % std::size(words)];
      line += random() % 5 == 0 ? std::string(static_cast<std::size_t>(random() % 2000), 'f')
                                : std::string(random() % 3 == 0 ? "\t" : " ");
      if (line.size() > 20000) break;
    }
    const std::string_view flags = NthWord(std::string_view(line).substr(9), 6);
    const bool due = flags.size() == 2 && flags[0] >= '0' && flags[0] <= '9' &&
                     (flags[1] == '0' || flags[1] == '2' || flags[1] == '4' || flags[1] == '6' ||
                      flags[1] == '8');
    FlagsWordFinder finder;
    for (std::size_t at = 0; at < line.size();) {
      const std::size_t piece = std::min<std::size_t>(line.size() - at, 1 + random() % 700);
      finder.Piece(std::string_view(line).substr(at, piece), 1000 + at);
      at += piece;
    }
    ASSERT_EQ(finder.Found(), due) << line.substr(0, 200);
    if (due) {
      EXPECT_EQ(finder.DigitOffset(), 1000 + (flags.data() - line.data()) + 1);
      EXPECT_EQ(finder.Digit(), flags[1]);
    }
    EXPECT_EQ(MarkedDigitOf(line) != kLineUnchanged, due);
  }
}

}  // namespace
}  // namespace kestrune
