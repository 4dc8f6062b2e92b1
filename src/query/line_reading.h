// The one reading of a query line: what the line is (an Announce line read by its fields, an
// Announce line read by words, or another line) and where its parts stand, decided once by
// ReadQueryLine. The filing, the line store, the descriptions and the marks all take what it
// found; nothing finds a field of the line again.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "model/area_table.h"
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
  std::uint32_t nameEnd = 0;
  std::uint32_t areaEnd = 0;
  std::uint32_t markEnd = 0;
  std::uint32_t sizeEnd = 0;
  std::uint32_t originEnd = 0;
  std::int32_t flags = 0;
  std::uint32_t flagsDigitAt = 0;
};

// The characters of a line that its first look reads: "Announce " and the window behind it.
inline constexpr std::size_t kLookedAt = kAnnouncePrefixLength + kLineWindow;

namespace line_reading_detail {

// The line's first characters behind "Announce " as `Scan` takes them, for a line that holds
// no more than the window: a copy filled up with a character that is no blank and no control
// character, so that every blank found is the line's own. A carriage return that ends the
// line is left out: it can only be the line end's, taken with the line by the reader's first
// look, or stand behind every field that the look reads.
template <WindowScan Scan>
[[gnu::always_inline]] inline WindowBits ScanShortFieldWindow(std::string_view rest) {
  if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
  char copy[kLineWindow];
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

// Two characters as one number, as TwoCharactersAt reads them.
constexpr std::uint16_t CharacterPair(char first, char second) {
  const auto a = static_cast<unsigned char>(first);
  const auto b = static_cast<unsigned char>(second);
  return static_cast<std::uint16_t>(std::endian::native == std::endian::little ? a | b << 8
                                                                               : a << 8 | b);
}

// The two characters at `at` as one number, in one load.
inline std::uint16_t TwoCharactersAt(const char* at) {
  std::uint16_t pair = 0;
  std::memcpy(&pair, at, sizeof pair);
  return pair;
}

// Exactly the flags of IsAnnouncedBefore, as their two digits.
inline bool AreAnnouncedBeforeDigits(std::uint16_t pair) {
  return pair == CharacterPair('0', '1') || pair == CharacterPair('0', '3') ||
         pair == CharacterPair('0', '9') || pair == CharacterPair('6', '5');
}

// True when `line`, of more than nine characters, begins with "Announce ".
inline bool BeginsWithKeyword(std::string_view line) {
  std::uint64_t start = 0;
  std::memcpy(&start, line.data(), sizeof start);
  std::uint64_t keyword = 0;
  std::memcpy(&keyword, kAnnounceLineStart.data(), sizeof keyword);
  return start == keyword && line[8] == ' ';
}

}  // namespace line_reading_detail

// What the first look at a line found: that its flags say it was announced before, or that
// it has the usual shape but perhaps for the flags' digits, with the blanks that end its
// fields; or neither. One number, which the reader's loop tests in one step.
class FirstLook {
 public:
  FirstLook() = default;
  static FirstLook AnnouncedBefore() { return FirstLook(kAnnouncedBefore); }
  // `blanks`: bit i set where character 9 + i is a blank; never 0, since a blank ends the
  // flags, nor every bit, since the first is none.
  static FirstLook Usual(std::uint64_t blanks) { return FirstLook(blanks); }

  bool announcedBefore() const { return bits_ == kAnnouncedBefore; }
  bool usual() const { return bits_ != 0 && bits_ != kAnnouncedBefore; }
  std::uint64_t blanks() const { return bits_; }  // with usual()

