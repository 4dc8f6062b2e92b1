// Fields of the announcement: the options that follow a template code, and the writing of
// text and number fields with a width, an alignment and a number style.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/text.h"
#include "common/text_file.h"
#include "config/settings.h"
#include "writer/text_measure.h"

namespace kestrune {

// Where a field's value stands in its width.
enum class FieldAlignment { kLeft, kRight, kCentre };

// How a number field writes its number.
enum class NumberStyle { kPlain, kDigitGroups, kKilobytes };

// The letter (either case) that asks for an option's default: left, or plain decimal.
inline constexpr char kDefaultOptionLetter = 'D';

// The alignment that `letter` names in either case: 'R' right, 'C' centred, 'L' left. Any
// other letter names none, and the field is aligned left.
std::optional<FieldAlignment> AlignmentNamed(char letter);

// The number style that `letter` names in either case: 'S' digit groups, 'K' kilobytes. Any
// other letter names none, and the number is written in plain decimal.
std::optional<NumberStyle> NumberStyleNamed(char letter);

// The options of a text or number field, as the writer acts on them.
struct FieldFormat {
  std::uint8_t width = 0;  // the width asked for; 0: the field is as long as its value
  FieldAlignment alignment = FieldAlignment::kLeft;
  NumberStyle numberStyle = NumberStyle::kPlain;
};

// The state of one section while it is rendered, handed explicitly to every code.
struct WriterContext {
  TextWriter& out;
  const Settings& settings;
  TextMeasure measure;  // how the section's characters are counted
  // Characters written so far for the current file of a list; the indent of descriptions.
  // Held at kShortStringMax when more are written.
  std::uint8_t listColumn = 0;
};

// The options behind a code letter as a template line writes them.
struct FieldOptionsText {
  bool opened = false;              // a comma follows the code letter
  std::string_view width;           // the digits behind it, empty when none follow
  bool secondComma = false;         // a comma follows the width
  std::optional<char> alignment;    // the character behind the second comma, unless a comma
  bool thirdComma = false;          // a comma follows the alignment (or the second comma)
  std::optional<char> numberStyle;  // the character behind the third comma
};

// Finds the options behind the code letter at text[pos] as ParseFieldFormat reads them, and
// moves pos to the last character they take.
FieldOptionsText ScanFieldOptions(std::string_view text, std::size_t& pos);

// The value of a width's digits as the writer keeps it: only their low 8 bits count.
std::uint8_t WidthValue(std::string_view digits);

// Reads the options behind the code letter at text[pos]: ",width", ",width,alignment" and
// ",width,alignment,style", any of them left empty by writing the commas alone. On return
// pos is at the last character the code consumed (its letter, a digit, a comma or an option
// letter); options never reach beyond the text.
FieldFormat ParseFieldFormat(std::string_view text, std::size_t& pos);

// The number of a code that takes only a number ("@d"'s wrap width, "@n"'s count): the
// options read and consumed as ParseFieldFormat does, the width's place alone counting.
std::uint8_t ParseNumberOption(std::string_view text, std::size_t& pos);

// Writes `text` cut or filled with blanks to format.width (0: the text's own length, at most
// kShortStringMax) and returns the number of characters written, characters counted and
// cut whole as `measure` says.
std::uint8_t WriteTextField(TextWriter& out, const FieldFormat& format, std::string_view text,
                            TextMeasure measure);

// Writes `value` in decimal, in digit groups of `separator` or in kilobytes, as a text field
// counted in bytes (a separator is one character, whatever its byte); returns the number of
// characters written.
std::uint8_t WriteNumberField(TextWriter& out, const FieldFormat& format, char separator,
                              std::int64_t value);

// Writes `count` blanks. Kept in the header: descriptions write blanks at every wrap.
inline void WriteBlanks(TextWriter& out, std::uint8_t count) {
  static constexpr std::string_view kBlanks =
      "                                                                                    "
      "                                                                                    "
      "                                                                                    "
      "   ";
  static_assert(kBlanks.size() == kShortStringMax);
  out.Write(kBlanks.substr(0, count));
}

// Advances a list column by `count`, holding it at kShortStringMax.
void AdvanceListColumn(WriterContext& context, std::size_t count);

}  // namespace kestrune
