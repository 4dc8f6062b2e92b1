// Field options and the writing of text and number fields.

#include "writer/field_format.h"

#include <algorithm>
#include <charconv>

#include "common/numbers.h"
#include "common/text.h"

namespace kestrune {
namespace {

// The bounds test comes first, so callers can ask about pos + 1 at the very end of the text and
// get false instead of reading past it.
bool IsCommaAt(std::string_view text, std::size_t pos) {
  return pos < text.size() && text[pos] == ',';
}

}  // namespace

// Between steps pos rests on the last character taken, so each step looks at pos + 1 and an early
// return leaves pos right. For "f,12,R,S tail" from 0 it stops at 3 after the digits, 5 after R
// and 7 after S. The returned width is a view into `text`, which must outlive it.
FieldOptionsText ScanFieldOptions(std::string_view text, std::size_t& pos) {
  FieldOptionsText options;
  if (!IsCommaAt(text, pos + 1)) return options;
  options.opened = true;
  ++pos;  // the first comma
  const std::size_t digits = pos + 1;
  while (pos + 1 < text.size() && IsDigit(text[pos + 1])) ++pos;
  // With no digits the length is 0 and the view is empty; for "f," the start equals text.size(),
  // which substr still accepts.
  options.width = text.substr(digits, pos + 1 - digits);

  if (!IsCommaAt(text, pos + 1)) return options;
  options.secondComma = true;
  ++pos;  // the second comma
  // A comma here is left for the third-comma test, so "f,12,,K" keeps alignment unset and still
  // reaches K. Any other character is taken, even a blank.
  if (pos + 1 < text.size() && text[pos + 1] != ',') options.alignment = text[++pos];

  if (!IsCommaAt(text, pos + 1)) return options;
  options.thirdComma = true;
  ++pos;  // the third comma
  if (pos + 1 < text.size()) options.numberStyle = text[++pos];
  return options;
}

std::optional<FieldAlignment> AlignmentNamed(char letter) {
  switch (UpperCaseLetter(letter)) {
    case 'R':
      return FieldAlignment::kRight;
    case 'C':
      return FieldAlignment::kCentre;
    case 'L':
      return FieldAlignment::kLeft;
    default:
      return std::nullopt;
  }
}

std::optional<NumberStyle> NumberStyleNamed(char letter) {
  switch (UpperCaseLetter(letter)) {
    case 'S':
      return NumberStyle::kDigitGroups;
    case 'K':
      return NumberStyle::kKilobytes;
    default:
      return std::nullopt;
  }
}

std::uint8_t WidthValue(std::string_view digits) {
  // Kept modulo 256 while gathering, so that no number of digits overflows.
  unsigned width = 0;
  for (const char digit : digits) {
    // For "300" the steps are 3, 30 and 300 & 0xFF = 44. Reducing at each step gives the same low
    // 8 bits as reducing once at the end. The characters must all be digits.
    width = (width * 10 + static_cast<unsigned>(digit - '0')) & 0xFFu;
  }
  return static_cast<std::uint8_t>(width);
}

FieldFormat ParseFieldFormat(std::string_view text, std::size_t& pos) {
  const FieldOptionsText options = ScanFieldOptions(text, pos);
  FieldFormat format;
  format.width = WidthValue(options.width);
  if (options.alignment) {
    format.alignment = AlignmentNamed(*options.alignment).value_or(FieldAlignment::kLeft);
  }
  if (options.numberStyle) {
    format.numberStyle = NumberStyleNamed(*options.numberStyle).value_or(NumberStyle::kPlain);
  }
  return format;
}

// The whole option run is scanned although only the width is kept, so for "d,60,R" pos ends on the
// R and the caller does not meet it again as text.
std::uint8_t ParseNumberOption(std::string_view text, std::size_t& pos) {
  return WidthValue(ScanFieldOptions(text, pos).width);
}

namespace {

// Writes `text` with `fill` blanks where format.alignment puts them.
void WriteAligned(TextWriter& out, const FieldFormat& format, std::string_view text,
                  std::uint8_t fill) {
  switch (format.alignment) {
    case FieldAlignment::kRight:
      WriteBlanks(out, fill);
      out.Write(text);
      break;
    case FieldAlignment::kCentre:
      WriteBlanks(out, static_cast<std::uint8_t>(fill / 2));
      out.Write(text);
      WriteBlanks(out, static_cast<std::uint8_t>(fill - fill / 2));
      break;
    case FieldAlignment::kLeft:
      out.Write(text);
      WriteBlanks(out, fill);
      break;
  }
}

// WriteTextField for UTF-8 text, kept out of line so that the usual field, counted in bytes,
// compiles as it would alone.
[[gnu::noinline]] std::uint8_t WriteUtf8TextField(TextWriter& out, const FieldFormat& format,
                                                  std::string_view text) {
  const TextPrefix whole = Utf8PrefixOf(text, kShortStringMax);
  text = text.substr(0, whole.bytes);
  if (format.width == 0 || whole.characters >= format.width) {
    const TextPrefix written = format.width == 0 ? whole : Utf8PrefixOf(text, format.width);
    out.Write(text.substr(0, written.bytes));
    return static_cast<std::uint8_t>(written.characters);
  }
  WriteAligned(out, format, text, static_cast<std::uint8_t>(format.width - whole.characters));
  return format.width;
}

}  // namespace

std::uint8_t WriteTextField(TextWriter& out, const FieldFormat& format, std::string_view text,
                            TextMeasure measure) {
  if (measure == TextMeasure::kUtf8) return WriteUtf8TextField(out, format, text);
  text = text.substr(0, kShortStringMax);
  if (format.width == 0 || text.size() >= format.width) {
    const std::string_view written = text.substr(0, format.width == 0 ? text.size() : format.width);
    out.Write(written);
    return static_cast<std::uint8_t>(written.size());
  }
  WriteAligned(out, format, text, static_cast<std::uint8_t>(format.width - text.size()));
  return format.width;
}

namespace {

// Room for the text of any number field: a sign, 19 digits, 6 separators or a "K".
constexpr std::size_t kNumberText = 32;

// `text` with `separator` between groups of three characters counted from the right, a
// leading minus sign in front of the first group, written to `out` (room for
// text.size() * 4 / 3 + 2 characters); returns its end.
char* GroupInto(char separator, std::string_view text, char* out) {
  if (!text.empty() && text.front() == '-') {
    *out++ = '-';
    text.remove_prefix(1);
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i > 0 && (text.size() - i) % 3 == 0) *out++ = separator;
    *out++ = text[i];
  }
  return out;
}

// `value` / 1024 rounded with halves away from zero. Integer arithmetic keeps every 64-bit
// value exact; a remainder of half a kilobyte or more rounds away from zero.
std::int64_t Kilobytes(std::int64_t value) {
  std::int64_t kilobytes = value / 1024;
  const std::int64_t rest = value % 1024;
  if (rest >= 512) ++kilobytes;
  if (rest <= -512) --kilobytes;
  return kilobytes;
}

// The text of `value` in `style`, written into `text`: no string is made for a number field.
std::string_view NumberText(NumberStyle style, char separator, std::int64_t value,
                            char (&text)[kNumberText]) {
  char decimal[kNumberText];
  const std::int64_t shown = style == NumberStyle::kKilobytes ? Kilobytes(value) : value;
  char* end = std::to_chars(decimal, decimal + sizeof decimal, shown).ptr;
  switch (style) {
    case NumberStyle::kDigitGroups:
      end = GroupInto(separator, std::string_view(decimal, end - decimal), text);
      return {text, static_cast<std::size_t>(end - text)};
    case NumberStyle::kKilobytes:
      *end++ = 'K';
      break;
    case NumberStyle::kPlain:
      break;
  }
  std::copy(decimal, end, text);
  return {text, static_cast<std::size_t>(end - decimal)};
}

}  // namespace

std::uint8_t WriteNumberField(TextWriter& out, const FieldFormat& format, char separator,
                              std::int64_t value) {
  char text[kNumberText];
  const std::string_view number = NumberText(format.numberStyle, separator, value, text);
  // Never more than the buffer holds; said so that the compiler sees it too.
  return WriteTextField(out, format, number.substr(0, kNumberText), TextMeasure::kBytes);
}

void AdvanceListColumn(WriterContext& context, std::size_t count) {
  // The sum is capped before it is narrowed: column 250 plus 10 gives 255, where narrowing first
  // would give 4.
  context.listColumn =
      static_cast<std::uint8_t>(std::min(kShortStringMax, context.listColumn + count));
}

}  // namespace kestrune
