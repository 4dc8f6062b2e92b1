// The character sets that CHARSET and ANNOUNCECHARSET name: UTF-8 and the DOS and Windows code
// pages of one byte a character, each with the names it is known by and what the system calls
// it. The configuration check, the announcement's conversion and the docs test read the one
// table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace kestrune {

enum class CharacterSet : std::uint8_t {
  kUtf8,
  kCp437,
  kCp850,
  kCp866,
  kCp1251,
  kKoi8R,
  kIso8859_1,
};

// One character set: the name that messages and documents give it, the other names it is
// known by, and the system's name of its code page (UTF-8 has none: the program reads and
// writes it itself).
struct CharacterSetName {
  CharacterSet set;
  std::string_view name;                      // "CP437"
  std::span<const std::string_view> aliases;  // "IBM437"
  CodePage codePage;
};

// Every character set, UTF-8 first.
std::span<const CharacterSetName> CharacterSetNames();

// The character set that `name` names, in any letter case, by its name or an alias; none for
// a name not in the table.
std::optional<CharacterSet> CharacterSetNamed(std::string_view name);

// The name that messages give `set` ("UTF-8", "CP866").
std::string_view NameOf(CharacterSet set);

// What the system calls the code page of `set`, a set of one byte a character.
CodePage CodePageOf(CharacterSet set);

// True for a code page whose bytes 0x80 to 0x9F are letters (every one but ISO-8859-1, where
// they are the C1 controls); false for UTF-8.
bool HasLettersAt80To9F(CharacterSet set);

}  // namespace kestrune
