// Locating a description in its Announce line and writing it wrapped.

#include "writer/description.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// One character of a description as written, or a "\r" escape's line break.
struct Unit {
  char c = 0;
  bool lineBreak = false;
};

// The span with its escapes applied: a backslash stands for the character behind it, and a
// backslash before "r" for a line break. A backslash that ends the span has nothing to
// escape and stands for itself.
std::vector<Unit> DecodeSpan(std::string_view line, Span span) {
  std::vector<Unit> units;
  for (long p = span.first; p <= span.last; ++p) {
    char c = line[static_cast<std::size_t>(p)];
    if (c == '\\' && p < span.last) {
      c = line[static_cast<std::size_t>(++p)];
      if (c == 'r') {
        units.push_back({0, true});
        continue;
      }
    }
    units.push_back({c, false});
  }
  return units;
}

// Writes the units in lines of at most wrapWidth - 1 counted units (a line break counts as
// one of the line it opens), each wrap followed by `column` blanks and each line break by
// column - 4. With `atBlanks`, a wrap that would cut a word goes at the last blank of the
// line instead, the word moving to the next line, and a blank at the wrap is not written.
void WriteWrapped(TextWriter& out, const std::vector<Unit>& units,
                  const DescriptionLayout& layout) {
  const bool wraps = layout.wrapWidth > 1;
  const auto escapeIndent = static_cast<std::uint8_t>(layout.column < 4 ? 0 : layout.column - 4);
  std::string line;  // the characters of the output line that are not written yet
  unsigned k = 1;    // one more than the units counted on the output line
  for (const Unit& unit : units) {
    if (wraps && k >= layout.wrapWidth) {
      std::string carried;
      if (layout.atBlanks && unit.c != ' ' && !unit.lineBreak) {
        const std::size_t blank = line.rfind(' ');
        if (blank != std::string::npos && blank > 0) {
          carried = line.substr(blank + 1);
          line.resize(blank);
        }
      }
      out.Write(line);
      out.EndLine();
      WriteBlanks(out, layout.column);
      line = std::move(carried);
      k = 1 + static_cast<unsigned>(line.size());
      if (layout.atBlanks && unit.c == ' ' && !unit.lineBreak) continue;
    }
    if (unit.lineBreak) {
      out.Write(line);
      line.clear();
      out.EndLine();
      WriteBlanks(out, escapeIndent);
      k = 1;
    } else {
      line.push_back(unit.c);
    }
    ++k;
  }
  out.Write(line);
}

}  // namespace

void WriteDescription(TextWriter& out, const LineStore& store, std::uint32_t lineNumber,
                      bool badEntry, const DescriptionLayout& layout) {
  const QueueLine& line = FindQueueLine(store, lineNumber);
  const Span span = badEntry ? AreaFieldSpan(line) : DescriptionSpan(line);
  WriteWrapped(out, DecodeSpan(line.text, span), layout);
}

}  // namespace kestrune
