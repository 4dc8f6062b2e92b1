// Reading an Announce line by its fields or by its words.

#include "query/announce_fields.h"

#include <algorithm>

#include "common/numbers.h"
#include "common/text.h"
#include "model/area_table.h"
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

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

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

}  // namespace

bool IsAnnounceLine(std::string_view line) {
  return NthWord(line.substr(0, kShortStringMax), 1) == kAnnounceKeyword;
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
