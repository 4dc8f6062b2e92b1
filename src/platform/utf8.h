// What valid UTF-8 is, in one place: the console's masking of control characters and the
// announcement's counting and conversion of characters take a sequence alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kestrune {

// The length of the valid UTF-8 sequence of two to four bytes at text[at], or 0 when none
// starts there: a byte below 0x80 (one character of its own), a byte that cannot lead, a
// sequence cut short by the text's end, an overlong form, a surrogate or a code point beyond
// U+10FFFF.
inline std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byteAt(at);
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range of the second byte; the others are 80 to BF
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byteAt(at + i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

// The number of bytes below 0x80 (characters of ASCII, alike in UTF-8 and in every code page
// the program knows) from text[at] on, up to text[end] at most; eight at a time.
inline std::size_t AsciiRunLength(std::string_view text, std::size_t at, std::size_t end) {
  std::size_t p = at;
  for (; p + 8 <= end; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + p, 8);
    if ((word & 0x8080808080808080u) != 0) break;
  }
  while (p < end && static_cast<unsigned char>(text[p]) < 0x80) ++p;
  return p - at;
}

// The bytes of the character at text[at] as the announcement counts UTF-8 characters: a valid
// sequence, or one byte (a character below 0x80, or a byte that is no part of valid UTF-8 and
// counts as one character of its own).
inline std::size_t Utf8CharacterLength(std::string_view text, std::size_t at) {
  if (static_cast<unsigned char>(text[at]) < 0x80) return 1;
  const std::size_t length = Utf8SequenceLength(text, at);
  return length == 0 ? 1 : length;
}

}  // namespace kestrune
