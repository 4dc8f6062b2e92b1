// The conversion by a made-up code page, whose table shows the rules that the published ones
// never meet: one character on two bytes, an ASCII byte that is not its ASCII character.

#include "writer/text_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kestrune {
namespace {

// Characters of the table in UTF-8.
const std::string kAlpha = "\xCE\x91";      // U+0391
const std::string kE = "\xC3\xA9";          // é
const std::string kSmile = "\xE2\x98\xBA";  // U+263A

// ASCII but for "A", which stands on 0xC1 while 0x41 holds U+0391; "é" on both 0xD0 and 0xE0,
// and U+263A on 0xF0, beyond the characters that a conversion into a code page keeps bytes for.
CodePageCharacters MadeUpTable() {
  CodePageCharacters table;
  table.fill(kNoCharacter);
  for (char32_t byte = 0; byte < 0x80; ++byte) table[byte] = byte;
  table[0x41] = U'\u0391';
  table[0xC1] = U'A';
  table[0xD0] = U'\u00E9';
  table[0xE0] = U'\u00E9';
  table[0xF0] = U'\u263A';
  return table;
}

// Into the code page a character on two bytes takes the lower one, and "A" its own byte, not
// its ASCII one; out of it both bytes of "é" are "é". A character that the code page keeps no
// byte for is "?" and counted.
TEST(TextConversion, ACharacterOnTwoBytesAndAMovedAsciiByte) {
  const CodePageCharacters table = MadeUpTable();
  const CodePageCharacters none{};
  const struct {
    CharacterSet from;
    CharacterSet to;
    std::string text;
    std::string converted;
    std::uint64_t unconverted;
  } rows[] = {
      {CharacterSet::kUtf8, CharacterSet::kCp437, "xA" + kE + kAlpha + "y", "x\xC1\xD0\x41y", 0},
      {CharacterSet::kUtf8, CharacterSet::kCp437, "x" + kSmile + "y", "x?y", 1},
      {CharacterSet::kCp437, CharacterSet::kUtf8, "xA\xC1\xD0\xE0y",
       "x" + kAlpha + "A" + kE + kE + "y", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const TextConversion conversion(row.from, row.to,
                                    row.from == CharacterSet::kUtf8 ? none : table,
                                    row.to == CharacterSet::kUtf8 ? none : table);
    std::string buffer;
    std::uint64_t unconverted = 0;
    EXPECT_EQ(conversion.Convert(row.text, buffer, unconverted), row.converted);
    EXPECT_EQ(unconverted, row.unconverted);
  }
}

}  // namespace
}  // namespace kestrune
