// Writing a description wrapped, with its escapes applied.

#include "writer/description.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/text.h"
#include "platform/utf8.h"
#include "writer/field_format.h"
#include "writer/text_measure.h"

namespace kestrune {
namespace {

// Writes the span with its escapes applied: a backslash stands for the character behind it,
// and a backslash before "r" for a line break; a backslash that ends the span has nothing to
// escape and stands for itself. Each such character or line break is one unit, and so is
// every other character, as kMeasure counts characters: a byte, or a UTF-8 character (a
// valid sequence, or one byte of invalid UTF-8), never cut. The units go out in lines of at
// most wrapWidth - 1 counted units (a line break counts as one of the line it opens), each
// wrap followed by `column` blanks and each line break by column - 4. With `atBlanks`, a
// wrap that would cut a word goes at the last blank of the line instead, the word moving to
// the next line, and a blank at the wrap is not written. The characters between escapes are
// taken in runs, as many at a time as the output line still takes.
template <TextMeasure kMeasure>
class WrappedWriter {
 public:
  WrappedWriter(TextWriter& out, std::string_view text, const DescriptionLayout& layout)
      : out_(out), text_(text), last_(static_cast<long>(text.size()) - 1), layout_(layout) {}

  void Write() {
    if (!layout_.atBlanks) {
      WriteCut();
      return;
    }
    // The WORDWRAP layout: each output line waits in line_ until it ends, since its last word
    // may move to the next.
    while (p_ <= last_) {
      if (Wraps() && k_ >= layout_.wrapWidth && WrapBefore(UnitAt())) continue;
      if (IsEscape()) {
        WriteEscape();
      } else {
        WriteRun();
      }
    }
    if (!line_.empty()) out_.Write(line_);
  }

 private:
  // The unit at p_: its character, or a line break; and how many bytes of the span it takes.
  struct Unit {
    std::string_view character;
    bool lineBreak = false;
    long length = 1;
  };

  // The bytes of the character at text_[at].
  std::size_t CharacterLength(std::size_t at) const {
    if constexpr (kMeasure == TextMeasure::kBytes) {
      return 1;
    } else {
      return Utf8CharacterLength(text_, at);
    }
  }

  // Cuts the run of `run` plain characters at text_[at] to at most `room` units (at least
  // one, a character whole); returns the units it holds.
  std::size_t TakeUnits(std::size_t at, std::size_t& run, std::size_t room) const {
    if constexpr (kMeasure == TextMeasure::kBytes) {
      run = std::min(run, room);
      return run;
    } else {
      const TextPrefix taken = Utf8PrefixOf(text_.substr(at, run), room);
      run = taken.bytes;
      return taken.characters;
    }
  }

  // Write without WORDWRAP, where no line waits for its last word: the plain characters go
  // out in runs as long as the output line takes them, each escape as it comes.
  void WriteCut() {
    const bool wraps = Wraps();
    const unsigned width = layout_.wrapWidth;
    const std::size_t size = text_.size();
    // Only a backslash in front of the last character escapes one.
    const std::string_view escapable = text_.substr(0, size == 0 ? 0 : size - 1);
    std::size_t nextEscape = escapable.find('\\');
    unsigned k = 1;  // one more than the units counted on the output line
    for (std::size_t p = 0; p < size;) {
      if (wraps && k >= width) {
        out_.EndLine();
        WriteBlanks(out_, layout_.column);
        k = 1;
      }
      if (p == nextEscape) {
        const char escaped = text_[p + 1];  // the first byte of the character escaped
        const std::size_t length = CharacterLength(p + 1);
        if (escaped != 'r') {
          if constexpr (kMeasure == TextMeasure::kBytes) {
            out_.Put(escaped);
          } else {
            out_.Write(text_.substr(p + 1, length));
          }
        }
        p += 1 + length;
        nextEscape = escapable.find('\\', p);
        if (escaped != 'r') {
          ++k;
          continue;
        }
        BreakLine(k);
        continue;
      }
      std::size_t run = std::min(nextEscape, size) - p;
      const std::size_t units = wraps ? TakeUnits(p, run, width - k) : run;
      out_.Write(text_.substr(p, run));
      p += run;
      k += static_cast<unsigned>(units);
    }
  }

