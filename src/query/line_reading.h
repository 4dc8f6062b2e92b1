// The one reading of a query line: what the line is (an Announce line read by its fields, an
// Announce line read by words, or another line) and where its parts stand, decided once by
// ReadQueryLine. The filing, the line store, the descriptions and the marks all take what it
// found; nothing finds a field of the line again.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "query/line_window.h"
#include "query/query_line.h"

namespace kestrune {

// What LineReading::flagsDigitAt holds when the flags are not two decimal digits.
inline constexpr std::uint32_t kNoFlagsDigit = 0xFFFFFFFF;

// What a line of the query file is.
enum class LineKind : std::uint8_t {
  kOther,  // no Announce line: its first word is not "Announce"
  // An Announce line whose flags say it was announced before, whichever way it were read:
  // with ReadingDepth::kDueLines nothing more of it is read.
  kAnnouncedBefore,
  // An Announce line that the record codec gives back exactly, whose file name and area are
  // each a quoted value or a token without blanks: read by its fields.
  kByFields,
  // Any other Announce line: read by words (runs of blanks and tabs; quotes mean nothing),
  // behind its first nine characters, whatever they are, in its first kShortStringMax.
  kByWords,
  // A due Announce line of the usual shape with a status of two characters and a blank,
  // read with ReadingDepth::kDueLines as far as its filing needs: both ways of reading it
  // take the same file name, area, mark, size, origin, flags and status, and all of them but
  // the size are read. FinishQueryLine reads the rest, the size and what its description
  // shows, and tells which way.
  kDueToFinish,
};

// How far ReadQueryLine reads.
enum class ReadingDepth : std::uint8_t {
  // An Announce line announced before is told as such and read no further, a due line of
  // the usual shape as far as its filing needs (kDueToFinish).
  kDueLines,
  kWhole,  // every Announce line is read whole
};

// Flags values that say a line was announced before: bit 0 alone, or with exactly one of the
// processor's bits 1, 3 and 6.
inline bool IsAnnouncedBefore(std::int32_t flags) {
  return flags == 1 || flags == 3 || flags == 9 || flags == 65;
}

// What the reading of one line found. Spans index the line. For kOther only `kind` counts,
// for kAnnouncedBefore also the flags and their digit.
struct LineReading {
  LineKind kind = LineKind::kOther;
  std::int32_t flags = 0;  // 0 when the flags are no number
  // The index of the units digit of the flags when they are two decimal digits, the digit
  // that a mark sets; kNoFlagsDigit otherwise.
  std::uint32_t flagsDigitAt = kNoFlagsDigit;
  // The names as the line holds them (NameValueOf gives their values): by fields the codec's
  // fields, a quoted value with its quotes; by words words 1 and 2.
  FieldSpan fileName;
  FieldSpan areaTag;
  // The area that the new-area rule looks at is "<NEW>": the area's value, or by words the
  // third word of the whole line.
  bool newArea = false;
  bool plusMark = false;    // the mark is "+"
  bool statusZero = false;  // the status code is "00"
  std::int64_t size = 0;    // 0 when the size is no number
  FieldSpan origin;         // at most kMaxOrigin characters
  // What the description code writes for the line, within its first kMaxKeptLine
  // characters: its description text behind the four characters that are never shown (by
  // fields between the description's quotes, by words behind the eighth blank of the line's
  // first 202 characters up to its last character but one) ...
  FieldSpan description;
  // ... or, for a line filed under "<BAD>", its area field with the character behind it (by
  // fields where the codec found the field, by words behind the second blank).
  FieldSpan badEntry;
};

// The reading of a line of the usual shape, told from its first characters alone, which the
// full reading would read alike whichever way it reads the line; the shape of most lines of
// a query file. The 64 characters behind "Announce " hold no tab or other control
// character, the fields in front of the flags are each one blank from the next (so that the
// reading by words finds them where the codec does), the mark has one character, the names
// begin with no quote, and the flags are two digits with a blank behind them.
struct UsualShape {
  bool found = false;
  // Where the blanks behind the file name, area, mark, size and origin stand in the line.
  std::uint32_t blankAt[5] = {};
  std::int32_t flags = 0;
  std::uint32_t flagsDigitAt = 0;
};

namespace line_reading_detail {

// The line's first characters behind "Announce " as `Scan` takes them: the line itself where
// it is long enough, else a copy filled up with a character that is no blank and no control
// character, so that every blank found is the line's own.
template <WindowScan Scan>
inline WindowBits ScanFieldWindow(std::string_view rest, char (&copy)[kLineWindow]) {
  if (rest.size() >= kLineWindow) return Scan(rest.data());
  std::memset(copy, '.', sizeof copy);
  std::memcpy(copy, rest.data(), rest.size());
  return Scan(copy);
}

// The index of the lowest set bit of `bits`, which has one.
inline std::uint32_t LowestBit(std::uint64_t bits) {
#if defined(__GNUC__)
  return static_cast<std::uint32_t>(__builtin_ctzll(bits));
#else
  return static_cast<std::uint32_t>(std::countr_zero(bits));
#endif
}

// `bits` without its lowest set bit.
inline std::uint64_t WithoutLowestBit(std::uint64_t bits) { return bits & (bits - 1); }

inline bool IsDigitAt(std::string_view line, std::size_t at) {
  return static_cast<unsigned char>(line[at] - '0') < 10;
}

// The two characters at `at` as one number, the first in its low byte.
inline std::uint16_t TwoCharactersAt(std::string_view line, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(line[at]) |
                                    static_cast<unsigned char>(line[at + 1]) << 8);
}

// Where the fields in front of the flags of a line of the usual shape end, as indices into
// the characters behind "Announce ".
struct FieldEnds {
  bool found = false;
  std::uint32_t name = 0;
  std::uint32_t area = 0;
  std::uint64_t fromSize = 0;  // the blanks from the one behind the size on
  std::uint32_t origin = 0;    // the flags follow, two characters and a blank
};

// The shape checks of UsualShape, but for the flags' digits, with the window scanned by
// `Scan`. `line` holds more than the nine characters of "Announce ".
template <WindowScan Scan = ScanLineWindow>
inline FieldEnds FindFieldEnds(std::string_view line) {
  FieldEnds ends;
  std::uint64_t start = 0;
  std::memcpy(&start, line.data(), sizeof start);
  std::uint64_t keyword = 0;
  std::memcpy(&keyword, kAnnounceLineStart.data(), sizeof keyword);
  if (start != keyword || line[8] != ' ') return ends;
  char copy[kLineWindow];
  const WindowBits bits = ScanFieldWindow<Scan>(line.substr(kAnnouncePrefixLength), copy);
  const std::uint64_t blanks = bits.blanks;
  const std::uint64_t fromArea = WithoutLowestBit(blanks);
  const std::uint64_t fromMark = WithoutLowestBit(fromArea);
  const std::uint64_t fromSize = WithoutLowestBit(fromMark);
  const std::uint64_t fromOrigin = WithoutLowestBit(fromSize);
  const std::uint64_t fromFlags = WithoutLowestBit(fromOrigin);
  // No control character, no blank first, and a blank behind the flags within the window.
  if (bits.control || (blanks & 1) != 0 || fromFlags == 0) return ends;
  const std::uint32_t areaEnd = LowestBit(fromArea);
  const std::uint32_t originEnd = LowestBit(fromOrigin);
  // The mark of one character, the flags of two; and no two of the blanks in front of the
  // flags side by side, so that each field is one blank from the next.
  const std::uint64_t inFront = blanks ^ fromFlags;
  if (LowestBit(fromMark) != areaEnd + 2 || LowestBit(fromFlags) != originEnd + 3 ||
      (inFront & (inFront >> 1)) != 0) {
    return ends;
  }
  const std::uint32_t nameEnd = LowestBit(blanks);
  const std::size_t at = kAnnouncePrefixLength;
  if (line[at] == '"' || line[at + nameEnd + 1] == '"') return ends;
  return {true, nameEnd, areaEnd, fromSize, originEnd};
}

// The usual shape of `line`, whose fields in front of the flags end at `ends`, where the
// flags are two digits.
inline UsualShape UsualShapeOf(std::string_view line, const FieldEnds& ends) {
  UsualShape usual;
  const std::size_t at = kAnnouncePrefixLength;
  const std::size_t tens = at + ends.origin + 1;
  if (!ends.found || !IsDigitAt(line, tens) || !IsDigitAt(line, tens + 1)) return usual;
  usual.found = true;
  usual.blankAt[0] = static_cast<std::uint32_t>(at) + ends.name;
  usual.blankAt[1] = static_cast<std::uint32_t>(at) + ends.area;
  usual.blankAt[2] = static_cast<std::uint32_t>(at) + ends.area + 2;
  usual.blankAt[3] = static_cast<std::uint32_t>(at) + LowestBit(ends.fromSize);
  usual.blankAt[4] = static_cast<std::uint32_t>(at) + ends.origin;
  usual.flags = (line[tens] - '0') * 10 + (line[tens + 1] - '0');
  usual.flagsDigitAt = static_cast<std::uint32_t>(tens + 1);
  return usual;
}

}  // namespace line_reading_detail

