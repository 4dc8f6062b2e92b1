// Fields of the announcement: the options that follow a template code, and the writing of
// text and number fields with a width, an alignment and a number style.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/text_file.h"
#include "config/settings.h"

namespace kestrune {

// The options of the code being rendered.
struct FieldFormat {
  // 0: the field is as long as its value. After a field was written: the characters written.
  // "@n" reads it as a count of line ends, "@d" as its wrap width.
  std::uint8_t width = 0;
  char alignment = 'D';    // upper-cased; 'R' right, 'C' centred, anything else left
  char numberStyle = 'D';  // upper-cased; 'S' digit groups, 'K' kilobytes, anything else plain
};

// The state of one section while it is rendered, handed explicitly to every code.
struct WriterContext {
  TextWriter& out;
  const Settings& settings;
  FieldFormat format;
  // Characters written so far for the current file of a list; the indent of descriptions.
  // Held at 255 when more are written.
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

// Reads the options behind the code letter at text[pos]: ",width", ",width,alignment" and
// ",width,alignment,style", any of them left empty by writing the commas alone. Only the low
// 8 bits of the width count. On return pos is at the last character the code consumed (its
// letter, a digit, a comma or an option letter); options never reach beyond the text.
FieldFormat ParseFieldFormat(std::string_view text, std::size_t& pos);

// Writes `text` cut or filled with blanks to context.format.width (0: the text's own length,
// at most 255) and leaves in width the number of characters written.
void WriteTextField(WriterContext& context, std::string_view text);

// Writes `value` in decimal, in digit groups ('S') or in kilobytes ('K'), as a text field.
void WriteNumberField(WriterContext& context, std::int64_t value);

void WriteBlanks(TextWriter& out, std::uint8_t count);

// `text` with `separator` between groups of three characters counted from the right; a
// leading minus sign stays in front of the first group.
std::string GroupDigits(char separator, std::string_view text);

// `value` / 1024 rounded with halves away from zero, in decimal, followed by "K".
std::string KilobyteText(std::int64_t value);

// Advances a list column by `count`, holding it at 255.
void AdvanceListColumn(WriterContext& context, std::size_t count);

}  // namespace kestrune
