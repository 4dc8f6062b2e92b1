// The description of a listed file, as the line store keeps it, written wrapped, with
// continuation lines indented under the list's column.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/text_file.h"
#include "writer/text_measure.h"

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
  // How the characters are counted; a UTF-8 character is never cut.
  TextMeasure measure = TextMeasure::kBytes;
};

// Writes `text`, what the description code shows for a file (the line store's
// QueueLine::shown): a backslash writes the character behind it, and "\r" starts a new
// line. No line end follows the last character.
void WriteDescription(TextWriter& out, std::string_view text, const DescriptionLayout& layout);

}  // namespace kestrune
