// Locating a description in its Announce line and writing it wrapped.

#include "writer/description.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "common/text.h"
#include "writer/field_format.h"

namespace kestrune {
namespace {

// Blanks are looked for only in this many characters, from the line's second one on.
constexpr std::size_t kSearchedCharacters = 201;
// The description text begins with four characters that the announcement does not show.
constexpr long kHiddenDescriptionLead = 4;

// A span of a line by index, first to last inclusive; empty when first > last.
struct Span {
  long first = 0;
  long last = -1;
};

// Removes from the front of `rest` everything up to and including its first blank, `times`
// times (a removal that finds no blank removes nothing); returns how much was removed.
long RemoveFields(std::string_view& rest, int times) {
  long removed = 0;
  for (int i = 0; i < times; ++i) {
    const std::size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) continue;
    rest.remove_prefix(blank + 1);
    removed += static_cast<long>(blank + 1);
  }
  return removed;
}

// The last index of `line` that a span ending before `end` may reach.
long LastBefore(std::string_view line, long end) {
  return std::min(end, static_cast<long>(line.size())) - 1;
}

// The description text without its hidden lead. In a line read by its fields, the text
// between the quotes where the codec found them; in any other, the text behind the eighth
// blank, the line's last character taken as the closing quote.
Span DescriptionSpan(const QueueLine& stored) {
  const std::string_view line = stored.text;
  if (stored.fields.byFields) {
    const FieldSpan text = stored.fields.description;
    return Span{static_cast<long>(text.at) + kHiddenDescriptionLead,
                LastBefore(line, static_cast<long>(text.at + text.length))};
  }
  std::string_view rest = line.substr(std::min<std::size_t>(1, line.size()), kSearchedCharacters);
  const long removed = RemoveFields(rest, 8);
  // Index 1 + removed holds the opening quote; the text follows it.
  return Span{removed + 2 + kHiddenDescriptionLead, static_cast<long>(line.size()) - 2};
}

// The area field and the one character behind it (when the line has one): where the codec
// found the field in a line read by its fields, behind the second blank in any other.
Span AreaFieldSpan(const QueueLine& stored) {
  const std::string_view line = stored.text;
  if (stored.fields.byFields) {
    const FieldSpan area = stored.fields.areaField;
    return Span{static_cast<long>(area.at),
                LastBefore(line, static_cast<long>(area.at + area.length) + 1)};
  }
  std::string_view rest = line.substr(std::min<std::size_t>(1, line.size()), kSearchedCharacters);
  const long removed = RemoveFields(rest, 2);
  const long areaLength = static_cast<long>(NthWord(rest, 1).size());
  if (areaLength == 0) return Span{};
  const long first = removed + 1;
  return Span{first, std::min(first + areaLength, static_cast<long>(line.size()) - 1)};
}

// Writes the span with the escapes applied: a backslash writes the character behind it, and
// a backslash before "r" starts a new line indented by column - 4. Wraps after
// wrapWidth - 1 counted characters; a width of 0 or 1 never wraps. Characters between
// backslashes go out in runs, as many at a time as the output line still takes.
void WriteWrapped(TextWriter& out, std::string_view line, Span span, std::uint8_t wrapWidth,
                  std::uint8_t column) {
  const bool wraps = wrapWidth > 1;
  const auto escapeIndent = static_cast<std::uint8_t>(column < 4 ? 0 : column - 4);
  const auto at = [&](long p) { return line[static_cast<std::size_t>(p)]; };
  long p = span.first;
  while (p <= span.last) {
    unsigned k = 1;  // the place of the next character on the output line, from 1
    while ((!wraps || k < wrapWidth) && p <= span.last) {
      // A backslash that ends the span has nothing to escape and is written itself.
      if (at(p) == '\\' && p < span.last) {
        ++p;
        if (at(p) == 'r') {
          out.EndLine();
          WriteBlanks(out, escapeIndent);
          k = 1;
        } else {
          out.Put(at(p));
        }
        ++p;
        ++k;
        continue;
      }
      // The run up to the next backslash that escapes a character, or to the span's end.
      const std::size_t backslash = line.substr(0, static_cast<std::size_t>(span.last))
                                        .find('\\', static_cast<std::size_t>(p));
      const long plain = backslash == std::string_view::npos ? span.last + 1 - p
                                                             : static_cast<long>(backslash) - p;
      const long run = wraps ? std::min<long>(plain, static_cast<long>(wrapWidth - k)) : plain;
      out.Write(line.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(run)));
      p += run;
      k += static_cast<unsigned>(run);
    }
    if (p <= span.last) {
      out.EndLine();
      WriteBlanks(out, column);
    }
  }
}

}  // namespace

void WriteDescription(TextWriter& out, const LineStore& store, bool badEntry,
                      std::uint8_t wrapWidth, std::uint8_t column, std::uint32_t lineNumber) {
  const QueueLine& line = FindQueueLine(store, lineNumber);
  const Span span = badEntry ? AreaFieldSpan(line) : DescriptionSpan(line);
  WriteWrapped(out, line.text, span, wrapWidth, column);
}

}  // namespace kestrune
