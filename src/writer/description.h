// The description of a listed file, fetched again from its Announce line in the line store
// and written wrapped, with continuation lines indented under the list's column.
#pragma once

#include <cstdint>

#include "common/text_file.h"
#include "query/line_store.h"

namespace kestrune {

// How a description is laid out on the announcement's lines.
struct DescriptionLayout {
  // An output line gets at most wrapWidth - 1 characters (a line opened by a "\r" escape one
  // fewer); 0 or 1 writes the description without wrapping.
  std::uint8_t wrapWidth = 0;
  // A wrap starts the next line with this many blanks, a "\r" escape with column - 4.
  std::uint8_t column = 0;
  // WORDWRAP: a wrap goes at the last blank within the width when the line holds one (that
  // blank is not written); a word longer than the width is cut as without it.
  bool atBlanks = false;
};

// What a listed file's description is made of.
enum class DescriptionForm {
  kDescription,  // the quoted description without its first four characters
  kAreaField,    // a file of the "<BAD>" area: the line's area field and the character behind it
};

// Writes the description of query line `lineNumber` in `form` (nothing when the store does
// not hold the line). A line read by its fields has the description and the area field where
// the record codec found them; in any other line they are found by counting blanks. A backslash
// writes the character behind it, and "\r" starts a new line. No line end follows the last
// character.
void WriteDescription(TextWriter& out, const LineStore& store, std::uint32_t lineNumber,
                      DescriptionForm form, const DescriptionLayout& layout);

}  // namespace kestrune