// Tells whether `line` has the usual shape (see UsualShape), and where its fields stand.
inline UsualShape ReadUsualShape(std::string_view line) {
  using namespace line_reading_detail;
  if (line.size() <= kAnnouncePrefixLength) return {};
  return UsualShapeOf(line, FindFieldEnds(line));
}

// What the reader's first look at a line found: where the fields of the usual shape end, if
// the line has it, and whether its flags say it was announced before.
struct FirstLook {
  line_reading_detail::FieldEnds ends;
  bool announcedBefore = false;
};

// LookAtLine tells whether the line that `start` begins is of the usual shape and its flags
// say it was announced before: ReadQueryLine with ReadingDepth::kDueLines tells it
// kAnnouncedBefore; IsAnnouncedAtSight tells that alone.
// `start` holds the line's first characters, kLineWindow + 9 of them or the whole line; a
// line end character behind them changes nothing (a control character in the scanned
// characters leaves the line to ReadQueryLine). The reader's first look at every line, with
// the window scanned by `Scan` (see line_window.h).
template <WindowScan Scan = ScanLineWindow>
inline FirstLook LookAtLine(std::string_view start) {
  using namespace line_reading_detail;
  FirstLook look;
  if (start.size() <= kAnnouncePrefixLength) return look;
  look.ends = FindFieldEnds<Scan>(start);
  if (!look.ends.found) return look;
  // Exactly the values of IsAnnouncedBefore, as their two digits.
  const std::uint16_t flags = TwoCharactersAt(start, kAnnouncePrefixLength + look.ends.origin + 1);
  constexpr auto kDigits = [](char tens, char units) {
    return static_cast<std::uint16_t>(tens | units << 8);
  };
  look.announcedBefore = flags == kDigits('0', '1') || flags == kDigits('0', '3') ||
                         flags == kDigits('0', '9') || flags == kDigits('6', '5');
  return look;
}

