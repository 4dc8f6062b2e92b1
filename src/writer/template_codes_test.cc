// The scanner of template lines: what it hands on for each piece of a line, and where a code
// leaves it.

#include "writer/template_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"

namespace kestrune {
namespace {

// Writes down each call of the scanner; a code consumes the digits behind its letter, so that
// the scan goes on behind them.
struct Recorder {
  std::vector<std::string> calls;

  void Plain(std::string_view run) { calls.push_back("plain " + std::string(run)); }
  void NoCode(char letter) { calls.push_back(std::string("none ") + letter); }
  void LoneAt() { calls.push_back("lone @"); }
  void Code(const TemplateCode& code, std::string_view text, std::size_t& pos) {
    calls.push_back("code " + std::string(code.text));
    while (pos + 1 < text.size() && IsDigit(text[pos + 1])) ++pos;
  }
};

TEST(ScanTemplateTextTest, HandsOnRunsPairsAndTheLoneAt) {
  const struct {
    std::string text;
    std::vector<std::string> calls;
  } rows[] = {
      {"", {}},
      {"plain text only", {"plain plain text only"}},
      {"@a", {"code @a"}},
      {"[@a] @T42 bytes", {"plain [", "code @a", "plain ] ", "code @T", "plain  bytes"}},
      {"@a@t@T", {"code @a", "code @t", "code @T"}},
      {"mail@host", {"plain mail", "none h", "plain ost"}},
      {"@@a", {"code @@", "plain a"}},  // the second "@" is the letter of the first
      {"@\r@ @", {"none \r", "none  ", "lone @"}},
      {"100%@", {"plain 100%", "lone @"}},
      {"@A", {"none A"}},  // a footer code is no body code
  };
  for (const auto& row : rows) {
    Recorder recorder;
    ScanTemplateText(row.text, kBodyCodes, recorder);
    EXPECT_EQ(recorder.calls, row.calls) << row.text;
  }
}

TEST(FindListPatternTest, RunsFromBehindTheParenthesisToTheNextClosingOne) {
  const struct {
    std::string text;
    std::size_t letter;
    std::string pattern;
    std::size_t close;
  } rows[] = {
      {"@l(@f)", 1, "@f", 5}, {"x @l( @f ) @l(y)", 3, " @f ", 9},
      {"@lx@f)", 1, "@f", 5},  // any character behind the "l" opens the list
      {"@l(@f", 1, "@f", 5},   // no ")": to the end
      {"@l(", 1, "", 3},      {"@l", 1, "", 2},
  };
  for (const auto& row : rows) {
    const ListPattern list = FindListPattern(row.text, row.letter);
    EXPECT_EQ(list.pattern, row.pattern) << row.text;
    EXPECT_EQ(list.close, row.close) << row.text;
  }
}

}  // namespace
}  // namespace kestrune
