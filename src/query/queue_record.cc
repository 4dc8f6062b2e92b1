// The queue record codec, and where it finds the fields of a line that it gives back exactly.
// The walk goes by character positions and single blanks; every step of it looks at the line
// only through Walk, which treats positions behind the end of the line as absent, so a
// damaged line can never make it read past its end.

#include "query/queue_record.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "common/numbers.h"
#include "common/text.h"
#include "model/area_table.h"
#include "query/query_line.h"
#include "query/queue_record_codec.h"

namespace kestrune {
namespace {

constexpr char kQuote = '"';
constexpr char kBlank = ' ';
constexpr char kBackslash = '\\';
// The walk starts behind "Announce " and its blank.
constexpr std::size_t kFieldsStart = kAnnouncePrefixLength;

// What a field of the common shape may hold besides blanks: at most `width` characters, at
// least one of them when `nonEmpty`, none of them a quote when `noQuote`.
struct PlainField {
  std::size_t width = 0;
  bool nonEmpty = false;
  bool noQuote = false;
};

// A name within the codec's width; a size of as many digits as any value of its field's
// number has; an origin within its width, empty or with quotes too.
constexpr PlainField kNameField{.width = kMaxRecordName, .nonEmpty = true, .noQuote = true};
constexpr PlainField kSizeField{
    .width = std::numeric_limits<std::int64_t>::digits10, .nonEmpty = true, .noQuote = true};
constexpr PlainField kOriginField{.width = kMaxOrigin};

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
  const std::string_view line = walk.line;
  if (!walk.Has()) {
    walk.Skip(1);
    return {};
  }
  const std::size_t start = walk.p;
  const std::size_t end = std::min(line.find(kBlank, start + 1), line.size());
  walk.p = end;
  walk.Skip(1);
  return std::string(line.substr(start, std::min(end - start, kMaxRecordName)));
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
// kMaxRecordLine characters.
std::string ReadDescription(Walk& walk) {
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
  return std::string(line.substr(start, std::min(end - start, kMaxRecordLine)));
}

// Where the formatted line goes: into a string, or compared against a given line, which
// tells whether the codec gives that line back exactly without building the copy.
class StringSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  void Put(char c) { out_.push_back(c); }
  void Put(std::string_view text) { out_.append(text); }
  std::size_t size() const { return out_.size(); }

 private:
  std::string& out_;
};

class CompareSink {
 public:
  explicit CompareSink(std::string_view line) : line_(line) {}
  void Put(char c) {
    if (at_ < line_.size()) same_ = same_ && line_[at_] == c;
    ++at_;
  }
  void Put(std::string_view text) {
    if (at_ < line_.size())
      same_ = same_ && line_.substr(at_, text.size()) == text.substr(0, line_.size() - at_);
    at_ += text.size();
  }
  std::size_t size() const { return at_; }
  // True when the whole formatted line equals the line. (A formatted line longer than
  // kMaxRecordLine does not count, even where its cut would equal the line: such a line holds
  // fields that the line does not.)
  bool Matches() const { return same_ && at_ == line_.size(); }

 private:
  std::string_view line_;
  std::size_t at_ = 0;
  bool same_ = true;
};

// A name with every quote other than its first and last character written twice.
template <typename Sink>
void PutName(Sink& out, const std::string& name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    out.Put(name[i]);
    if (name[i] == kQuote && i != 0 && i + 1 != name.size()) out.Put(kQuote);
  }
}

// A two-digit field: decimal, with a leading zero below 10.
template <typename Sink>
void PutTwoDigitField(Sink& out, std::uint16_t value) {
  if (value < 10) out.Put('0');
  out.Put(DecimalText(value));
}

