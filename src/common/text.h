// Small text operations shared by every subsystem: field maxima, words, digits, ASCII letter
// case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrune {

// The longest value a short text field holds; longer values are cut when stored. It is also
// the most characters a line of a text file gives (the rest is passed over), the widest
// field of the announcement and the highest column a list counts to.
inline constexpr std::size_t kShortStringMax = 255;

// The first `max` characters of `text` (all of it when shorter), as a stored field value.
inline std::string CutTo(std::string_view text, std::size_t max) {
  return std::string(text.substr(0, max));
}

// Blank and tab, the characters that separate words.
inline bool IsWordSeparator(char c) { return c == ' ' || c == '\t'; }

// Word number n of `text` (n = 0 counts as 1), or empty when the text has fewer words.
// A word is a maximal run of characters other than blank and tab.
std::string_view NthWord(std::string_view text, std::uint32_t n);

// The first `words.size()` words of `text` into `words`, in one pass over it; empty for the
// words it lacks.
void SplitFirstWords(std::string_view text, std::span<std::string_view> words);

// A decimal digit, 0 to 9 (ASCII only, whatever the locale).
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// `c` turned into A-Z when it is a-z; every other byte unchanged.
inline char UpperCaseLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// `c` turned into a-z when it is A-Z; every other byte unchanged.
inline char LowerCaseLetter(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `text` with a-z turned into A-Z; every other byte unchanged.
std::string UpperCaseText(std::string_view text);

// `text` with A-Z turned into a-z; every other byte unchanged.
std::string LowerCaseText(std::string_view text);

// `text` between two double quotes, as messages show a text from a file or a command line.
inline std::string QuotedText(std::string_view text) {
  std::string quoted(1, '"');
  quoted.append(text);
  quoted += '"';
  return quoted;
}

}  // namespace kestrune
