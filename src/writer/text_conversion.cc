// Converting the query file's text by the tables of its code pages and the rules of UTF-8.

#include "writer/text_conversion.h"

#include <cstring>
#include <optional>

#include "common/errors.h"
#include "common/numbers.h"
#include "common/text.h"
#include "platform/utf8.h"

namespace kestrune {
namespace {

constexpr char kNoCounterpart = '?';

// A C1 control, which no conversion carries into an announcement: the systems' tables differ
// on the bytes of a code page that stand for no character (some decode them to the C1
// control of the same number), and a terminal takes some C1 controls for escapes.
bool IsC1Control(char32_t character) { return character >= 0x80 && character <= 0x9F; }

// The character that `table` gives `byte`, kNoCharacter for a C1 control.
char32_t CharacterOf(const CodePageCharacters& table, unsigned byte) {
  const char32_t character = table[byte];
  return IsC1Control(character) ? kNoCharacter : character;
}

// `character`, of the Basic Multilingual Plane, in UTF-8, into `out`; returns the number of
// bytes.
std::size_t EncodeUtf8(char32_t character, char* out) {
  if (character < 0x80) {
    out[0] = static_cast<char>(character);
    return 1;
  }
  if (character < 0x800) {
    out[0] = static_cast<char>(0xC0 | character >> 6);
    out[1] = static_cast<char>(0x80 | (character & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | character >> 12);
  out[1] = static_cast<char>(0x80 | (character >> 6 & 0x3F));
  out[2] = static_cast<char>(0x80 | (character & 0x3F));
  return 3;
}

// The code point of the character at text[at]: a byte below 0x80 (`length` 1), or a valid
// UTF-8 sequence of `length` bytes, 2 to 4.
char32_t DecodeUtf8(std::string_view text, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  if (length == 1) return byte(0);
  char32_t character = byte(0) & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) character = character << 6 | (byte(i) & 0x3F);
  return character;
}

// Copies the run of ASCII at text[at] to `out` as it is, and moves both behind it.
void CopyAsciiRun(std::string_view text, std::size_t& at, char*& out) {
  const std::size_t ascii = AsciiRunLength(text, at, text.size());
  std::memcpy(out, text.data() + at, ascii);
  out += ascii;
  at += ascii;
}

// The character set `name` names for `keyword`, or the refusal of the run.
CharacterSet RequireNamed(std::string_view keyword, const std::string& name) {
  const std::optional<CharacterSet> set = CharacterSetNamed(name);
  if (!set)
    throw FatalEnd{" ! " + UnknownCharacterSetText(keyword, name) + ".", ExitStatus::kRefused};
  return *set;
}

// The table of `set` as the system decodes it; UTF-8 has none. A system that cannot decode
// the code page refuses the run.
CodePageCharacters DecodedTable(Platform& platform, CharacterSet set) {
  CodePageCharacters table{};
  if (set == CharacterSet::kUtf8) return table;
  if (const int error = platform.DecodeCodePage(CodePageOf(set), table); error != 0) {
    throw FatalEnd{" ! This system cannot convert " + std::string(NameOf(set)) + ": " +
                       ErrorWithNumber(platform, error) + ".",
                   ExitStatus::kRefused};
  }
  return table;
}

}  // namespace

TextConversion::TextConversion(CharacterSet from, CharacterSet to,
                               const CodePageCharacters& fromBytes,
                               const CodePageCharacters& toBytes)
    : from_(from), to_(to) {
  if (to_ != CharacterSet::kUtf8) {
    // Where two bytes stand for one character, the lower byte is taken: the bytes are
    // entered from the highest down. A character at or above kDirectCharacters (kNoCharacter
    // among them) keeps no byte.
    byteOf_.assign(kDirectCharacters, -1);
    for (unsigned byte = toBytes.size(); byte-- > 0;) {
      const char32_t character = CharacterOf(toBytes, byte);
      if (character < kDirectCharacters) byteOf_[character] = static_cast<std::int16_t>(byte);
    }
  }
  asciiKept_ = true;
  for (unsigned byte = 0; byte < 0x80; ++byte) {
    const bool kept = (from_ == CharacterSet::kUtf8 || CharacterOf(fromBytes, byte) == byte) &&
                      (to_ == CharacterSet::kUtf8 || ByteOf(byte) == static_cast<int>(byte));
    asciiKept_ = asciiKept_ && kept;
  }
  if (from_ == CharacterSet::kUtf8) return;
  for (unsigned byte = 0; byte < fromBytes.size(); ++byte) {
    const char32_t character = CharacterOf(fromBytes, byte);
    Piece& piece = pieces_[byte];
    if (character == kNoCharacter) continue;
    if (to_ == CharacterSet::kUtf8) {
      if (character >= 0x10000) continue;  // beyond the Basic Multilingual Plane
      piece.length = static_cast<std::uint8_t>(EncodeUtf8(character, piece.bytes.data()));
    } else if (const int to = ByteOf(character); to >= 0) {
      piece.bytes[0] = static_cast<char>(to);
      piece.length = 1;
    }
  }
}

int TextConversion::ByteOf(char32_t character) const {
  return character < kDirectCharacters ? byteOf_[character] : -1;
}

std::string_view TextConversion::Convert(std::string_view text, std::string& converted,
                                         std::uint64_t& unconverted) const {
  if (!Converts()) return text;
  // Room for the longest conversion and the three bytes that a piece always copies; a buffer
  // that has grown to it is not filled again for the next value.
  const std::size_t room = text.size() * (from_ == CharacterSet::kUtf8 ? 1 : 3) + 3;
  if (converted.size() < room) converted.resize(room);
  char* const begin = converted.data();
  char* const end = from_ == CharacterSet::kUtf8 ? ConvertUtf8(text, begin, unconverted)
                                                 : ConvertBytes(text, begin, unconverted);
  return {begin, static_cast<std::size_t>(end - begin)};
}

char* TextConversion::ConvertBytes(std::string_view text, char* out,
                                   std::uint64_t& unconverted) const {
  for (std::size_t at = 0; at < text.size();) {
    if (asciiKept_) {
      CopyAsciiRun(text, at, out);
      if (at == text.size()) break;
    }
    const Piece& piece = pieces_[static_cast<unsigned char>(text[at++])];
    if (piece.length == 0) {
      *out++ = kNoCounterpart;
      ++unconverted;
      continue;
    }
    std::memcpy(out, piece.bytes.data(), piece.bytes.size());
    out += piece.length;
  }
  return out;
}

char* TextConversion::ConvertUtf8(std::string_view text, char* out,
                                  std::uint64_t& unconverted) const {
  // Each character becomes one byte, and so does each byte of invalid UTF-8.
  for (std::size_t at = 0; at < text.size();) {
    if (asciiKept_) {
      CopyAsciiRun(text, at, out);
      if (at == text.size()) break;
    }
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : Utf8SequenceLength(text, at);
    const char32_t character = length == 0 ? kNoCharacter : DecodeUtf8(text, at, length);
    at += length == 0 ? 1 : length;
    const int byte = character == kNoCharacter ? -1 : ByteOf(character);
    if (byte < 0) {
      *out++ = kNoCounterpart;
      ++unconverted;
    } else {
      *out++ = static_cast<char>(byte);
    }
  }
  return out;
}

std::string TextConversion::UnconvertedWarning(std::uint64_t unconverted) const {
  if (unconverted == 0) return {};
  const bool one = unconverted == 1;
  return " ? " + CountText(unconverted, "character") + " of the query file " +
         (one ? "has" : "have") + " no counterpart in " + std::string(NameOf(to_)) + " and " +
         (one ? "is" : "are") + " written as \"?\".";
}

TextConversion OpenTextConversion(Platform& platform, const Settings& settings) {
  if (settings.announceCharset.empty()) {
    // The text stays as it is; only its characters are counted as CHARSET says.
    if (!settings.queryCharset.empty()) RequireNamed("CHARSET", settings.queryCharset);
    return {};
  }
  if (settings.queryCharset.empty()) {
    throw FatalEnd{" ! " + AnnounceCharsetWithoutCharsetText() + ".", ExitStatus::kRefused};
  }
  const CharacterSet from = RequireNamed("CHARSET", settings.queryCharset);
  const CharacterSet to = RequireNamed("ANNOUNCECHARSET", settings.announceCharset);
  if (from == to) return {};
  return TextConversion(from, to, DecodedTable(platform, from), DecodedTable(platform, to));
}

std::string UnknownCharacterSetText(std::string_view keyword, std::string_view name) {
  if (name.empty() || CharacterSetNamed(name)) return {};
  std::string text = std::string(keyword) + " " + QuotedText(name) +
                     " names no character set that Kestrune knows: the names are ";
  const std::span<const CharacterSetName> sets = CharacterSetNames();
  for (std::size_t i = 0; i < sets.size(); ++i) {
    if (i > 0) text += i + 1 == sets.size() ? " and " : ", ";
    text += sets[i].name;
  }
  return text;
}

std::string AnnounceCharsetWithoutCharsetText() {
  return "ANNOUNCECHARSET needs CHARSET, the character set that the query file's text is "
         "converted from";
}

}  // namespace kestrune