// Writes the whole line for `record`, before any cut to kMaxRecordLine.
template <typename Sink>
void PutLine(const QueueRecord& record, Sink& out) {
  out.Put(kAnnounceLineStart);
  PutName(out, record.fileName);
  out.Put(kBlank);
  PutName(out, record.areaName);
  out.Put(kBlank);
  out.Put(record.plusMark ? '+' : '-');
  out.Put(kBlank);
  out.Put(DecimalText(record.size));
  out.Put(kBlank);
  out.Put(record.origin);
  out.Put(kBlank);
  PutTwoDigitField(out, record.flags);
  out.Put(kBlank);
  PutTwoDigitField(out, record.statusCode);
  out.Put(kBlank);
  out.Put(kQuote);
  out.Put(record.description);
  out.Put(kQuote);
  out.Put(record.tail);
}

// Scans a field of the common shape: characters other than a blank up to the next blank,
// as many and of the kind that `field` allows. Moves `p` past the blank; false when the field
// has another shape. The fields are short, so a plain loop beats a library search here.
bool ScanPlainField(std::string_view line, std::size_t& p, const PlainField& field) {
  const std::size_t start = p;
  const std::size_t stop = std::min(line.size(), start + field.width + 1);
  std::size_t at = start;
  while (at < stop && line[at] != kBlank) {
    if (field.noQuote && line[at] == kQuote) return false;
    ++at;
  }
  if (at == stop || (field.nonEmpty && at == start)) return false;  // no blank within reach
  p = at + 1;
  return true;
}

// A size the codec writes back as it stands: decimal digits without a leading zero, short
// enough to fit its field's number.
bool ScanCanonicalSize(std::string_view line, std::size_t& p) {
  const std::size_t start = p;
  if (!ScanPlainField(line, p, kSizeField)) return false;
  const std::string_view digits = line.substr(start, p - 1 - start);
  if (digits.size() > 1 && digits.front() == '0') return false;
  return std::all_of(digits.begin(), digits.end(), IsDigit);
}

// Two decimal digits followed by `behind`; moves past them.
bool ScanTwoDigits(std::string_view line, std::size_t& p, std::string_view behind) {
  if (p + 2 + behind.size() > line.size() || !IsDigit(line[p]) || !IsDigit(line[p + 1]) ||
      line.substr(p + 2, behind.size()) != behind) {
    return false;
  }
  p += 2 + behind.size();
  return true;
}

// The common shape of a well-formed Announce line as far as its flags and the blank behind
// them (see FindExactFields), with where each of those fields stands.
bool ScanCommonShapeToFlags(std::string_view line, ExactFields& fields) {
  if (line.size() > kMaxRecordLine || !line.starts_with(kAnnounceLineStart)) return false;
  std::size_t p = kFieldsStart;
  const auto field = [&](std::size_t start) {
    return FieldSpan{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(p - 1 - start)};
  };
  std::size_t start = p;
  if (!ScanPlainField(line, p, kNameField)) return false;
  fields.fileName = field(start);
  start = p;
  if (!ScanPlainField(line, p, kNameField)) return false;
  fields.areaName = field(start);
  if (p + 2 > line.size() || (line[p] != '+' && line[p] != '-') || line[p + 1] != kBlank) {
    return false;
  }
  fields.mark = {static_cast<std::uint32_t>(p), 1};
  p += 2;
  start = p;
  if (!ScanCanonicalSize(line, p)) return false;
  fields.size = field(start);
  start = p;
  if (!ScanPlainField(line, p, kOriginField)) return false;
  fields.origin = field(start);
  fields.flags = {static_cast<std::uint32_t>(p), 2};
  return ScanTwoDigits(line, p, " ");
}

// The common shape of a well-formed Announce line, told in one pass without building a
// record: its shape as far as the flags (ScanCommonShapeToFlags), then a two-digit status, a
// description closed by a quote that no backslash precedes, and a tail of at most
// kMaxRecordTail characters, all within kMaxRecordLine characters. The codec gives every line
// of this shape back exactly, with its fields where this scan finds them; a line of any other
// shape only the codec itself can judge.
bool ScanCommonShape(std::string_view line, ExactFields& fields) {
  if (!ScanCommonShapeToFlags(line, fields)) return false;
  std::size_t p = fields.flags.at + 3;
  fields.status = {static_cast<std::uint32_t>(p), 2};
  if (!ScanTwoDigits(line, p, " \"")) return false;
  std::size_t closing = line.find(kQuote, p);  // behind the opening quote
  while (closing != std::string_view::npos && line[closing - 1] == kBackslash) {
    closing = line.find(kQuote, closing + 1);
  }
  if (closing == std::string_view::npos) return false;
  if (line.size() - (closing + 1) > kMaxRecordTail) return false;
  fields.description = {static_cast<std::uint32_t>(p), static_cast<std::uint32_t>(closing - p)};
  return true;
}

