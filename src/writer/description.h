// The description of a listed file, fetched again from its Announce line in the line store
// and written wrapped, with continuation lines indented under the list's column.
#pragma once

#include <cstdint>

#include "common/text_file.h"
#include "query/line_store.h"

namespace kestrune {

// Writes the description of query line `lineNumber` (nothing when the store does not hold
// it). Normal form: the quoted description without its first four characters. Bad
// form (`badEntry`): the line's area field and the character behind it. A line read by its
// fields has both where the record codec found them; in any other line they are found by
// counting blanks. Output lines get at
// most wrapWidth - 1 characters; a wrap starts the next line with `column` blanks, a "\r"
// escape with column - 4. A wrap width of 0 or 1 writes the span without wrapping. No line
// end follows the last character.
void WriteDescription(TextWriter& out, const LineStore& store, bool badEntry,
                      std::uint8_t wrapWidth, std::uint8_t column, std::uint32_t lineNumber);

}  // namespace kestrune
