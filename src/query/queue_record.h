// Marking an Announce line as announced: bit 0 of its flags set, which changes exactly one
// character, the units digit of the flags (ten is even), and keeps every other one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/text_file.h"

namespace kestrune {

// The longest line, and the longest description, that the record codec holds.
inline constexpr std::size_t kMaxRecordLine = 3001;

// What MarkedDigitOf gives for a line that marking leaves as it is.
inline constexpr std::size_t kLineUnchanged = std::string_view::npos;

// The index in `line`, an Announce line of any length, of the digit that marking changes,
// or kLineUnchanged when bit 0 is set already or the line has no flags to set. A
// well-formed line, one that the record codec gives back unchanged, has its flags where the
// codec finds them. Any other line has them in its flags word as the query reader counts
// words (the sixth behind the first nine characters), when that word is exactly two
// decimal digits.
std::size_t MarkedDigitOf(std::string_view line);

// Where the flags digits of `line` stand when the line has the common shape of a well-formed
// Announce line as far as them: "Announce ", two names within the codec's width without
// blanks or quotes, a + or - mark, a size without a leading zero, an origin within its
// width, two decimal digits and a blank. kLineUnchanged for any other line.
std::size_t CommonShapeFlagsAt(std::string_view line);

// The digit that `digit` becomes when it is marked: bit 0 set ('0' gives '1', '8' gives '9').
char MarkedDigit(char digit);

// The flags-word rule over the pieces of a line that is too long to be held whole: fed with
// every character of one line from its first on, it finds the digit to mark, if any.
class FlagsWordFinder final : public LongLineSink {
 public:
  void Piece(std::string_view characters, std::uint64_t offset) override;

  // True when the flags word is two decimal digits whose value lacks bit 0.
  bool Found() const;
  // The offset of the units digit (valid when Found()), and the digit as it stands.
  std::uint64_t DigitOffset() const { return wordStart_ + 1; }
  char Digit() const { return digits_[1]; }

 private:
  std::uint64_t seen_ = 0;  // characters of the line seen so far
  std::uint32_t word_ = 0;  // the number of the word at hand; beyond the flags word when done
  bool inWord_ = false;
  std::uint64_t wordStart_ = 0;
  std::uint64_t wordLength_ = 0;
  char digits_[2] = {0, 0};
};

}  // namespace kestrune
