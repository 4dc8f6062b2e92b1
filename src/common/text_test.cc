// Words, letter case, field maxima and control bytes.

#include "common/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kestrune {
namespace {

TEST(NthWordTest, FindsWordsBetweenBlanksAndTabs) {
  const struct {
    std::string text;
    std::uint32_t n;
    std::string word;
  } cases[] = {
      {"alpha beta gamma", 1, "alpha"},
      {"alpha beta gamma", 0, "alpha"},  // 0 counts as 1
      {"alpha beta gamma", 3, "gamma"},
      {"alpha beta gamma", 4, ""},
      {" \t alpha\t\t beta  ", 2, "beta"},
      {" \t alpha\t\t beta  ", 3, ""},
      {"", 1, ""},
      {"   \t ", 1, ""},
      {"one\ntwo three", 1, "one\ntwo"},  // only blank and tab separate words
      {"a;b c", 1, "a;b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NthWord(c.text, c.n), c.word) << "[" << c.text << "] word " << c.n;
    // The split of the first words finds the same word.
    std::string_view words[4];
    SplitFirstWords(c.text, words);
    EXPECT_EQ(words[std::max(c.n, 1u) - 1], c.word) << "[" << c.text << "] split " << c.n;
  }
}

TEST(LetterCaseTest, TouchesOnlyAsciiLetters) {
  // The signs @ [ ` { are the direct neighbours of A, Z, a and z, so a range one too wide would
  // change them. \xe4 and \xc4 lie 32 apart, like the two cases of a letter, yet must stay.
  const std::string text = "az AZ 09 @[`{ \xe4\xc4\xff";
  EXPECT_EQ(UpperCaseText(text), "AZ AZ 09 @[`{ \xe4\xc4\xff");
  EXPECT_EQ(LowerCaseText(text), "az az 09 @[`{ \xe4\xc4\xff");
  EXPECT_EQ(UpperCaseText(""), "");
}

// Every byte against the ASCII rule, whatever its sign as a char.
TEST(LetterCaseTest, DigitsAndLettersOfEveryByte) {
  // Counts in int because char may be signed: byte 228 then becomes -28, and the expected results
  // must not depend on that.
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    const bool lower = byte >= 'a' && byte <= 'z';
    const bool upper = byte >= 'A' && byte <= 'Z';
    EXPECT_EQ(IsDigit(c), byte >= '0' && byte <= '9') << byte;
    EXPECT_EQ(UpperCaseLetter(c), lower ? static_cast<char>(byte - 32) : c) << byte;
    EXPECT_EQ(LowerCaseLetter(c), upper ? static_cast<char>(byte + 32) : c) << byte;
  }
}

TEST(CutToTest, CutsOnlyLongerValues) {
  EXPECT_EQ(CutTo("abcdef", 3), "abc");
  EXPECT_EQ(CutTo("abc", 3), "abc");
  EXPECT_EQ(CutTo("ab", 3), "ab");
  // Holds only while kShortStringMax is 255.
  EXPECT_EQ(CutTo(std::string(300, 'x'), kShortStringMax), std::string(255, 'x'));
}

}  // namespace
}  // namespace kestrune
