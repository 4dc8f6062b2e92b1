// Counting the characters of UTF-8 text.

#include "writer/text_measure.h"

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
    prefix.bytes += Utf8CharacterLength(text, prefix.bytes);
    ++prefix.characters;
  }
  return prefix;
}

}  // namespace kestrune