template <WindowScan Scan = ScanLineWindow>
inline bool IsAnnouncedAtSight(std::string_view start) {
  return LookAtLine<Scan>(start).announcedBefore;
}

// True when `line` is an Announce line: its first word, in its first kShortStringMax
// characters, is exactly "Announce".
bool IsAnnounceLine(std::string_view line);

// Reads the rest of an Announce line of the usual shape `usual` into `reading`; see
// ReadQueryLine.
void ReadUsualLine(std::string_view line, std::uint64_t length, const UsualShape& usual,
                   LineReading& reading);

// ReadQueryLine for a line of any other shape.
void ReadOtherLine(std::string_view line, std::uint64_t length, LineReading& reading);

// ReadQueryLine with ReadingDepth::kDueLines for a due line of the usual shape: what its
// filing needs, when its status has two characters and a blank (kDueToFinish); else the
// whole line.
void ReadUsualDueLine(std::string_view line, std::uint64_t length, const UsualShape& usual,
                      LineReading& reading);

// Reads the line of which `line` holds the first characters, at least kMaxRecordLine of them
// or all when it is shorter; `length` is the whole line's. Fills `reading`, as far as `depth`
// asks, and returns its kind. An Announce line is read by its fields when the whole line is
// held, is given back exactly by the codec and each of its names is a quoted value or has no
// blank; by words otherwise. A line of the usual shape is told from its first characters,
// and its fields are taken where they were found there. (The reading is filled in place,
// since the reader asks for one of nearly every line: what a line of kind kOther or
// kAnnouncedBefore leaves unread keeps what it held.)
inline LineKind ReadQueryLineOfShape(std::string_view line, std::uint64_t length,
                                     ReadingDepth depth, const UsualShape& usual,
                                     LineReading& reading) {
  if (!usual.found) {
    ReadOtherLine(line, length, reading);
  } else if (depth == ReadingDepth::kWhole) {
    ReadUsualLine(line, length, usual, reading);
  } else if (IsAnnouncedBefore(usual.flags)) {
    reading.kind = LineKind::kAnnouncedBefore;
    reading.flags = usual.flags;
    reading.flagsDigitAt = usual.flagsDigitAt;
  } else {
    ReadUsualDueLine(line, length, usual, reading);
  }
  return reading.kind;
}

