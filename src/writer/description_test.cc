// Descriptions: what the reading shows of a line, the wrap loop, the escapes, the bad form.

#include "writer/description.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "created_file.h"
#include "memory_platform.h"
#include "query/line_reading.h"

namespace kestrune {
namespace {

using testing::CreateForWriting;
using testing::MemoryPlatform;

// An Announce line whose description text is `text` (its first four characters are hidden).
std::string AnnounceLine(const std::string& text, const std::string& area = "UTILS") {
  return "Announce TOOL.ZIP " + area + " + 12345 node 00 00 \"" + text + "\"";
}

// What the description code shows for `line` as its one reading finds it: the description,
// or for a "<BAD>" file the area field.
std::string Shown(const std::string& line, bool badEntry = false) {
  const LineReading reading = ReadQueryLineInFull(line, line.size());
  const FieldSpan span = badEntry ? reading.badEntry : reading.description;
  return line.substr(span.at, span.length);
}

class DescriptionTest : public ::testing::Test {
 protected:
  // What WriteDescription writes for `shown`.
  std::string WrittenText(const std::string& shown, DescriptionLayout layout) {
    TextWriter out;
    EXPECT_EQ(CreateForWriting(platform_, "desc.out", out), 0);
    WriteDescription(out, shown, layout);
    out.Close();
    return platform_.files["desc.out"];
  }
  // What is written for the description `text` of an Announce line.
  std::string Written(const std::string& text, std::uint8_t wrapWidth, std::uint8_t column) {
    return WrittenText(Shown(AnnounceLine(text)), {.wrapWidth = wrapWidth, .column = column});
  }
  // With WORDWRAP.
  std::string WrittenAtBlanks(const std::string& text, std::uint8_t wrapWidth,
                              std::uint8_t column) {
    return WrittenText(Shown(AnnounceLine(text)),
                       {.wrapWidth = wrapWidth, .column = column, .atBlanks = true});
  }

