// Reading an Announce line by its fields or by its words.

#include "query/announce_fields.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/numbers.h"
#include "common/text.h"
#include "model/area_table.h"
#include "query/line_window.h"
#include "query/queue_record.h"

namespace kestrune {
namespace {

std::string_view SpanOf(std::string_view line, FieldSpan span) {
  return line.substr(span.at, span.length);
}

// A name that the reading by fields takes: a quoted value, or a token without blanks. (The
// codec's walk also takes a name that begins with a blank, as in "Announce a.zip  AREA".)
bool IsWholeName(std::string_view field) {
  return field.starts_with('"') || field.find(' ') == std::string_view::npos;
}

AnnounceFields ReadByFields(std::string_view line, const ExactFields& exact) {
  AnnounceFields fields;
  fields.byFields = true;
  fields.fileName = NameValue(SpanOf(line, exact.fileName));
  fields.areaTag = NameValue(SpanOf(line, exact.areaName));
  fields.newArea = fields.areaTag == kNewAreaName;
  fields.plusMark = line[exact.mark.at] == '+';
  fields.statusZero = SpanOf(line, exact.status) == "00";
  fields.size = ReadNumber64(SpanOf(line, exact.size));
  fields.origin = SpanOf(line, exact.origin);
  fields.flags = ReadNumber(SpanOf(line, exact.flags));
  fields.flagsDigitAt = exact.flags.at + 1;
  fields.areaField = exact.areaName;
  fields.description = exact.description;
  return fields;
}

// The reading by words: the first nine characters removed, whatever they are, and the words
// behind them counted in the line's first kShortStringMax characters.
AnnounceFields ReadByWords(std::string_view line) {
  line = line.substr(0, kShortStringMax);
  const std::string_view words = line.substr(std::min(kAnnouncePrefixLength, line.size()));
  AnnounceFields fields;
  fields.fileName = NthWord(words, kFileNameWord);
  fields.areaTag = NthWord(words, kAreaTagWord);
  fields.newArea = NthWord(line, 3) == kNewAreaName;
  fields.plusMark = NthWord(words, kMarkWord) == "+";
  fields.statusZero = NthWord(words, kStatusWord) == "00";
  fields.size = ReadNumber64(NthWord(words, kSizeWord));
  fields.origin = CutTo(NthWord(words, kOriginWord), kMaxOrigin);
  const std::string_view flags = NthWord(words, kFlagsWord);
  fields.flags = ReadNumber(flags);
  if (flags.size() == 2 && IsDigit(flags[0]) && IsDigit(flags[1])) {
    fields.flagsDigitAt = static_cast<std::size_t>(flags.data() - line.data()) + 1;
  }
  return fields;
}

// The characters behind "Announce " that the quick reading looks at, and the fields it finds
// there: file name, area, mark, size, origin, flags and status, each followed by one blank.
constexpr std::size_t kScanWindow = kLineWindow;
constexpr int kScannedFields = 7;

}  // namespace

QuickFields ReadQuickFields(std::string_view line) {
  QuickFields quick;
  if (!line.starts_with(kAnnounceLineStart)) return quick;
  const std::string_view rest = line.substr(kAnnouncePrefixLength);
  // A shorter line is scanned in a copy filled up with a character that is no blank and no
  // control character, so that every blank the scan finds is the line's own.
  char copy[kScanWindow];
  const char* window = rest.data();
  if (rest.size() < kScanWindow) {
    std::memset(copy, '.', sizeof copy);
    std::memcpy(copy, rest.data(), rest.size());
    window = copy;
  }
  const WindowBits bits = ScanLineWindow(window);
  if (bits.control) return quick;
  // ends[k]: the blank behind field k (file name, area, mark, size, origin, flags, status);
  // 64, no such bit, once the window holds no more.
  std::uint64_t blanks = bits.blanks;
  int ends[kScannedFields];
  for (int& end : ends) {
    end = std::countr_zero(blanks);
    blanks &= blanks - 1;
  }
  const int flagsEnd = ends[5];
  if (flagsEnd >= static_cast<int>(kScanWindow)) return quick;
  const std::uint64_t inFields = (std::uint64_t{1} << flagsEnd) - 1;
  const bool oneBlankApart =
      (bits.blanks & 1) == 0 && (bits.blanks & (bits.blanks >> 1) & inFields) == 0;
  if (!oneBlankApart || ends[2] != ends[1] + 2 || flagsEnd != ends[4] + 3) return quick;
  if (window[0] == '"' || window[ends[0] + 1] == '"') return quick;
  const char tens = window[flagsEnd - 2];
  const char units = window[flagsEnd - 1];
  if (!IsDigit(tens) || !IsDigit(units)) return quick;
  quick.flagsAlike = true;
  quick.flags = (tens - '0') * 10 + (units - '0');
  quick.flagsDigitAt = kAnnouncePrefixLength + static_cast<std::size_t>(flagsEnd) - 1;

  // A status of two characters with a blank behind it: both readings take those two.
  const int statusEnd = ends[6];
  if (statusEnd >= static_cast<int>(kScanWindow) || statusEnd != flagsEnd + 3) return quick;
  quick.filingAlike = true;
  const auto areaAt = static_cast<std::size_t>(ends[0] + 1);
  quick.key.areaTag = rest.substr(areaAt, static_cast<std::size_t>(ends[1]) - areaAt);
  quick.key.newArea = quick.key.areaTag == kNewAreaName;
  quick.key.plusMark = window[ends[1] + 1] == '+';
  quick.key.statusZero = window[flagsEnd + 1] == '0' && window[flagsEnd + 2] == '0';
  quick.key.flags = quick.flags;
  return quick;
}

bool IsAnnounceLine(std::string_view line) {
  return line.starts_with(kAnnounceLineStart) ||
         NthWord(line.substr(0, kShortStringMax), 1) == kAnnounceKeyword;
}

AnnounceFields ReadAnnounceFields(std::string_view line, std::uint64_t length) {
  ExactFields exact;
  if (length == line.size() && FindExactFields(line, exact) &&
      IsWholeName(SpanOf(line, exact.fileName)) && IsWholeName(SpanOf(line, exact.areaName))) {
    return ReadByFields(line, exact);
  }
  return ReadByWords(line);
}

}  // namespace kestrune
