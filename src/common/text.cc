// Words and ASCII letter case.

#include "common/text.h"

namespace kestrune {

// The result is a view into `text`, valid only while those characters live; each call scans again
// from the start.
std::string_view NthWord(std::string_view text, std::uint32_t n) {
  if (n == 0) n = 1;
  std::size_t pos = 0;
  for (std::uint32_t word = 1;; ++word) {
    while (pos < text.size() && IsWordSeparator(text[pos])) ++pos;
    // Trailing separators make no empty word: "a b " with n = 3 returns here.
    if (pos == text.size()) return {};
    const std::size_t start = pos;
    while (pos < text.size() && !IsWordSeparator(text[pos])) ++pos;
    if (word == n) return text.substr(start, pos - start);
  }
}

void SplitFirstWords(std::string_view text, std::span<std::string_view> words) {
  std::size_t pos = 0;
  for (std::string_view& word : words) {
    while (pos < text.size() && IsWordSeparator(text[pos])) ++pos;
    // Once the text runs out, start and pos both equal text.size(), where substr still gives an
    // empty view, so leftover entries are overwritten as empty.
    const std::size_t start = pos;
    while (pos < text.size() && !IsWordSeparator(text[pos])) ++pos;
    word = text.substr(start, pos - start);
  }
}

std::string UpperCaseText(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = UpperCaseLetter(c);
  return result;
}

std::string LowerCaseText(std::string_view text) {
  std::string result(text);
  // Bytes are replaced one for one, so the length stays the same.
  for (char& c : result) c = LowerCaseLetter(c);
  return result;
}

}  // namespace kestrune