// Where the walk of ParseLine began each field.
struct WalkStarts {
  std::size_t fileName = 0;
  std::size_t areaName = 0;
  std::size_t mark = 0;
  std::size_t size = 0;
  std::size_t origin = 0;
  std::size_t flags = 0;
  std::size_t status = 0;
  std::size_t description = 0;
};

// Takes an Announce line apart, walking it from the tenth character; notes in `starts` where
// the walk began each field.
QueueRecord ParseLine(std::string_view line, WalkStarts& starts) {
  Walk walk{line};
  QueueRecord record;
  starts.fileName = walk.p;
  record.fileName = ReadName(walk);
  starts.areaName = walk.p;
  record.areaName = ReadName(walk);
  starts.mark = walk.p;
  record.plusMark = walk.At() == '+';
  walk.Skip(2);
  starts.size = walk.p;
  record.size = ReadNumber64(ReadWord(walk));
  starts.origin = walk.p;
  record.origin = CutTo(ReadWord(walk), kMaxOrigin);
  starts.flags = walk.p;
  record.flags = ReadTwoDigitField(walk, 3);
  starts.status = walk.p;
  record.statusCode = ReadTwoDigitField(walk, 4);
  starts.description = walk.p;
  record.description = ReadDescription(walk);
  record.tail = CutTo(walk.line.substr(std::min(walk.p, walk.line.size())), kMaxRecordTail);
  return record;
}

// Puts a record together into `out`, replacing what it held.
void FormatLine(const QueueRecord& record, std::string& out) {
  out.clear();
  StringSink sink(out);
  PutLine(record, sink);
  if (out.size() > kMaxRecordLine) out.resize(kMaxRecordLine);
}

}  // namespace

QueueRecord ParseAnnounceLine(std::string_view line) {
  WalkStarts starts;
  return ParseLine(line, starts);
}

std::string FormatAnnounceLine(const QueueRecord& record) {
  std::string line;
  FormatLine(record, line);
  return line;
}

// In a line that the codec gives back exactly, each field stands where the walk began it and
// runs to the single blank before the next one.
bool FindExactFieldsThroughCodec(std::string_view line, ExactFields& fields) {
  if (line.size() > kMaxRecordLine) return false;
  WalkStarts starts;
  const QueueRecord record = ParseLine(line, starts);
  CompareSink check(line);
  PutLine(record, check);
  if (!check.Matches()) return false;
  const auto span = [](std::size_t at, std::size_t length) {
    return FieldSpan{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(length)};
  };
  fields.fileName = span(starts.fileName, starts.areaName - 1 - starts.fileName);
  fields.areaName = span(starts.areaName, starts.mark - 1 - starts.areaName);
  fields.mark = span(starts.mark, 1);
  fields.size = span(starts.size, starts.origin - 1 - starts.size);
  fields.origin = span(starts.origin, starts.flags - 1 - starts.origin);
  fields.flags = span(starts.flags, 2);
  fields.status = span(starts.status, 2);
  fields.description = span(starts.description, record.description.size());
  return true;
}

bool FindExactFields(std::string_view line, ExactFields& fields) {
  return ScanCommonShape(line, fields) || FindExactFieldsThroughCodec(line, fields);
}

std::string NameValue(std::string_view field) {
  // A plain name of an exact line holds no blank: the walk would take it as it stands.
  if (!field.starts_with(kQuote) && field.find(kBlank) == std::string_view::npos) {
    return std::string(field.substr(0, kMaxRecordName));
  }
  Walk walk{field, 0};
  return ReadName(walk);
}

char MarkedDigit(char digit) { return static_cast<char>('0' + ((digit - '0') | 1)); }

}  // namespace kestrune
