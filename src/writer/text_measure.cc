// Counting the characters of UTF-8 text.

#include "writer/text_measure.h"

#include <algorithm>
#include <optional>

#include "common/character_set.h"
#include "platform/utf8.h"

namespace kestrune {

TextMeasure AnnouncementMeasure(const Settings& settings) {
  const std::string& named =
      settings.announceCharset.empty() ? settings.queryCharset : settings.announceCharset;
  return CharacterSetNamed(named) == CharacterSet::kUtf8 ? TextMeasure::kUtf8 : TextMeasure::kBytes;
}

TextPrefix Utf8PrefixOf(std::string_view text, std::size_t characters) {
  TextPrefix prefix;
  while (prefix.bytes < text.size() && prefix.characters < characters) {
    // A run of ASCII, a character a byte, then the character that ends it.
    const std::size_t ascii = AsciiRunLength(
        text, prefix.bytes,
        prefix.bytes + std::min(text.size() - prefix.bytes, characters - prefix.characters));
    prefix.bytes += ascii;
    prefix.characters += ascii;
    if (prefix.bytes == text.size() || prefix.characters == characters) break;
    prefix.bytes += Utf8CharacterLength(text, prefix.bytes);
    ++prefix.characters;
  }
  return prefix;
}

}  // namespace kestrune
