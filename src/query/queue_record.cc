// The queue record codec. The walk goes by character positions and single blanks; every
// step of it looks at the line only through Walk, which treats positions behind the end of
// the line as absent, so a damaged line can never make it read past its end.

#include "query/queue_record.h"

#include <algorithm>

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
  // True when the formatted line, cut to kMaxRecordLine characters, equals the line.
  bool Matches() const {
    return same_ &&
           (at_ == line_.size() || (at_ > kMaxRecordLine && line_.size() == kMaxRecordLine));
  }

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

// Where the flags field landed in a formatted line.
struct FlagsSpan {
  std::size_t at = 0;
  std::size_t length = 0;
};

// Writes the whole line for `record`, before any cut to kMaxRecordLine.
template <typename Sink>
FlagsSpan PutLine(const QueueRecord& record, Sink& out) {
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
  FlagsSpan flags{out.size(), 0};
  PutTwoDigitField(out, record.flags);
  flags.length = out.size() - flags.at;
  out.Put(kBlank);
  PutTwoDigitField(out, record.statusCode);
  out.Put(kBlank);
  out.Put(kQuote);
  out.Put(record.description);
  out.Put(kQuote);
  out.Put(record.tail);
  return flags;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal digit whose value lacks bit 0. Since ten is even, bit 0 of a two-digit number
// is its units digit's.
bool IsEvenDigit(char c) { return IsDigit(c) && (c - '0') % 2 == 0; }

// Scans a field of the common shape: characters other than a blank up to the next blank,
// at most `width` of them (and at least one when `nonEmpty`), none a quote when `noQuote`.
// Moves `p` past the blank; false when the field has another shape. The fields are short,
// so a plain loop beats a library search here.
bool ScanPlainField(std::string_view line, std::size_t& p, std::size_t width, bool nonEmpty,
                    bool noQuote) {
  const std::size_t start = p;
  const std::size_t stop = std::min(line.size(), start + width + 1);
  std::size_t at = start;
  while (at < stop && line[at] != kBlank) {
    if (noQuote && line[at] == kQuote) return false;
    ++at;
  }
  if (at == stop || (nonEmpty && at == start)) return false;  // no blank within reach
  p = at + 1;
  return true;
}

// A size the codec writes back as it stands: decimal digits without a leading zero, short
// enough to fit its field's number.
bool ScanCanonicalSize(std::string_view line, std::size_t& p) {
  const std::size_t start = p;
  if (!ScanPlainField(line, p, 18, true, true)) return false;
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

}  // namespace

std::size_t CommonShapeFlagsAt(std::string_view line) {
  if (line.size() > kMaxRecordLine || !line.starts_with(kAnnounceLineStart)) return kLineUnchanged;
  std::size_t p = kFieldsStart;
  if (!ScanPlainField(line, p, kMaxRecordName, true, true) ||
      !ScanPlainField(line, p, kMaxRecordName, true, true)) {
    return kLineUnchanged;
  }
  if (p + 2 > line.size() || (line[p] != '+' && line[p] != '-') || line[p + 1] != kBlank) {
    return kLineUnchanged;
  }
  p += 2;
  if (!ScanCanonicalSize(line, p) || !ScanPlainField(line, p, kMaxOrigin, false, false)) {
    return kLineUnchanged;
  }
  const std::size_t flagsAt = p;
  return ScanTwoDigits(line, p, " ") ? flagsAt : kLineUnchanged;
}

namespace {

// The common shape of a well-formed Announce line, told in one pass without building a
// record: its shape as far as the flags (CommonShapeFlagsAt), then a two-digit status, a
// description closed by a quote that no backslash precedes, and a tail of at most
// kMaxRecordTail characters, all within kMaxRecordLine characters. The codec gives every line
// of this shape back exactly. Returns where the flags digits stand, or npos for a line of
// any other shape, which only the codec itself can judge.
std::size_t FlagsOfCommonShape(std::string_view line) {
  constexpr std::size_t kNone = std::string_view::npos;
  const std::size_t flagsAt = CommonShapeFlagsAt(line);
  if (flagsAt == kLineUnchanged) return kNone;
  std::size_t p = flagsAt + 3;
  if (!ScanTwoDigits(line, p, " \"")) return kNone;
  std::size_t closing = line.find(kQuote, p);  // behind the opening quote
  while (closing != kNone && line[closing - 1] == kBackslash) {
    closing = line.find(kQuote, closing + 1);
  }
  if (closing == kNone) return kNone;
  if (line.size() - (closing + 1) > kMaxRecordTail) return kNone;
  return flagsAt;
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
  record.origin = CutTo(ReadWord(walk), kMaxOrigin);
  record.flags = ReadTwoDigitField(walk, 3);
  record.statusCode = ReadTwoDigitField(walk, 4);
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

QueueRecord ParseAnnounceLine(std::string_view line) { return ParseLine(line); }

std::string FormatAnnounceLine(const QueueRecord& record) {
  std::string line;
  FormatLine(record, line);
  return line;
}

char MarkedDigit(char digit) { return static_cast<char>('0' + ((digit - '0') | 1)); }

std::size_t MarkedDigitOf(std::string_view line) {
  const std::size_t flagsAt = FlagsOfCommonShape(line);
  if (flagsAt != std::string_view::npos) {
    return IsEvenDigit(line[flagsAt + 1]) ? flagsAt + 1 : kLineUnchanged;
  }
  // A line that the codec gives back exactly has two decimal digits for its flags: two
  // characters that read as a number and are written back as they stand.
  if (line.size() <= kMaxRecordLine) {
    const QueueRecord record = ParseLine(line);
    CompareSink check(line);
    const FlagsSpan flags = PutLine(record, check);
    if (check.Matches() && flags.length == 2) {
      return (record.flags & 1) == 0 ? flags.at + 1 : kLineUnchanged;
    }
  }
  FlagsWordFinder finder;
  finder.Piece(line, 0);
  return finder.Found() ? static_cast<std::size_t>(finder.DigitOffset()) : kLineUnchanged;
}

void FlagsWordFinder::Piece(std::string_view characters, std::uint64_t offset) {
  for (std::size_t i = 0; i < characters.size() && word_ <= kFlagsWord; ++i, ++seen_) {
    if (seen_ < kFieldsStart) continue;
    const bool separator = IsWordSeparator(characters[i]);
    if (!inWord_ && !separator) {
      inWord_ = true;
      if (++word_ == kFlagsWord) wordStart_ = offset + i;
    } else if (inWord_ && separator) {
      inWord_ = false;
      if (word_ == kFlagsWord) ++word_;  // the flags word is complete
    }
    if (inWord_ && word_ == kFlagsWord && wordLength_++ < 2)
      digits_[wordLength_ - 1] = characters[i];
  }
}

bool FlagsWordFinder::Found() const {
  return word_ >= kFlagsWord && wordLength_ == 2 && IsDigit(digits_[0]) && IsEvenDigit(digits_[1]);
}

}  // namespace kestrune
