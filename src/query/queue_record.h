// The fields of an Announce line as the record codec finds them, and marking: bit 0 of the
// flags set, which changes exactly one character, the units digit of the flags (ten is even),
// and keeps every other one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "query/query_line.h"

namespace kestrune {

// The longest line, and the longest description, that the record codec holds.
inline constexpr std::size_t kMaxRecordLine = 3001;

// Where the fields of an Announce line stand, for a line that the record codec gives back
// exactly: its characters are the characters that formatting its record writes.
struct ExactFields {
  FieldSpan fileName;  // as the line holds it: a quoted value with its quotes, inner ones doubled
  FieldSpan areaName;  // the same
  FieldSpan mark;
  FieldSpan size;
  FieldSpan origin;
  FieldSpan flags;        // two decimal digits
  FieldSpan status;       // two decimal digits
  FieldSpan description;  // the text between its quotes
};

// True when the record codec gives `line` (at most kMaxRecordLine characters) back exactly,
// format(parse(line)) == line; `fields` then tells where each field stands. A line of the
// common shape is told in one pass: "Announce ", two names within the codec's width without
// blanks or quotes, a + or - mark, a size without a leading zero, an origin within its width,
// two-digit flags and status, a description closed by a quote that no backslash precedes and
// a tail within its width. Any other line goes through the codec itself, and both give the
// same answer for every line.
bool FindExactFields(std::string_view line, ExactFields& fields);

// The value that the codec keeps for a name field as `field` holds it in an exact line: a
// quoted value with its enclosing quotes and each doubled quote inside made one; a plain name
// as it stands.
std::string NameValue(std::string_view field);

// The digit that `digit` becomes when it is marked: bit 0 set ('0' gives '1', '8' gives '9').
char MarkedDigit(char digit);

}  // namespace kestrune