 private:
  MemoryPlatform platform_;
};

const std::string kTen(10, ' ');

TEST_F(DescriptionTest, WrapsUnderTheColumn) {
  EXPECT_EQ(Written("[1] abcdefghijkl", 6, 10), "abcde\r\n" + kTen + "fghij\r\n" + kTen + "kl");
  // A span that fits on the current line gets no line end.
  EXPECT_EQ(Written("[1] abcde", 6, 10), "abcde");
  EXPECT_EQ(Written("[1] abcdef", 6, 10), "abcde\r\n" + kTen + "f");
}

// The layout one unit at a time, as the rule reads, over the characters of the span of the
// description that is shown (each a byte, or a UTF-8 character): the reference for the
// writing in runs.
std::string LaidOutUnitByUnit(const std::vector<std::string>& characters, unsigned wrapWidth,
                              unsigned column, bool atBlanks) {
  const bool wraps = wrapWidth > 1;
  const std::string escapeIndent(column < 4 ? 0 : column - 4, ' ');
  const auto joined = [](const std::vector<std::string>& line) {
    std::string text;
    for (const std::string& c : line) text += c;
    return text;
  };
  std::string out;
  std::vector<std::string> line;
  unsigned k = 1;
  for (std::size_t p = 0; p < characters.size(); ++p) {
    std::string c = characters[p];
    bool lineBreak = false;
    if (c == "\\" && p + 1 < characters.size()) {
      c = characters[++p];
      lineBreak = c == "r";
    }
    if (wraps && k >= wrapWidth) {
      std::vector<std::string> carried;
      const auto blank = std::find(line.rbegin(), line.rend(), " ");
      const std::size_t at = static_cast<std::size_t>(line.rend() - blank) - 1;
      if (atBlanks && c != " " && !lineBreak && blank != line.rend() && at > 0) {
        carried.assign(line.begin() + static_cast<long>(at) + 1, line.end());
        line.resize(at);
      }
      out += joined(line) + "\r\n" + std::string(column, ' ');
      line = carried;
      k = 1 + static_cast<unsigned>(line.size());
      if (atBlanks && c == " " && !lineBreak) continue;
    }
    if (lineBreak) {
      out += joined(line) + "\r\n" + escapeIndent;
      line.clear();
      k = 1;
    } else {
      line.push_back(c);
    }
    ++k;
  }
  return out + joined(line);
}

TEST_F(DescriptionTest, WritesInRunsWhatTheLayoutUnitByUnitWrites) {
  std::mt19937 random(5);
  const std::string alphabet = "ab  \\r";
  for (int i = 0; i < 4000; ++i) {
    std::string text(random() % 300, 'a');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    const auto wrapWidth = static_cast<std::uint8_t>(i % 5 == 0 ? random() % 3 : random() % 80);
    const auto column = static_cast<std::uint8_t>(random() % 30);
    const bool atBlanks = i % 2 == 0;
    SCOPED_TRACE(text + " width " + std::to_string(wrapWidth) + " column " +
                 std::to_string(column) + (atBlanks ? " at blanks" : ""));
    std::vector<std::string> shown;
    for (std::size_t p = std::min<std::size_t>(4, text.size()); p < text.size(); ++p) {
      shown.emplace_back(1, text[p]);
    }
    ASSERT_EQ(
        atBlanks ? WrittenAtBlanks(text, wrapWidth, column) : Written(text, wrapWidth, column),
        LaidOutUnitByUnit(shown, wrapWidth, column, atBlanks));
  }
}

// Counted in UTF-8 characters, the same layout takes each character whole, escaped or not,
// and each byte of invalid UTF-8 as a character of its own; the bytes of the same text
// counted one by one lay out otherwise.
TEST_F(DescriptionTest, CountedInUtf8CharactersEachCharacterIsOneUnit) {
  std::mt19937 random(7);
  // Pieces of text and the characters each is: whole characters of one to four bytes, a blank,
  // the escape's backslash and "r", bytes that are no part of valid UTF-8, and the first two
  // bytes of a three-byte character (two invalid bytes). No piece begins with a continuation
  // byte, which could complete the piece before it.
  const std::vector<std::vector<std::string>> pieces = {{"a"},
                                                        {" "},
                                                        {"\\"},
                                                        {"r"},
                                                        {"\xC3\xA9"},
                                                        {"\xE2\x82\xAC"},
                                                        {"\xF0\x9F\x98\x80"},
                                                        {"\xFF"},
                                                        {"\xC0"},
                                                        {"\xE2", "\x82"}};
  for (int i = 0; i < 4000; ++i) {
    std::string text;
    std::vector<std::string> characters;
    for (std::size_t n = random() % 120; n > 0; --n) {
      for (const std::string& c : pieces[random() % pieces.size()]) {
        text += c;
        characters.push_back(c);
      }
    }
    const auto wrapWidth = static_cast<std::uint8_t>(i % 5 == 0 ? random() % 3 : random() % 40);
    const auto column = static_cast<std::uint8_t>(random() % 30);
    const bool atBlanks = i % 2 == 0;
    SCOPED_TRACE(text + " width " + std::to_string(wrapWidth) + " column " +
                 std::to_string(column) + (atBlanks ? " at blanks" : ""));
    ASSERT_EQ(WrittenText(text, {wrapWidth, column, atBlanks, TextMeasure::kUtf8}),
              LaidOutUnitByUnit(characters, wrapWidth, column, atBlanks));
  }
}

// WORDWRAP: a wrap goes at the last blank within the width, which is not written; a word
// longer than the width is cut as without it; escapes and "\r" lines as without it.
TEST_F(DescriptionTest, WordWrapBreaksAtTheLastBlank) {
  const std::string kTwo(2, ' ');
  const struct {
    std::string text;
    std::uint8_t width;
    std::string written;
  } rows[] = {
      {"[1] one two three", 9, "one two\r\n  three"},
      {"[1] one two three", 8, "one two\r\n  three"},  // the blank falls at the wrap
      {"[1] one two three", 6, "one\r\n  two\r\n  three"},
      {"[1] abcdefghijkl mn", 6, "abcde\r\n  fghij\r\n  kl mn"},  // a long word is cut
      {"[1] ab c\\\"d ef", 7, "ab c\"d\r\n  ef"},                 // an escape counts once
      {"[1] fits on one", 40, "fits on one"},
      {"[1] one\\r  two three", 8, "one\r\n  two\r\n  three"},
      {"[1] one two three", 0, "one two three"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text + " at " + std::to_string(row.width));
    EXPECT_EQ(WrittenAtBlanks(row.text, row.width, 2), row.written);
  }
  // Without WORDWRAP the same text is cut in the middle of a word.
  EXPECT_EQ(Written("[1] one two three", 9, 2), "one two \r\n" + kTwo + "three");
}

TEST_F(DescriptionTest, HidesTheFirstFourCharacters) {
  EXPECT_EQ(Written("abcde", 40, 0), "e");
  EXPECT_EQ(Written("abcd", 40, 0), "");
  EXPECT_EQ(Written("", 40, 0), "");
}

TEST_F(DescriptionTest, AppliesBackslashEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(    say \"hi\")", R"(say "hi")"},
      {R"(    C:\\UTIL)", R"(C:\UTIL)"},
      {R"(    \n)", "n"},
      {R"(    a\)", R"(a\)"},  // a backslash that ends the span has nothing to escape
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Written(text, 40, 0), expected) << text;
}

TEST_F(DescriptionTest, BackslashRStartsALineIndentedByTheColumnLessFour) {
  EXPECT_EQ(Written(R"(    one\rtwo)", 40, 10), "one\r\n      two");
  EXPECT_EQ(Written(R"(    one\rtwo)", 40, 2), "one\r\ntwo");
  // The line opened by the escape takes at most width - 2 characters: the escape counts.
  EXPECT_EQ(Written(R"(    ab\rcdefgh)", 6, 10), "ab\r\n      cdef\r\n" + kTen + "gh");
}

TEST_F(DescriptionTest, WrapWidthZeroOrOneWritesTheSpanWhole) {
  const std::string text = "    " + std::string(300, 'x') + R"(\r\"end)";
  const std::string expected = std::string(300, 'x') + "\r\n    \"end";
  EXPECT_EQ(Written(text, 0, 8), expected);
  EXPECT_EQ(Written(text, 1, 8), expected);
}

TEST_F(DescriptionTest, WritesDescriptionsBeyondTheSearchedPartWhole) {
  const std::string words(250, 'w');
  EXPECT_EQ(Written("    " + words, 255, 0), words);
}

TEST_F(DescriptionTest, BadEntryFormWritesTheAreaFieldAndTheCharacterBehindIt) {
  const std::string line = AnnounceLine("    text", "GAMES");
  EXPECT_EQ(WrittenText(Shown(line, true), {40, 0}), "GAMES ");
  EXPECT_EQ(WrittenText(Shown(line, true), {4, 0}), "GAM\r\nES ");
  // A line that ends with its area field has no character behind it.
  EXPECT_EQ(WrittenText(Shown("Announce X.ZIP AREA", true), {40, 0}), "AREA");
  EXPECT_EQ(WrittenText(Shown("Announce X.ZIP ", true), {40, 0}), "");
}

// A line read by its fields shows what lies where the codec found its description and area
// field: a tail behind the description is not written, a quoted area is written whole, and
// a description that reaches beyond the kept characters ends with them. A line read by words
// shows what lies behind the blanks counted, as the shape of a usual line has them.
TEST_F(DescriptionTest, ShowsWhatTheReadingFound) {
  const std::string line = R"(Announce "my file.zip" "MY AREA" + 1 n 00 00 "    Desc." tail)";
  EXPECT_EQ(WrittenText(Shown(line), {40, 0}), "Desc.");
  EXPECT_EQ(WrittenText(Shown(line, true), {40, 0}), "\"MY AREA\" ");

  const std::string longLine = "Announce a b + 1 n 00 00 \"    " + std::string(2970, 'x') + "\"";
  ASSERT_EQ(ReadQueryLineInFull(longLine, longLine.size()).kind, LineKind::kByFields);
  EXPECT_EQ(WrittenText(Shown(longLine), {0, 0}), std::string(kMaxKeptLine - 30, 'x'));
  // By words: the second blank before the area shifts the blanks counted by one.
  EXPECT_EQ(WrittenText(Shown(R"(Announce a.zip  UTIL + 1 n 00 00 "    Words.")"), {40, 0}),
            "   Words.");
  EXPECT_EQ(WrittenText(Shown(R"(Announce a.zip  UTIL + 1 n 00 00 "    Words.")", true), {40, 0}),
            " UTIL");
}

}  // namespace
}  // namespace kestrune