 private:
  static constexpr std::uint64_t kAnnouncedBefore = ~std::uint64_t{0};
  explicit FirstLook(std::uint64_t bits) : bits_(bits) {}
  std::uint64_t bits_ = 0;
};

namespace line_reading_detail {

// The look at the first characters of `line` with the window scanned by `Scan`: the shape
// checks of UsualShape, but for the flags' digits. With `kTellAnnounced`, a line whose flags
// are those of IsAnnouncedBefore is told announcedBefore as soon as the checks that this
// needs are passed: the words in front of the flags one blank apart in the window, with no
// control character there, and neither name beginning with a quote. (Its mark may have more
// than one character: the codec does not give back exactly a line with such a mark, and
// either way the flags are the sixth word.) Most lines of a query file are told here, so
// each check is a few operations on the window's blanks.
template <WindowScan Scan, bool kTellAnnounced>
[[gnu::always_inline]] inline FirstLook LookAtFields(std::string_view line) {
  WindowBits bits;
  if (line.size() > kLookedAt) [[likely]] {
    if (!BeginsWithKeyword(line)) return {};
    bits = Scan(line.data() + kAnnouncePrefixLength);
  } else {
    if (line.size() <= kAnnouncePrefixLength || !BeginsWithKeyword(line)) return {};
    bits = ScanShortFieldWindow<Scan>(line.substr(kAnnouncePrefixLength));
  }
  // No control character (a window with one is left with no blank).
  const std::uint64_t blanks = bits.control ? 0 : bits.blanks;
  const std::uint64_t fromArea = WithoutLowestBit(blanks);
  const std::uint64_t fromMark = WithoutLowestBit(fromArea);
  const std::uint64_t fromSize = WithoutLowestBit(fromMark);
  const std::uint64_t fromOrigin = WithoutLowestBit(fromSize);
  const std::uint64_t fromFlags = WithoutLowestBit(fromOrigin);
  // A blank behind the flags within the window.
  if (fromFlags == 0) return {};
  // The flags of two characters: the blanks from the one behind the origin on begin 1001.
  const std::uint32_t originEnd = LowestBit(fromOrigin);
  if (((fromOrigin >> originEnd) & 0xF) != 0b1001) return {};
  // No blank first, and no two of the blanks in front of the flags side by side, so that
  // each field is one blank from the next.
  const std::uint64_t inFront = blanks & ~fromFlags;
  if ((inFront & ((inFront << 1) | 1)) != 0) return {};
  const char* const fields = line.data() + kAnnouncePrefixLength;
  if (fields[0] == '"' || fields[LowestBit(blanks) + 1] == '"') return {};
  if (kTellAnnounced && AreAnnouncedBeforeDigits(TwoCharactersAt(fields + originEnd + 1))) {
    return FirstLook::AnnouncedBefore();
  }
  // The mark of one character.
  if (LowestBit(fromMark) != LowestBit(fromArea) + 2) return {};
  return FirstLook::Usual(blanks);
}

// The usual shape of `line`, which `look` found of the usual shape but perhaps for the flags'
// digits, where the flags are two digits.
inline UsualShape UsualShapeOf(std::string_view line, const FirstLook& look) {
  UsualShape usual;
  if (!look.usual()) return usual;
  constexpr auto at = static_cast<std::uint32_t>(kAnnouncePrefixLength);
  const std::uint64_t fromArea = WithoutLowestBit(look.blanks());
  const std::uint64_t fromSize = WithoutLowestBit(WithoutLowestBit(fromArea));
  const std::uint64_t fromOrigin = WithoutLowestBit(fromSize);
  const std::uint32_t originEnd = at + LowestBit(fromOrigin);
  const std::size_t tens = originEnd + 1;
  if (!IsDigitAt(line, tens) || !IsDigitAt(line, tens + 1)) return usual;
  usual.found = true;
  usual.nameEnd = at + LowestBit(look.blanks());
  usual.areaEnd = at + LowestBit(fromArea);
  usual.markEnd = usual.areaEnd + 2;
  usual.sizeEnd = at + LowestBit(fromSize);
  usual.originEnd = originEnd;
  usual.flags = (line[tens] - '0') * 10 + (line[tens + 1] - '0');
  usual.flagsDigitAt = static_cast<std::uint32_t>(tens + 1);
  return usual;
}

// Tells whether `line` has the usual shape (see UsualShape), and where its fields stand; for
// the tests.
inline UsualShape ReadUsualShape(std::string_view line) {
  return UsualShapeOf(line, LookAtFields<ScanLineWindow, false>(line));
}

}  // namespace line_reading_detail

// LookAtLine tells whether the line that `start` begins is, by its first characters alone,
// an Announce line whose flags the whole reading takes for those of a line announced before
// (see LookAtFields; every line of the usual shape with such flags is told so), and of any
// other line whether it has the usual shape but perhaps for the flags' digits.
// line_reading_detail::IsAnnouncedAtSight tells the first alone. `start` holds the line's first
// characters: the whole line, or more than the kLookedAt that the look reads. Whatever follows the
// line there changes nothing, its line end or the text behind it: a look that tells anything saw no
// control character, so no line end, and read the line's own characters only; and a CR that ends a
// shorter `start` is left out. The reader's first look at every line, with the window scanned by
// `Scan` (see line_window.h).
template <WindowScan Scan = ScanLineWindow>
[[gnu::always_inline]] inline FirstLook LookAtLine(std::string_view start) {
  return line_reading_detail::LookAtFields<Scan, true>(start);
}

namespace line_reading_detail {

// LookAtLine's answer whether the line was announced before, alone; for the tests.
template <WindowScan Scan = ScanLineWindow>
inline bool IsAnnouncedAtSight(std::string_view start) {
  return LookAtLine<Scan>(start).announcedBefore();
}

}  // namespace line_reading_detail

// Reads the line of which `line` holds the first characters, at least kMaxRecordLine of them
// or all when it is shorter; `length` is the whole line's. Fills `reading`, as far as `depth`
// asks, and returns its kind. An Announce line is read by its fields when the whole line is
// held, is given back exactly by the codec and each of its names is a quoted value or has no
// blank; by words otherwise. A line of the usual shape is told from its first characters,
// and its fields are taken where they were found there. (The reading is filled in place,
// since the reader asks for one of nearly every line: what a line of kind kOther or
// kAnnouncedBefore leaves unread keeps what it held.)
LineKind ReadQueryLine(std::string_view line, std::uint64_t length, ReadingDepth depth,
                       LineReading& reading);

namespace line_reading_detail {

// True when the status of the due line of the usual shape `usual` is two characters that
// are no blank, tab or other control character, then a blank: both readings take those two
// (the word reading's seventh word, the codec's status where it gives the line back).
inline bool HasStatusOfTwoCharacters(std::string_view line, const UsualShape& usual) {
  const std::size_t status = usual.flagsDigitAt + 2;
  const auto isWordCharacter = [](char c) { return static_cast<unsigned char>(c) > ' '; };
  return status + 2 < line.size() && isWordCharacter(line[status]) &&
         isWordCharacter(line[status + 1]) && line[status + 2] == ' ';
}

// ReadQueryLine with ReadingDepth::kDueLines for a due line of the usual shape with a status
// of two characters: what its filing needs (kDueToFinish). Each field in front of the flags
// has a character at least.
inline void ReadUsualDueLine(std::string_view line, const UsualShape& usual, LineReading& reading) {
  const std::size_t status = usual.flagsDigitAt + 2;
  const auto span = [](std::uint32_t from, std::uint32_t to) { return FieldSpan{from, to - from}; };
  reading.kind = LineKind::kDueToFinish;
  reading.flags = usual.flags;
  reading.flagsDigitAt = usual.flagsDigitAt;
  reading.fileName = span(kAnnouncePrefixLength, usual.nameEnd);
  reading.areaTag = span(usual.nameEnd + 1, usual.areaEnd);
  reading.newArea =
      line.substr(reading.areaTag.at, reading.areaTag.length) == std::string_view(kNewAreaName);
  reading.plusMark = line[usual.areaEnd + 1] == '+';
  reading.statusZero = line[status] == '0' && line[status + 1] == '0';
  reading.size = 0;  // read by FinishQueryLine
  const std::uint32_t originAt = usual.sizeEnd + 1;
  const auto originEnd =
      std::min(usual.originEnd, originAt + static_cast<std::uint32_t>(kMaxOrigin));
  reading.origin = span(originAt, originEnd);
}

// ReadQueryLine for a line of any other shape than the usual one.
void ReadOtherLine(std::string_view line, std::uint64_t length, LineReading& reading);

// ReadQueryLine with ReadingDepth::kWhole for the line of the usual shape that `look` found.
LineKind ReadLookedAtLineWhole(std::string_view line, std::uint64_t length, FirstLook look,
                               LineReading& reading);

}  // namespace line_reading_detail

// ReadQueryLine for the line whose first characters `look` looked at (LookAtLine), with or
// without its line end then: its usual shape is taken from the look instead of found again,
// and a look that found none is taken at its word. Kept in the header, for the reader of
// many due lines.
inline LineKind ReadQueryLine(std::string_view line, std::uint64_t length, ReadingDepth depth,
                              FirstLook look, LineReading& reading) {
  using namespace line_reading_detail;
  const UsualShape usual = UsualShapeOf(line, look);
  if (!usual.found) {
    ReadOtherLine(line, length, reading);
    return reading.kind;
  }
  if (depth == ReadingDepth::kDueLines && IsAnnouncedBefore(usual.flags)) {
    reading.kind = LineKind::kAnnouncedBefore;
    reading.flags = usual.flags;
    reading.flagsDigitAt = usual.flagsDigitAt;
    return reading.kind;
  }
  if (depth == ReadingDepth::kWhole || !HasStatusOfTwoCharacters(line, usual)) {
    return ReadLookedAtLineWhole(line, length, look, reading);
  }
  ReadUsualDueLine(line, usual, reading);
  return LineKind::kDueToFinish;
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
