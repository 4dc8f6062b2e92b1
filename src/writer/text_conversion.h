// The conversion of the text that the announcement takes from the query file (file names,
// descriptions, area names, origins) from the query file's character set (CHARSET) into the
// announcement's (ANNOUNCECHARSET). The system decodes each code page once per run, byte by
// byte; the conversion itself is the program's own, from those tables and the rules of UTF-8,
// so that every system converts alike.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/character_set.h"
#include "config/settings.h"
#include "platform/platform.h"

namespace kestrune {

// Text of one character set in another: it converts when `from` and `to` differ, and then
// holds the tables of those of them that are code pages.
class TextConversion {
 public:
  // No conversion: the text is written as it is.
  TextConversion() = default;

  // True when text is converted; false when it is written as it is.
  bool Converts() const { return from_ != to_; }

  // `text` in the announcement's character set: `text` itself when nothing is converted, or
  // its conversion, written into `converted` (a buffer that the caller keeps for the next
  // value: it only grows). A character that has no counterpart there (a
  // C1 control, U+0080 to U+009F, has none; each byte of invalid UTF-8 counts as a character
  // without one) is written as "?" and counted in `unconverted`.
  std::string_view Convert(std::string_view text, std::string& converted,
                           std::uint64_t& unconverted) const;

  // " ? 3 characters of the query file have no counterpart in CP437 and are written as "?"."
  // for `unconverted` characters; empty for none.
  std::string UnconvertedWarning(std::uint64_t unconverted) const;

  // Converts from `from` into `to` (two different character sets) with the tables of the code
  // pages among them as the system decodes them (`fromBytes` for `from`, `toBytes` for `to`;
  // the one of UTF-8 is not read).
  TextConversion(CharacterSet from, CharacterSet to, const CodePageCharacters& fromBytes,
                 const CodePageCharacters& toBytes);

 private:
  // What one byte of a code page becomes: up to three bytes (the code pages hold characters
  // of the Basic Multilingual Plane only), none for a byte that has no counterpart.
  struct Piece {
    std::array<char, 3> bytes{};
    std::uint8_t length = 0;
  };

  // `text` converted from a code page, or from UTF-8, into `out` (room for every byte it
  // writes and three more); returns the end of what was written.
  char* ConvertBytes(std::string_view text, char* out, std::uint64_t& unconverted) const;
  char* ConvertUtf8(std::string_view text, char* out, std::uint64_t& unconverted) const;
  // The byte of the code page `to_` that stands for `character`, or none.
  int ByteOf(char32_t character) const;

  bool asciiKept_ = false;  // every byte below 0x80 stays what it is
  CharacterSet from_ = CharacterSet::kUtf8;
  CharacterSet to_ = CharacterSet::kUtf8;
  // From a code page: what each of its bytes becomes.
  std::array<Piece, 256> pieces_{};
  // Into a code page: the byte of each character below kDirectCharacters (every character of
  // the code pages known lies below it), -1 for none. A character at or above it has no byte.
  static constexpr char32_t kDirectCharacters = 0x2600;
  std::vector<std::int16_t> byteOf_;
};

// The conversion that CHARSET and ANNOUNCECHARSET ask for: none without ANNOUNCECHARSET or when
// both name one character set. Ends the run with status 1, before it touches anything, for a
// name that no character set has, for ANNOUNCECHARSET without CHARSET, and for a code page
// that the system cannot convert: a wrong conversion would write a wrong announcement.
TextConversion OpenTextConversion(Platform& platform, const Settings& settings);

// Why the value `name` of the character-set keyword `keyword` is refused, or empty when it
// names a character set (or is empty, which names none).
std::string UnknownCharacterSetText(std::string_view keyword, std::string_view name);

// Why ANNOUNCECHARSET is refused without CHARSET.
std::string AnnounceCharsetWithoutCharsetText();

}  // namespace kestrune
