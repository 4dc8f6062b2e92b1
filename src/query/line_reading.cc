// Reading a query line: by its fields, by its words, or as a line of no interest.

#include "query/line_reading.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/numbers.h"
#include "common/text.h"
#include "model/area_table.h"
#include "query/queue_record.h"

namespace kestrune {
namespace {

constexpr char kQuote = '"';
constexpr char kBackslash = '\\';

std::string_view SpanOf(std::string_view line, FieldSpan span) {
  return line.substr(span.at, span.length);
}

FieldSpan SpanIn(std::string_view line, std::string_view part) {
  if (part.empty()) return {};
  return {static_cast<std::uint32_t>(part.data() - line.data()),
          static_cast<std::uint32_t>(part.size())};
}

// The span from `first` up to `end`, which lies within the line; empty, at `end`, when it
// holds nothing.
FieldSpan FromTo(std::size_t first, std::size_t end) {
  if (end <= first) return {static_cast<std::uint32_t>(end), 0};
  return {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end - first)};
}

// How many of the line's characters are kept for what the description code writes.
std::size_t KeptOf(std::string_view line) { return std::min(line.size(), kMaxKeptLine); }

// A name that the reading by fields takes: a quoted value, or a token without blanks. (The
// codec's walk also takes a name that begins with a blank, as in "Announce a.zip  AREA".)
bool IsWholeName(std::string_view field) {
  return field.starts_with(kQuote) || field.find(' ') == std::string_view::npos;
}

// The description text never shows its first four characters.
constexpr std::size_t kHiddenDescriptionLead = 4;

// The value of a number field of a line that the codec gives back exactly, which therefore
// stands as the codec writes its value: decimal digits without a leading zero, a minus sign
// in front of a negative one. (The same as ReadNumber64 of it, told without its rules for
// signs, "$" and overflow, which such a field cannot hold.)
std::int64_t ExactNumber(std::string_view field) {
  const bool negative = field.starts_with('-');
  std::uint64_t value = 0;
  for (const char digit : field.substr(negative ? 1 : 0)) {
    value = value * 10 + static_cast<unsigned char>(digit - '0');
  }
  return negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
}

// What the description code shows of a line read by its fields.
void TakeShownParts(std::string_view line, const ExactFields& exact, LineReading& reading) {
  const std::size_t kept = KeptOf(line);
  const FieldSpan text = exact.description;
  reading.description =
      FromTo(text.at + kHiddenDescriptionLead, std::min<std::size_t>(text.at + text.length, kept));
  const FieldSpan area = exact.areaName;
  reading.badEntry = FromTo(area.at, std::min<std::size_t>(area.at + area.length + 1, kept));
}

void ReadByFields(std::string_view line, const ExactFields& exact, LineReading& reading) {
  reading.kind = LineKind::kByFields;
  reading.fileName = exact.fileName;
  reading.areaTag = exact.areaName;
  reading.newArea = SpanOf(line, exact.areaName) == kNewAreaName;
  reading.plusMark = line[exact.mark.at] == '+';
  reading.statusZero = SpanOf(line, exact.status) == "00";
  reading.size = ExactNumber(SpanOf(line, exact.size));
  reading.origin = exact.origin;
  reading.flags = (line[exact.flags.at] - '0') * 10 + (line[exact.flags.at + 1] - '0');
  reading.flagsDigitAt = exact.flags.at + 1;
  TakeShownParts(line, exact, reading);
}

// Removes from the front of `rest` everything up to and including its first blank, `times`
// times (a removal that finds no blank removes nothing); returns how much was removed.
std::size_t RemoveFields(std::string_view& rest, int times) {
  std::size_t removed = 0;
  for (int i = 0; i < times; ++i) {
    const std::size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) continue;
    rest.remove_prefix(blank + 1);
    removed += blank + 1;
  }
  return removed;
}

// Blanks are looked for only in this many characters, from the line's second one on.
constexpr std::size_t kSearchedCharacters = 201;