  // Ends the output line at an escaped line break: the next one opens with column - 4 blanks
  // (none for a column below 4), and the line break counts as one unit of it.
  void BreakLine(unsigned& k) {
    out_.EndLine();
    WriteBlanks(out_, static_cast<std::uint8_t>(layout_.column < 4 ? 0 : layout_.column - 4));
    k = 2;
  }

  bool Wraps() const { return layout_.wrapWidth > 1; }
  char At(long p) const { return text_[static_cast<std::size_t>(p)]; }
  bool IsEscape() const { return At(p_) == '\\' && p_ < last_; }

  Unit UnitAt() const {
    const auto at = static_cast<std::size_t>(p_);
    if (!IsEscape()) {
      const std::size_t length = CharacterLength(at);
      return {text_.substr(at, length), false, static_cast<long>(length)};
    }
    const std::size_t length = CharacterLength(at + 1);
    const std::string_view escaped = text_.substr(at + 1, length);
    return {escaped == "r" ? std::string_view() : escaped, escaped == "r",
            static_cast<long>(1 + length)};
  }

  // Ends the output line before `unit`, carrying its last word along; true when `unit` is the
  // blank at the wrap, which is passed over.
  bool WrapBefore(const Unit& unit) {
    const bool blank = unit.character == " ";
    std::size_t ends = line_.size();  // the output line's characters end here in line_
    std::size_t carriedFrom = ends;
    if (!blank && !unit.lineBreak) {
      const std::size_t lastBlank = line_.rfind(' ');
      if (lastBlank != std::string::npos && lastBlank > 0) {
        ends = lastBlank;
        carriedFrom = lastBlank + 1;
      }
    }
    if (!line_.empty()) out_.Write(std::string_view(line_).substr(0, ends));
    out_.EndLine();
    WriteBlanks(out_, layout_.column);
    if (!line_.empty()) line_.erase(0, carriedFrom);
    k_ = 1 + static_cast<unsigned>(CharacterCount(line_, kMeasure));
    if (blank) {
      p_ += unit.length;
      return true;
    }
    return false;
  }

  void WriteEscape() {
    const Unit unit = UnitAt();
    p_ += unit.length;
    ++k_;
    if (!unit.lineBreak) {
      line_.append(unit.character);
      return;
    }
    if (!line_.empty()) {
      out_.Write(line_);
      line_.clear();
    }
    BreakLine(k_);
  }

  // The plain characters from p_ up to the next escape or the span's end, as many as the
  // output line still takes.
  void WriteRun() {
    if (nextEscape_ < p_) {
      const std::size_t backslash =
          text_.substr(0, static_cast<std::size_t>(last_)).find('\\', static_cast<std::size_t>(p_));
      nextEscape_ = backslash == std::string_view::npos ? last_ + 1 : static_cast<long>(backslash);
    }
    std::size_t run = static_cast<std::size_t>(nextEscape_ - p_);
    const std::size_t units =
        Wraps() ? TakeUnits(static_cast<std::size_t>(p_), run, layout_.wrapWidth - k_) : run;
    line_.append(text_.substr(static_cast<std::size_t>(p_), run));
    p_ += static_cast<long>(run);
    k_ += static_cast<unsigned>(units);
  }

  TextWriter& out_;
  std::string_view text_;
  long p_ = 0;  // the next character of the span
  long last_;   // the span's last character
  const DescriptionLayout& layout_;
  std::string line_;  // the characters of the output line not written yet
  unsigned k_ = 1;    // one more than the units counted on the output line
  // The first escaping backslash at or behind p_ once found, or last_ + 1 for none.
  long nextEscape_ = -1;
};

}  // namespace

namespace {

// The layout in UTF-8 characters, kept out of line so that the layout in bytes, the usual
// one, compiles as it would alone.
[[gnu::noinline]] void WriteUtf8Description(TextWriter& out, std::string_view text,
                                            const DescriptionLayout& layout) {
  WrappedWriter<TextMeasure::kUtf8>(out, text, layout).Write();
}

}  // namespace

void WriteDescription(TextWriter& out, std::string_view text, const DescriptionLayout& layout) {
  if (layout.measure == TextMeasure::kUtf8) {
    WriteUtf8Description(out, text, layout);
    return;
  }
  WrappedWriter<TextMeasure::kBytes>(out, text, layout).Write();
}

}  // namespace kestrune
