// Locating a description in its Announce line and writing it wrapped.

#include "writer/description.h"

#include <algorithm>
#include <cstddef>
#include <string>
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

// Writes the span with its escapes applied: a backslash stands for the character behind it,
// and a backslash before "r" for a line break; a backslash that ends the span has nothing to
// escape and stands for itself. Each such character or line break is one unit. The units go
// out in lines of at most wrapWidth - 1 counted units (a line break counts as one of the line
// it opens), each wrap followed by `column` blanks and each line break by column - 4. With
// `atBlanks`, a wrap that would cut a word goes at the last blank of the line instead, the
// word moving to the next line, and a blank at the wrap is not written. The characters
// between escapes are taken in runs, as many at a time as the output line still takes.
class WrappedWriter {
 public:
  WrappedWriter(TextWriter& out, std::string_view text, Span span, const DescriptionLayout& layout)
      : out_(out), text_(text), p_(span.first), last_(span.last), layout_(layout) {}

  void Write() {
    while (p_ <= last_) {
      if (Wraps() && k_ >= layout_.wrapWidth && WrapBefore(UnitAt())) continue;
      if (IsEscape()) {
        WriteEscape();
      } else {
        WriteRun();
      }
    }
    out_.Write(line_);
  }

 private:
  // The unit at p_: its character, or a line break; and how many characters of the span it
  // takes.
  struct Unit {
    char c = 0;
    bool lineBreak = false;
    long length = 1;
  };

  bool Wraps() const { return layout_.wrapWidth > 1; }
  char At(long p) const { return text_[static_cast<std::size_t>(p)]; }
  bool IsEscape() const { return At(p_) == '\\' && p_ < last_; }

  Unit UnitAt() const {
    if (!IsEscape()) return {At(p_), false, 1};
    const char escaped = At(p_ + 1);
    return escaped == 'r' ? Unit{0, true, 2} : Unit{escaped, false, 2};
  }

  // Ends the output line before `unit`, carrying the last word along with WORDWRAP; true when
  // `unit` is the blank at the wrap, which is passed over.
  bool WrapBefore(const Unit& unit) {
    std::size_t ends = line_.size();  // the output line's characters end here in line_
    std::size_t carriedFrom = ends;
    if (layout_.atBlanks && unit.c != ' ' && !unit.lineBreak) {
      const std::size_t blank = line_.rfind(' ');
      if (blank != std::string::npos && blank > 0) {
        ends = blank;
        carriedFrom = blank + 1;
      }
    }
    out_.Write(std::string_view(line_).substr(0, ends));
    out_.EndLine();
    WriteBlanks(out_, layout_.column);
    line_.erase(0, carriedFrom);
    k_ = 1 + static_cast<unsigned>(line_.size());
    if (layout_.atBlanks && unit.c == ' ' && !unit.lineBreak) {
      p_ += unit.length;
      return true;
    }
    return false;
  }

  // Writes characters of the output line: at once, or with WORDWRAP once the line is ended,
  // since its last word may move to the next.
  void Put(std::string_view characters) {
    if (layout_.atBlanks) {
      line_.append(characters);
    } else {
      out_.Write(characters);
    }
  }

  void WriteEscape() {
    const Unit unit = UnitAt();
    p_ += unit.length;
    ++k_;
    if (!unit.lineBreak) {
      Put(std::string_view(&unit.c, 1));
      return;
    }
    out_.Write(line_);
    line_.clear();
    out_.EndLine();
    WriteBlanks(out_, static_cast<std::uint8_t>(layout_.column < 4 ? 0 : layout_.column - 4));
    k_ = 2;  // the line break counts as one unit of the line it opens
  }

  // The plain characters from p_ up to the next escape or the span's end, as many as the
  // output line still takes.
  void WriteRun() {
    if (nextEscape_ < p_) {
      const std::size_t backslash =
          text_.substr(0, static_cast<std::size_t>(last_)).find('\\', static_cast<std::size_t>(p_));
      nextEscape_ = backslash == std::string_view::npos ? last_ + 1 : static_cast<long>(backslash);
    }
    long run = nextEscape_ - p_;
    if (Wraps()) run = std::min<long>(run, static_cast<long>(layout_.wrapWidth - k_));
    Put(text_.substr(static_cast<std::size_t>(p_), static_cast<std::size_t>(run)));
    p_ += run;
    k_ += static_cast<unsigned>(run);
  }

  TextWriter& out_;
  std::string_view text_;
  long p_;     // the next character of the span
  long last_;  // the span's last character
  const DescriptionLayout& layout_;
  std::string line_;  // with WORDWRAP, the characters of the output line not written yet
  unsigned k_ = 1;    // one more than the units counted on the output line
  // The first escaping backslash at or behind p_ once found, or last_ + 1 for none.
  long nextEscape_ = -1;
};

}  // namespace

void WriteDescription(TextWriter& out, const LineStore& store, std::uint32_t lineNumber,
                      DescriptionForm form, const DescriptionLayout& layout) {
  const QueueLine& line = FindQueueLine(store, lineNumber);
  const Span span =
      form == DescriptionForm::kAreaField ? AreaFieldSpan(line) : DescriptionSpan(line);
  WrappedWriter(out, line.text, span, layout).Write();
}

}  // namespace kestrune