// Where the description code finds the description and the area field of a line read by
// words, counting blanks in the kept characters: the description behind the eighth blank
// (its opening quote, then the text) up to the line's last character, taken as the closing
// quote; the area field behind the second blank, as long as the word there, with the
// character behind it.
void FindShownPartsByBlanks(std::string_view line, LineReading& reading) {
  line = line.substr(0, KeptOf(line));
  const std::string_view searched =
      line.substr(std::min<std::size_t>(1, line.size()), kSearchedCharacters);
  std::string_view rest = searched;
  const std::size_t removed = RemoveFields(rest, 8);
  const std::size_t end = line.empty() ? 0 : line.size() - 1;
  reading.description = FromTo(removed + 2 + kHiddenDescriptionLead, end);

  rest = searched;
  const std::size_t first = RemoveFields(rest, 2) + 1;
  const std::size_t areaLength = NthWord(rest, 1).size();
  reading.badEntry =
      areaLength == 0 ? FieldSpan{} : FromTo(first, std::min(first + areaLength + 1, line.size()));
}

// The reading by words: the first nine characters removed, whatever they are, and the words
// behind them counted in the line's first kShortStringMax characters.
void ReadByWords(std::string_view line, LineReading& reading) {
  const std::string_view head = line.substr(0, kShortStringMax);
  const std::string_view words = head.substr(std::min(kAnnouncePrefixLength, head.size()));
  std::array<std::string_view, kStatusWord> word;  // word n at n - 1
  SplitFirstWords(words, word);
  const auto nth = [&word](AnnounceWord n) { return word[n - 1]; };
  reading.kind = LineKind::kByWords;
  reading.fileName = SpanIn(line, nth(kFileNameWord));
  reading.areaTag = SpanIn(line, nth(kAreaTagWord));
  reading.newArea = NthWord(head, 3) == kNewAreaName;
  reading.plusMark = nth(kMarkWord) == "+";
  reading.statusZero = nth(kStatusWord) == "00";
  reading.size = ReadNumber64(nth(kSizeWord));
  const std::string_view origin = nth(kOriginWord);
  reading.origin = SpanIn(line, origin.substr(0, kMaxOrigin));
  const std::string_view flags = nth(kFlagsWord);
  reading.flags = ReadNumber(flags);
  reading.flagsDigitAt = kNoFlagsDigit;
  if (flags.size() == 2 && IsDigit(flags[0]) && IsDigit(flags[1])) {
    reading.flagsDigitAt = SpanIn(line, flags).at + 1;
  }
  FindShownPartsByBlanks(line, reading);
}

void ReadAnnounceLine(std::string_view line, std::uint64_t length, LineReading& reading) {
  ExactFields exact;
  if (length == line.size() && FindExactFields(line, exact) &&
      IsWholeName(SpanOf(line, exact.fileName)) && IsWholeName(SpanOf(line, exact.areaName))) {
    ReadByFields(line, exact, reading);
  } else {
    ReadByWords(line, reading);
  }
}

// The codec's rules for the fields of the usual shape that its first characters do not
// tell: names without quotes (the first characters tell only that they begin with none), a
// mark of "+" or "-", a size the codec writes back as it stands, an origin within its width.
bool FrontFieldsAreExact(std::string_view line, const UsualShape& usual) {
  const std::size_t sizeAt = usual.markEnd + 1;
  const std::string_view names = line.substr(kAnnouncePrefixLength, usual.areaEnd - 9);
  const std::string_view size = line.substr(sizeAt, usual.sizeEnd - sizeAt);
  const std::size_t originLength = usual.originEnd - usual.sizeEnd - 1;
  const char mark = line[usual.areaEnd + 1];
  return names.find(kQuote) == std::string_view::npos && (mark == '+' || mark == '-') &&
         size.size() <= 18 && (size.size() == 1 || size.front() != '0') &&
         std::all_of(size.begin(), size.end(), IsDigit) && originLength <= kMaxOrigin;
}

