// The one reading of an Announce line that the filing, the marks and the descriptions share:
// by its fields where the record codec gives the line back exactly and its names are plain
// tokens or quoted values, and by words (runs of blanks and tabs; quotes mean nothing) for
// every other Announce line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "query/query_line.h"

namespace kestrune {

// What AnnounceFields::flagsDigitAt holds when the flags are not two decimal digits.
inline constexpr std::size_t kNoFlagsDigit = std::string_view::npos;

// One Announce line as the reader takes it.
struct AnnounceFields {
  bool byFields = false;
  // By fields the codec's values: a quoted name with its quotes, each doubled quote inside
  // made one. By words: words 1 and 2 behind the line's first nine characters.
  std::string fileName;
  std::string areaTag;
  // The area that the new-area rule looks at is "<NEW>": the area field, or by words the
  // third word of the whole line.
  bool newArea = false;
  bool plusMark = false;    // the mark is "+"
  bool statusZero = false;  // the status code is "00"
  std::int64_t size = 0;    // 0 when the size is no number
  std::string origin;       // at most kMaxOrigin characters
  std::int32_t flags = 0;   // 0 when the flags are no number
  // The index in the line of the units digit of the flags when they are two decimal digits,
  // the digit that a mark sets; kNoFlagsDigit otherwise.
  std::size_t flagsDigitAt = kNoFlagsDigit;
  // By fields: where the area field, as the line holds it, and the description text (between
  // its quotes) stand in the line. Empty by words.
  FieldSpan areaField;
  FieldSpan description;
};

// True when `line` is an Announce line: its first word, in its first kShortStringMax
// characters, is exactly "Announce".
bool IsAnnounceLine(std::string_view line);

// Reads the Announce line of which `line` holds the first characters, at least
// kMaxRecordLine of them or all when it is shorter; `length` is the whole line's. By fields
// when the whole line is held, is given back exactly by the codec and each of its names is a
// quoted value or has no blank; by words in its first kShortStringMax characters otherwise.
AnnounceFields ReadAnnounceFields(std::string_view line, std::uint64_t length);

}  // namespace kestrune
