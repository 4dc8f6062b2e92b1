// Field options and the writing of text and number fields.

#include "writer/field_format.h"

#include <algorithm>

#include "common/numbers.h"
#include "common/text.h"

namespace kestrune {
namespace {

bool IsCommaAt(std::string_view text, std::size_t pos) {
  return pos < text.size() && text[pos] == ',';
}

}  // namespace

FieldOptionsText ScanFieldOptions(std::string_view text, std::size_t& pos) {
  FieldOptionsText options;
  if (!IsCommaAt(text, pos + 1)) return options;
  options.opened = true;
  ++pos;  // the first comma
  const std::size_t digits = pos + 1;
  while (pos + 1 < text.size() && IsDigit(text[pos + 1])) ++pos;
  options.width = text.substr(digits, pos + 1 - digits);

  if (!IsCommaAt(text, pos + 1)) return options;
  options.secondComma = true;
  ++pos;  // the second comma
  if (pos + 1 < text.size() && text[pos + 1] != ',') options.alignment = text[++pos];

  if (!IsCommaAt(text, pos + 1)) return options;
  options.thirdComma = true;
  ++pos;  // the third comma
  if (pos + 1 < text.size()) options.numberStyle = text[++pos];
  return options;
}

FieldFormat ParseFieldFormat(std::string_view text, std::size_t& pos) {
  const FieldOptionsText options = ScanFieldOptions(text, pos);
  FieldFormat format;
  // Only the low 8 bits of the width count, so the value is kept modulo 256 while gathering.
  unsigned width = 0;
  for (const char digit : options.width) {
    width = (width * 10 + static_cast<unsigned>(digit - '0')) & 0xFFu;
  }
  format.width = static_cast<std::uint8_t>(width);
  if (options.alignment) format.alignment = UpperCaseLetter(*options.alignment);
  if (options.numberStyle) format.numberStyle = UpperCaseLetter(*options.numberStyle);
  return format;
}

void WriteBlanks(TextWriter& out, std::uint8_t count) {
  static const std::string kBlanks(kShortStringMax, ' ');
  out.Write(std::string_view(kBlanks).substr(0, count));
}

void WriteTextField(WriterContext& context, std::string_view text) {
  FieldFormat& format = context.format;
  text = text.substr(0, kShortStringMax);
  if (format.width == 0) format.width = static_cast<std::uint8_t>(text.size());
  if (text.size() >= format.width) {
    context.out.Write(text.substr(0, format.width));
    return;
  }
  const auto fill = static_cast<std::uint8_t>(format.width - text.size());
  switch (format.alignment) {
    case 'R':
      WriteBlanks(context.out, fill);
      context.out.Write(text);
      break;
    case 'C':
      WriteBlanks(context.out, static_cast<std::uint8_t>(fill / 2));
      context.out.Write(text);
      WriteBlanks(context.out, static_cast<std::uint8_t>(fill - fill / 2));
      break;
    default:
      context.out.Write(text);
      WriteBlanks(context.out, fill);
      break;
  }
}

void WriteNumberField(WriterContext& context, std::int64_t value) {
  std::string text;
  switch (context.format.numberStyle) {
    case 'S':
      text = GroupDigits(context.settings.separator, DecimalText(value));
      break;
    case 'K':
      text = KilobyteText(value);
      break;
    default:
      text = DecimalText(value);
      break;
  }
  WriteTextField(context, text);
}

std::string GroupDigits(char separator, std::string_view text) {
  std::string_view sign;
  if (!text.empty() && text.front() == '-') {
    sign = text.substr(0, 1);
    text.remove_prefix(1);
  }
  std::string grouped(sign);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i > 0 && (text.size() - i) % 3 == 0) grouped.push_back(separator);
    grouped.push_back(text[i]);
  }
  return CutTo(grouped, kShortStringMax);
}

std::string KilobyteText(std::int64_t value) {
  // Integer arithmetic keeps every 64-bit value exact; a remainder of half a kilobyte or more
  // rounds away from zero.
  std::int64_t kilobytes = value / 1024;
  const std::int64_t rest = value % 1024;
  if (rest >= 512) ++kilobytes;
  if (rest <= -512) --kilobytes;
  return DecimalText(kilobytes) + "K";
}

void AdvanceListColumn(WriterContext& context, std::size_t count) {
  context.listColumn =
      static_cast<std::uint8_t>(std::min(kShortStringMax, context.listColumn + count));
}

}  // namespace kestrune