// The fields of a line of the usual shape as the codec finds them when it gives the line
// back exactly (the status, its blank and the description's opening quote behind the flags,
// a description closed by a quote that no backslash precedes, a tail within its width, and
// the whole line held, within the codec's length); false for any other line.
bool FindUsualExactFields(std::string_view line, std::uint64_t length, const UsualShape& usual,
                          ExactFields& exact) {
  if (length != line.size() || line.size() > kMaxRecordLine) return false;
  const std::size_t status = usual.flagsDigitAt + 2;
  if (status + 4 > line.size() || !IsDigit(line[status]) || !IsDigit(line[status + 1]) ||
      line[status + 2] != ' ' || line[status + 3] != kQuote || !FrontFieldsAreExact(line, usual)) {
    return false;
  }
  const std::size_t text = status + 4;
  std::size_t closing = line.find(kQuote, text);
  while (closing != std::string_view::npos && line[closing - 1] == kBackslash) {
    closing = line.find(kQuote, closing + 1);
  }
  if (closing == std::string_view::npos || line.size() - (closing + 1) > kShortStringMax) {
    return false;
  }
  const auto span = [](std::size_t from, std::size_t to) { return FromTo(from, to); };
  exact.fileName = span(kAnnouncePrefixLength, usual.nameEnd);
  exact.areaName = span(usual.nameEnd + 1, usual.areaEnd);
  exact.mark = span(usual.areaEnd + 1, usual.markEnd);
  exact.size = span(usual.markEnd + 1, usual.sizeEnd);
  exact.origin = span(usual.sizeEnd + 1, usual.originEnd);
  exact.flags = span(usual.flagsDigitAt - 1, usual.flagsDigitAt + 1);
  exact.status = span(status, status + 2);
  exact.description = span(text, closing);
  return true;
}

// Reads the rest of an Announce line of the usual shape `usual` into `reading`; see
// ReadQueryLine.
void ReadUsualLine(std::string_view line, std::uint64_t length, const UsualShape& usual,
                   LineReading& reading) {
  ExactFields exact;
  if (FindUsualExactFields(line, length, usual, exact)) {
    ReadByFields(line, exact, reading);
  } else {
    ReadAnnounceLine(line, length, reading);
  }
}

// The usual shape of the line that ReadUsualDueLine left kDueToFinish, as its reading holds
// it: each field in front of the flags has a character at least.
UsualShape UsualShapeRead(const LineReading& reading) {
  UsualShape usual;
  usual.found = true;
  usual.nameEnd = reading.fileName.at + reading.fileName.length;
  usual.areaEnd = reading.areaTag.at + reading.areaTag.length;
  usual.markEnd = usual.areaEnd + 2;
  usual.sizeEnd = reading.origin.at - 1;
  usual.originEnd = reading.flagsDigitAt - 2;
  usual.flags = reading.flags;
  usual.flagsDigitAt = reading.flagsDigitAt;
  return usual;
}

// True when `line` is an Announce line: its first word, in its first kShortStringMax
// characters, is exactly "Announce".
bool IsAnnounceLine(std::string_view line) {
  return line.starts_with(kAnnounceLineStart) ||
         NthWord(line.substr(0, kShortStringMax), 1) == kAnnounceKeyword;
}

}  // namespace

namespace line_reading_detail {

LineKind ReadLookedAtLineWhole(std::string_view line, std::uint64_t length, FirstLook look,
                               LineReading& reading) {
  ReadUsualLine(line, length, line_reading_detail::UsualShapeOf(line, look), reading);
  return reading.kind;
}

void ReadOtherLine(std::string_view line, std::uint64_t length, LineReading& reading) {
  if (!IsAnnounceLine(line)) {
    reading.kind = LineKind::kOther;
    return;
  }
  ReadAnnounceLine(line, length, reading);
}

}  // namespace line_reading_detail

LineKind ReadQueryLine(std::string_view line, std::uint64_t length, ReadingDepth depth,
                       LineReading& reading) {
  return ReadQueryLine(line, length, depth,
                       line_reading_detail::LookAtFields<ScanLineWindow, false>(line), reading);
}

void FinishQueryLine(std::string_view line, std::uint64_t length, LineReading& reading) {
  if (reading.kind != LineKind::kDueToFinish) return;
  ExactFields exact;
  if (!FindUsualExactFields(line, length, UsualShapeRead(reading), exact)) {
    ReadAnnounceLine(line, length, reading);
    return;
  }
  // Read by its fields, which are those that the due reading took: what it left is read.
  reading.kind = LineKind::kByFields;
  reading.size = ExactNumber(SpanOf(line, exact.size));
  TakeShownParts(line, exact, reading);
}

LineReading ReadQueryLineInFull(std::string_view line, std::uint64_t length) {
  LineReading reading;
  line_reading_detail::ReadOtherLine(line, length, reading);
  return reading;
}

std::string_view UnquotedNameValue(std::string_view field, std::string& unquoted) {
  unquoted = NameValue(field);
  return unquoted;
}

}  // namespace kestrune
