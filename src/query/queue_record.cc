// The queue record codec. The walk goes by character positions and single blanks; every
// step of it looks at the line only through Walk, which treats positions behind the end of
// the line as absent, so a damaged line can never make it read past its end.

#include "query/queue_record.h"

#include <algorithm>

#include "common/numbers.h"
#include "common/text.h"

namespace kestrune {
namespace {

constexpr char kQuote = '"';
constexpr char kBlank = ' ';
constexpr char kBackslash = '\\';
// The walk starts behind "Announce " and its blank.
constexpr std::size_t kFieldsStart = 9;
constexpr std::size_t kReaderFlagsWord = 6;

// A position in the line being taken apart.
struct Walk {
  std::string_view line;
  std::size_t p = kFieldsStart;

  bool Has(std::size_t offset = 0) const { return p + offset < line.size(); }
  // The character at p + offset, or 0 behind the end of the line.
  char At(std::size_t offset = 0) const { return Has(offset) ? line[p + offset] : '\0'; }
  void Skip(std::size_t count) { p = std::min(line.size(), p + count); }
};

// Appends `c` unless the value has reached its field's width.
void AppendWithin(std::string& value, char c, std::size_t width) {
  if (value.size() < width) value.push_back(c);
}

// A quoted name: the opening quote, the characters with each doubled quote made one, and a
// closing quote. Moves past the closing quote and the character behind it.
std::string ReadQuotedName(Walk& walk) {
  std::string value(1, kQuote);
  if (walk.At(1) == kQuote && walk.At(2) == kBlank) {
    walk.Skip(3);
  } else {
    walk.Skip(1);
    while (walk.Has()) {
      if (walk.At() != kQuote) {
        AppendWithin(value, walk.At(), kMaxRecordName);
        walk.Skip(1);
      } else if (walk.At(1) == kQuote) {
        AppendWithin(value, kQuote, kMaxRecordName);
        walk.Skip(2);
      } else {
        walk.Skip(2);
        break;
      }
    }
  }
  AppendWithin(value, kQuote, kMaxRecordName);
  return value;
}

// An unquoted name: at least the character at p, then everything up to the next blank.
// Moves past that blank.
std::string ReadPlainName(Walk& walk) {
  std::string value;
  if (walk.Has()) {
    AppendWithin(value, walk.At(), kMaxRecordName);
    walk.Skip(1);
  }
  while (walk.Has() && walk.At() != kBlank) {
    AppendWithin(value, walk.At(), kMaxRecordName);
    walk.Skip(1);
  }
  walk.Skip(1);
  return value;
}

std::string ReadName(Walk& walk) {
  return walk.At() == kQuote ? ReadQuotedName(walk) : ReadPlainName(walk);
}

// The characters from p up to the next blank; moves past that blank.
std::string_view ReadWord(Walk& walk) {
  const std::size_t start = std::min(walk.p, walk.line.size());
  const std::size_t end = std::min(walk.line.find(kBlank, start), walk.line.size());
  walk.p = end;
  walk.Skip(1);
  return walk.line.substr(start, end - start);
}

// Exactly the two characters at p and p + 1 (fewer at the end of the line) as a number,
// kept to its low 16 bits; then moves `advance` on.
std::uint16_t ReadTwoDigitField(Walk& walk, std::size_t advance) {
  const std::size_t start = std::min(walk.p, walk.line.size());
  const std::uint16_t value = static_cast<std::uint16_t>(ReadNumber(walk.line.substr(start, 2)));
  walk.Skip(advance);
  return value;
}

// The description runs to the first quote whose preceding character is not a backslash;
// moves past that quote (to the end of the line when there is none). The text keeps at most
// kLineBufferSize characters.
LineBuffer ReadDescription(Walk& walk) {
  const std::string_view line = walk.line;
  const std::size_t start = std::min(walk.p, line.size());
  std::size_t end = start;
  while (end < line.size()) {
    end = std::min(line.find(kQuote, end), line.size());
    if (end == line.size() || line[end - 1] != kBackslash) break;
    ++end;
  }
  walk.p = end;
  walk.Skip(1);
  return LineBuffer{std::string(line.substr(start, std::min(end - start, kLineBufferSize)))};
}

// A name with every quote other than its first and last character written twice.
void PutName(std::string& out, const std::string& name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    out.push_back(name[i]);
    if (name[i] == kQuote && i != 0 && i + 1 != name.size()) out.push_back(kQuote);
  }
}

// A two-digit field: decimal, with a leading zero below 10.
void PutTwoDigitField(std::string& out, std::uint16_t value) {
  if (value < 10) out.push_back('0');
  out += DecimalText(value);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Sets bit 0 in the query reader's flags word when it is exactly two decimal digits; any
// other line is returned as it is.
std::string MarkFlagsWord(std::string_view line) {
  std::string marked(line);
  if (line.size() <= kFieldsStart) return marked;
  const std::string_view flags = NthWord(line.substr(kFieldsStart), kReaderFlagsWord);
  if (flags.size() != 2 || !IsDigit(flags[0]) || !IsDigit(flags[1])) return marked;
  const std::size_t at = static_cast<std::size_t>(flags.data() - line.data());
  const int value = ((flags[0] - '0') * 10 + (flags[1] - '0')) | 1;
  marked[at] = static_cast<char>('0' + value / 10);
  marked[at + 1] = static_cast<char>('0' + value % 10);
  return marked;
}

// Takes an Announce line apart, walking it from the tenth character.
QueueRecord ParseLine(std::string_view line) {
  Walk walk{line};
  QueueRecord record;
  record.fileName = ReadName(walk);
  record.areaName = ReadName(walk);
  record.plusMark = walk.At() == '+';
  walk.Skip(2);
  record.size = ReadNumber64(ReadWord(walk));
  record.origin = CutTo(ReadWord(walk), kMaxRecordOrigin);
  record.flags = ReadTwoDigitField(walk, 3);
  record.statusCode = ReadTwoDigitField(walk, 4);
  record.description = ReadDescription(walk);
  record.tail = CutTo(walk.line.substr(std::min(walk.p, walk.line.size())), kMaxRecordTail);
  return record;
}

// Puts a record together into `out`, replacing what it held.
void FormatLine(const QueueRecord& record, std::string& out) {
  out.clear();
  out.reserve(kLineBufferSize);
  out += "Announce ";
  PutName(out, record.fileName);
  out.push_back(kBlank);
  PutName(out, record.areaName);
  out.push_back(kBlank);
  out.push_back(record.plusMark ? '+' : '-');
  out.push_back(kBlank);
  out += DecimalText(record.size);
  out.push_back(kBlank);
  out += record.origin;
  out.push_back(kBlank);
  PutTwoDigitField(out, record.flags);
  out.push_back(kBlank);
  PutTwoDigitField(out, record.statusCode);
  out.push_back(kBlank);
  out.push_back(kQuote);
  out += record.description.text;
  out.push_back(kQuote);
  out += record.tail;
  if (out.size() > kLineBufferSize) out.resize(kLineBufferSize);
}

}  // namespace

QueueRecord ParseAnnounceLine(const LineBuffer& line) { return ParseLine(line.text); }

LineBuffer FormatAnnounceLine(const QueueRecord& record) {
  LineBuffer line;
  FormatLine(record, line.text);
  return line;
}

std::string MarkAnnounceLine(std::string_view line) {
  // Well-formed means the codec gives the line back exactly; then only the flags digits
  // change, since setting bit 0 keeps a two-digit value within two digits.
  if (line.size() <= kLineBufferSize) {
    QueueRecord record = ParseLine(line);
    std::string formatted;
    FormatLine(record, formatted);
    if (formatted == line) {
      record.flags |= 1;
      FormatLine(record, formatted);
      return formatted;
    }
  }
  return MarkFlagsWord(line);
}

}  // namespace kestrune
