// The "@" codes that each template section knows, with the options each acts on and what
// each writes, and the one scanner that finds them in a line. The announce writer renders
// through both, the template check judges a line through both, and the test that checks the
// user guide against the program reads the tables, so that a new code cannot be added
// without being documented and checked. A pair that is no code of its section is ordinary:
// in a body line it writes its letter, in a list pattern or in the footer nothing.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace kestrune {

// Which of the options behind its letter a code acts on. Every code that takes options reads
// all three alike (",width,alignment,style"); those it does not act on are read and ignored.
// A code that takes none reads no comma: what follows it is ordinary text.
enum class CodeOptions {
  kNone,
  kWidth,           // a width or count only ("@d", "@n")
  kWidthAlignment,  // text fields
  kField,           // number fields: width, alignment and number style
};

// What a code writes. "@D" writes the run's date in the body and in the footer alike; the
// two letters of the file size and of the byte total write the same.
enum class CodeValue {
  kAreaName,
  kAreaBytes,
  kAreaFiles,
  kList,
  kDate,
  kAtSign,
  kFileName,
  kFileSize,
  kFileOrigin,
  kDescription,
  kLineEnds,
  kAreaCount,
  kTotalBytes,
  kTotalFiles,
  kIdentification,
};

struct TemplateCode {
  std::string_view text;  // "@" and the code letter ("@l(" for the list)
  CodeOptions options;
  CodeValue value;
};

// Body template lines: area name, byte total, file count, the list, the run's date, and
// "@@" for an "@".
inline constexpr std::array<TemplateCode, 6> kBodyCodes = {{
    {"@a", CodeOptions::kWidthAlignment, CodeValue::kAreaName},
    {"@T", CodeOptions::kField, CodeValue::kAreaBytes},
    {"@t", CodeOptions::kField, CodeValue::kAreaFiles},
    {"@l(", CodeOptions::kNone, CodeValue::kList},
    {"@D", CodeOptions::kWidthAlignment, CodeValue::kDate},
    {"@@", CodeOptions::kNone, CodeValue::kAtSign},
}};
// Inside a list pattern "@l(...)": per-file codes.
inline constexpr std::array<TemplateCode, 6> kListCodes = {{
    {"@f", CodeOptions::kWidthAlignment, CodeValue::kFileName},
    {"@s", CodeOptions::kField, CodeValue::kFileSize},
    {"@S", CodeOptions::kField, CodeValue::kFileSize},
    {"@O", CodeOptions::kWidthAlignment, CodeValue::kFileOrigin},
    {"@d", CodeOptions::kWidth, CodeValue::kDescription},
    {"@n", CodeOptions::kWidth, CodeValue::kLineEnds},
}};
// Footer lines (and header lines with HEADERCODES): run totals, the identification line and
// the run's date.
inline constexpr std::array<TemplateCode, 6> kFooterCodes = {{
    {"@A", CodeOptions::kField, CodeValue::kAreaCount},
    {"@s", CodeOptions::kField, CodeValue::kTotalBytes},
    {"@S", CodeOptions::kField, CodeValue::kTotalBytes},
    {"@F", CodeOptions::kField, CodeValue::kTotalFiles},
    {"@V", CodeOptions::kNone, CodeValue::kIdentification},
    {"@D", CodeOptions::kWidthAlignment, CodeValue::kDate},
}};

// The code of `codes` whose letter is `letter`, or null when the pair is no code there.
inline const TemplateCode* CodeOfLetter(std::span<const TemplateCode> codes, char letter) {
  const auto code = std::find_if(codes.begin(), codes.end(),
                                 [&](const TemplateCode& c) { return c.text[1] == letter; });
  return code == codes.end() ? nullptr : &*code;
}

// Scans `text` (a body line, a list pattern, a footer line) once, from left to right, as the
// writer renders it and the template check reads it. An "@" and the character behind it make
// a pair, whatever that character is.
//   scan.Plain(run)            each run of characters up to the next "@" or the text's end;
//   scan.Code(code, text, pos) a pair that `codes` holds, pos at its letter; the call moves
//                              pos to the last character the code consumes (its options, or
//                              the ")" that ends a list);
//   scan.NoCode(letter)        a pair that `codes` does not hold;
//   scan.LoneAt()              an "@" that ends the text, with no letter behind it.
template <typename Scan>
void ScanTemplateText(std::string_view text, std::span<const TemplateCode> codes, Scan& scan) {
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    const std::size_t at = std::min(text.find('@', pos), text.size());
    if (at != pos) {
      scan.Plain(text.substr(pos, at - pos));
      pos = at;
      if (pos == text.size()) break;
    }
    if (++pos == text.size()) {
      scan.LoneAt();
      break;
    }
    const TemplateCode* code = CodeOfLetter(codes, text[pos]);
    if (code == nullptr) {
      scan.NoCode(text[pos]);
    } else {
      scan.Code(*code, text, pos);
    }
  }
}

// The pattern of the list that "@l" opens at text[letter]: from the character after the one
// behind the "l" (which should be "(") up to the next ")", or to the text's end.
struct ListPattern {
  std::string_view pattern;
  std::size_t close = 0;  // the position of the ")", or the text's size when there is none
};

inline ListPattern FindListPattern(std::string_view text, std::size_t letter) {
  const std::size_t start = std::min(letter + 2, text.size());
  const std::size_t close = std::min(text.find(')', start), text.size());
  return {text.substr(start, close - start), close};
}

}  // namespace kestrune