inline LineKind ReadQueryLine(std::string_view line, std::uint64_t length, ReadingDepth depth,
                              LineReading& reading) {
  return ReadQueryLineOfShape(line, length, depth, ReadUsualShape(line), reading);
}

// ReadQueryLine for the line whose first characters `look` looked at, with or without its
// line end then: its usual shape is taken from the look instead of found again. (A look that
// found no usual shape may have seen the line end; the line is looked at anew.)
inline LineKind ReadQueryLine(std::string_view line, std::uint64_t length, ReadingDepth depth,
                              const FirstLook& look, LineReading& reading) {
  if (!look.ends.found) return ReadQueryLine(line, length, depth, reading);
  return ReadQueryLineOfShape(line, length, depth,
                              line_reading_detail::UsualShapeOf(line, look.ends), reading);
}

// Reads the rest of a line that ReadQueryLine left kDueToFinish, the same `line` and
// `length`, so that the reading is whole; any other reading stays as it is.
void FinishQueryLine(std::string_view line, std::uint64_t length, LineReading& reading);

// True when the reading of `line` took a flags digit that a mark changes: the units digit of
// two decimal digits, even. A due line without one could not be marked, and is not announced.
inline bool CanBeMarked(std::string_view line, const LineReading& reading) {
  const std::uint32_t at = reading.flagsDigitAt;
  return at != kNoFlagsDigit && (line[at] - '0') % 2 == 0;
}

// The whole reading without the usual shape's quick way: the rule that ReadQueryLine must
// agree with on every line, which the tests and the fuzz targets compare it with.
LineReading ReadQueryLineInFull(std::string_view line, std::uint64_t length);

// The value of a quoted name field of a line read by its fields: each doubled quote inside
// made one, kept in `unquoted`.
std::string_view UnquotedNameValue(std::string_view field, std::string& unquoted);

// The value of the name field `field` of `line` as `reading` takes it: read by its fields, a
// quoted name with each doubled quote inside made one (kept in `unquoted`); else the field as
// the line holds it. Valid while `line` and `unquoted` are.
inline std::string_view NameValueOf(std::string_view line, const LineReading& reading,
                                    FieldSpan field, std::string& unquoted) {
  const std::string_view text = line.substr(field.at, field.length);
  if (reading.kind != LineKind::kByFields || !text.starts_with('"')) return text;
  return UnquotedNameValue(text, unquoted);
}

}  // namespace kestrune
