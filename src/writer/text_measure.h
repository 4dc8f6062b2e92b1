// How the announcement counts the characters of its text for widths, cuts and wraps: byte by
// byte, as without a character set, or by the characters of UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/settings.h"

namespace kestrune {

enum class TextMeasure : std::uint8_t {
  kBytes,  // every byte is a character: no character set, or one of one byte a character
  kUtf8,   // a valid UTF-8 sequence is one character, and so is each byte of invalid UTF-8
};

// kUtf8 when the announcement is written in UTF-8: ANNOUNCECHARSET names it, or CHARSET does
// and no ANNOUNCECHARSET is set; kBytes otherwise (a name not known included: a run refuses
// it before anything is written).
TextMeasure AnnouncementMeasure(const Settings& settings);

// The first characters of a text, as a measure counts them.
struct TextPrefix {
  std::size_t bytes = 0;
  std::size_t characters = 0;
};

// The longest prefix of `text` with at most `characters` UTF-8 characters.
TextPrefix Utf8PrefixOf(std::string_view text, std::size_t characters);

// The number of characters of `text`.
inline std::size_t CharacterCount(std::string_view text, TextMeasure measure) {
  return measure == TextMeasure::kBytes ? text.size() : Utf8PrefixOf(text, text.size()).characters;
}

}  // namespace kestrune
